/*
 * Reads mono and stereo WAV, AIFF or FLAC files as float blocks and writes float blocks to a new
 * file at a chosen bit depth. openAudioFile() picks the decoder and checks the header, which
 * InputFile::read() then relies on. On the way out, samples go through a format writer into a
 * stream opened by the pending file; calls to write() come first, then finish() closes the writer,
 * and commit() finishes before it commits the pending file. A failed disk write is kept in a flag
 * shared by the stream and the output file, and problems are reported as exceptions.
 */
#include "AudioFiles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace orvane::render
{
namespace
{
// One scale serves all integer depths because the samples arrive shifted to the top of 32 bits:
// the 16-bit value 16384 arrives as 2^30 and becomes 0.5.
constexpr float integerToFloatScale = 1.0f / 2147483648.0f; // 2^-31: n / 2^(bits-1) for left-justified n

// Follows links and removes "." and ".." as far as the path exists, so it also works for an output
// that is not there yet. If that fails, the path is used as given instead of throwing.
std::filesystem::path resolvedPath(const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path(file.getFullPathName().toStdString()) : resolved;
}

// The writer owns its stream and closes it without a word; this one remembers a failed write or
// final flush (a full disk) in a flag its owner can read after the writer is gone.
class FailureTrackingStream : public juce::OutputStream
{
  public:
    // Takes over the file stream, which must not be null, and keeps a reference to the flag, which
    // therefore has to outlive this object.
    FailureTrackingStream(std::unique_ptr<juce::FileOutputStream> fileStream, bool& failedFlag)
        : inner(std::move(fileStream)), failed(failedFlag)
    {
    }

    ~FailureTrackingStream() override
    {
        // Buffered bytes may reach the disk only now, so a full disk can first show up here. A
        // destructor has no return value, so the result goes into the flag.
        inner->flush();
        if (inner->getStatus().failed())
            failed = true;
    }

    void flush() override { inner->flush(); }
    bool setPosition(juce::int64 position) override { return inner->setPosition(position); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write(const void* data, size_t numBytes) override
    {
        const bool written = inner->write(data, numBytes);
        // Once set, the flag stays set; a later successful write does not clear it.
        failed = failed || !written;
        return written;
    }

  private:
    std::unique_ptr<juce::FileOutputStream> inner;
    bool& failed;
};

// FLAC streams start with "fLaC", perhaps after an ID3 tag. Checked first, so that the FLAC
// decoder never scans through a file of some other kind.
bool looksLikeFlac(juce::InputStream& stream)
{
    char magic[4]{};
    stream.setPosition(0);
    // A file shorter than four bytes fails the count and is not taken for FLAC. The stream is
    // rewound either way.
    const bool read = stream.read(magic, 4) == 4;
    stream.setPosition(0);
    return read && (std::memcmp(magic, "fLaC", 4) == 0 || std::memcmp(magic, "ID3", 3) == 0);
}

// Turns a float sample into an integer of the given depth, held in the top bits of an int. At 16
// bits, 0.5 becomes 16384 and is returned as 16384 * 65536 = 1073741824; 1.0 would be 32768 and is
// limited to 32767. NaN and infinity become silence.
int quantise(float sample, int bits)
{
    const double fullScale = std::ldexp(1.0, bits - 1);
    const double value = std::isfinite(sample) ? std::nearbyint(static_cast<double>(sample) * fullScale) : 0.0;
    // The limit is applied while the value is still a double, since converting an out-of-range
    // double to an integer is undefined.
    const auto clipped = static_cast<juce::int64>(juce::jlimit(-fullScale, fullScale - 1.0, value));
    // Multiplying in 64 bits avoids shifting a negative number, and the result still fits an int:
    // at 16 bits the lowest value is -32768 * 65536 = -2^31.
    return static_cast<int>(clipped * (juce::int64{1} << (32 - bits))); // left-justified, as writers take it
}
} // namespace

juce::File resolvePath(const juce::String& path)
{
    // An absolute path comes back as it is; a relative one is taken from the working directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    // Comparing paths comes first because it also works when neither file exists.
    if (resolvedPath(a) == resolvedPath(b))
        return true;
    std::error_code error;
    // Catches two different names for one existing file, such as hard links. An error, for
    // instance when a file does not exist, counts as not the same.
    return std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error) &&
           !error;
}

// Fills the buffer from any position, even one before the start or past the end; what lies outside
// the file stays silent. The destination needs at least numSamples samples and as many channels as
// the file.
void InputFile::read(juce::AudioBuffer<float>& destination, juce::int64 position, int numSamples,
                     const juce::String& role)
{
    destination.clear();
    // Cuts the request down to the part inside the file. For position -100 and 512 samples of a
    // 1000-sample file, first is 0 and last is 412, so 412 samples land at offset 100 of the
    // buffer.
    const auto first = std::max<juce::int64>(position, 0);
    const auto last = std::min<juce::int64>(position + numSamples, lengthInSamples());
    if (last <= first)
        return;
    const int offset = static_cast<int>(first - position);
    const int count = static_cast<int>(last - first);

    // Read in place: the integer samples land in the float buffer's memory and are converted there.
    std::array<int*, 2> target{};
    // Two pointers are enough because openAudioFile() refuses files with more than two channels.
    for (int c = 0; c < channels(); ++c)
        target[(size_t) c] = reinterpret_cast<int*>(destination.getWritePointer(c, offset));
    if (!reader->read(target.data(), channels(), first, count, false))
        throw processingError("cannot read " + role + " " + file.getFullPathName() + " at sample " +
                              juce::String(first));
    // Float files already deliver float bits through the int pointers; converting those would read
    // them as integers.
    if (!isFloat())
        for (int c = 0; c < channels(); ++c)
            juce::FloatVectorOperations::convertFixedToFloat(destination.getWritePointer(c, offset), target[(size_t) c],
                                                             integerToFloatScale, count);
}

InputFile openAudioFile(const juce::File& file, const juce::String& role)
{
    const auto& name = file.getFullPathName();
    if (!file.exists())
        throw processingError("cannot read " + role + " " + name + ": no such file");
    if (file.isDirectory())
        throw processingError("cannot read " + role + " " + name + ": it is a folder");

    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        throw processingError("cannot read " + role + " " + name + ": " + stream->getStatus().getErrorMessage());

    InputFile input;
    input.file = file;
    // Each format inspects the header; the first that accepts it owns the stream.
    const bool flac = looksLikeFlac(*stream);
    for (const auto kind : {FileKind::wav, FileKind::aiff, FileKind::flac})
    {
        // A file that looks like FLAC is tried as FLAC alone, any other as WAV and then AIFF.
        if ((kind == FileKind::flac) != flac)
            continue;
        const auto format = createAudioFormat(kind);
        // A format that declined the file may have moved the stream, so each attempt starts from
        // the beginning.
        stream->setPosition(0);
        // Passing false keeps the stream alive when the format declines it, so the next one can
        // use it.
        input.reader.reset(format->createReaderFor(stream.get(), false));
        if (input.reader != nullptr)
        {
            static_cast<void>(stream.release()); // the reader owns it now
            input.kind = kind;
            break;
        }
    }

    if (input.reader == nullptr)
        throw processingError("cannot read " + role + " " + name + ": not a WAV, AIFF or FLAC file");
    if (input.channels() < 1 || input.channels() > 2)
        throw processingError(role + " " + name + " has " + juce::String(input.channels()) +
                              " channels; only mono and stereo are supported");
    // Written as a negated comparison so that a sample rate of NaN is refused as well.
    if (!(input.sampleRate() > 0.0) || input.lengthInSamples() < 0 || input.bitDepth() > 32)
        throw processingError("cannot read " + role + " " + name + ": invalid header");
    return input;
}

AudioOutputFile::AudioOutputFile(const juce::File& target, FileKind fileKind, double sampleRate, int channels,
                                 int bitDepth)
    : pending(target), kind(fileKind), bits(bitDepth), quantised(static_cast<size_t>(channels))
{
    // The depth is checked before the stream is opened. A depth of 32 means float, so the message
    // calls it 32f.
    if (!holdsBitDepth(kind, bits))
        throw usageError(kindName(kind) + " output supports --bits " + bitDepthsText(kind) + ", not " +
                         (bits == 32 ? juce::String("32f") : juce::String(bits)));

    auto stream = std::make_unique<FailureTrackingStream>(pending.openStream(), streamFailed);
    const auto format = createAudioFormat(kind);
    // If no writer comes back, the stream still belongs to the unique_ptr and is closed when the
    // exception leaves; it is released once a writer has taken it.
    writer.reset(format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(channels), bits, {}, 0));
    if (writer == nullptr)
        throw processingError("cannot write " + target.getFullPathName() + ": no " + bitDepthText(bits) + " " +
                              kindName(kind) + " writer for " + juce::String(channels) + " channels at " +
                              juce::String(sampleRate) + " Hz");
    static_cast<void>(stream.release()); // the writer owns it now
}

void AudioOutputFile::write(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;
    bool written = false;
    // Float output passes through as it is, without the limiting that quantise() applies.
    if (isFloat())
        written = writer->writeFromAudioSampleBuffer(buffer, startSample, numSamples);
    else
    {
        // Room for two channels and the closing null, so the output can have at most two channels.
        std::array<const int*, 3> channels{}; // null-terminated, as writers expect
        for (size_t c = 0; c < quantised.size(); ++c)
        {
            auto& samples = quantised[c];
            // The vectors are members, so blocks of equal or smaller size reuse their memory.
            samples.resize(static_cast<size_t>(numSamples));
            const float* source = buffer.getReadPointer(static_cast<int>(c), startSample);
            for (int i = 0; i < numSamples; ++i)
                samples[(size_t) i] = quantise(source[i], bits);
            channels[c] = samples.data();
        }
        written = writer->write(channels.data(), numSamples);
    }
    if (!written || streamFailed)
        throw processingError("cannot write " + pending.target().getFullPathName() + ": write failed (disk full?)");
}

void AudioOutputFile::finish()
{
    // A repeated call returns here, which lets commit() follow an explicit finish().
    if (writer == nullptr)
        return;
    writer.reset(); // completes the header and closes the stream
    // The flag has to be read after the reset, because destroying the writer destroys the stream,
    // whose last flush may set it.
    if (streamFailed)
        throw processingError("cannot write " + pending.target().getFullPathName() + ": write failed (disk full?)");
}

void AudioOutputFile::commit(bool replaceExisting)
{
    // If finishing throws, the pending file is not committed.
    finish();
    pending.commit(replaceExisting);
}
} // namespace orvane::render

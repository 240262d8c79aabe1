#include "AudioFiles.h"

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace orvane::render
{
namespace
{
// Paths the signal handler may unlink; plain char arrays because a handler may not allocate.
constexpr int cleanupSlotCount = 4;
constexpr size_t cleanupPathLength = 4096;
std::array<std::array<char, cleanupPathLength>, cleanupSlotCount> cleanupPaths{};

extern "C" void removeTemporariesAndExit(int signalNumber)
{
    for (auto& path : cleanupPaths)
        if (path[0] != '\0')
            ::unlink(path.data());
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

int registerForCleanup(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    for (int slot = 0; slot < cleanupSlotCount; ++slot)
    {
        auto& entry = cleanupPaths[(size_t) slot];
        if (entry[0] == '\0' && path.size() < cleanupPathLength)
        {
            std::memcpy(entry.data(), path.c_str(), path.size() + 1);
            return slot;
        }
    }
    return -1;
}

void unregisterForCleanup(int slot)
{
    if (slot >= 0)
        cleanupPaths[(size_t) slot][0] = '\0';
}

std::filesystem::path resolvedPath(const juce::File& file)
{
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path(file.getFullPathName().toStdString()) : resolved;
}

void checkWritableTarget(const juce::File& target)
{
    if (target.isDirectory())
        throw processingError("cannot write " + target.getFullPathName() + ": it is a folder");
    if (!target.getParentDirectory().isDirectory())
        throw processingError("cannot write " + target.getFullPathName() + ": folder " +
                              target.getParentDirectory().getFullPathName() + " does not exist");
}
} // namespace

juce::String kindName(FileKind kind)
{
    return kind == FileKind::wav ? "WAV" : "AIFF";
}

int defaultBitDepth(FileKind kind)
{
    // JUCE's AIFF writer has no float format; 24-bit is its finest.
    return kind == FileKind::wav ? 32 : 24;
}

juce::File resolvePath(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    if (resolvedPath(a) == resolvedPath(b))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error) &&
           !error;
}

InputFile openAudioFile(const juce::File& file, const juce::String& role)
{
    const auto name = file.getFullPathName();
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
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (auto [format, kind] : {std::pair<juce::AudioFormat*, FileKind>{&wav, FileKind::wav},
                                std::pair<juce::AudioFormat*, FileKind>{&aiff, FileKind::aiff}})
    {
        stream->setPosition(0);
        input.reader.reset(format->createReaderFor(stream.get(), false));
        if (input.reader != nullptr)
        {
            stream.release();
            input.kind = kind;
            break;
        }
    }

    if (input.reader == nullptr)
        throw processingError("cannot read " + role + " " + name + ": not a WAV or AIFF file");
    if (input.channels() < 1 || input.channels() > 2)
        throw processingError(role + " " + name + " has " + juce::String(input.channels()) +
                              " channels; only mono and stereo are supported");
    if (!(input.sampleRate() > 0.0) || input.lengthInSamples() < 0)
        throw processingError("cannot read " + role + " " + name + ": invalid header");
    return input;
}

void installInterruptCleanup()
{
    std::signal(SIGINT, removeTemporariesAndExit);
    std::signal(SIGTERM, removeTemporariesAndExit);
    std::signal(SIGHUP, removeTemporariesAndExit);
}

PendingFile::PendingFile(const juce::File& target)
    : targetFile((checkWritableTarget(target), target)), temporary(target, juce::TemporaryFile::useHiddenFile)
{
    cleanupSlot = registerForCleanup(temporary.getFile());
}

PendingFile::~PendingFile()
{
    unregisterForCleanup(cleanupSlot);
}

std::unique_ptr<juce::FileOutputStream> PendingFile::openStream() const
{
    auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (!stream->openedOk())
        throw processingError("cannot write " + targetFile.getFullPathName() + ": " +
                              stream->getStatus().getErrorMessage());
    return stream;
}

void PendingFile::commit()
{
    if (!temporary.overwriteTargetFileWithTemporary())
        throw processingError("cannot write " + targetFile.getFullPathName() + ": renaming the finished file failed");
    unregisterForCleanup(cleanupSlot);
    cleanupSlot = -1;
}

AudioOutputFile::AudioOutputFile(const juce::File& target, FileKind fileKind, double sampleRate, int channels,
                                 int bitDepth)
    : pending(target), kind(fileKind), bits(bitDepth > 0 ? bitDepth : defaultBitDepth(fileKind)), channelCount(channels)
{
    if (kind == FileKind::aiff && bits == 32)
        throw usageError("AIFF output supports --bits 16 or 24 (JUCE writes no float AIFF)");

    auto stream = pending.openStream();
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == FileKind::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();

    writer.reset(format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(channels), bits, {}, 0));
    if (writer == nullptr)
        throw processingError("cannot write " + target.getFullPathName() + ": no " + juce::String(bits) + "-bit " +
                              kindName(kind) + " writer for " + juce::String(channels) + " channels at " +
                              juce::String(sampleRate) + " Hz");
    stream.release(); // the writer owns it now
}

void AudioOutputFile::write(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples > 0 && !writer->writeFromAudioSampleBuffer(buffer, startSample, numSamples))
        throw processingError("cannot write " + pending.target().getFullPathName() + ": write failed (disk full?)");
    samplesWritten += numSamples;
}

void AudioOutputFile::finish()
{
    if (writer == nullptr)
        return;
    // Closing the writer completes the header and flushes the stream; a failed flush only
    // shows as a file shorter than its sample data.
    writer.reset();
    const auto sampleBytes = samplesWritten * channelCount * (bits / 8);
    if (pending.temporaryFile().getSize() < sampleBytes)
        throw processingError("cannot write " + pending.target().getFullPathName() + ": write failed (disk full?)");
}

void AudioOutputFile::commit()
{
    finish();
    pending.commit();
}
} // namespace orvane::render

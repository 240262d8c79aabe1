/*
 * Generates repeatable test signals, writes them as audio files, runs the renderer on them through
 * the shell and reads the results back for comparison. The fixture gives each test a fresh scratch
 * folder with two parts: the renderer works in one, and its captured output streams go to the
 * other, so that they never show up among the files a test inspects. Files can be read as floats
 * for measuring differences or as raw integers for exact comparison. Readers report an unreadable
 * file as an empty result instead of failing, so callers must check sizes before indexing samples.
 */
#pragma once

// Helpers for the orvane-render tests: generated audio files, a scratch folder and a way to run
// the executable (path in ORVANE_RENDER) with its exit code and both output streams.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <map>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace renderer_tests
{
constexpr int precisionLatency = 2048;

struct RunResult
{
    // Stays -1 when the renderer could not be run or did not exit normally, a value that matches
    // none of the codes the tests expect.
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

// A file decoded to floats, with the properties its reader reports. Left at these defaults, with
// no channels, if no reader opens the file.
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
    int bitsPerSample = 0;
    bool isFloat = false;
};

// The same seed gives the same samples on each run. The peak stays within 0.3 + 0.2 = 0.5, so
// nothing clips in an integer format.
inline juce::AudioBuffer<float> noiseAndSine(int channels, int numSamples, double sampleRate, int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            // Each channel has its own tone, 440 Hz then 550 Hz, and its own stretch of the noise,
            // so swapped or duplicated channels do not compare equal.
            const double sine = std::sin(juce::MathConstants<double>::twoPi * (440.0 + 110.0 * c) * i / sampleRate);
            buffer.setSample(c, i, static_cast<float>(0.3 * sine + 0.2 * (random.nextDouble() * 2.0 - 1.0)));
        }
    return buffer;
}

// A steady 1 kHz tone at half scale, the same in each channel, for use as a sidechain.
inline juce::AudioBuffer<float> sineKey(int channels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer(channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(
                c, i, static_cast<float>(0.5 * std::sin(juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate)));
    return buffer;
}

// Writes `buffer` as "wav", "aiff" or "flac" with `bits` per sample (32: float WAV).
inline void writeAudioAs(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                         const juce::String& format, int bits)
{
    // Any name other than "aiff" or "flac" gives a WAV file.
    std::unique_ptr<juce::AudioFormat> writerFormat;
    if (format == "aiff")
        writerFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        writerFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        writerFormat = std::make_unique<juce::WavAudioFormat>();
    // FileOutputStream appends to an existing file, so an older one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    // The writer takes over the stream only if it is created. Until then the unique_ptr owns it,
    // so a depth the format does not support leaks nothing.
    std::unique_ptr<juce::AudioFormatWriter> writer(writerFormat->createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(buffer.getNumChannels()), bits, {}, 0));
    ASSERT_NE(writer, nullptr) << format << " " << bits;
    // From here the writer deletes the stream; keeping it in the unique_ptr too would delete it
    // twice.
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

// Float WAV by default, which stores the samples without rounding; 24-bit AIFF on request.
inline void writeAudio(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                       bool aiff = false)
{
    writeAudioAs(file, buffer, sampleRate, aiff ? "aiff" : "wav", aiff ? 24 : 32);
}

// A reader chosen by the file's contents, whatever its extension.
inline std::unique_ptr<juce::AudioFormatReader> openReader(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto* format : formats)
    {
        // Each format gets a new stream, because a failed attempt may have moved the read
        // position.
        auto stream = std::make_unique<juce::FileInputStream>(file);
        if (!stream->openedOk())
            return nullptr;
        // With false, a failed attempt leaves the stream to the unique_ptr; on success the reader
        // owns it, hence the release below.
        std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.get(), false));
        if (reader != nullptr)
        {
            stream.release();
            return reader;
        }
    }
    return nullptr;
}

// The samples as the reader delivers them before any conversion: integers left-justified to 32
// bits (so depths compare directly: a 16-bit n is n * 2^16), floats as their bit patterns.
struct RawSamples
{
    std::vector<std::vector<int>> channels;
    bool isFloat = false;
    int bitsPerSample = 0;
};

// Returns no channels if the file cannot be opened, so check the count before indexing.
inline RawSamples readRawSamples(const juce::File& file)
{
    auto reader = openReader(file);
    RawSamples result;
    if (reader == nullptr)
        return result;
    result.isFloat = reader->usesFloatingPointData;
    result.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    // The vectors get their full size before their addresses are taken below; resizing them later
    // would leave the pointers dangling.
    result.channels.assign(reader->numChannels, std::vector<int>(static_cast<size_t>(reader->lengthInSamples)));
    std::vector<int*> pointers;
    for (auto& channel : result.channels)
        pointers.push_back(channel.data());
    reader->read(pointers.data(), static_cast<int>(pointers.size()), 0, static_cast<int>(reader->lengthInSamples),
                 false);
    return result;
}

inline AudioFile readAudio(const juce::File& file)
{
    auto reader = openReader(file);
    AudioFile result;
    if (reader == nullptr)
        return result;
    result.samples.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    // This overload converts integer samples to floats, unlike the raw read above.
    reader->read(&result.samples, 0, result.samples.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.formatName = reader->getFormatName();
    result.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// Largest |output[i] - input[i - delay]| (input taken as 0 before its start).
inline float largestDifference(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay)
{
    // The loops follow the output's size, so the input needs at least as many channels, and at
    // least the output's length less the delay in samples.
    float largest = 0.0f;
    for (int c = 0; c < output.getNumChannels(); ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            // With a delay of 3, output sample 2 is compared with 0 and sample 3 with input sample
            // 0.
            const float expected = i >= delay ? input.getSample(c, i - delay) : 0.0f;
            largest = std::max(largest, std::abs(output.getSample(c, i) - expected));
        }
    return largest;
}

// Works for any case type with a `name` member. GoogleTest refuses duplicate names and characters
// other than letters, digits and underscores.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& testInfo)
{
    return testInfo.param.name;
}

inline juce::String shellQuoted(const juce::String& text)
{
    // A single-quoted shell string cannot contain a single quote, so each one closes the string,
    // adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    return "'" + text.replace("'", "'\\''") + "'";
}

// GoogleTest makes a new fixture object for each test, so no files carry over from one test to the
// next.
class RendererTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("ORVANE_TEST_TMP");
        const auto root = tmp != nullptr ? juce::File(tmp) : juce::File::getSpecialLocation(juce::File::tempDirectory);
        ASSERT_TRUE(root.createDirectory());
        // The process id keeps test processes running side by side out of each other's folders.
        scratch = root.getNonexistentChildFile("renderer-" + juce::String(static_cast<int>(getpid())), "", false);
        work = scratch.getChildFile("work");
        // Beside the work folder rather than in it, so that snapshot() does not pick up the
        // captured streams.
        logs = scratch.getChildFile("logs");
        ASSERT_TRUE(work.createDirectory());
        ASSERT_TRUE(logs.createDirectory());
    }

    void TearDown() override { scratch.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return work.getChildFile(name); }

    // Runs the renderer in the work folder; its output streams go to the logs folder.
    RunResult run(const juce::StringArray& arguments) const
    {
        const char* renderer = std::getenv("ORVANE_RENDER");
        if (renderer == nullptr)
        {
            ADD_FAILURE() << "ORVANE_RENDER must name the orvane-render executable (ctest sets it)";
            return {};
        }
        // The cd happens in the child shell, so this process keeps its own directory, and relative
        // names in the arguments resolve in the work folder. With && the renderer does not start
        // if the cd fails.
        juce::String command = "cd " + shellQuoted(work.getFullPathName()) + " && " + shellQuoted(renderer);
        for (const auto& argument : arguments)
            command << " " << shellQuoted(argument);
        // Input from /dev/null keeps a renderer that reads stdin from waiting on the terminal.
        command << " > " << shellQuoted(logs.getChildFile("out").getFullPathName()) << " 2> "
                << shellQuoted(logs.getChildFile("err").getFullPathName()) << " < /dev/null";

        const int status = std::system(command.toRawUTF8());
        RunResult result;
        // The shell passes on the renderer's own exit code, since it is the last command it runs.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Each run overwrites these two files, so their text is copied into the result now.
        result.out = logs.getChildFile("out").loadFileAsString();
        result.err = logs.getChildFile("err").loadFileAsString();
        return result;
    }

    // Every file in the work folder (hidden ones too) with its contents.
    std::map<juce::String, juce::MemoryBlock> snapshot() const
    {
        // Keyed by path relative to the work folder, so two snapshots can be compared with ==.
        // Folders themselves are not recorded, only the files inside them.
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& entry : juce::RangedDirectoryIterator(work, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock content;
            entry.getFile().loadFileAsData(content);
            files[entry.getFile().getRelativePathFrom(work)] = content;
        }
        return files;
    }

    juce::File scratch, work, logs;
};
} // namespace renderer_tests

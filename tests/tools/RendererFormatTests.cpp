// File formats and bit depths through orvane-render: WAV, AIFF and FLAC in and out.

#include "RendererHarness.h"

#include <cstring>

namespace
{
using namespace renderer_tests;

// The bypassed processor passes the (latency-compensated) input through untouched, so every
// integer sample must survive the trip: out equals in, bit for bit, whenever the output holds at
// least the input's depth (as integers, or as floats n / 2^(bits-1)); a float input written as
// integers is off by at most one step (a full-scale +1.0 becomes the largest integer).
enum class Expect
{
    // Raw readings must be equal. They are left-justified to 32 bits, so a 16-bit 3 and its 24-bit
    // widening 768 both read as 196608 and no scaling is needed.
    sameIntegers,
    integersAsFloats,
    withinOneStep
};

// One row of the round-trip table: how the input file is written, what the renderer is told, and
// what the reader must find in the result.
struct FormatCase
{
    // Becomes the last part of the test's name through caseName, so it must be unique in its table
    // and hold only letters, digits and underscores.
    const char* name;
    const char* inputFormat; // "wav", "aiff", "flac"
    int inputBits;           // 32: float WAV
    int channels;
    std::vector<const char*> outputArguments; // -o NAME, and --bits or --format where the case needs them
    // Relative to the work folder. It is kept apart from the -o value because a batch render is
    // given a folder: "folder/" with input in.wav must produce folder/in.flac.
    const char* outputFile;
    const char* expectedFormat; // as the reader names it
    // A value of 32 also says that the output must be floating point; the test derives both of its
    // isFloat checks from it.
    int expectedBits;
    Expect expect;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
// Without it a failing case is printed as raw bytes.
void PrintTo(const FormatCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererFormats : public RendererTest, public ::testing::WithParamInterface<FormatCase>
{
};

// Writes an input file, renders it bypassed, then compares the two files as read back from disk.
// Format, depth and size are checked on the float reading; the samples are compared as raw
// integers or bit patterns, except for withinOneStep, which uses the float readings.
TEST_P(RendererFormats, BypassedRenderKeepsEverySampleAtTheChosenDepth)
{
    const auto& testCase = GetParam();
    const double rate = 44100.0;
    const auto inputName = juce::String("in.") + testCase.inputFormat;
    auto signal = noiseAndSine(testCase.channels, 30000, rate, 21);
    // The generated signal stays within 0.5 in magnitude, so without these two samples no case
    // would get near the limits.
    signal.setSample(0, 100, 1.0f); // full scale both ways: the ends of the integer range
    signal.setSample(0, 101, -1.0f);
    writeAudioAs(file(inputName), signal, rate, testCase.inputFormat, testCase.inputBits);

    juce::StringArray arguments{inputName, "--set", "bypass=1"};
    for (const char* argument : testCase.outputArguments)
        arguments.add(argument);
    const auto result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The input is read back rather than compared from `signal`, because writing it as integers
    // has already rounded it. An unreadable file gives zero channels, which the channel assertion
    // below catches.
    const auto input = readAudio(file(inputName));
    const auto output = readAudio(file(testCase.outputFile));
    EXPECT_EQ(output.formatName, juce::String(testCase.expectedFormat));
    EXPECT_EQ(output.bitsPerSample, testCase.expectedBits);
    EXPECT_EQ(output.isFloat, testCase.expectedBits == 32);
    // These two must be fatal: the loops below index the output by the case's channel count and by
    // the input's length, and would run past its end if the sizes differed.
    ASSERT_EQ(output.samples.getNumChannels(), testCase.channels);
    ASSERT_EQ(output.samples.getNumSamples(), input.samples.getNumSamples());

    const auto rawIn = readRawSamples(file(inputName));
    const auto rawOut = readRawSamples(file(testCase.outputFile));
    ASSERT_EQ(rawOut.isFloat, testCase.expectedBits == 32);
    for (int c = 0; c < testCase.channels; ++c)
    {
        const auto& in = rawIn.channels[(size_t) c];
        const auto& out = rawOut.channels[(size_t) c];
        if (testCase.expect == Expect::sameIntegers)
        {
            // The raw values of a float file are bit patterns, so a match would say nothing about
            // integers.
            ASSERT_FALSE(rawIn.isFloat);
            EXPECT_TRUE(in == out) << "channel " << c;
        }
        else if (testCase.expect == Expect::integersAsFloats)
        {
            ASSERT_FALSE(rawIn.isFloat);
            // Counted and reported once per channel, so that a wrong scale gives one failure line
            // instead of up to 30000.
            int mismatches = 0;
            for (size_t i = 0; i < in.size(); ++i)
            {
                // out[i] is an int that holds the bits of a float. memcpy reinterprets them
                // without breaking the aliasing rules; a cast would convert the number instead.
                float value = 0.0f;
                std::memcpy(&value, &out[i], sizeof value);
                // Raw integers are scaled to 32 bits, so full scale is 2^31. A 16-bit 16384 reads
                // as 2^30 and must come out as exactly 0.5, which is 16384 / 2^15. A 16-bit value
                // fits a float's mantissa, so exact equality is fair.
                mismatches += value == std::ldexp(static_cast<float>(in[i]), -31) ? 0 : 1;
            }
            EXPECT_EQ(mismatches, 0) << "channel " << c;
        }
    }
    if (testCase.expect == Expect::withinOneStep)
    {
        // One step of an n-bit integer when full scale is 1.0: 2^-15 for 16 bits, 2^-23 for 24
        // bits.
        const float step = std::ldexp(1.0f, 1 - testCase.expectedBits);
        // The delay is 0 because the render is latency-compensated. The small factor keeps float
        // rounding from failing a sample that is off by exactly one step, as +1.0 is when it
        // becomes 32767 / 32768.
        EXPECT_LE(largestDifference(input.samples, output.samples, 0), step * 1.001f);
    }
}

// Without --bits an integer input keeps its depth and a float input becomes 24-bit when the output
// is FLAC. The extension picks the format, and one that is not known leaves the input's format in
// place. A row runs under a name such as
// RoundTrips/RendererFormats.BypassedRenderKeepsEverySampleAtTheChosenDepth/Flac16.
INSTANTIATE_TEST_SUITE_P(
    RoundTrips, RendererFormats,
    ::testing::Values(
        FormatCase{"Flac16", "flac", 16, 2, {"-o", "out.flac"}, "out.flac", "FLAC file", 16, Expect::sameIntegers},
        FormatCase{"Flac24", "flac", 24, 2, {"-o", "out.flac"}, "out.flac", "FLAC file", 24, Expect::sameIntegers},
        FormatCase{"Flac16Mono", "flac", 16, 1, {"-o", "out.flac"}, "out.flac", "FLAC file", 16, Expect::sameIntegers},
        FormatCase{"Flac24Mono", "flac", 24, 1, {"-o", "out.flac"}, "out.flac", "FLAC file", 24, Expect::sameIntegers},
        FormatCase{
            "Wav16KeepsItsDepth", "wav", 16, 2, {"-o", "out.wav"}, "out.wav", "WAV file", 16, Expect::sameIntegers},
        FormatCase{"Aiff24", "aiff", 24, 2, {"-o", "out.aiff"}, "out.aiff", "AIFF file", 24, Expect::sameIntegers},
        FormatCase{"Aiff16", "aiff", 16, 1, {"-o", "out.aif"}, "out.aif", "AIFF file", 16, Expect::sameIntegers},
        FormatCase{"Wav24ToFlacByExtension",
                   "wav",
                   24,
                   2,
                   {"-o", "out.flac"},
                   "out.flac",
                   "FLAC file",
                   24,
                   Expect::sameIntegers},
        FormatCase{"Flac24ToWavByExtension",
                   "flac",
                   24,
                   2,
                   {"-o", "out.wav"},
                   "out.wav",
                   "WAV file",
                   24,
                   Expect::sameIntegers},
        FormatCase{"Flac16WidenedTo24",
                   "flac",
                   16,
                   2,
                   {"-o", "out.aiff", "--bits", "24"},
                   "out.aiff",
                   "AIFF file",
                   24,
                   Expect::sameIntegers},
        FormatCase{"FloatWavToFlacIs24Bit",
                   "wav",
                   32,
                   2,
                   {"-o", "out.flac"},
                   "out.flac",
                   "FLAC file",
                   24,
                   Expect::withinOneStep},
        FormatCase{"FloatWavTo16Bit",
                   "wav",
                   32,
                   1,
                   {"-o", "out.wav", "--bits", "16"},
                   "out.wav",
                   "WAV file",
                   16,
                   Expect::withinOneStep},
        FormatCase{"Flac16ToFloat",
                   "flac",
                   16,
                   2,
                   {"-o", "out.wav", "--bits", "32f"},
                   "out.wav",
                   "WAV file",
                   32,
                   Expect::integersAsFloats},
        FormatCase{"UnknownExtensionKeepsTheInputFormat",
                   "flac",
                   16,
                   2,
                   {"-o", "out.render"},
                   "out.render",
                   "FLAC file",
                   16,
                   Expect::sameIntegers},
        FormatCase{"BatchFormatFlac",
                   "wav",
                   24,
                   2,
                   {"-o", "folder/", "--format", "flac"},
                   "folder/in.flac",
                   "FLAC file",
                   24,
                   Expect::sameIntegers}),
    caseName<FormatCase>);

// A command line that must be refused, with a part of the message that says why.
struct BadBitsCase
{
    const char* name;
    std::vector<const char*> arguments;
    // Searched for anywhere in stderr, so the rest of the wording can change without touching the
    // table.
    const char* messagePart;
};

void PrintTo(const BadBitsCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererBadBits : public RendererTest, public ::testing::WithParamInterface<BadBitsCase>
{
};

// Compares the work folder's files, names and contents, before and after the run, so a new output
// or a changed input both fail.
TEST_P(RendererBadBits, RefusedBeforeAnythingIsWritten)
{
    // The input is a valid file, so the refusal can only come from the options.
    writeAudioAs(file("in.flac"), noiseAndSine(2, 4410, 44100.0, 1), 44100.0, "flac", 16);
    const auto before = snapshot();
    juce::StringArray arguments;
    for (const char* argument : GetParam().arguments)
        arguments.add(argument);
    const auto result = run(arguments);
    // These tests expect 2 for a command line that is refused; the preset tests expect 1 for a
    // file or folder that cannot be used.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains(GetParam().messagePart)) << result.err;
    EXPECT_TRUE(snapshot() == before);
}

// Both spellings of the float depth, 32f and 32, must lead to the same FLAC message, in the
// one-file form and in a batch.
INSTANTIATE_TEST_SUITE_P(
    Rejects, RendererBadBits,
    ::testing::Values(
        BadBitsCase{"FloatFlac", {"in.flac", "-o", "out.flac", "--bits", "32f"}, "FLAC output"},
        BadBitsCase{"EightBits", {"in.flac", "-o", "out.wav", "--bits", "8"}, "--bits"},
        BadBitsCase{"BadFormat", {"in.flac", "-o", "dir/", "--format", "mp3"}, "--format"},
        BadBitsCase{"FormatInTheOneFileForm",
                    {"in.flac", "-o", "out.wav", "--format", "wav"},
                    "--format applies to batch renders"},
        BadBitsCase{"FloatFlacInABatch", {"in.flac", "-o", "dir/", "--format", "flac", "--bits", "32"}, "FLAC output"}),
    caseName<BadBitsCase>);
} // namespace

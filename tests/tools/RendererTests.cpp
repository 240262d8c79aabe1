// Runs the orvane-render executable (path in ORVANE_RENDER) on generated files in a scratch folder.

#include "RendererHarness.h"

namespace
{
using namespace renderer_tests;

// The detector is kept at rest (depth 0: nothing is analysed, no band engages), so the rendered
// audio must be the input moved by exactly the expected delay, whatever the detector does.
struct PassThroughCase
{
    const char* name;
    int channels;
    double sampleRate;
    bool aiff;
    std::vector<const char*> extraArguments;
    // In samples: 0 when the render removes the latency or live mode has none, precisionLatency
    // when the delay is left in.
    int expectedDelay;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
// Without it, a failure would show the case as raw bytes.
void PrintTo(const PassThroughCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererPassThrough : public RendererTest, public ::testing::WithParamInterface<PassThroughCase>
{
};

TEST_P(RendererPassThrough, OutputIsTheInputWithTheExpectedDelayAndFormat)
{
    const auto& testCase = GetParam();
    const auto inputName = juce::String("in.") + (testCase.aiff ? "aiff" : "wav");
    const auto outputName = juce::String("out.") + (testCase.aiff ? "aiff" : "wav");
    const int length = static_cast<int>(testCase.sampleRate);
    const auto input = noiseAndSine(testCase.channels, length, testCase.sampleRate, 7);
    writeAudio(file(inputName), input, testCase.sampleRate, testCase.aiff);
    // Written for all cases, though only KeySwitchedOffStaysOff names it. It has a third of the
    // input's length, 14700 samples at 44.1 kHz.
    writeAudio(file("short-key.wav"), sineKey(2, length / 3, testCase.sampleRate), testCase.sampleRate);
    const auto written = readAudio(file(inputName)); // AIFF input is quantised to 24 bits

    juce::StringArray arguments{inputName, "-o", outputName, "--set", "depth=0"};
    for (const char* argument : testCase.extraArguments)
        arguments.add(argument);
    const auto result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const auto output = readAudio(file(outputName));
    EXPECT_EQ(output.formatName, written.formatName);
    EXPECT_EQ(output.bitsPerSample, testCase.aiff ? 24 : 32);
    EXPECT_EQ(output.isFloat, !testCase.aiff);
    EXPECT_EQ(output.sampleRate, testCase.sampleRate);
    // This check and the next stop the test because the comparison below needs buffers of the same
    // shape.
    ASSERT_EQ(output.samples.getNumChannels(), testCase.channels);
    ASSERT_EQ(output.samples.getNumSamples(), length);
    // One 24-bit step is 2^-23, about 1.2e-7, so the limit is some eight steps.
    EXPECT_LE(largestDifference(written.samples, output.samples, testCase.expectedDelay), 1.0e-6f);
}

// The files last one second. At 44.1 kHz a block of 301 leaves a remainder of 154 samples, a block
// of 7 divides the length evenly into 6300, and one of 65536 is longer than the file. The two
// live-mode cases expect no delay with and without compensation. The last case asks to monitor a
// key while the sidechain is switched off, so the input and not the key must come out.
INSTANTIATE_TEST_SUITE_P(
    Renders, RendererPassThrough,
    ::testing::Values(
        PassThroughCase{"StereoAligned", 2, 44100.0, false, {}, 0},
        PassThroughCase{"StereoAsAHostHearsIt", 2, 44100.0, false, {"--no-latency-compensation"}, precisionLatency},
        PassThroughCase{"LiveModeAligned", 2, 44100.0, false, {"--set", "live_mode=1"}, 0},
        PassThroughCase{
            "LiveModeHasNoDelay", 2, 44100.0, false, {"--set", "live_mode=on", "--no-latency-compensation"}, 0},
        PassThroughCase{"MonoAligned", 1, 48000.0, false, {}, 0},
        PassThroughCase{"MonoAsAHostHearsIt", 1, 48000.0, false, {"--no-latency-compensation"}, precisionLatency},
        PassThroughCase{"AiffInAiffOut", 2, 44100.0, true, {}, 0}, PassThroughCase{"MonoAiff", 1, 22050.0, true, {}, 0},
        PassThroughCase{"OddBlockSize", 2, 44100.0, false, {"--block", "301"}, 0},
        PassThroughCase{"TinyBlocks", 1, 44100.0, false, {"--block=7"}, 0},
        PassThroughCase{"BlockLongerThanTheFile", 2, 44100.0, false, {"--block", "65536"}, 0},
        PassThroughCase{"KeySwitchedOffStaysOff",
                        2,
                        44100.0,
                        false,
                        {"--sidechain", "short-key.wav", "--set", "sidechain=0", "--set", "sidechain_monitor=1"},
                        0}),
    caseName<PassThroughCase>);

// Sidechain monitoring outputs the (band-limited) key, so it shows that the key reaches the
// sidechain bus, in step with the input, and that a short key is padded with silence.
class RendererSidechain : public RendererTest, public ::testing::WithParamInterface<int>
{
};

// The parameter is the key's channel count. The key stops halfway, so the output's first half
// shows that it arrives and the second that silence follows.
TEST_P(RendererSidechain, KeyReachesTheSidechainBusAndIsPaddedWithSilence)
{
    const double rate = 44100.0;
    const int length = 44100;
    const int keyLength = length / 2;
    writeAudio(file("in.wav"), noiseAndSine(2, length, rate, 3), rate);
    const auto key = sineKey(GetParam(), keyLength, rate);
    writeAudio(file("key.wav"), key, rate);

    const auto result = run({"in.wav", "-o", "out.wav", "--sidechain", "key.wav", "--set", "sidechain_monitor=1",
                             "--no-latency-compensation"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto output = readAudio(file("out.wav"));
    ASSERT_EQ(output.samples.getNumSamples(), length);

    // The monitored key is the 80 Hz..20 kHz pre-filtered key: a 1 kHz tone passes almost unchanged.
    const int settled = 2000;
    // The input is stereo, so both outputs are checked whatever the key has. The windows are
    // samples 2000 to 22049, inside the key, and 24050 to 44099, after it; 2000 samples are left
    // out after the start and after the key's end.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(output.samples.getRMSLevel(c, settled, keyLength - settled),
                    key.getRMSLevel(0, settled, keyLength - settled), 0.05f);
        EXPECT_LT(output.samples.getMagnitude(c, keyLength + settled, length - keyLength - settled), 1.0e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyChannels, RendererSidechain, ::testing::Values(1, 2),
                         [](const auto& testInfo)
                         { return testInfo.param == 1 ? std::string("MonoKey") : std::string("StereoKey"); });

TEST_F(RendererTest, TraceHasAHeaderAndOneRowOfAllBandsPerAnalysisFrame)
{
    writeAudio(file("in.wav"), noiseAndSine(2, 44100, 44100.0, 5), 44100.0);
    const auto result = run({"in.wav", "-o", "out.wav", "--trace", "trace.csv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    juce::StringArray lines;
    lines.addLines(file("trace.csv").loadFileAsString().trimEnd());
    // A trace with no rows would pass the loop below without a check.
    ASSERT_GT(lines.size(), 1);

    // Gives frame,sample,f0,q0,g0,f1 and so on to g47: 146 names in the order the columns must
    // follow.
    juce::StringArray header{"frame", "sample"};
    for (int band = 0; band < 48; ++band)
        header.addArray({"f" + juce::String(band), "q" + juce::String(band), "g" + juce::String(band)});
    EXPECT_EQ(lines[0], header.joinIntoString(","));

    // Starts below zero so that the first frame may sit at sample 0; after that the positions must
    // rise strictly.
    juce::int64 previousSample = -1;
    for (int row = 1; row < lines.size(); ++row)
    {
        const auto cells = juce::StringArray::fromTokens(lines[row], ",", "");
        ASSERT_EQ(cells.size(), 1 + 1 + 3 * 48) << "row " << row;
        EXPECT_EQ(cells[0].getIntValue(), row - 1);
        EXPECT_GT(cells[1].getLargeIntValue(), previousSample);
        previousSample = cells[1].getLargeIntValue();
    }
}

TEST_F(RendererTest, TwoRendersOfTheSameInputAreBitIdentical)
{
    writeAudio(file("in.wav"), noiseAndSine(2, 88200, 44100.0, 11), 44100.0);
    for (const char* suffix : {"1", "2"})
    {
        // Unlike the pass-through cases, depth is above zero here, so the detector's work is
        // covered too. Blocks of 333 do not divide 88200 samples: 264 are full and 288 samples
        // remain.
        const auto result = run({"in.wav", "-o", juce::String("out") + suffix + ".wav", "--trace",
                                 juce::String("trace") + suffix + ".csv", "--set", "depth=80", "--block", "333"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    juce::MemoryBlock first, second;
    ASSERT_TRUE(file("out1.wav").loadFileAsData(first));
    ASSERT_TRUE(file("out2.wav").loadFileAsData(second));
    // Compares whole files, header included, so a time of writing stored in the file would fail
    // this as well.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(file("trace1.csv").loadFileAsString(), file("trace2.csv").loadFileAsString());
}

struct BadArgumentsCase
{
    const char* name;
    std::vector<const char*> arguments;
    // 2 where the arguments are refused, 1 where a file or folder they name is missing or
    // unsuitable.
    int exitCode;
    const char* messagePart; // the error must say what is wrong
};

void PrintTo(const BadArgumentsCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererBadArguments : public RendererTest, public ::testing::WithParamInterface<BadArgumentsCase>
{
};

TEST_P(RendererBadArguments, FailsWithOneLineAndWritesNothing)
{
    writeAudio(file("in.wav"), noiseAndSine(2, 4410, 44100.0, 1), 44100.0);
    writeAudio(file("in.aiff"), noiseAndSine(2, 4410, 44100.0, 1), 44100.0, true);
    writeAudio(file("three.wav"), noiseAndSine(3, 4410, 44100.0, 2), 44100.0);
    // This key and in.wav both last a tenth of a second, 2205 samples at 22050 Hz against 4410 at
    // 44100 Hz, so the rate and not the duration is what the renderer has to object to.
    writeAudio(file("key22k.wav"), noiseAndSine(1, 2205, 22050.0, 3), 22050.0);
    ASSERT_TRUE(file("notaudio.wav").replaceWithText("not a sound file"));
    // Many cases name this file as the output, and a refused command must leave the earlier render
    // as it was.
    ASSERT_TRUE(file("out.wav").replaceWithText("an earlier render, to be kept"));
    // Makes link.wav point to in.wav, so writing through the link would overwrite the input
    // although the names differ.
    ASSERT_TRUE(file("in.wav").createSymbolicLink(file("link.wav"), true));
    const auto before = snapshot();

    juce::StringArray arguments;
    for (const char* argument : GetParam().arguments)
        arguments.add(argument);
    const auto result = run(arguments);

    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_TRUE(result.err.startsWith("orvane-render: ")) << result.err;
    // The closing line break is trimmed first, so a break found after that means a second line.
    EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << result.err;
    EXPECT_TRUE(result.err.contains(GetParam().messagePart)) << result.err;
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
    EXPECT_TRUE(snapshot() == before) << "the work folder changed";
}

// Some expected parts do not occur in the command: sensitivity for the mistyped dpeth, Low Cut for
// the shape Notch, 1 to 48 dB for max_cut=0.5. For these the error has to tell what would be
// accepted, not just repeat the argument. ./sub/../in.wav and link.wav reach the input under other
// names, so comparing the given text would not catch them.
INSTANTIATE_TEST_SUITE_P(
    Rejects, RendererBadArguments,
    ::testing::Values(
        BadArgumentsCase{"MissingInput", {"missing.wav", "-o", "out.wav"}, 1, "missing.wav"},
        BadArgumentsCase{"NotAnAudioFile", {"notaudio.wav", "-o", "out.wav"}, 1, "not a WAV, AIFF or FLAC"},
        BadArgumentsCase{"ThreeChannels", {"three.wav", "-o", "out.wav"}, 1, "3 channels"},
        BadArgumentsCase{"KeyAtAnotherRate", {"in.wav", "--sidechain", "key22k.wav", "-o", "out.wav"}, 1, "22050"},
        BadArgumentsCase{"MissingKey", {"in.wav", "--sidechain", "nokey.wav", "-o", "out.wav"}, 1, "nokey.wav"},
        BadArgumentsCase{"OutputIsInput", {"in.wav", "-o", "in.wav"}, 2, "input"},
        BadArgumentsCase{"OutputIsInputSpelledDifferently", {"in.wav", "-o", "./sub/../in.wav"}, 2, "input"},
        BadArgumentsCase{"OutputIsALinkToTheInput", {"in.wav", "-o", "link.wav"}, 2, "input"},
        BadArgumentsCase{"TraceIsInput", {"in.wav", "-o", "out.wav", "--trace", "in.wav"}, 2, "trace"},
        BadArgumentsCase{"UnknownParameter", {"in.wav", "-o", "out.wav", "--set", "dpeth=50"}, 2, "sensitivity"},
        BadArgumentsCase{"ValueAboveRange", {"in.wav", "-o", "out.wav", "--set", "depth=150"}, 2, "depth"},
        BadArgumentsCase{"ValueBelowRange", {"in.wav", "-o", "out.wav", "--set", "max_cut=0.5"}, 2, "1 to 48 dB"},
        BadArgumentsCase{"NotANumber", {"in.wav", "-o", "out.wav", "--set", "attack=fast"}, 2, "attack"},
        BadArgumentsCase{"BadSwitch", {"in.wav", "-o", "out.wav", "--set", "live_mode=2"}, 2, "live_mode"},
        BadArgumentsCase{"BadChoice", {"in.wav", "-o", "out.wav", "--set", "guide_1_shape=Notch"}, 2, "Low Cut"},
        BadArgumentsCase{"ChoiceIndexTooHigh", {"in.wav", "-o", "out.wav", "--set", "guide_1_shape=8"}, 2, "0 to 7"},
        BadArgumentsCase{"SetWithoutValue", {"in.wav", "-o", "out.wav", "--set", "depth"}, 2, "ID=VALUE"},
        BadArgumentsCase{"BlockZero", {"in.wav", "-o", "out.wav", "--block", "0"}, 2, "--block"},
        BadArgumentsCase{"BlockNegative", {"in.wav", "-o", "out.wav", "--block", "-64"}, 2, "--block"},
        BadArgumentsCase{"BlockNotANumber", {"in.wav", "-o", "out.wav", "--block", "big"}, 2, "--block"},
        BadArgumentsCase{"BlockTooLarge", {"in.wav", "-o", "out.wav", "--block", "1000000"}, 2, "--block"},
        BadArgumentsCase{"BlockWithoutValue", {"in.wav", "-o", "out.wav", "--block"}, 2, "--block"},
        BadArgumentsCase{"NoOutput", {"in.wav"}, 2, "-o"},
        BadArgumentsCase{"TwoInputs", {"in.wav", "in.aiff", "-o", "out.wav"}, 2, "in.aiff"},
        BadArgumentsCase{"UnknownOption", {"in.wav", "-o", "out.wav", "--louder"}, 2, "--louder"},
        BadArgumentsCase{"FloatAiff", {"in.aiff", "-o", "out.aiff", "--bits", "32"}, 2, "AIFF"},
        BadArgumentsCase{"OutputFolderMissing", {"in.wav", "-o", "nowhere/out.wav"}, 1, "nowhere"}),
    caseName<BadArgumentsCase>);

struct ConsoleCase
{
    const char* name;
    std::vector<const char*> arguments;
    // This flag and the next say whether a text must be present or absent; the test compares for
    // equality, so output that appears unasked fails too.
    bool expectSummary;
    bool expectProgress;
};

void PrintTo(const ConsoleCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererConsole : public RendererTest, public ::testing::WithParamInterface<ConsoleCase>
{
};

TEST_P(RendererConsole, StderrCarriesTheSummaryAndProgressOnlyWhenWanted)
{
    writeAudio(file("in.wav"), noiseAndSine(1, 22050, 44100.0, 9), 44100.0);
    juce::StringArray arguments{"in.wav", "-o", "out.wav"};
    for (const char* argument : GetParam().arguments)
        arguments.add(argument);
    const auto result = run(arguments);

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
    EXPECT_EQ(result.err.contains("Peak in"), GetParam().expectSummary) << result.err;
    EXPECT_EQ(result.err.contains("100%"), GetParam().expectProgress) << result.err;
    // Quiet drops the summary, so the changed setting can be looked for only where a summary is
    // expected.
    if (GetParam().expectSummary)
    {
        EXPECT_TRUE(result.err.contains("depth 60")) << "changed settings belong in the summary: " << result.err;
    }
}

// Quiet passes both --quiet and --progress and expects neither text, so --quiet has to win.
// Default expects no progress when none is asked for.
INSTANTIATE_TEST_SUITE_P(Streams, RendererConsole,
                         ::testing::Values(ConsoleCase{"Default", {"--set", "depth=60"}, true, false},
                                           ConsoleCase{
                                               "ForcedProgress", {"--set", "depth=60", "--progress"}, true, true},
                                           ConsoleCase{"Quiet", {"--quiet", "--progress"}, false, false}),
                         caseName<ConsoleCase>);

TEST_F(RendererTest, SummaryPeaksIncludeTheTailFlushedOutOfTheLatencyLine)
{
    // The loudest sample sits in the last 2048 input samples, so it leaves the processor only
    // while zeros are fed to flush the latency line.
    auto input = noiseAndSine(1, 44100, 44100.0, 4);
    input.applyGain(0.2f);
    // Index 44000 lies 100 samples before the end. 20 log10(0.9) is about -0.92, which the summary
    // prints as -0.9 dBFS.
    input.setSample(0, 44100 - 100, 0.9f);
    writeAudio(file("in.wav"), input, 44100.0);

    // At depth 0 the output is the delayed input, so both peaks must come out the same; an output
    // peak taken before the flush would miss this sample.
    const auto result = run({"in.wav", "-o", "out.wav", "--set", "depth=0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.contains("Peak in -0.9 dBFS, out -0.9 dBFS")) << result.err;
}

TEST_F(RendererTest, HelpGoesToStdoutAndSucceeds)
{
    const auto result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.startsWith("Usage: orvane-render")) << result.out;
    EXPECT_TRUE(result.err.isEmpty()) << result.err;
}

TEST_F(RendererTest, DemoWritesItsInputAndRenderIntoOutDir)
{
    // The test makes neither folder of this nested path itself, so the run has to create them.
    const auto result = run({"--out-dir", "demo/files"});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const auto folder = file("demo/files");
    const auto input = readAudio(folder.getChildFile("orvane-demo-in.wav"));
    const auto output = readAudio(folder.getChildFile("orvane-demo-out.wav"));
    EXPECT_TRUE(result.out.contains(folder.getChildFile("orvane-demo-in.wav").getFullPathName())) << result.out;
    EXPECT_TRUE(result.out.contains(folder.getChildFile("orvane-demo-out.wav").getFullPathName())) << result.out;

    ASSERT_EQ(input.samples.getNumChannels(), 2);
    EXPECT_EQ(input.sampleRate, 48000.0);
    // Ten seconds at 48 kHz, give or take one second.
    EXPECT_NEAR(input.samples.getNumSamples(), 480000, 48000);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        peak = std::max(peak, input.samples.getMagnitude(c, 0, input.samples.getNumSamples()));
    // Together with the next line this keeps the peak between about -6 dBFS and full scale, so the
    // demo is neither clipped nor faint.
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.5f);
    EXPECT_EQ(output.samples.getNumChannels(), 2);
    EXPECT_EQ(output.samples.getNumSamples(), input.samples.getNumSamples());

    // A second run synthesises the same demo, sample for sample.
    juce::MemoryBlock first;
    // Read into memory before the second run, which is given the same folder and so the same file
    // names.
    ASSERT_TRUE(folder.getChildFile("orvane-demo-in.wav").loadFileAsData(first));
    ASSERT_EQ(run({"--out-dir", "demo/files", "--quiet"}).exitCode, 0);
    juce::MemoryBlock second;
    ASSERT_TRUE(folder.getChildFile("orvane-demo-in.wav").loadFileAsData(second));
    EXPECT_TRUE(first == second);
}
} // namespace

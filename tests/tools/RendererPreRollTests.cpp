// --pre-roll: a host plays silence through the plug-in before an export; the renderer does the same.

#include "RendererHarness.h"

namespace
{
using namespace renderer_tests;

constexpr double rate = 44100.0;
constexpr int preRoll = 22050; // --pre-roll 0.5

// The rows of a trace from its first frame at or after `firstSample`, with that sample as 0 and
// without the frame index (which counts from the file's start in one and from the silence in the other).
juce::StringArray traceRowsFrom(const juce::File& trace, juce::int64 firstSample)
{
    juce::StringArray lines, rows;
    lines.addLines(trace.loadFileAsString().trimEnd());
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto sample = lines[i].fromFirstOccurrenceOf(",", false, false).upToFirstOccurrenceOf(",", false, false);
        if (sample.getLargeIntValue() >= firstSample)
            rows.add(juce::String(sample.getLargeIntValue() - firstSample) + "," +
                     lines[i].fromFirstOccurrenceOf(",", false, false).fromFirstOccurrenceOf(",", false, false));
    }
    return rows;
}

struct PreRollCase
{
    const char* name;
    std::vector<const char*> settings;
    bool withKey;
};

void PrintTo(const PreRollCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererPreRoll : public RendererTest, public ::testing::WithParamInterface<PreRollCase>
{
};

// Rendering IN with --pre-roll 0.5 must equal rendering 0.5 s of silence followed by IN (the key
// likewise) and cutting the first 0.5 s off the result, sample for sample and frame for frame.
TEST_P(RendererPreRoll, EqualsTheSameProcessingWithSilencePrependedAndTrimmed)
{
    const auto& testCase = GetParam();
    const int length = 50000;
    const auto signal = noiseAndSine(2, length, rate, 31);
    juce::AudioBuffer<float> prepended(2, preRoll + length);
    prepended.clear();
    for (int c = 0; c < 2; ++c)
        prepended.copyFrom(c, preRoll, signal, c, 0, length);
    writeAudio(file("in.wav"), signal, rate);
    writeAudio(file("silence-first.wav"), prepended, rate);

    const auto key = sineKey(1, length, rate);
    juce::AudioBuffer<float> keyPrepended(1, preRoll + length);
    keyPrepended.clear();
    keyPrepended.copyFrom(0, preRoll, key, 0, 0, length);
    writeAudio(file("key.wav"), key, rate);
    writeAudio(file("key-silence-first.wav"), keyPrepended, rate);

    const auto render =
        [&](const char* input, const char* output, const char* trace, const char* keyFile, bool withPreRoll)
    {
        juce::StringArray arguments{input, "-o", output, "--trace", trace};
        for (const char* setting : testCase.settings)
            arguments.add(setting);
        if (testCase.withKey)
            arguments.addArray({"--sidechain", keyFile});
        if (withPreRoll)
            arguments.addArray({"--pre-roll", "0.5"});
        const auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    };
    render("in.wav", "pre-rolled.wav", "pre-rolled.csv", "key.wav", true);
    render("silence-first.wav", "whole.wav", "whole.csv", "key-silence-first.wav", false);

    const auto preRolled = readAudio(file("pre-rolled.wav"));
    const auto whole = readAudio(file("whole.wav"));
    ASSERT_EQ(preRolled.samples.getNumSamples(), length);
    ASSERT_EQ(whole.samples.getNumSamples(), preRoll + length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(preRolled.samples.getSample(c, i), whole.samples.getSample(c, preRoll + i))
                << "channel " << c << ", sample " << i;

    const auto preRolledFrames = traceRowsFrom(file("pre-rolled.csv"), 0);
    EXPECT_GT(preRolledFrames.size(), 10);
    EXPECT_EQ(preRolledFrames, traceRowsFrom(file("whole.csv"), preRoll));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RendererPreRoll,
    ::testing::Values(PreRollCase{"DefaultDepth100", {"--set", "depth=100"}, false},
                      PreRollCase{"Live", {"--set", "depth=100", "--set", "live_mode=1"}, false},
                      PreRollCase{"AsAHostHearsIt", {"--set", "depth=100", "--no-latency-compensation"}, false},
                      PreRollCase{"OddBlocks", {"--set", "depth=100", "--block", "333"}, false},
                      PreRollCase{"WithAKey", {"--set", "depth=100"}, true}),
    caseName<PreRollCase>);

// Without the pre-roll the analysis grid falls elsewhere in the file, so the comparison above is
// not one that any render would pass.
TEST_F(RendererTest, PreRollMovesTheAnalysisGrid)
{
    writeAudio(file("in.wav"), noiseAndSine(2, 50000, rate, 31), rate);
    for (const auto& [output, preRollSeconds] : {std::pair{"none.wav", "0"}, std::pair{"half.wav", "0.5"}})
        ASSERT_EQ(run({"in.wav", "-o", output, "--set", "depth=100", "--pre-roll", preRollSeconds}).exitCode, 0);
    const auto none = readAudio(file("none.wav"));
    const auto half = readAudio(file("half.wav"));
    EXPECT_GT(largestDifference(none.samples, half.samples, 0), 1.0e-4f);
}

TEST_F(RendererTest, PreRollOutOfRangeIsRefused)
{
    writeAudio(file("in.wav"), noiseAndSine(1, 4410, rate, 1), rate);
    for (const char* seconds : {"-1", "61", "soon", "nan"})
    {
        const auto result = run({"in.wav", "-o", "out.wav", "--pre-roll", seconds});
        EXPECT_EQ(result.exitCode, 2) << seconds;
        EXPECT_TRUE(result.err.contains("--pre-roll")) << result.err;
        EXPECT_FALSE(file("out.wav").exists());
    }
}
} // namespace

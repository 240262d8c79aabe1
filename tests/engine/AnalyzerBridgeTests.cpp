/*
 * Follows display data from the suppressor engine through AnalyzerDataBridge to
 * AnalyzerSnapshotReader, which smooths it for drawing. The map tests write bands straight into an
 * engine and publish once, while the cadence, meter and spectrum tests run audio through a whole
 * processor with the bridge's editorActive flag set. The bridge carries two counters:
 * writeSequence moves when a publication begins and publishSequence when it is complete. A copy
 * taken while they differ is refused, and the reader then keeps what it had and tries again on its
 * next tick. The two threaded tests check this with a writer publishing at full speed.
 */
#include "engine/AnalyzerSnapshotReader.h"
#include "engine/ResonanceSuppressorDSP.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using orvane::AnalyzerDataBridge;
using orvane::analyzerPointCount;
using orvane::AnalyzerSnapshot;
using orvane::AnalyzerSnapshotReader;
using orvane::ResonanceSuppressorDSP;
using orvane::test::Channels;
using orvane::test::ProcessorHarness;

namespace
{
constexpr double fs = 48000.0;

// Used as an aggregate: leaving out the fourth value means a tracked band.
struct Band
{
    float frequencyHz;
    float q;
    float gainDb;
    bool tracked = true;
};

// An engine whose filter bank holds exactly the given bands, engaged in order.
std::unique_ptr<ResonanceSuppressorDSP> engineWithBands(const std::vector<Band>& bands)
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    // The bands go in after prepare, so whatever it set up is replaced by the test's own.
    engine->prepare(fs, 512, 2);
    engine->engagedBandCount = 0;
    for (size_t k = 0; k < bands.size(); ++k)
    {
        engine->bandFrequencyHz[k] = bands[k].frequencyHz;
        engine->bandQ[k] = bands[k].q;
        engine->bandGainDb[k] = bands[k].gainDb;
        engine->bandTracked[k] = bands[k].tracked;
        // engagedBands holds indexes into the band arrays. Here entry k names band k, so the
        // published order is the order of the list.
        engine->engagedBands[(size_t) engine->engagedBandCount++] = static_cast<int>(k);
    }
    return engine;
}

// Publishes once on a fresh bridge, so the sequence must be 1. EXPECT and not ASSERT, because
// ASSERT cannot be used in a function that returns a value.
AnalyzerSnapshot published(const std::vector<Band>& bands)
{
    auto engine = engineWithBands(bands);
    AnalyzerDataBridge bridge;
    engine->publishAnalyzer(bridge);
    AnalyzerSnapshot snapshot;
    std::uint64_t sequence = 0;
    EXPECT_TRUE(bridge.copyLatest(snapshot, sequence));
    EXPECT_EQ(sequence, 1u);
    return snapshot;
}

// Distance without direction; NaN or a frequency of 0 gives no usable result, so callers pass real
// axis points.
double octavesBetween(double a, double b)
{
    return std::abs(std::log2(a / b));
}

float peakOf(const AnalyzerSnapshot& s)
{
    float peak = 0.0f;
    // std::max keeps peak when v is not a number, so NaN in the map does not show here; callers
    // that care check every point as well.
    for (float v : s.reductionAmount)
        peak = std::max(peak, v);
    return peak;
}

// The inverse of the logarithmic axis from 20 Hz to 20 kHz. For 1000 Hz, ln 50 / ln 1000 is
// 0.5663, times 767 is 434.4, so point 434. Only frequencies from 20 to 20000 give an index inside
// the arrays.
int indexNearest(double frequencyHz)
{
    return static_cast<int>(std::lround(std::log(frequencyHz / 20.0) / std::log(1000.0) * (analyzerPointCount - 1)));
}

// Publishes a map of one value everywhere.
void publishFlat(AnalyzerDataBridge& bridge, float value)
{
    // The axis is filled in properly, as a reader shows whatever axis was published.
    std::array<float, analyzerPointCount> map{}, axis{};
    map.fill(value);
    for (int i = 0; i < analyzerPointCount; ++i)
        axis[(size_t) i] = static_cast<float>(orvane::analyzerPointFrequencyHz(i));
    bridge.publish(map, axis);
}

// Records the bridge's publication count as each analysis frame completes (offline processing).
struct PublicationLog : orvane::AnalysisFrameListener
{
    // Holds the bridge by reference, so the bridge must outlive the log.
    explicit PublicationLog(const AnalyzerDataBridge& b) : bridge(b) {}
    void analysisFrameCompleted(std::int64_t, const std::array<float, orvane::numBands>&,
                                const std::array<float, orvane::numBands>&,
                                const std::array<float, orvane::numBands>&) override
    {
        // Entry n belongs to frame n + 1. The tests expect the count to include a publication made
        // by that same frame, so the first entry is already 1.
        sequenceAfterFrame.push_back(bridge.publishSequence.load());
    }
    const AnalyzerDataBridge& bridge;
    std::vector<std::uint64_t> sequenceAfterFrame;
};

Channels stereoNoise(int samples, std::uint32_t seed)
{
    return orvane::test::noise(2, samples, seed, 0.3f);
}
} // namespace

//==============================================================================
// The published map

TEST(AnalyzerMap, OneCutDrawsAGaussianBumpCutOffAtItsReach)
{
    // A cut of 18 dB is the full amount 1, and Q 1 gives a width of 0.72 octaves. The reach is
    // 4.25 widths, 4.25 * 0.72 = 3.06 octaves.
    const auto map = published({{1000.0f, 1.0f, -18.0f}});
    // Not exactly 1, because the nearest point may lie up to half a step from 1000 Hz; a step is
    // about 0.013 octaves.
    EXPECT_GT(map.reductionAmount[(size_t) indexNearest(1000.0)], 0.99f);

    // 0.72 octaves away the bump is down to exp(-1/2).
    for (const double side : {-1.0, 1.0})
    {
        const int i = indexNearest(1000.0 * std::exp2(side * 0.72));
        // Measured from the point's own frequency, since the nearest point is not exactly 0.72
        // octaves away.
        const double d = octavesBetween(map.frequencyHz[(size_t) i], 1000.0);
        EXPECT_NEAR(map.reductionAmount[(size_t) i], std::exp(-0.5 * d * d / (0.72 * 0.72)), 1e-3);
        EXPECT_NEAR(map.reductionAmount[(size_t) i], 0.61, 0.01);
    }
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        const double d = octavesBetween(map.frequencyHz[(size_t) i], 1000.0);
        // Points within 1e-4 octaves of the edge are left undecided, as rounding of the float axis
        // could put them on either side.
        if (d > 3.06 + 1e-4)
        {
            ASSERT_EQ(map.reductionAmount[(size_t) i], 0.0f) << "point " << i << ", " << d << " octaves away";
        }
        else if (d < 3.06 - 1e-4)
        {
            ASSERT_GT(map.reductionAmount[(size_t) i], 0.0f) << "point " << i << ", " << d << " octaves away";
        }
    }
}

struct MapCase
{
    const char* name;
    std::vector<Band> bands;
    // The deepest cut divided by 18 dB and held at 1: -9 dB gives 0.5, -13.5 dB gives 0.75, -30 dB
    // gives 1.
    float expectedPeak;
    double peakAtHz; // 0: anywhere
};

class AnalyzerMapPeaks : public ::testing::TestWithParam<MapCase>
{
};

// Bands combine by maximum. The three overlapping cuts of 0.5 would reach well above 0.5 if they
// were added.
TEST_P(AnalyzerMapPeaks, PeakIsTheDeepestCutNotTheSum)
{
    const auto& c = GetParam();
    const auto map = published(c.bands);
    EXPECT_NEAR(peakOf(map), c.expectedPeak, 1e-3);
    // Cases that draw nothing have no place to look at, so only their overall peak of 0 is
    // checked.
    if (c.peakAtHz > 0.0)
    {
        EXPECT_NEAR(map.reductionAmount[(size_t) indexNearest(c.peakAtHz)], c.expectedPeak, 0.01);
    }
    // Also catches NaN, which fails both comparisons and would be missed by peakOf.
    for (float v : map.reductionAmount)
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
}

// Bands beyond the axis are moved to its end, not dropped: the 8 Hz band peaks at 20 Hz and the 22
// kHz band at 20 kHz. A band at 0 Hz is hidden instead. In the NaN case each of the three fields
// is bad once, in a band that is otherwise drawable.
INSTANTIATE_TEST_SUITE_P(
    Bands, AnalyzerMapPeaks,
    ::testing::Values(MapCase{"OverlappingHalfCuts",
                              {{1000.0f, 2.0f, -9.0f}, {1000.0f, 2.0f, -9.0f}, {1100.0f, 2.0f, -9.0f}},
                              0.5f,
                              1000.0},
                      MapCase{"DeeperBandWins", {{1000.0f, 2.0f, -9.0f}, {1050.0f, 2.0f, -13.5f}}, 0.75f, 1050.0},
                      MapCase{"CutBeyondEighteenDbIsFull", {{3000.0f, 4.0f, -30.0f}}, 1.0f, 3000.0},
                      MapCase{"BoostContributesNothing", {{1000.0f, 1.0f, 12.0f}}, 0.0f, 0.0},
                      MapCase{"BoostBesideACut", {{1000.0f, 1.0f, 12.0f}, {4000.0f, 8.0f, -9.0f}}, 0.5f, 4000.0},
                      MapCase{"UntrackedBandIsHidden", {{1000.0f, 1.0f, -18.0f, false}}, 0.0f, 0.0},
                      MapCase{"BandAtZeroHertzIsHidden", {{0.0f, 1.0f, -18.0f}}, 0.0f, 0.0},
                      MapCase{"NotANumberDrawsNothing",
                              {{std::numeric_limits<float>::quiet_NaN(), 1.0f, -18.0f},
                               {1000.0f, std::numeric_limits<float>::quiet_NaN(), -18.0f},
                               {2000.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()}},
                              0.0f,
                              0.0},
                      MapCase{"BelowTwentyHertzSitsAtTwenty", {{8.0f, 4.0f, -18.0f}}, 1.0f, 20.0},
                      MapCase{"AboveTwentyKilohertzSitsAtTwenty", {{22000.0f, 4.0f, -18.0f}}, 1.0f, 20000.0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Q sets the width 0.72 / Q octaves, held between 0.025 and 1.1 octaves (and Q below 0.38 as 0.38).
struct WidthCase
{
    float q;
    // The width after the limits have been applied, not the plain 0.72 / Q.
    double widthOct;
};

class AnalyzerMapWidths : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(AnalyzerMapWidths, BumpHasTheHeldWidth)
{
    const auto [q, w] = GetParam();
    const auto map = published({{2000.0f, q, -18.0f}});
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        const double d = octavesBetween(map.frequencyHz[(size_t) i], 2000.0);
        // At the cut-off the curve is down to exp(-9.03), about 0.00012. The tolerance of 2e-4 is
        // larger, so a point right at the edge may fall on either side.
        const double expected = d <= 4.25 * w ? std::exp(-0.5 * d * d / (w * w)) : 0.0;
        ASSERT_NEAR(map.reductionAmount[(size_t) i], expected, 2e-4) << "point " << i << ", Q " << q;
    }
}

// 0.72 / 0.5 = 1.44 is held at 1.1 and 0.72 / 100 = 0.0072 at 0.025. Q 8 gives 0.09 untouched, and
// Q 28.8 lands on the lower limit itself.
INSTANTIATE_TEST_SUITE_P(Qs, AnalyzerMapWidths,
                         ::testing::Values(WidthCase{0.1f, 1.1}, WidthCase{0.5f, 1.1}, WidthCase{1.0f, 0.72},
                                           WidthCase{8.0f, 0.09}, WidthCase{28.8f, 0.025}, WidthCase{100.0f, 0.025}));

TEST(AnalyzerMap, AxisIsWrittenOnTheFirstPublicationAndEachPublicationCountsOne)
{
    auto engine = engineWithBands({{500.0f, 2.0f, -6.0f}});
    AnalyzerDataBridge bridge;
    AnalyzerSnapshot before;
    // Starts at a value that no copy here can return, so the 0 below must have been written by
    // copyLatest.
    std::uint64_t sequence = 99;
    // Copying from a bridge that has published nothing succeeds. Sequence 0 is the only sign that
    // the data is still empty, with an axis of zeros.
    ASSERT_TRUE(bridge.copyLatest(before, sequence));
    EXPECT_EQ(sequence, 0u);
    for (int i = 0; i < analyzerPointCount; ++i)
        ASSERT_EQ(before.frequencyHz[(size_t) i], 0.0f);

    for (std::uint64_t n = 1; n <= 5; ++n)
    {
        engine->publishAnalyzer(bridge);
        // Both counters equal the number of publications once a publication is finished; a
        // difference would mean one in progress.
        EXPECT_EQ(bridge.publishSequence.load(), n);
        EXPECT_EQ(bridge.writeSequence.load(), n);
    }
    EXPECT_TRUE(bridge.frequencyAxisWritten);
    AnalyzerSnapshot after;
    ASSERT_TRUE(bridge.copyLatest(after, sequence));
    EXPECT_EQ(sequence, 5u);
    EXPECT_FLOAT_EQ(after.frequencyHz[0], 20.0f);
    EXPECT_NEAR(after.frequencyHz[767], 20000.0f, 0.01f);
    // The tolerance is relative, 1e-5 of the frequency, because float precision shrinks in
    // absolute terms towards 20 kHz.
    for (int i = 0; i < analyzerPointCount; ++i)
        ASSERT_NEAR(after.frequencyHz[(size_t) i], 20.0 * std::pow(1000.0, i / 767.0),
                    1e-5 * after.frequencyHz[(size_t) i]);
}

//==============================================================================
// Publication cadence and meters, through the processor

TEST(AnalyzerPublishing, NothingIsPublishedAndMetersHoldWhileNoEditorIsOpen)
{
    ProcessorHarness harness(2);
    harness.prepare(fs, 512, true);
    auto& bridge = harness.processor.getAnalyzerBridge();

    // The flag opens the gate for publications and meters, so it is set before any audio runs.
    bridge.editorActive = true;
    harness.process(stereoNoise(4096, 1));
    const auto metersWhileOpen = bridge.meters.load();
    // These two make sure there is something to hold; comparing untouched start values later would
    // prove nothing.
    ASSERT_GT(metersWhileOpen.inputPeakDb[0], -20.0f);
    ASSERT_GT(bridge.publishSequence.load(), 0u);

    bridge.editorActive = false;
    const auto sequence = bridge.publishSequence.load();
    // A peak of 0.05 is about -26 dB, clearly apart from the level above -20 dB before it, so a
    // meter that still updated would show. The second of audio also gives many frames a chance to
    // publish.
    harness.process(orvane::test::sine(2, 48000, 1000.0, fs, 0.05f));
    const auto metersAfter = bridge.meters.load();
    EXPECT_EQ(bridge.publishSequence.load(), sequence);
    EXPECT_EQ(metersAfter.inputPeakDb, metersWhileOpen.inputPeakDb);
    EXPECT_EQ(metersAfter.outputPeakDb, metersWhileOpen.outputPeakDb);
    EXPECT_EQ(metersAfter.gainReductionDb, metersWhileOpen.gainReductionDb);
}

struct CadenceCase
{
    const char* name;
    bool live;
    int interval;
};

class PublicationCadence : public ::testing::TestWithParam<CadenceCase>
{
};

// Frame 1 publishes at once and then every interval-th frame after it. With an interval of 2 the
// counts run 1, 1, 2, 2, 3; with 8 the second publication comes at frame 9.
TEST_P(PublicationCadence, FirstAdoptedFramePublishesThenEveryIntervalFrames)
{
    const auto& c = GetParam();
    ProcessorHarness harness(2);
    harness.setParameter("live_mode", c.live ? 1.0f : 0.0f);
    harness.prepare(fs, 512, true);
    auto& bridge = harness.processor.getAnalyzerBridge();
    bridge.editorActive = true;
    PublicationLog log(bridge);
    harness.processor.setAnalysisFrameListener(&log);
    harness.process(stereoNoise(48000, 2));
    // Detached before log goes out of scope, since the harness lives longer than the log.
    harness.processor.setAnalysisFrameListener(nullptr);

    EXPECT_EQ(harness.processor.getEngine().publishIntervalFrames, c.interval);
    // More than three intervals are needed to show a repeating pattern and not just the first
    // publication.
    ASSERT_GT(log.sequenceAfterFrame.size(), (size_t) (3 * c.interval));
    // Integer division: with an interval of 8, n from 0 to 7 gives 1 and n = 8 gives 2.
    for (size_t n = 0; n < log.sequenceAfterFrame.size(); ++n)
        ASSERT_EQ(log.sequenceAfterFrame[n], n / (size_t) c.interval + 1) << "after frame " << n + 1;
}

INSTANTIATE_TEST_SUITE_P(Modes, PublicationCadence,
                         ::testing::Values(CadenceCase{"PrecisionEverySecondFrame", false, 2},
                                           CadenceCase{"LiveEveryEighthFrame", true, 8}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class ModeChangePublication : public ::testing::TestWithParam<bool>
{
};

// Starting right after a publication is the hardest moment for this: a countdown that carried on
// would skip the next frame in either mode, as both intervals are longer than one frame.
TEST_P(ModeChangePublication, NextAdoptedFrameAfterAModeChangePublishes)
{
    const bool startLive = GetParam();
    ProcessorHarness harness(2);
    harness.setParameter("live_mode", startLive ? 1.0f : 0.0f);
    harness.prepare(fs, 256, true);
    auto& bridge = harness.processor.getAnalyzerBridge();
    bridge.editorActive = true;
    PublicationLog log(bridge);
    harness.processor.setAnalysisFrameListener(&log);

    // Run until the frame just completed has published: the countdown is then a full interval away.
    const auto lastFramePublished = [&log]
    {
        const auto& s = log.sequenceAfterFrame;
        // The last frame published if it raised the count over the frame before it. With at least
        // three frames the first publication, which needs no countdown, is not taken for this.
        return s.size() >= 3 && s[s.size() - 1] != s[s.size() - 2];
    };
    // Blocks of one Live hop, so that no block completes more than one frame.
    constexpr int block = 256;
    // The limit of 800 blocks only stops a run that never publishes; the ASSERT after the loop
    // reports that.
    int blocks = 0;
    for (; blocks < 800 && !lastFramePublished(); ++blocks)
        harness.process(stereoNoise(block, (std::uint32_t) blocks), {}, block);
    ASSERT_TRUE(lastFramePublished());
    // Also the index at which the next frame will be logged.
    const auto framesBefore = log.sequenceAfterFrame.size();
    const auto sequenceBefore = log.sequenceAfterFrame.back();

    harness.setParameter("live_mode", startLive ? 0.0f : 1.0f);
    // Stops at the first frame completed after the change. Up to 16 blocks, or 4096 samples, are
    // allowed for the new mode to fill its first frame.
    for (int more = 0; more < 16 && log.sequenceAfterFrame.size() == framesBefore; ++more)
        harness.process(stereoNoise(block, (std::uint32_t)(1000 + more)), {}, block);
    harness.processor.setAnalysisFrameListener(nullptr);
    ASSERT_GT(log.sequenceAfterFrame.size(), framesBefore);
    // Exactly one more than before: that first frame published, and nothing was published between
    // the two frames.
    EXPECT_EQ(log.sequenceAfterFrame[framesBefore], sequenceBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Directions, ModeChangePublication, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "LiveToPrecision" : "PrecisionToLive"; });

struct MeterCase
{
    const char* name;
    int channels;
    // Mono cases use the left amplitude only, for both meter sides.
    float leftAmplitude, rightAmplitude;
};

class Meters : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P(Meters, PeaksPerChannelWithMonoShownOnBoth)
{
    const auto& c = GetParam();
    ProcessorHarness harness(c.channels);
    harness.setParameter("live_mode", 1.0f); // no latency: the output peak belongs to this block too
    harness.prepare(fs, 512, true);
    auto& bridge = harness.processor.getAnalyzerBridge();
    bridge.editorActive = true;

    // At 997 Hz the samples fall on shifting phases from cycle to cycle, so some of them come
    // close to the true crest. A full-scale sine is made once and scaled for each channel.
    auto input = orvane::test::sine(c.channels, 2048, 997.0, fs, 1.0f);
    for (size_t ch = 0; ch < input.size(); ++ch)
        for (auto& x : input[ch])
            x *= ch == 0 ? c.leftAmplitude : c.rightAmplitude;
    harness.process(input);

    const auto meters = bridge.meters.load();
    // Silence has no logarithm, so it reads as the floor of -120. An amplitude of 0.5 gives -6.02
    // dB and 0.125 gives -18.06 dB.
    const auto expectedDb = [](float amplitude) { return amplitude > 0.0f ? 20.0f * std::log10(amplitude) : -120.0f; };
    const float left = expectedDb(c.leftAmplitude);
    const float right = c.channels == 1 ? left : expectedDb(c.rightAmplitude);
    EXPECT_NEAR(meters.inputPeakDb[0], left, 0.05f);
    EXPECT_NEAR(meters.inputPeakDb[1], right, 0.05f);
    // Wider than for the input, because the suppressor may turn the sine down a little.
    EXPECT_NEAR(meters.outputPeakDb[0], left, 1.0f);
    EXPECT_NEAR(meters.outputPeakDb[1], right, 1.0f);
    if (c.channels == 1)
    {
        // Exact equality, as the one channel's reading is shown twice and not measured twice.
        EXPECT_EQ(meters.inputPeakDb[0], meters.inputPeakDb[1]);
        EXPECT_EQ(meters.outputPeakDb[0], meters.outputPeakDb[1]);
    }
    EXPECT_GE(meters.gainReductionDb, 0.0f);
    EXPECT_LE(meters.gainReductionDb, 48.0f);
    if (c.leftAmplitude == 0.0f && c.rightAmplitude == 0.0f)
    {
        // The output must be exactly silent too: any residue from the processing would lift the
        // peak above the floor.
        EXPECT_EQ(meters.outputPeakDb[0], -120.0f);
        EXPECT_EQ(meters.outputPeakDb[1], -120.0f);
        EXPECT_EQ(meters.gainReductionDb, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Meters,
                         ::testing::Values(MeterCase{"Mono", 1, 0.5f, 0.5f},
                                           MeterCase{"StereoUnequal", 2, 0.5f, 0.125f},
                                           MeterCase{"DigitalSilence", 2, 0.0f, 0.0f},
                                           MeterCase{"MonoSilence", 1, 0.0f, 0.0f}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

//==============================================================================
// The reader

TEST(AnalyzerReader, FirstSnapshotIsShownAsItIs)
{
    AnalyzerDataBridge bridge;
    AnalyzerSnapshotReader unpublished(bridge);
    EXPECT_FALSE(unpublished.hasSnapshot());
    // The first tick takes a copy even at sequence 0, so that there is something to draw before
    // the engine publishes.
    EXPECT_TRUE(unpublished.smoothToLatestSnapshot());
    EXPECT_TRUE(unpublished.hasSnapshot());
    EXPECT_EQ(unpublished.displayedSnapshot().frequencyHz[10], 0.0f) << "nothing published: no axis yet";

    publishFlat(bridge, 0.7f);
    AnalyzerSnapshotReader reader(bridge);
    // A new reader jumps straight to 0.7. Smoothing up from zero would show 0.32 * 0.7 = 0.224 on
    // this first tick.
    reader.smoothToLatestSnapshot();
    EXPECT_EQ(reader.lastPublishSequence(), 1u);
    for (int i = 0; i < analyzerPointCount; ++i)
        ASSERT_EQ(reader.displayedSnapshot().reductionAmount[(size_t) i], 0.7f);
    EXPECT_FLOAT_EQ(reader.displayedSnapshot().frequencyHz[0], 20.0f);
}

TEST(AnalyzerReader, RisesAndFallsByFixedSharesOfTheRemainingDistance)
{
    AnalyzerDataBridge bridge;
    AnalyzerSnapshotReader reader(bridge);
    publishFlat(bridge, 0.0f);
    // Takes the flat zero map as the starting point, so that the rise below is smoothed and not
    // shown at once.
    reader.smoothToLatestSnapshot();

    publishFlat(bridge, 1.0f);
    std::vector<float> shown;
    for (int tick = 0; tick < 25; ++tick)
    {
        // The return value tells only whether a new publication was copied. The displayed map
        // keeps moving towards its target on the ticks that return false.
        EXPECT_EQ(reader.smoothToLatestSnapshot(), tick == 0) << "a copy only when something new was published";
        shown.push_back(reader.displayedSnapshot().reductionAmount[300]);
    }
    EXPECT_FLOAT_EQ(shown[0], 0.32f);
    // 0.32 + 0.32 * (1 - 0.32) = 0.5376: each rise covers 32 % of what is left.
    EXPECT_FLOAT_EQ(shown[1], 0.5376f);
    EXPECT_NEAR(shown[2], 0.685568f, 1e-6f);
    // 1 - 0.68^k stays 0.0008 or more away from 1 up to k = 18 and is snapped at k = 19.
    EXPECT_LT(shown[17], 1.0f);
    // Index 18 is the 19th tick. The comparison is exact because the remainder is snapped away;
    // without that the value would only creep towards 1.
    EXPECT_EQ(shown[18], 1.0f);
    EXPECT_EQ(shown[24], 1.0f);

    publishFlat(bridge, 0.0f);
    reader.smoothToLatestSnapshot();
    // Falling is slower than rising: 18 % of the distance per tick, so 1 becomes 0.82 and then
    // 0.82 * 0.82 = 0.6724.
    EXPECT_FLOAT_EQ(reader.displayedSnapshot().reductionAmount[300], 0.82f);
    reader.smoothToLatestSnapshot();
    EXPECT_FLOAT_EQ(reader.displayedSnapshot().reductionAmount[300], 0.6724f);
}

TEST(AnalyzerReader, TargetsOutsideTheRangeAreHeldAndNotANumberCountsAsZero)
{
    // NaN is taken as a target of 0, so the value falls as usual, from 0.5 to 0.41, and the NaN
    // does not stay in the displayed map for good.
    EXPECT_FLOAT_EQ(AnalyzerSnapshotReader::smoothedStep(0.5f, std::numeric_limits<float>::quiet_NaN()), 0.5f * 0.82f);
    // The target 7 is held at 1 before the step; otherwise one tick would give 2.24.
    EXPECT_FLOAT_EQ(AnalyzerSnapshotReader::smoothedStep(0.0f, 7.0f), 0.32f);
    EXPECT_FLOAT_EQ(AnalyzerSnapshotReader::smoothedStep(0.5f, -3.0f), 0.5f * 0.82f);
    // Only 0.0005 is left, close enough to snap. A plain step would give 0.99966.
    EXPECT_EQ(AnalyzerSnapshotReader::smoothedStep(0.9995f, 1.0f), 1.0f);

    // The bridge itself never hands out a value outside [0, 1].
    AnalyzerDataBridge bridge;
    std::array<float, analyzerPointCount> map{}, axis{};
    map[0] = std::numeric_limits<float>::quiet_NaN();
    map[1] = 3.0f;
    map[2] = -1.0f;
    // Infinity is held at 1 like any value that is too large; only NaN is turned into 0.
    map[3] = std::numeric_limits<float>::infinity();
    bridge.publish(map, axis);
    AnalyzerSnapshot copy;
    std::uint64_t sequence = 0;
    ASSERT_TRUE(bridge.copyLatest(copy, sequence));
    EXPECT_EQ(copy.reductionAmount[0], 0.0f);
    EXPECT_EQ(copy.reductionAmount[1], 1.0f);
    EXPECT_EQ(copy.reductionAmount[2], 0.0f);
    EXPECT_EQ(copy.reductionAmount[3], 1.0f);
}

TEST(AnalyzerReader, ACopyOverlappingAWriteIsDroppedAndRetriedNextTick)
{
    AnalyzerDataBridge bridge;
    AnalyzerSnapshotReader reader(bridge);
    // The reader takes publication 1, which is what it must still hold after the refused copy.
    publishFlat(bridge, 0.25f);
    reader.smoothToLatestSnapshot();
    publishFlat(bridge, 0.5f); // publication 2, not read yet

    // Publication 3 caught half-way: its begin mark is set and some cells are rewritten.
    bridge.writeSequence.store(3);
    // The first 100 points now belong to publication 3 and the rest to publication 2, so a copy
    // made here would mix the two.
    for (int i = 0; i < 100; ++i)
        bridge.analyzer.reductionAmount[(size_t) i].store(0.75f);

    // Refused: neither the sequence nor the stored map may change, and the next tick simply tries
    // again.
    EXPECT_FALSE(reader.smoothToLatestSnapshot());
    EXPECT_EQ(reader.lastPublishSequence(), 1u);
    for (int i = 0; i < analyzerPointCount; ++i)
        ASSERT_EQ(reader.latestSnapshot().reductionAmount[(size_t) i], 0.25f) << "a torn copy was kept";

    // The remaining cells come first and publishSequence last, the order a writer must keep: once
    // the counters agree, a reader takes the map as whole.
    for (int i = 100; i < analyzerPointCount; ++i)
        bridge.analyzer.reductionAmount[(size_t) i].store(0.75f);
    bridge.publishSequence.store(3);
    EXPECT_TRUE(reader.smoothToLatestSnapshot());
    // From 1 straight to 3. Publication 2 was never taken, as the reader wants the latest map and
    // not each one.
    EXPECT_EQ(reader.lastPublishSequence(), 3u);
    for (int i = 0; i < analyzerPointCount; ++i)
        ASSERT_EQ(reader.latestSnapshot().reductionAmount[(size_t) i], 0.75f);
}

//==============================================================================
// A reader hammering the bridge while the writer publishes as fast as it can. Every accepted copy
// must be one whole publication; under ThreadSanitizer the run must also be free of data races.
TEST(AnalyzerBridgeConcurrency, ReaderNeverTakesATornMapWhileTheWriterPublishes)
{
    constexpr std::uint64_t publications = 20000;
    // Publication n fills the whole map with one value that differs from its neighbours'.
    const auto valueOf = [](std::uint64_t n) { return n == 0 ? 0.0f : static_cast<float>(n % 997 + 1) / 1000.0f; };

    AnalyzerDataBridge bridge;
    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&]
        {
            std::array<float, analyzerPointCount> map{}, axis{};
            for (int i = 0; i < analyzerPointCount; ++i)
                axis[(size_t) i] = static_cast<float>(orvane::analyzerPointFrequencyHz(i));
            for (std::uint64_t n = 1; n <= publications; ++n)
            {
                map.fill(valueOf(n));
                bridge.publish(map, axis);
                // The meters are stored apart from the map and are not covered by its sequence, so
                // the check below does not compare them with it.
                bridge.meters.store({{valueOf(n), valueOf(n)}, {valueOf(n), valueOf(n)}, valueOf(n)});
                // Gives the reader a pause between publications now and then; a writer that never
                // stopped could make nearly every copy overlap.
                if (n % 64 == 0)
                    std::this_thread::yield();
            }
            writerDone = true;
        });

    AnalyzerSnapshot copy;
    AnalyzerSnapshotReader reader(bridge);
    // lastSeen is shared by the direct copies and the reader's, so the sequence must not step back
    // between the two either.
    std::uint64_t accepted = 0, dropped = 0, inconsistent = 0, lastSeen = 0;
    bool backwards = false;
    // Counts a bad copy once, however many points are wrong. Results are collected here and judged
    // after the threads are done.
    const auto check = [&](const AnalyzerSnapshot& snapshot, std::uint64_t sequence)
    {
        for (float v : snapshot.reductionAmount)
            if (v != valueOf(sequence))
            {
                ++inconsistent;
                break;
            }
        backwards = backwards || sequence < lastSeen;
        lastSeen = sequence;
    };
    while (!writerDone)
    {
        std::uint64_t sequence = 0;
        if (bridge.copyLatest(copy, sequence))
        {
            ++accepted;
            check(copy, sequence);
        }
        else
            ++dropped;
        // The copied snapshot is checked, not the displayed one, whose values are smoothed and
        // match no single publication.
        if (reader.smoothToLatestSnapshot())
            check(reader.latestSnapshot(), reader.lastPublishSequence());
        // Read only so that the meters are loaded while the writer stores them; which publication
        // they come from is left open.
        const auto meters = bridge.meters.load();
        (void) meters;
    }
    writer.join();

    std::uint64_t sequence = 0;
    // After the join nobody writes any more, so this copy has to succeed and must be the last
    // publication.
    ASSERT_TRUE(bridge.copyLatest(copy, sequence));
    check(copy, sequence);
    EXPECT_EQ(sequence, publications);
    EXPECT_EQ(bridge.publishSequence.load(), publications);
    EXPECT_EQ(inconsistent, 0u);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(bridge.meters.load().gainReductionDb, valueOf(publications));
    // Printed and not tested: how many copies overlap a write depends on how the threads are
    // scheduled.
    std::printf("copies accepted %llu, dropped as overlapping a write %llu\n", (unsigned long long) accepted,
                (unsigned long long) dropped);
}

//==============================================================================
// Spectra and bands beside the reduction map

namespace
{
// Publication n: every field a function of n, so a copy mixing two publications shows.
float levelOf(std::uint64_t n)
{
    // Runs from -100 to -0.4 dB in steps of 0.1 and repeats after 997 publications.
    return -100.0f + static_cast<float>(n % 997) / 10.0f;
}

void fillPublication(std::uint64_t n, orvane::SpectraAndBands& data)
{
    data.inputSpectrumDb.fill(levelOf(n));
    // One decibel below the input, so that mixing up the two spectra would show as well.
    data.keySpectrumDb.fill(levelOf(n) - 1.0f);
    // Goes from no band up to the maximum and round again, so the count changes with each
    // publication.
    data.bandCount = static_cast<int>(n % (orvane::maxPublishedBands + 1));
    for (int b = 0; b < orvane::maxPublishedBands; ++b)
        data.bands[(size_t) b] = {static_cast<float>(n % 1000 + (std::uint64_t) b), static_cast<float>(b + 1),
                                  -levelOf(n)};
    // Up to 20000 a float holds n exactly, so this field alone tells publications apart where the
    // levels repeat.
    data.sampleRate = static_cast<float>(n);
}

// Builds publication n again and compares exactly. Bands past bandCount are left out, as a reader
// has no use for them.
bool isPublication(const AnalyzerSnapshot& s, std::uint64_t n)
{
    orvane::SpectraAndBands expected;
    fillPublication(n, expected);
    if (s.inputSpectrumDb != expected.inputSpectrumDb || s.keySpectrumDb != expected.keySpectrumDb ||
        s.bandCount != expected.bandCount || s.sampleRate != expected.sampleRate)
        return false;
    for (int b = 0; b < expected.bandCount; ++b)
    {
        const auto& got = s.bands[(size_t) b];
        const auto& want = expected.bands[(size_t) b];
        if (got.frequencyHz != want.frequencyHz || got.q != want.q || got.gainDb != want.gainDb)
            return false;
    }
    return true;
}
} // namespace

TEST(AnalyzerBridgeConcurrency, ReaderNeverTakesATornPublicationOfAnyField)
{
    constexpr std::uint64_t publications = 20000;
    // Has no case for n = 0, because check skips the empty bridge, whose data follows none of
    // these formulas.
    const auto amountOf = [](std::uint64_t n) { return static_cast<float>(n % 997 + 1) / 1000.0f; };

    AnalyzerDataBridge bridge;
    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&]
        {
            std::array<float, analyzerPointCount> map{}, axis{};
            for (int i = 0; i < analyzerPointCount; ++i)
                axis[(size_t) i] = static_cast<float>(orvane::analyzerPointFrequencyHz(i));
            orvane::SpectraAndBands data;
            for (std::uint64_t n = 1; n <= publications; ++n)
            {
                map.fill(amountOf(n));
                fillPublication(n, data);
                // The form of publish that carries everything: map, spectra, bands and sample rate
                // go out under one sequence number.
                bridge.publish(map, axis, data);
                if (n % 64 == 0)
                    std::this_thread::yield();
            }
            writerDone = true;
        });

    AnalyzerSnapshot copy;
    AnalyzerSnapshotReader reader(bridge);
    std::uint64_t accepted = 0, inconsistent = 0;
    const auto check = [&](const AnalyzerSnapshot& snapshot, std::uint64_t sequence)
    {
        // Both a direct copy and the reader's first tick can succeed before the writer has
        // published anything.
        if (sequence == 0)
            return;
        const bool mapWhole = std::all_of(snapshot.reductionAmount.begin(), snapshot.reductionAmount.end(),
                                          [&](float v) { return v == amountOf(sequence); });
        // One sequence number must vouch for all fields: a whole map beside spectra from another
        // publication counts as torn.
        if (!mapWhole || !isPublication(snapshot, sequence))
            ++inconsistent;
    };
    while (!writerDone)
    {
        std::uint64_t sequence = 0;
        if (bridge.copyLatest(copy, sequence))
        {
            ++accepted;
            check(copy, sequence);
        }
        if (reader.smoothToLatestSnapshot())
            check(reader.latestSnapshot(), reader.lastPublishSequence());
    }
    writer.join();

    std::uint64_t sequence = 0;
    // The writer has been joined, so the copy cannot overlap a write and has to be the last
    // publication.
    ASSERT_TRUE(bridge.copyLatest(copy, sequence));
    EXPECT_EQ(sequence, publications);
    EXPECT_TRUE(isPublication(copy, publications));
    EXPECT_EQ(inconsistent, 0u);
    std::printf("copies accepted %llu\n", (unsigned long long) accepted);
}

TEST(AnalyzerSpectra, LevelsOutsideTheRangeAreHeldAndNotANumberIsTheFloor)
{
    AnalyzerDataBridge bridge;
    orvane::SpectraAndBands data;
    data.inputSpectrumDb[0] = std::numeric_limits<float>::quiet_NaN();
    data.inputSpectrumDb[1] = -500.0f;
    data.inputSpectrumDb[2] = 90.0f;
    data.keySpectrumDb[3] = -std::numeric_limits<float>::infinity();
    // More bands than the arrays hold. The count must be held at the maximum, or readers looping
    // up to it would run past the end.
    data.bandCount = 99;
    std::array<float, analyzerPointCount> map{}, axis{};
    bridge.publish(map, axis, data);
    AnalyzerSnapshot copy;
    std::uint64_t sequence = 0;
    ASSERT_TRUE(bridge.copyLatest(copy, sequence));
    EXPECT_EQ(copy.inputSpectrumDb[0], orvane::spectrumFloorDb);
    EXPECT_EQ(copy.inputSpectrumDb[1], orvane::spectrumFloorDb);
    EXPECT_EQ(copy.inputSpectrumDb[2], orvane::spectrumCeilingDb);
    EXPECT_EQ(copy.keySpectrumDb[3], orvane::spectrumFloorDb);
    EXPECT_EQ(copy.bandCount, orvane::maxPublishedBands);

    // The map-only publication carries silence and no band.
    bridge.publish(map, axis);
    // The same bridge still held the spectra and bands of the first publication, so this shows
    // that they are overwritten and not left standing.
    ASSERT_TRUE(bridge.copyLatest(copy, sequence));
    EXPECT_EQ(copy.inputSpectrumDb, orvane::silentSpectrum());
    EXPECT_EQ(copy.keySpectrumDb, orvane::silentSpectrum());
    EXPECT_EQ(copy.bandCount, 0);
}

TEST(AnalyzerSpectra, BandsArePublishedAsDrawn)
{
    // Untracked bands and bands at 0 Hz are left out, as from the reduction map.
    const auto snapshot = published({{1000.0f, 2.0f, -6.0f},
                                     {0.0f, 1.0f, -12.0f},
                                     {500.0f, 1.0f, -3.0f, false},
                                     {2000.0f, 4.0f, -12.0f},
                                     {8000.0f, 0.5f, 3.0f}});
    // Of the five, numbers 1, 4 and 5 remain, closed up without gaps and in their order. The boost
    // of 3 dB is listed here although it adds nothing to the reduction map.
    ASSERT_EQ(snapshot.bandCount, 3);
    EXPECT_EQ(snapshot.bands[0].frequencyHz, 1000.0f);
    EXPECT_EQ(snapshot.bands[0].q, 2.0f);
    EXPECT_EQ(snapshot.bands[0].gainDb, -6.0f);
    EXPECT_EQ(snapshot.bands[1].frequencyHz, 2000.0f);
    EXPECT_EQ(snapshot.bands[2].gainDb, 3.0f);
    EXPECT_EQ(snapshot.sampleRate, static_cast<float>(fs));
}

struct SineCase
{
    const char* name;
    double frequencyHz;
    float levelDbfs; // the sine's peak level
    bool live;
};

class PublishedInputSpectrum : public ::testing::TestWithParam<SineCase>
{
};

// The processor's own analysis, with an editor open: the input spectrum of a sine peaks at the
// display point of its frequency, at its peak level in dBFS; the key is silent with Sidechain off.
TEST_P(PublishedInputSpectrum, ASinePeaksAtItsPointAndLevel)
{
    const auto& c = GetParam();
    ProcessorHarness harness(2);
    harness.setParameter("live_mode", c.live ? 1.0f : 0.0f);
    harness.prepare(fs, 512, true);
    auto& bridge = harness.processor.getAnalyzerBridge();
    bridge.editorActive = true;
    // From decibels to a peak amplitude: -6 dBFS gives about 0.501 and -20 dBFS gives 0.1.
    const float amplitude = std::pow(10.0f, c.levelDbfs / 20.0f);
    harness.process(orvane::test::sine(2, 48000, c.frequencyHz, fs, amplitude));

    AnalyzerSnapshot snapshot;
    std::uint64_t sequence = 0;
    ASSERT_TRUE(bridge.copyLatest(snapshot, sequence));
    // Needed besides the copy, which also succeeds on a bridge that has published nothing.
    ASSERT_GT(sequence, 0u);
    const auto& levels = snapshot.inputSpectrumDb;
    const auto loudest = std::max_element(levels.begin(), levels.end());
    const int peak = static_cast<int>(loudest - levels.begin());
    // Two points are about 0.026 octaves, so the peak must sit at the sine's own frequency and not
    // merely near it.
    EXPECT_NEAR(peak, indexNearest(c.frequencyHz), 2);
    EXPECT_NEAR(*loudest, c.levelDbfs, 0.6f);
    // Two octaves away the sine's window leakage is far down.
    for (const double away : {c.frequencyHz / 4.0, c.frequencyHz * 4.0})
        if (away > 20.0 && away < 20000.0)
        {
            // Only distances that stay on the axis are tested, as indexNearest is valid there
            // alone. For 6000 Hz the upper one, 24000 Hz, is passed over and 1500 Hz remains.
            EXPECT_LT(levels[(size_t) indexNearest(away)], c.levelDbfs - 50.0f) << away << " Hz";
        }
    EXPECT_EQ(snapshot.keySpectrumDb, orvane::silentSpectrum());
}

INSTANTIATE_TEST_SUITE_P(Sines, PublishedInputSpectrum,
                         ::testing::Values(SineCase{"LowFromTheLongSpectrum", 375.0, -6.0f, false},
                                           SineCase{"InTheCrossover", 1500.0, -20.0f, false},
                                           SineCase{"MidFromTheShortSpectrum", 6000.0, -12.0f, true},
                                           SineCase{"HighManyBinsPerPoint", 12000.0, -6.0f, false},
                                           SineCase{"LiveLow", 93.75, -30.0f, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnalyzerSpectra, TheWorkerMakesNoSpectraWhileNoEditorIsOpen)
{
    for (const bool editorOpen : {false, true})
    {
        // A new processor for each pass, so that spectra made in one cannot be found in the other.
        ProcessorHarness harness(2);
        harness.prepare(fs, 512, true);
        harness.processor.getAnalyzerBridge().editorActive = editorOpen;
        harness.process(orvane::test::sine(2, 24000, 1000.0, fs, 0.5f));
        // Looks at the engine's own data and not at the bridge: without an editor nothing is
        // published anyway, so the bridge could not tell whether the work was done.
        const auto& made = harness.processor.getEngine().displayData.inputSpectrumDb;
        // Tests both directions in one line: still silent with the editor closed, and no longer
        // silent with it open.
        EXPECT_EQ(made == orvane::silentSpectrum(), !editorOpen) << "editor open " << editorOpen;
    }
}

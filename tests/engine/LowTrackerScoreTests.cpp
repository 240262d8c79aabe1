#include "engine/GuideCurves.h"
#include "engine/ResonanceScoreTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using orvane::ResonanceSuppressorDSP;
using orvane::SuppressorSettings;

namespace
{
constexpr float floorDb = -60.0f;
constexpr float peakDb = -40.0f;

// An engine whose tracker levels are written directly, then scored through the full frame call.
struct TrackerBench
{
    std::unique_ptr<ResonanceSuppressorDSP> engine = std::make_unique<ResonanceSuppressorDSP>(false);
    SuppressorSettings settings;

    TrackerBench()
    {
        engine->prepare(48000.0, 512, 1);
        engine->frameLevelDb = -30.0f;
        engine->shortSpectrumDb.fill(-70.0f);
        engine->shortEnvelopeDb.fill(-70.0f);
        // A flat floor lying on its envelope: no contrast, so nothing scores but what a test adds.
        levels().fill(floorDb);
        envelope().fill(floorDb);
    }

    orvane::LowTrackerArray& levels() { return engine->inputViews.lowTrackerDb; }
    orvane::LowTrackerArray& envelope() { return engine->inputViews.lowTrackerEnvelopeDb; }
    float frequency(int i) const { return engine->viewTables.lowTrackerFrequencyHz[(size_t) i]; }

    int trackerNearest(float hz) const
    {
        int best = 0;
        for (int i = 1; i < orvane::lowTrackerBinCount; ++i)
            if (std::fabs(std::log2(frequency(i) / hz)) < std::fabs(std::log2(frequency(best) / hz)))
                best = i;
        return best;
    }

    void frame() { engine->updateContextAndScoresForCurrentFrame(settings); }
    float score(int i) const { return engine->trackerResonanceScore[(size_t) i]; }
};
} // namespace

// A room mode inside the 45-280 Hz window with a strong excess over its envelope is modal: it scores
// even when its width exceeds the band's maximum. The same shape with a small excess does not.
TEST(LowTrackerScores, ModalRoomModeScoresBeyondTheMaximumWidth)
{
    const float q = 0.22f * 0.55f;
    const float maxWidth = 1.34f - 0.35f * q; // below 80 Hz
    struct Case
    {
        float excessDb;
        bool scores;
    };
    for (const auto c : {Case{12.0f, true}, Case{4.2f, false}})
    {
        TrackerBench bench;
        const int centre = bench.trackerNearest(60.0f);
        // A broad hump: within 2 dB of its top over 12 trackers either side, then the floor.
        for (int j = -12; j <= 12; ++j)
        {
            const float x = static_cast<float>(j) / 12.0f;
            bench.levels()[(size_t) (centre + j)] = peakDb - 2.0f * x * x;
        }
        for (int j = -12; j <= 12; ++j)
            bench.envelope()[(size_t) (centre + j)] = bench.levels()[(size_t) (centre + j)] - c.excessDb;

        const float width = std::log2(bench.frequency(centre + 12) / bench.frequency(centre - 12));
        ASSERT_GT(width, maxWidth);
        ASSERT_LE(width, 1.42f * maxWidth);

        bench.frame();
        EXPECT_EQ(bench.score(centre) > 0.0f, c.scores) << "excess " << c.excessDb;
        if (c.scores)
        {
            EXPECT_NEAR(bench.engine->trackerResonanceWidthOct[(size_t) centre], width, 1.0e-4f);
        }
    }
}

// Outside the window (30 Hz) a bin needs a strict local peak; inside it (100 Hz) a strong shoulder
// of a louder neighbour still counts as modal.
TEST(LowTrackerScores, OutsideTheModeWindowOnlyStrictPeaksScore)
{
    struct Case
    {
        float hz;
        bool shoulder;
        bool scores;
    };
    const Case cases[] = {
        {30.0f, false, true},
        {30.0f, true, false},
        {100.0f, false, true},
        {100.0f, true, true},
    };
    for (const auto& c : cases)
    {
        TrackerBench bench;
        const int i = bench.trackerNearest(c.hz);
        bench.levels()[(size_t) i] = peakDb;
        if (c.shoulder)
            bench.levels()[(size_t) i - 1] = peakDb + 0.5f;
        bench.frame();
        EXPECT_EQ(bench.score(i) > 0.0f, c.scores) << c.hz << " Hz, shoulder " << c.shoulder;
    }
}

// A guide cut below -20 dB switches tracker bins off; a milder cut only weights them down.
TEST(LowTrackerScores, DeepGuideCutSkipsTrackerBins)
{
    struct Case
    {
        float gainDb;
        bool scores;
    };
    for (const auto c : {Case{0.0f, true}, Case{-18.0f, true}, Case{-21.0f, false}, Case{-24.0f, false}})
    {
        TrackerBench bench;
        bench.settings.guides[0] = {true, static_cast<int>(orvane::GuideShape::bell), 100.0f, c.gainDb, 2.0f};
        const int i = bench.trackerNearest(100.0f);
        bench.levels()[(size_t) i] = peakDb;
        bench.frame();
        const float g = bench.engine->guideDbPerTrackerBin[(size_t) i];
        ASSERT_EQ(g, orvane::guideDbAtFrequency(bench.settings, bench.frequency(i)));
        ASSERT_EQ(g < -20.0f, !c.scores) << "guide at the bin " << g;
        EXPECT_EQ(bench.score(i) > 0.0f, c.scores) << c.gainDb;
    }
}

TEST(LowTrackerScores, LevelGateFollowsTheFrameLevel)
{
    for (const float frameAbovePeakDb : {36.0f, 48.0f})
    {
        TrackerBench bench;
        const int i = bench.trackerNearest(120.0f);
        bench.levels()[(size_t) i] = peakDb;
        bench.engine->frameLevelDb = peakDb + frameAbovePeakDb;
        bench.frame();
        // Above 80 Hz a tracker may lie up to 46 dB under the frame level.
        EXPECT_EQ(bench.score(i) > 0.0f, frameAbovePeakDb < 46.0f) << frameAbovePeakDb;
    }
}

TEST(LowTrackerScores, SidechainKeyReplacesTheTrackerLevels)
{
    for (const bool sidechain : {false, true})
    {
        TrackerBench bench;
        bench.settings.sidechainEnabled = sidechain;
        auto& key = bench.engine->sidechainViews;
        key.lowTrackerDb.fill(floorDb);
        key.lowTrackerEnvelopeDb.fill(floorDb);
        bench.engine->sidechainFrameLevelDb = -30.0f;
        const int i = bench.trackerNearest(120.0f);
        key.lowTrackerDb[(size_t) i] = peakDb; // the peak is only in the key
        bench.frame();
        EXPECT_EQ(bench.score(i) > 0.0f, sidechain);
    }
}

// Release is several times slower than attack: per 256-sample hop, 0.105-0.22 up against 0.022-0.04
// down (sharpness 0), about ten times slower at the band edges.
TEST(LowTrackerScores, SmoothedScoreAttacksFastAndReleasesSlowly)
{
    struct Case
    {
        float hz, bandLowHz, bandHighHz;
        float attack, release;
    };
    const Case cases[] = {{40.0f, 0.0f, 45.0f, 0.105f, 0.022f},
                          {50.0f, 45.0f, 55.0f, 0.15f, 0.022f},
                          {80.0f, 55.0f, 100.0f, 0.19f, 0.03f},
                          {150.0f, 100.0f, 1000.0f, 0.22f, 0.04f}};
    for (const auto& c : cases)
    {
        TrackerBench bench;
        bench.settings.sharpness = 0.0f;
        bench.settings.liveMode = true;
        bench.engine->analysisHopSamples = 256;
        const int i = bench.trackerNearest(c.hz);
        ASSERT_GE(bench.frequency(i), c.bandLowHz);
        ASSERT_LT(bench.frequency(i), c.bandHighHz);

        // Scoring leaves the bins it skips untouched, so a score written here is what gets smoothed.
        bench.engine->trackerResonanceScore[(size_t) i] = 10.0f;
        bench.engine->updateLowTrackerScores(bench.settings);
        const float up = bench.engine->smoothedTrackerScore[(size_t) i];
        EXPECT_NEAR(up, 10.0f * c.attack, 1.0e-4f) << c.hz;

        bench.engine->trackerResonanceScore[(size_t) i] = 0.0f;
        bench.engine->updateLowTrackerScores(bench.settings);
        EXPECT_NEAR(bench.engine->smoothedTrackerScore[(size_t) i], up * (1.0f - c.release), 1.0e-4f) << c.hz;

        // In Precision the same coefficients act over a 1024-sample hop: four 256-sample steps in one.
        bench.engine->analysisHopSamples = 1024;
        const float before = bench.engine->smoothedTrackerScore[(size_t) i];
        bench.engine->updateLowTrackerScores(bench.settings);
        EXPECT_NEAR(bench.engine->smoothedTrackerScore[(size_t) i], before * std::pow(1.0f - c.release, 4.0f), 1.0e-4f)
            << c.hz;
    }
}

TEST(LowTrackerScores, WidthMemoryHoldsWhileTheSmoothedScoreFades)
{
    TrackerBench bench;
    const int i = bench.trackerNearest(100.0f);
    bench.levels()[(size_t) i] = peakDb;
    bench.levels()[(size_t) i + 1] = peakDb - 1.0f;
    for (int frame = 0; frame < 4; ++frame)
        bench.frame();
    const float width = bench.engine->trackerWidthMemory[(size_t) i];
    ASSERT_GT(bench.score(i), 0.0f);
    ASSERT_NEAR(width, std::log2(bench.frequency(i + 1) / bench.frequency(i)), 1.0e-4f);

    bench.levels().fill(floorDb);
    int framesHeld = 0;
    for (int frame = 0; frame < 2000 && bench.engine->smoothedTrackerScore[(size_t) i] > 0.0f; ++frame)
    {
        bench.frame();
        if (bench.engine->smoothedTrackerScore[(size_t) i] > 0.0f)
        {
            ASSERT_EQ(bench.engine->trackerWidthMemory[(size_t) i], width) << frame;
            ++framesHeld;
        }
    }
    EXPECT_GT(framesHeld, 10);
    EXPECT_EQ(bench.engine->smoothedTrackerScore[(size_t) i], 0.0f);
    EXPECT_EQ(bench.engine->trackerWidthMemory[(size_t) i], 0.0f);
}

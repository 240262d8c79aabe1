#include "engine/GuideCurves.h"
#include "engine/ResonanceScoreTables.h"
#include "engine/ViewStages.h"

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

//==============================================================================
// Low-tracker scoring written out step by step, in order: every bin that passes the level gate, the
// guide, the threshold, the peak test and the width limit runs the protection estimators (filling the
// family cache as it goes) and stores its width, whatever its shape. Then the smoothing.
namespace
{
struct TrackerReference
{
    orvane::LowTrackerArray score{}, width{}, smoothed{}, widthMemory{};
    int shapeZeroBins = 0; // bins below 45 Hz that reached the protection step with shape 0
};

float referenceFactor1(float f, float strongest, float relief, float K)
{
    struct Row
    {
        float below, kp, floor;
    };
    constexpr Row rows[] = {{80, 0.62f, 0.16f},   {140, 0.68f, 0.16f},  {160, 0.52f, 0.16f},   {300, 0.52f, 0.24f},
                            {1200, 0.36f, 0.30f}, {2500, 0.28f, 0.34f}, {1.0e9f, 0.18f, 0.44f}};
    Row row = rows[6];
    for (const auto& r : rows)
        if (f < r.below)
        {
            row = r;
            break;
        }
    return orvane::clampf(1.0f - row.kp * strongest * relief - 0.36f * orvane::ramp(K, 0.42f, 0.95f), row.floor, 1.0f);
}

TrackerReference referenceTrackerScores(ResonanceSuppressorDSP& e, const SuppressorSettings& settings)
{
    using namespace orvane;
    TrackerReference out;
    out.smoothed = e.smoothedTrackerScore;
    out.widthMemory = e.trackerWidthMemory;
    const auto& views = e.inputViews;
    const auto& T = views.lowTrackerDb;
    const auto& Env = views.lowTrackerEnvelopeDb;
    const auto& F = e.viewTables.lowTrackerFrequencyHz;
    const float fs = e.sampleRate;
    const ScoreDrive drive = scoreDriveFor(settings, views.spectralFlatnessDb);
    const float d = drive.depth, s = drive.sensitivity, h = drive.sharpness, D = drive.deepCut, Fl = drive.noisiness;
    const auto at = [&](int j) { return T[(size_t) j]; };

    const float T3 = 5.1f - 3.0f * s - 0.42f * d * d - 0.82f * D; // step 1
    for (int i = 1; i <= 54; ++i)
    {
        const float f = F[(size_t) i], v = at(i);
        // 2. Level gate.
        const float rel = f < 80.0f ? 39.0f : 46.0f;
        const float floor = f < 55.0f ? -88.0f : (f < 100.0f ? -92.0f : -96.0f);
        if (v < std::max(e.frameLevelDb - rel, floor))
            continue;
        // 3. Band weights and guide.
        const auto& band = bandRow(scoreBandTable, f);
        const float g = e.guideDbPerTrackerBin[(size_t) i];
        if (g < -20.0f)
            continue;
        const float gw = e.guideWeightPerTrackerBin[(size_t) i], gB = std::max(g, 0.0f);
        // 4. Contrast.
        float sum = 0.0f, weights = 0.0f;
        for (int offset = -9; offset <= 9; ++offset)
            if (std::abs(offset) >= 2 && i + offset >= 0 && i + offset <= 55)
            {
                const float w = 1.0f / (1.0f + 0.3f * static_cast<float>(std::abs(offset)));
                sum += w * at(i + offset);
                weights += w;
            }
        const float wm = weights > 0.0f ? 0.92f * (v - sum / weights) : 0.0f;
        const float ex = v - Env[(size_t) i];
        const float C = std::max(wm, ex);
        // 5. Band window.
        const float bw = smoothstep01((f - 45.0f) / 37.0f) * (1.0f - smoothstep01((f - 210.0f) / 70.0f));
        // 6. Support.
        const float cv = Fl * interpolateCoarseArray(views.coarseProminenceA, e.viewTables.coarseCentreHzA, f) +
                         (1.0f - Fl) * interpolateCoarseArray(views.coarseProminenceB, e.viewTables.coarseCentreHzB, f);
        float lp = 0.0f;
        if (f >= 45.0f)
        {
            const float x = std::min({0.48f * fs, 6000.0f, f}) * 4096.0f / fs;
            const int j = std::min(std::max(static_cast<int>(std::floor(x)), 0), 2048);
            const int j1 = std::min(j, 2047) + 1;
            lp = views.longProminence[(size_t) j] +
                 (views.longProminence[(size_t) j1] - views.longProminence[(size_t) j]) * (x - static_cast<float>(j));
        }
        const float support = std::max(prominenceSupport(cv, f, Fl), prominenceSupport(lp, f, Fl));
        // 7. Threshold.
        const float thr =
            T3 + 0.42f * band.thresholdRaiseDb - 0.26f * gB - bw * (0.86f * support + 0.55f + 0.035f * gB + 0.48f * D);
        if (C <= thr)
            continue;
        // 8. Flags.
        const bool modal = bw > 0.0f && C > thr + 0.95f && ex > 0.54f * thr + 0.35f;
        const bool supported = bw > 0.0f && support > 0.4f && C > thr - 0.16f;
        // 9. Peak test.
        const float tol = (f < 55.0f ? 0.02f : (f < 100.0f ? 0.034f : 0.05f)) + 0.035f * h;
        float N = -160.0f;
        for (int j = std::max(i - 3, 0); j <= std::min(i + 3, 55); ++j)
            if (j != i)
                N = std::max(N, at(j));
        const bool peak = v >= at(i - 1) - tol && v >= at(i + 1) - tol && v >= N - 1.8f * tol;
        if (!peak && !modal && !supported)
            continue;
        // 10. Width.
        const float lvl = v - clampf(0.58f * C, 1.35f, 4.8f), minEx = std::max(0.3f * thr, 0.22f);
        int eL = i, eR = i;
        for (int j = i - 1; j >= 0 && at(j) > lvl && at(j) - Env[(size_t) j] > minEx; --j)
            eL = j;
        for (int j = i + 1; j <= 55 && at(j) > lvl && at(j) - Env[(size_t) j] > minEx; ++j)
            eR = j;
        const float fL = F[(size_t) eL], fR = std::max(F[(size_t) eR], 1.001f * fL);
        const float K = clampf(std::log2(fR / fL), 0.045f, 1.45f);
        // 11. Shape.
        const float maxW = maxWidthOct(f, drive.widthSharpness);
        if (K > maxW * (modal || supported ? 1.42f : 1.12f))
            continue;
        float shape = widthShape(K, maxW);
        if (modal || supported)
            shape = std::max(shape, 0.72f);
        if (shape == 0.0f && f < 45.0f)
            ++out.shapeZeroBins;
        // 12. Protection, for every bin that gets here.
        const float hl = e.estimateLowTrackerHarmonicSupport(T, f, v);
        const float ta = e.tonalAnchorProtectionAtFrequency(f, K);
        const float p = clampf(f * 2048.0f / fs, 0.0f, 1024.0f);
        const int j = static_cast<int>(std::floor(p));
        const int j1 = std::min(j, 1023) + 1;
        const auto& S = e.shortSpectrumDb;
        const float Sf = S[(size_t) j] + (S[(size_t) j1] - S[(size_t) j]) * (p - static_cast<float>(j));
        const auto family = e.cachedHarmonicFamilyContext(S, f, Sf, K);
        const float relief = familyRelief(family, f);
        const float factor1 = referenceFactor1(f, std::max({family.protection, ta, hl}), relief, K);
        const float factor2 = protectionFactor(std::max(family.protection, ta) * relief, K, f);
        // 13. Score and width.
        out.score[(size_t) i] = (C - thr) * band.scoreWeight * gw * shape * factor1 * factor2 *
                                (1.0f + bw * (0.28f + 0.42f * support) + D * (0.24f + 0.34f * bw));
        out.width[(size_t) i] = K;
    }

    for (int i = 0; i < 56; ++i)
    {
        const float f = F[(size_t) i], sc = out.score[(size_t) i];
        float& y = out.smoothed[(size_t) i];
        const float up = f < 45.0f ? 0.105f : (f < 55.0f ? 0.15f : (f < 100.0f ? 0.19f : 0.22f));
        const float down = f < 55.0f ? 0.022f : (f < 100.0f ? 0.03f : 0.04f);
        const float a =
            adaptToHop(clamp01(sc > y ? up * (1.0f - 0.3f * h) : down * (1.0f - 0.24f * h)), e.analysisHopSamples, 256);
        y = snap(y + a * (sc - y));
        if (sc > 0.001f)
            out.widthMemory[(size_t) i] = out.width[(size_t) i];
        else if (y == 0.0f)
            out.widthMemory[(size_t) i] = 0.0f;
    }
    return out;
}
} // namespace

// A broad plateau of low trackers from 20 to about 52 Hz: the bins below 45 Hz are wider than the
// band allows (shape 0, score 0) but still reach the protection step, and their family contexts fill
// the cache entries that the modal bins just above 45 Hz read next. Widths, scores, smoothed scores
// and every family-cache entry must be those of the step-by-step order.
TEST(LowTrackerScores, ShapeZeroBinsRunTheProtectionStepInOrder)
{
    TrackerBench bench;
    // Some harmonic structure in the short spectrum, so that family contexts depend on the frequency.
    for (int k = 0; k < orvane::shortBinCount; ++k)
        bench.engine->shortSpectrumDb[(size_t) k] = -70.0f - 0.01f * static_cast<float>(k);
    for (const int k : {1, 2, 3, 4, 6, 8})
        bench.engine->shortSpectrumDb[(size_t) k] = -52.0f;
    const int top = bench.trackerNearest(52.0f);
    for (int j = 0; j <= top; ++j)
    {
        bench.levels()[(size_t) j] = peakDb;
        bench.envelope()[(size_t) j] = peakDb - 6.0f;
    }

    auto reference = std::make_unique<ResonanceSuppressorDSP>(false);
    reference->prepare(48000.0, 512, 1);
    reference->frameLevelDb = bench.engine->frameLevelDb;
    reference->shortSpectrumDb = bench.engine->shortSpectrumDb;
    reference->inputViews = bench.engine->inputViews;

    // The tracker stage alone, as the frame runs it: guide cache, a fresh family cache, cleared scores.
    const auto startStage = [&](ResonanceSuppressorDSP& e)
    {
        e.updateGuideCache(bench.settings);
        e.invalidateHarmonicFamilyCache();
        e.trackerResonanceScore.fill(0.0f);
        e.trackerResonanceWidthOct.fill(0.0f);
    };

    // Two frames, so that the smoothing starts from a non-zero state the second time.
    for (int frame = 0; frame < 2; ++frame)
    {
        startStage(*bench.engine);
        bench.engine->updateLowTrackerScores(bench.settings);
        startStage(*reference);
        const auto expected = referenceTrackerScores(*reference, bench.settings);
        ASSERT_GT(expected.shapeZeroBins, 0);

        int scoredAbove45 = 0;
        for (int i = 0; i < orvane::lowTrackerBinCount; ++i)
        {
            const auto bin = (size_t) i;
            const float tolerance = 1.0e-5f * std::max(1.0f, std::fabs(expected.score[bin]));
            EXPECT_NEAR(bench.engine->trackerResonanceWidthOct[bin], expected.width[bin], 1.0e-6f) << i;
            EXPECT_NEAR(bench.score(i), expected.score[bin], tolerance) << i;
            EXPECT_NEAR(bench.engine->smoothedTrackerScore[bin], expected.smoothed[bin], tolerance) << i;
            EXPECT_NEAR(bench.engine->trackerWidthMemory[bin], expected.widthMemory[bin], 1.0e-6f) << i;
            if (bench.frequency(i) >= 45.0f && expected.score[bin] > 0.0f)
                ++scoredAbove45;
        }
        EXPECT_GT(scoredAbove45, 0);

        // The cache after the frame: the same entries, filled from the same requests in the same order.
        for (int k = 0; k < orvane::shortBinCount; ++k)
        {
            const auto& got = bench.engine->harmonicFamilyCache[(size_t) k];
            const auto& want = reference->harmonicFamilyCache[(size_t) k];
            ASSERT_EQ(got.valid, want.valid) << "cache entry " << k;
            if (!want.valid)
                continue;
            EXPECT_NEAR(got.widthOct, want.widthOct, 1.0e-6f) << k;
            EXPECT_NEAR(got.context.protection, want.context.protection, 1.0e-6f) << k;
            EXPECT_NEAR(got.context.familyEvidence, want.context.familyEvidence, 1.0e-6f) << k;
            EXPECT_NEAR(got.context.dominance, want.context.dominance, 1.0e-6f) << k;
            EXPECT_NEAR(got.context.fundamentalHz, want.context.fundamentalHz, 1.0e-4f) << k;
        }
        reference->trackerResonanceScore = expected.score;
        reference->trackerResonanceWidthOct = expected.width;
        reference->smoothedTrackerScore = expected.smoothed;
        reference->trackerWidthMemory = expected.widthMemory;
    }
}

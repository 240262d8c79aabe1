/*
 * Checks the resonance scoring stage: how a bin's contrast over its envelope becomes a score, how
 * later stages confirm and smooth that score over time, and when the cached guide curve is
 * recomputed. Two tests feed samples through the analysis, while others write spectrum, envelope
 * and frame level straight into a ScoreBench engine and run one scoring pass per frame. The
 * temporal and confirmation stages are also called directly, with arrays owned by the test, so
 * each can be judged without the rest. Tests that replace cached guide values must first run a
 * frame that builds the cache, or the next frame would overwrite them.
 */
#include "engine/GuideCurves.h"
#include "engine/ResonanceScoreTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using orvane::ResonanceSuppressorDSP;
using orvane::SuppressorSettings;

namespace
{
constexpr double fs = 48000.0;
constexpr float binHz = 48000.0f / 2048.0f; // 23.4375 Hz
constexpr int bin1k = 43;                   // 1007.8 Hz
constexpr int bin140 = 6;                   // 140.6 Hz: above the low-contrast range, below 150 Hz

// Default settings (Depth 35 %, Sensitivity 55 %): peak threshold 8.1 - 6.1 * 0.55 - 1.45 * 0.35^2.
constexpr float defaultPeakThreshold = 4.567375f;
// Contrast thresholds at the two test bins: plus the band's raise (1.8 below 1200 Hz, 1.2 below 150 Hz).
constexpr float threshold1k = defaultPeakThreshold + 1.8f;
// Comes to 5.767 dB here and 6.367 dB at the 1 kHz bin. Tests place peaks relative to these sums,
// so a change to the threshold formula or to a band's raise must be carried over here.
constexpr float threshold140 = defaultPeakThreshold + 1.2f;

constexpr float baselineDb = -60.0f;

// An engine whose detector inputs are written directly, then scored frame by frame.
struct ScoreBench
{
    std::unique_ptr<ResonanceSuppressorDSP> engine = std::make_unique<ResonanceSuppressorDSP>(false);
    SuppressorSettings settings;

    // Both inputs start out flat, so a test that puts a peak in one of them knows that the other
    // has nothing to score.
    ScoreBench()
    {
        engine->prepare(fs, 512, 1);
        flat(false);
        flat(true);
    }

    // Returns a reference into the engine, so writes through it are what the next scoring pass
    // reads.
    orvane::ShortSpectrumArray& spectrum(bool sidechain)
    {
        return sidechain ? engine->sidechainShortSpectrumDb : engine->shortSpectrumDb;
    }
    orvane::ShortSpectrumArray& envelope(bool sidechain)
    {
        return sidechain ? engine->sidechainShortEnvelopeDb : engine->shortEnvelopeDb;
    }

    // A flat spectrum at the baseline with its envelope on it, 10 dB under the frame level.
    void flat(bool sidechain)
    {
        spectrum(sidechain).fill(baselineDb);
        envelope(sidechain).fill(baselineDb);
        (sidechain ? engine->sidechainFrameLevelDb : engine->frameLevelDb) = baselineDb + 10.0f;
    }

    // Sets the bin rather than adding to it, and leaves the envelope alone, so the bin's contrast
    // is exactly contrastDb. A 20 dB peak puts the bin at -40 dB over an envelope at -60 dB; the
    // frame level stays at -50 dB unless the test changes it.
    void peak(int bin, float contrastDb, bool sidechain = false)
    {
        spectrum(sidechain)[(size_t) bin] = baselineDb + contrastDb;
    }

    // Runs scoring without any analysis, so a peak written once counts in each following frame
    // until flat() removes it.
    void frame() { engine->updateContextAndScoresForCurrentFrame(settings); }
};

// Writes guide values for one bin past the cache (the cache stays valid while the settings are unchanged).
void overrideGuideAtBin(ResonanceSuppressorDSP& engine, int bin, float guideDb)
{
    // The decibel value shifts the threshold and the weight scales the score, so both have to be
    // written to stay consistent. A guide of -24 dB gives a weight of 2^(-24/9) = 0.157, +12 dB
    // gives 2.52, and +24 dB would give 6.35 but is limited to 2.75.
    engine.guideDbPerBin[(size_t) bin] = guideDb;
    engine.guideWeightPerBin[(size_t) bin] = orvane::clampf(std::exp2(guideDb / 9.0f), 0.03f, 2.75f);
}

// Deterministic white noise, uniform in [-amplitude, amplitude].
struct Noise
{
    // The fixed seed gives the same sequence in every run, so a failure can be repeated.
    std::uint32_t state = 12345u;
    float next(float amplitude)
    {
        // Unsigned overflow wraps modulo 2^32 by definition, which this generator depends on.
        state = state * 1664525u + 1013904223u;
        // The shift keeps the upper 24 bits, which a float holds exactly. Dividing by 2^23 maps
        // them to 0 up to just below 2, and subtracting 1 centres them: 0 becomes -1 and 8388608
        // becomes 0.
        return amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
};
} // namespace

TEST(ResonanceScores, SilenceScoresNothingAndSmoothedScoresDecayToExactlyZero)
{
    // Built without ScoreBench because the zero samples should pass through the real analysis and
    // produce the spectrum themselves.
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(fs, 512, 1);
    SuppressorSettings settings;
    orvane::AnalyzerDataBridge bridge;
    for (int i = 0; i < 12 * 1024; ++i)
        engine->pushAnalysisSample(0.0f, 0.0f, settings, bridge);

    for (int k = 0; k < orvane::shortBinCount; ++k)
    {
        ASSERT_EQ(engine->resonanceScore[(size_t) k], 0.0f) << k;
        ASSERT_EQ(engine->smoothedResonanceScore[(size_t) k], 0.0f) << k;
    }

    // Left-over scores from earlier material fade out completely and stay out.
    engine->smoothedResonanceScore.fill(6.0f);
    engine->resonanceWidthMemory.fill(0.2f);
    engine->smoothedTrackerScore.fill(6.0f);
    engine->trackerWidthMemory.fill(0.2f);
    // Reaching exactly zero takes more than a release factor: at 0.046 per frame, 6 * 0.954^300
    // would still leave about 4e-6. The exact comparisons below therefore also require that small
    // remainders are cut off.
    for (int frame = 0; frame < 300; ++frame)
        engine->updateContextAndScoresForCurrentFrame(settings);
    // Three more frames are checked one by one, since a score that reached zero must not come back
    // from the width or tracker memories.
    for (int frame = 0; frame < 3; ++frame)
    {
        engine->updateContextAndScoresForCurrentFrame(settings);
        for (int k = 0; k < orvane::shortBinCount; ++k)
        {
            ASSERT_EQ(engine->smoothedResonanceScore[(size_t) k], 0.0f) << k;
            ASSERT_EQ(engine->resonanceWidthMemory[(size_t) k], 0.0f) << k;
        }
        for (int i = 0; i < orvane::lowTrackerBinCount; ++i)
        {
            ASSERT_EQ(engine->smoothedTrackerScore[(size_t) i], 0.0f) << i;
            ASSERT_EQ(engine->trackerWidthMemory[(size_t) i], 0.0f) << i;
        }
    }
}

TEST(ResonanceScores, SteadySineAboveNoiseScoresOnlyItsOwnBinWithANarrowWidth)
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(fs, 512, 1);
    SuppressorSettings settings;
    orvane::AnalyzerDataBridge bridge;
    Noise noise;

    // Hann-windowed 2048-point frame: a bin-centred sine of amplitude A stands A^2 N / (6 sigma^2) above
    // the per-bin noise power; A = 5.41 sigma puts it 40 dB above.
    const float sigma = 0.01f;
    // Uniform noise in [-a, a] has variance a^2 / 3, so a = sigma * sqrt(3) = 0.0173 gives it the
    // standard deviation sigma that the level estimate above assumes.
    const float noiseAmplitude = sigma * std::sqrt(3.0f);
    const float sineAmplitude = 5.41f * sigma;
    // The sine completes exactly 43 cycles in 2048 samples. With a Hann window its energy then
    // falls on bins 42 to 44 only, with no wider leakage that could score by itself.
    const double omega = 2.0 * M_PI * bin1k * binHz / fs;
    for (int n = 0; n < 40 * 1024; ++n)
        engine->pushAnalysisSample(sineAmplitude * static_cast<float>(std::sin(omega * n)) + noise.next(noiseAmplitude),
                                   0.0f, settings, bridge);

    EXPECT_GT(engine->resonanceScore[bin1k], 0.0f);
    EXPECT_GT(engine->smoothedResonanceScore[bin1k], 0.0f);
    // The direct neighbours carry the sine too, only 6 dB lower, so they stand far above the
    // noise. They must still score zero, because one resonance should yield one peak and not
    // three.
    for (int offset = 1; offset <= 3; ++offset)
    {
        EXPECT_EQ(engine->resonanceScore[(size_t) (bin1k - offset)], 0.0f) << -offset;
        EXPECT_EQ(engine->resonanceScore[(size_t) (bin1k + offset)], 0.0f) << offset;
    }
    // With q = 0.121 the bound below is 0.5 * (0.52 - 0.091) = 0.215 octave. The sine's three bins
    // span only log2(44/42) = 0.067 octave, so a measured width passes while a broad fallback
    // would not.
    const float q = 0.22f * 0.55f;
    EXPECT_GT(engine->resonanceWidthMemory[bin1k], 0.0f);
    EXPECT_LT(engine->resonanceWidthMemory[bin1k], 0.5f * (0.52f - 0.75f * q));
}

// The guide lowers (boost) or raises (cut) the contrast threshold by 0.34 dB per dB: a peak scores
// exactly when its contrast exceeds the shifted threshold.
TEST(ResonanceScores, GuideShiftsTheContrastThreshold)
{
    struct Case
    {
        int bin;
        // Contrast threshold without any guide; the shift is applied in the loop.
        float threshold;
        float guideDb;
    };
    const Case cases[] = {
        {bin1k, threshold1k, 0.0f},   {bin1k, threshold1k, -24.0f},   {bin1k, threshold1k, 12.0f},
        {bin140, threshold140, 0.0f}, {bin140, threshold140, -24.0f}, {bin140, threshold140, 12.0f},
    };
    for (const auto& c : cases)
    {
        // At 1 kHz a -24 dB guide raises the threshold from 6.367 to 14.527 dB, and a +12 dB guide
        // lowers it to 2.287 dB.
        const float shifted = c.threshold - 0.34f * c.guideDb;
        // Testing 0.05 dB on either side pins the threshold to a 0.1 dB window.
        for (const float excess : {-0.05f, 0.05f})
        {
            // A new bench for each side keeps the score memories of one run out of the next.
            ScoreBench bench;
            bench.frame(); // builds the guide cache for the unchanged settings
            overrideGuideAtBin(*bench.engine, c.bin, c.guideDb);
            bench.peak(c.bin, shifted + excess);
            bench.frame();
            const float score = bench.engine->resonanceScore[(size_t) c.bin];
            if (excess > 0.0f)
                EXPECT_GT(score, 0.0f) << "bin " << c.bin << " guide " << c.guideDb;
            else
                EXPECT_EQ(score, 0.0f) << "bin " << c.bin << " guide " << c.guideDb;
        }
    }
}

// Below 150 Hz nothing after the scoring loop rescales a score, so a guide's weight shows directly.
TEST(ResonanceScores, GuideBoostWeightsScoresByAtMost275)
{
    // Puts the peak 3 dB over the threshold when the guide is 0 dB. The score grows linearly with
    // the excess, so the expected ratios below are just (excess * weight) / (3 * 1).
    const float contrast = threshold140 + 3.0f;
    const auto scoreWith = [&](float guideDb)
    {
        ScoreBench bench;
        bench.frame();
        overrideGuideAtBin(*bench.engine, bin140, guideDb);
        bench.peak(bin140, contrast);
        bench.frame();
        return bench.engine->resonanceScore[bin140];
    };
    const float plain = scoreWith(0.0f);
    // Guards the divisions that follow; a zero reference score would make both ratios meaningless.
    ASSERT_GT(plain, 0.0f);
    // +24 dB: 8.16 dB more excess, weighted by 2.75 rather than 2^(24/9) = 6.35.
    EXPECT_NEAR(scoreWith(24.0f) / plain, (3.0f + 8.16f) * 2.75f / 3.0f, 1.0e-3f);
    // +9 dB doubles the weight.
    EXPECT_NEAR(scoreWith(9.0f) / plain, (3.0f + 3.06f) * 2.0f / 3.0f, 1.0e-3f);
}

TEST(ResonanceScores, GuideCacheHoldsTheCurveAndItsClampedWeights)
{
    ScoreBench bench;
    auto& engine = *bench.engine;
    // Both gains run on the same bench, so the second pass succeeds only if the changed gain makes
    // the engine rebuild its cache.
    for (const float gainDb : {24.0f, -24.0f})
    {
        // Near its centre the +24 dB bell exceeds 13.1 dB, where 2^(g/9) reaches the upper limit
        // of 2.75. At -24 dB the weight is 0.157, so the lower limit of 0.03, which takes about
        // -45.5 dB, is not reached.
        bench.settings.guides[0] = {true, static_cast<int>(orvane::GuideShape::bell), 1000.0f, gainDb, 1.0f};
        bench.frame();
        ASSERT_TRUE(engine.guideCacheValid);
        for (int k = 0; k < orvane::shortBinCount; k += 7)
        {
            const float g = orvane::guideDbAtFrequency(bench.settings, static_cast<float>(k) * binHz);
            ASSERT_EQ(engine.guideDbPerBin[(size_t) k], g) << k;
            ASSERT_FLOAT_EQ(engine.guideWeightPerBin[(size_t) k], std::min(std::max(std::exp2(g / 9.0f), 0.03f), 2.75f))
                << k;
        }
        // Tracker bins lie at their own frequencies, so their guide values must be evaluated there
        // and cannot be copied from the short-spectrum bins.
        for (int i = 0; i < orvane::lowTrackerBinCount; ++i)
            ASSERT_EQ(engine.guideDbPerTrackerBin[(size_t) i],
                      orvane::guideDbAtFrequency(bench.settings, engine.viewTables.lowTrackerFrequencyHz[(size_t) i]));
    }
    // No short-spectrum bin sits exactly on 1000 Hz, so the limit at the bell's full gain is
    // checked separately.
    EXPECT_FLOAT_EQ(orvane::clampf(std::exp2(24.0f / 9.0f), 0.03f, 2.75f), 2.75f);
}

TEST(ResonanceScores, GuideCacheRebuildsOnlyWhenAGuideSettingChanges)
{
    // Planted in one cached bin as a tell-tale: a rebuild overwrites it, while a reused cache
    // leaves it in place. None of the guide settings below produces 99 dB there.
    constexpr float marker = 99.0f;
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(SuppressorSettings&);
        bool rebuilds;
    };
    // Sensitivity, depth and sharpness do not enter the guide curve, so changing them must not
    // cost a rebuild. The one-ulp case requires an exact comparison: with a tolerance, slow
    // automation could drift away from the cached curve unnoticed.
    const Case cases[] = {
        {"nothing", [](SuppressorSettings&) {}, false},
        {"sensitivity", [](SuppressorSettings& s) { s.sensitivity = 90.0f; }, false},
        {"depth and sharpness",
         [](SuppressorSettings& s)
         {
             s.depth = 100.0f;
             s.sharpness = 0.0f;
         },
         false},
        {"a guide frequency by one ulp",
         [](SuppressorSettings& s) { s.guides[2].frequencyHz = std::nextafter(s.guides[2].frequencyHz, 1.0e6f); },
         true},
        {"a guide's activity", [](SuppressorSettings& s) { s.guides[5].active = true; }, true},
        {"a guide's shape", [](SuppressorSettings& s) { s.guides[1].shape = 3; }, true},
        {"a guide's gain", [](SuppressorSettings& s) { s.guides[0].gainDb = -3.0f; }, true},
        {"a guide's q", [](SuppressorSettings& s) { s.guides[4].q = 2.0f; }, true},
    };
    for (const auto& c : cases)
    {
        ScoreBench bench;
        bench.frame();
        bench.engine->guideDbPerBin[100] = marker;
        c.change(bench.settings);
        bench.frame();
        EXPECT_EQ(bench.engine->guideDbPerBin[100] != marker, c.rebuilds) << c.name;
        EXPECT_TRUE(bench.engine->guideCacheValid) << c.name;
    }
}

// NaN compares unequal even to itself, so a comparison with the remembered settings reports a
// change in each frame. The price is repeated work, but the cache never goes stale.
TEST(ResonanceScores, NotANumberInAGuideSettingRebuildsEveryFrame)
{
    ScoreBench bench;
    bench.settings.guides[3].gainDb = std::numeric_limits<float>::quiet_NaN();
    bench.frame();
    for (int frame = 0; frame < 3; ++frame)
    {
        // Planted again in each round, since the previous rebuild has removed it.
        bench.engine->guideDbPerBin[100] = 99.0f;
        bench.frame();
        EXPECT_NE(bench.engine->guideDbPerBin[100], 99.0f) << frame;
        // The NaN gain must not reach the cached value, from where it would spread into thresholds
        // and scores.
        EXPECT_TRUE(std::isfinite(bench.engine->guideDbPerBin[100]));
    }
}

TEST(ResonanceScores, ResetInvalidatesTheGuideCache)
{
    ScoreBench bench;
    bench.frame();
    ASSERT_TRUE(bench.engine->guideCacheValid);
    bench.engine->reset();
    EXPECT_FALSE(bench.engine->guideCacheValid);
    // Zero means that a context refresh is due, so the next frame cannot work with context from
    // before the reset.
    EXPECT_EQ(bench.engine->contextCountdown, 0);
}

TEST(ResonanceScores, DeepCutWeightStartsAboveDepth68)
{
    struct Case
    {
        float depth;
        float deepCut;
    };
    // The weight rises linearly over the 32 points above 68: depth 84 gives (84 - 68) / 32 = 0.5.
    // Below 68 it is held at 0, and a depth of 250, beyond full scale, is held at 1.
    const Case cases[] = {{0.0f, 0.0f}, {35.0f, 0.0f}, {68.0f, 0.0f}, {84.0f, 0.5f}, {100.0f, 1.0f}, {250.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SuppressorSettings settings;
        settings.depth = c.depth;
        EXPECT_NEAR(orvane::scoreDriveFor(settings, -90.0f).deepCut, c.deepCut, 1.0e-6f) << c.depth;
    }
    // A NaN depth has to end up as exactly 0, even next to an infinite second argument, so that
    // broken input turns the deep-cut part off and does not pass NaN on.
    SuppressorSettings broken;
    broken.depth = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(orvane::scoreDriveFor(broken, std::numeric_limits<float>::infinity()).deepCut, 0.0f);
}

TEST(ResonanceScores, ContextRefreshCadenceFollowsTheMode)
{
    struct Case
    {
        bool live;
        // Value the countdown takes on a refresh. The refresh comes when it has run down to zero,
        // so 1 means every second frame and 3 means every fourth.
        int reload;
    };
    for (const auto c : {Case{false, 1}, Case{true, 3}})
    {
        ScoreBench bench;
        bench.settings.liveMode = c.live;
        ASSERT_EQ(bench.engine->contextCountdown, 0) << "a reset leaves the refresh due";
        int refreshes = 0;
        // Twelve full periods for either mode: 24 frames with a reload of 1 and 48 with a reload
        // of 3.
        const int frames = 12 * (c.reload + 1);
        for (int frame = 0; frame < frames; ++frame)
        {
            bench.frame();
            // The countdown equals the reload value only right after a refresh; in the other
            // frames it is lower.
            const bool refreshed = bench.engine->contextCountdown == c.reload;
            if (frame == 0)
            {
                EXPECT_TRUE(refreshed) << "the first frame after a reset refreshes";
            }
            refreshes += refreshed ? 1 : 0;
        }
        EXPECT_EQ(refreshes, 12) << "live " << c.live;
    }
}

TEST(ResonanceScores, SidechainKeyReplacesEveryInputWhenEnabled)
{
    struct Case
    {
        bool sidechainEnabled;
        bool peakInSidechain;
        bool scores;
    };
    // The last case matters as much as the third: with the sidechain enabled, a peak in the main
    // input must not score, so the two inputs are exchanged and not mixed.
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases)
    {
        ScoreBench bench;
        bench.settings.sidechainEnabled = c.sidechainEnabled;
        bench.peak(bin1k, 20.0f, c.peakInSidechain);
        bench.frame();
        EXPECT_EQ(bench.engine->resonanceScore[bin1k] > 0.0f, c.scores)
            << "sidechain " << c.sidechainEnabled << " peak in sidechain " << c.peakInSidechain;
    }
}

TEST(ResonanceScores, LevelGateRejectsBinsFarBelowTheFrame)
{
    for (const float frameAbovePeakDb : {50.0f, 70.0f})
    {
        ScoreBench bench;
        bench.peak(bin1k, 20.0f);
        // The peak stands at -40 dB, so the frame level becomes 10 or 30 dB. Its 20 dB contrast
        // clears the 6.367 dB threshold both times, which leaves the level gate as the only thing
        // that can reject it.
        bench.engine->frameLevelDb = baselineDb + 20.0f + frameAbovePeakDb;
        bench.frame();
        // Above 1 kHz a bin may lie up to 66 dB under the frame level.
        EXPECT_EQ(bench.engine->resonanceScore[bin1k] > 0.0f, frameAbovePeakDb < 66.0f) << frameAbovePeakDb;
    }
}

// A broad plateau between 150 and 600 Hz is no peak, but the body path scores it with its nominal width.
TEST(ResonanceScores, BroadBodyBumpScoresWithTheNominalBodyWidth)
{
    const float q = 0.22f * 0.55f;
    struct Case
    {
        int centre;
        float width;
    };
    // Bin 10 is 234 Hz and expects 0.58 - 0.121 = 0.459 octave; bin 19 is 445 Hz and expects 0.48
    // - 0.097 = 0.383 octave. The two centres cover both nominal widths.
    for (const auto c : {Case{10, 0.58f - q}, Case{19, 0.48f - 0.8f * q}})
    {
        ScoreBench bench;
        // Seven equal bins leave the centre no higher than its neighbours, so a search for local
        // peaks has nothing to find. Both plateaus stay inside 150 to 600 Hz: bins 7 to 13 and
        // bins 16 to 22.
        for (int k = c.centre - 3; k <= c.centre + 3; ++k)
            bench.peak(k, 10.0f);
        bench.frame();
        EXPECT_GT(bench.engine->resonanceScore[(size_t) c.centre], 0.0f) << c.centre;
        EXPECT_FLOAT_EQ(bench.engine->resonanceWidthOct[(size_t) c.centre], c.width) << c.centre;
    }
}

TEST(ResonanceScores, WidthMemoryHoldsUntilTheSmoothedScoreIsExactlyZero)
{
    ScoreBench bench;
    bench.peak(bin1k, 20.0f);
    bench.peak(bin1k - 1, 17.0f);
    bench.peak(bin1k + 1, 17.0f);
    // Several frames let the smoothed score and the remembered width build up before the peak is
    // removed.
    for (int frame = 0; frame < 6; ++frame)
        bench.frame();
    // The shoulders are 3 dB below the peak, which puts its edges on bins 42 and 44, or 0.067
    // octave apart.
    const float width = std::log2(44.0f / 42.0f);
    ASSERT_GT(bench.engine->resonanceScore[bin1k], 0.0f);
    ASSERT_NEAR(bench.engine->resonanceWidthMemory[bin1k], width, 1.0e-5f);

    // Clears only the current spectrum. The smoothed score and width memory keep their values, and
    // their release is what the loop follows.
    bench.flat(false);
    int framesHeld = 0;
    for (int frame = 0; frame < 400 && bench.engine->smoothedResonanceScore[bin1k] > 0.0f; ++frame)
    {
        bench.frame();
        ASSERT_EQ(bench.engine->resonanceScore[bin1k], 0.0f);
        // The width must drop in the same frame in which the smoothed score reaches zero, so that
        // last frame is left out here and checked after the loop.
        if (bench.engine->smoothedResonanceScore[bin1k] > 0.0f)
        {
            ASSERT_NEAR(bench.engine->resonanceWidthMemory[bin1k], width, 1.0e-5f) << frame;
            ++framesHeld;
        }
    }
    // Without a minimum count, a score that vanished at once would pass with the width never
    // having been held.
    EXPECT_GT(framesHeld, 10);
    EXPECT_EQ(bench.engine->smoothedResonanceScore[bin1k], 0.0f);
    EXPECT_EQ(bench.engine->resonanceWidthMemory[bin1k], 0.0f);
}

// A score that persists is confirmed step by step up to its full value.
TEST(ResonanceScoreTemporal, PersistingScoresAreConfirmedUpToTheirFullValue)
{
    struct Case
    {
        int bin;
        bool highBand;
        float raw;
    };
    // 1 kHz (persistence stage), 10 kHz and 15 kHz (high-band stage), with mid-sized scores that
    // need the built-up confidence to pass whole.
    for (const auto c : {Case{bin1k, false, 10.0f}, Case{427, true, 6.0f}, Case{640, true, 9.0f}})
    {
        // Memory and confidence live outside the loop because they carry the persistence from
        // frame to frame.
        orvane::ShortSpectrumArray memory{}, confidence{}, width{};
        width[(size_t) c.bin] = 0.05f;
        float previous = 0.0f;
        for (int frame = 0; frame < 60; ++frame)
        {
            // The stages scale the score in place, so each frame needs the raw value again.
            // Feeding back the previous result would compound the reduction and the score could
            // not recover.
            orvane::ShortSpectrumArray score{};
            score[(size_t) c.bin] = c.raw;
            if (c.highBand)
                orvane::confirmHighBandPersistence(score, width, memory, confidence, binHz, 1024, 0.0f, true);
            else
                orvane::confirmScoresOverTime(score, width, memory, confidence, binHz, 1024);
            const float s = score[(size_t) c.bin];
            // Confirmation may only rise while the input is steady, and it never lifts a score
            // above its raw value.
            ASSERT_GE(s, previous) << c.bin << " frame " << frame;
            ASSERT_LE(s, c.raw);
            if (frame == 0)
            {
                EXPECT_LT(s, c.raw) << c.bin << ": a new score is not confirmed at once";
            }
            previous = s;
        }
        EXPECT_NEAR(previous, c.raw, 1.0e-4f) << c.bin;
    }
}

TEST(ResonanceScoreTemporal, EachStageLeavesScoresOutsideItsBandsUntouched)
{
    orvane::ShortSpectrumArray memory{}, confidence{}, width{};
    orvane::ShortSpectrumArray score{};
    score[bin140] = 7.0f; // below 150 Hz: outside both stages
    score[427] = 7.0f;    // 10 kHz: outside the persistence stage
    orvane::confirmScoresOverTime(score, width, memory, confidence, binHz, 1024);
    EXPECT_EQ(score[bin140], 7.0f);
    EXPECT_EQ(score[427], 7.0f);

    // Written only now, because 1 kHz belongs to the persistence stage, which would have scaled it
    // in the call above.
    score[bin1k] = 7.0f; // 1 kHz: outside the high-band stage
    orvane::confirmHighBandPersistence(score, width, memory, confidence, binHz, 1024, 0.5f, false);
    EXPECT_EQ(score[bin140], 7.0f);
    EXPECT_EQ(score[bin1k], 7.0f);
}

// Coefficients are given per 256-sample hop: one 1024-sample frame smooths like four 256-sample ones.
TEST(ResonanceScoreTemporal, SmoothingAdaptsToTheHop)
{
    // Starting from 6, the target 12 exercises the attack coefficients and the target 0 the
    // release coefficients.
    for (const float target : {12.0f, 0.0f})
    {
        orvane::ShortSpectrumArray score{}, width{}, longSmoothed{}, longWidth{}, shortSmoothed{}, shortWidth{};
        score.fill(target);
        longSmoothed.fill(6.0f);
        shortSmoothed.fill(6.0f);
        orvane::smoothScoresWithWidthMemory(score, width, longSmoothed, longWidth, binHz, 1024, 0.55f);
        // A coefficient a leaves (1 - a)^4 of the distance after four short hops, so the long hop
        // must use 1 - (1 - a)^4. With a = 0.28 that is 0.731, and 6 moves to 10.39 towards 12
        // either way; using 4a would overshoot.
        for (int i = 0; i < 4; ++i)
            orvane::smoothScoresWithWidthMemory(score, width, shortSmoothed, shortWidth, binHz, 256, 0.55f);
        for (int k = 0; k < orvane::shortBinCount; k += 31)
            ASSERT_NEAR(longSmoothed[(size_t) k], shortSmoothed[(size_t) k], 1.0e-4f) << k;
    }
}

TEST(ResonanceScoreTemporal, SmoothingUsesEachBandsAttackAndRelease)
{
    struct Case
    {
        int bin;
        float attack, release;
    };
    // Sharpness 0, hop 256: the table's coefficients as they are.
    const Case cases[] = {{4, 0.22f, 0.050f},   {20, 0.28f, 0.064f},  {60, 0.34f, 0.084f},
                          {200, 0.40f, 0.102f}, {427, 0.28f, 0.064f}, {700, 0.20f, 0.046f}};
    // The bins lie at about 94, 469, 1406, 4688, 10008 and 16406 Hz, one in each band of the
    // table.
    for (const auto& c : cases)
    {
        orvane::ShortSpectrumArray score{}, width{}, smoothed{}, memory{};
        score[(size_t) c.bin] = 10.0f;
        orvane::smoothScoresWithWidthMemory(score, width, smoothed, memory, binHz, 256, 0.0f);
        // Starting from zero, the first frame covers the attack share of the way: 10 * 0.22 = 2.2
        // at bin 4. The release frame then keeps 1 - 0.050 of that, which is 2.09.
        EXPECT_NEAR(smoothed[(size_t) c.bin], 10.0f * c.attack, 1.0e-4f) << c.bin;
        score[(size_t) c.bin] = 0.0f;
        const float before = smoothed[(size_t) c.bin];
        orvane::smoothScoresWithWidthMemory(score, width, smoothed, memory, binHz, 256, 0.0f);
        EXPECT_NEAR(smoothed[(size_t) c.bin], before * (1.0f - c.release), 1.0e-4f) << c.bin;
    }
}

// Each resolution confirms only inside its own band: a strong prominence there lifts the score from
// the stage's floor, while outside the band the view is not read at all.
TEST(ResonanceScoreConfirmation, EachViewConfirmsOnlyInsideItsBand)
{
    enum class View
    {
        outline,
        constantQ,
        longSpectrum,
        coarseA,
        coarseB
    };
    struct Case
    {
        View view;
        int bin;
        // Chooses which coarse set is read: 0 reads set B, 1 reads set A.
        float noisiness;
        bool confirms;
    };
    const Case cases[] = {
        {View::outline, bin1k, 0.0f, true},      {View::outline, bin140, 0.0f, false},
        {View::constantQ, bin1k, 0.0f, true},    {View::constantQ, bin140, 0.0f, false},
        {View::constantQ, 790, 0.0f, false},                                             // 18.5 kHz
        {View::longSpectrum, bin1k, 0.0f, true}, {View::longSpectrum, 256, 0.0f, false}, // 6 kHz
        {View::coarseB, 9, 0.0f, true},          {View::coarseA, 9, 0.0f, false},        // tonal frame: set B
        {View::coarseA, 9, 1.0f, true},          {View::coarseB, 9, 1.0f, false},        // noisy frame: set A
        {View::coarseB, bin1k, 0.0f, false},
    };
    // Needed only for its view tables; no frame is scored here.
    ScoreBench bench;
    const auto& tables = bench.engine->viewTables;
    for (const auto& c : cases)
    {
        auto silent = std::make_unique<orvane::SpectralViews>();
        auto prominent = std::make_unique<orvane::SpectralViews>();
        // Exactly one view is raised, so a difference between the two results can come only from
        // that view.
        switch (c.view)
        {
        case View::outline:
            prominent->outlineProminence.fill(6.0f);
            break;
        case View::constantQ:
            prominent->cqtProminence.fill(6.0f);
            break;
        case View::longSpectrum:
            prominent->longProminence.fill(6.0f);
            break;
        case View::coarseA:
            prominent->coarseProminenceA.fill(6.0f);
            break;
        case View::coarseB:
            prominent->coarseProminenceB.fill(6.0f);
            break;
        }
        const float f = static_cast<float>(c.bin) * binHz;
        // The input score is 1, so the result is the product of the confirmation factors itself.
        const float without =
            orvane::confirmByOtherResolutions(1.0f, c.bin, f, 8.0f, 0.05f, *silent, tables, c.noisiness);
        const float with =
            orvane::confirmByOtherResolutions(1.0f, c.bin, f, 8.0f, 0.05f, *prominent, tables, c.noisiness);
        // If both results were zero, the equality check for a view outside its band would pass
        // without showing anything.
        ASSERT_GT(without, 0.0f);
        if (c.confirms)
            EXPECT_GT(with, 1.05f * without) << "view " << static_cast<int>(c.view) << " bin " << c.bin;
        else
            EXPECT_EQ(with, without) << "view " << static_cast<int>(c.view) << " bin " << c.bin;
    }
}

// A bin that nothing else confirms keeps at least the product of the stages' floors; a fully
// confirmed narrow one may gain the constant-Q bonus but no more.
TEST(ResonanceScoreConfirmation, FactorsStayBetweenTheFloorsAndTheBonus)
{
    ScoreBench bench;
    auto silent = std::make_unique<orvane::SpectralViews>();
    auto prominent = std::make_unique<orvane::SpectralViews>();
    prominent->outlineProminence.fill(8.0f);
    prominent->cqtProminence.fill(8.0f);
    prominent->longProminence.fill(8.0f);
    const auto& tables = bench.engine->viewTables;
    // 1 kHz: outline floor 0.48, constant-Q base 0.62 (bonus 0.12), long floor 0.46.
    const float low = orvane::confirmByOtherResolutions(1.0f, bin1k, bin1k * binHz, 0.5f, 0.05f, *silent, tables, 0.0f);
    // The floors multiply to 0.137, so a score without support is cut to about a seventh but not
    // removed.
    EXPECT_NEAR(low, 0.48f * 0.62f * 0.46f, 1.0e-5f);
    const float high =
        orvane::confirmByOtherResolutions(1.0f, bin1k, bin1k * binHz, 40.0f, 0.05f, *prominent, tables, 0.0f);
    // The outline and long-spectrum factors reach 1 and the constant-Q factor reaches 1 + 0.12, so
    // 1.12 is the full product.
    EXPECT_NEAR(high, 1.12f, 1.0e-5f);
    // Confirmation only scales: a bin that scored nothing stays at exactly zero however prominent
    // the other views are.
    EXPECT_EQ(orvane::confirmByOtherResolutions(0.0f, bin1k, bin1k * binHz, 40.0f, 0.05f, *prominent, tables, 0.0f),
              0.0f);
}

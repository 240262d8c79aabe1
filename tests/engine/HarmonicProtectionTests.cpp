/*
 * Feeds hand-made dB spectra and tracker levels to the estimators that decide how far a spectral
 * peak belongs to a harmonic sound. The stateless estimators take a spectrum, a frequency and a
 * level, so their tests place partials on exact bins and compare the result. The other tests
 * concern state held in the engine: the family cache, the tonal anchors and the per-bin protection
 * memories. These are written directly or filled by a first call, then read back through the
 * method under test. An engine must be prepared before use, and state has to be cleared or the
 * engine replaced where one case could affect the next.
 */
#include "engine/ResonanceSuppressorDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

namespace
{
using orvane::ResonanceSuppressorDSP;
using Spectrum = std::array<float, orvane::shortBinCount>;

constexpr double fs = 48000.0;
// Fixed for 48 kHz and not derived from an engine. hzOfBin relies on it, so a test that prepares
// an engine at another rate cannot use that helper to find exact bins.
constexpr float binHz = 48000.0f / 2048.0f; // 23.4375 Hz
constexpr float floorDb = -100.0f;

std::unique_ptr<ResonanceSuppressorDSP> preparedEngine(double sampleRate = fs)
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(sampleRate, 512, 1);
    return engine;
}

Spectrum flatSpectrum(float db = floorDb)
{
    Spectrum s{};
    s.fill(db);
    return s;
}

float hzOfBin(int k)
{
    return static_cast<float>(k) * binHz;
}

// A harmonic series on exact bins: the fundamental at bin f0Bin, members 2..count at levelDb.
void addSeries(Spectrum& s, int f0Bin, int count, float fundamentalDb, float memberDb)
{
    // Overwrites what the bins held, and the fundamental's index is not checked, so f0Bin must lie
    // inside the spectrum. The members stop by themselves at the end of the array.
    s[(size_t) f0Bin] = fundamentalDb;
    for (int n = 2; n <= count && n * f0Bin < orvane::shortBinCount; ++n)
        s[(size_t) (n * f0Bin)] = memberDb;
}

//==============================================================================
TEST(LowFrequencyContrast, MeasuresThePeakOverItsNearNeighboursOnly)
{
    auto engine = preparedEngine();
    auto s = flatSpectrum(-60.0f);
    s[40] = -50.0f;
    // The immediate neighbours are a peak's own skirt and are left out.
    s[39] = s[41] = -52.0f;
    // The far neighbours lie at -60 dB, so the contrast is -50 + 60 = 10 dB. Counting the -52 dB
    // skirts would raise the average and give less.
    EXPECT_NEAR(engine->calculateLowFrequencyContrastDb(s, 40), 10.0f, 1.0e-4f);
    EXPECT_NEAR(engine->calculateLowFrequencyContrastDb(flatSpectrum(-60.0f), 40), 0.0f, 1.0e-4f);

    // Near the edges only the existing neighbours count; bin 0 is never one of them.
    auto edge = flatSpectrum(-60.0f);
    // A huge level in bin 0 makes its use obvious: it would pull the neighbours' average up from
    // -60 dB and spoil the expected -40 + 60 = 20 dB.
    edge[0] = 40.0f;
    edge[3] = -40.0f;
    EXPECT_NEAR(engine->calculateLowFrequencyContrastDb(edge, 3), 20.0f, 1.0e-4f);
    // A bin number outside the spectrum must return 0 and not be used as an index.
    EXPECT_EQ(engine->calculateLowFrequencyContrastDb(edge, -1), 0.0f);
    EXPECT_EQ(engine->calculateLowFrequencyContrastDb(edge, 2000), 0.0f);
}

//==============================================================================
struct ForwardSeriesCase
{
    const char* name;
    float harmonicOffsetDb; // level of every harmonic relative to the candidate
    float expected;
};

// Support goes from 1 at 4 dB below the candidate to 0 at 34 dB below. The row at -19 dB is the
// middle of that 30 dB span, (34 - 19) / 30 = 0.5. All harmonics share one level, so their weights
// cancel and the result is the level rule alone.
TEST(ForwardHarmonicSeries, CountsHarmonicsFromFourDbBelowFullyToThirtyFourDbBelowNotAtAll)
{
    const ForwardSeriesCase cases[] = {
        {"as loud as the candidate", 0.0f, 1.0f},
        {"4 dB below", -4.0f, 1.0f},
        {"19 dB below", -19.0f, 0.5f},
        {"34 dB below", -34.0f, 0.0f},
    };
    auto engine = preparedEngine();
    for (const auto& c : cases)
    {
        auto s = flatSpectrum();
        addSeries(s, 10, 8, -20.0f, -20.0f + c.harmonicOffsetDb);
        EXPECT_NEAR(engine->estimateForwardHarmonicSeriesSupport(s, hzOfBin(10), -20.0f), c.expected, 1.0e-4f)
            << c.name;
    }
}

TEST(ForwardHarmonicSeries, WeighsLowHarmonicsMoreAndStopsAtTheAnalysedRange)
{
    auto engine = preparedEngine();
    auto s = flatSpectrum();
    // Bin 10 stays at the floor, because the candidate's level comes from the argument and is not
    // read from the spectrum.
    s[20] = -20.0f; // only the second harmonic
    const float onlySecond = engine->estimateForwardHarmonicSeriesSupport(s, hzOfBin(10), -20.0f);
    float total = 0.0f;
    for (int n = 2; n <= 8; ++n)
        total += 1.0f / std::sqrt((float) n);
    // Harmonic n weighs 1 / sqrt(n), and the sum is divided by the weights of the harmonics in
    // range. For 2 to 8 these add up to 3.371, so the second alone gives 0.707 / 3.371 = 0.21.
    EXPECT_NEAR(onlySecond, (1.0f / std::sqrt(2.0f)) / total, 1.0e-4f);

    // 2f above 0.48 fs: nothing to look at, even in a loud spectrum.
    EXPECT_EQ(engine->estimateForwardHarmonicSeriesSupport(flatSpectrum(0.0f), 12000.0f, -10.0f), 0.0f);
    // At 7 kHz, 3f is beyond 20 kHz: the series is 2f alone, and here it is fully present.
    EXPECT_NEAR(engine->estimateForwardHarmonicSeriesSupport(flatSpectrum(0.0f), 7000.0f, -10.0f), 1.0f, 1.0e-4f);
}

//==============================================================================
TEST(HarmonicSupport, APeakWhoseLouderFundamentalAtHalfCarriesASeriesIsWellSupported)
{
    auto engine = preparedEngine();
    auto s = flatSpectrum();
    // Fundamental at bin 20 (468.75 Hz) 2 dB louder than the peak at bin 40, harmonics up to 6 x.
    addSeries(s, 20, 6, -18.0f, -20.0f);
    // A lower bound of about 0.799, not an exact value: further support from the series may raise
    // the result, and the small allowance covers float rounding.
    EXPECT_GE(engine->estimateHarmonicSupport(s, hzOfBin(40), -20.0f), 0.58f * 0.86f + 0.3f - 1.0e-4f);
}

TEST(HarmonicSupport, AnIsolatedPeakHasNoSupportFromEitherEstimator)
{
    auto engine = preparedEngine();
    // The three bins lie in different parts of the spectrum, so a frequency-dependent rule that
    // let a peak support itself would show up in at least one region.
    for (const int bin : {9, 40, 213}) // about 211 Hz, 938 Hz, 5 kHz
    {
        auto s = flatSpectrum();
        s[(size_t) bin] = -20.0f;
        // Exactly zero is required: everything else lies 80 dB below the peak, so any support
        // would have to come from the peak itself.
        EXPECT_EQ(engine->estimateHarmonicSupport(s, hzOfBin(bin), -20.0f), 0.0f) << "bin " << bin;
        EXPECT_EQ(engine->estimateForwardHarmonicSeriesSupport(s, hzOfBin(bin), -20.0f), 0.0f) << "bin " << bin;
    }
}

TEST(HarmonicSupport, NonFiniteInputsGiveNoSupport)
{
    auto engine = preparedEngine();
    // Everything is as loud as the candidate, so the forward estimator would report full support
    // for an ordinary frequency such as 1 kHz. A zero therefore comes from rejecting the input and
    // not from an empty spectrum.
    auto s = flatSpectrum(-20.0f);
    for (const float bad : {std::nanf(""), INFINITY})
    {
        EXPECT_EQ(engine->estimateHarmonicSupport(s, bad, -20.0f), 0.0f);
        EXPECT_EQ(engine->estimateHarmonicSupport(s, 1000.0f, bad), 0.0f);
        EXPECT_EQ(engine->estimateForwardHarmonicSeriesSupport(s, bad, -20.0f), 0.0f);
        // The empty braces make a tracker array of zeros, which is 0 dB and louder than the peak,
        // so these levels do not explain a zero either.
        EXPECT_EQ(engine->estimateLowTrackerHarmonicSupport({}, bad, -20.0f), 0.0f);
    }
}

//==============================================================================
struct TrackerSupportCase
{
    const char* name;
    int supportingIndex; // tracker point carrying the related partial
    // Below 1 the partial lies above the peak: 0.5 puts it at twice the peak's frequency.
    float ratio;         // peak frequency / that partial's frequency
    float expected;
};

TEST(LowTrackerHarmonicSupport, SubMultiplesAndLowMultiplesOnTheTrackerSupportAPeak)
{
    auto engine = preparedEngine();
    const auto& trackerHz = engine->viewTables.lowTrackerFrequencyHz;
    // The cases derive their peak frequencies from this table. If it still held zeros, every peak
    // would sit at 0 Hz and the comparisons would mean nothing.
    ASSERT_GT(trackerHz.front(), 0.0f);
    ASSERT_GT(trackerHz.back(), trackerHz.front());

    const TrackerSupportCase cases[] = {
        {"fundamental at f/2, 2 dB louder", 10, 2.0f, 0.82f},
        {"fundamental at f/3", 6, 3.0f, 0.58f},
        {"a harmonic at 2f", 30, 0.5f, 0.34f},
    };
    for (const auto& c : cases)
    {
        std::array<float, orvane::lowTrackerBinCount> levels{};
        // Needed after the braces: value-initialised levels are 0 dB, which would be louder than
        // the partial in every tracker.
        levels.fill(floorDb);
        // A plateau around the partial, so the log-frequency read lands on it whatever its rounding.
        for (int j = c.supportingIndex - 1; j <= c.supportingIndex + 1; ++j)
            levels[(size_t) j] = -18.0f;
        // Working back from the tracker point puts the partial on a known index: with ratio 2,
        // half the peak's frequency is exactly the frequency of point 10.
        const float f = trackerHz[(size_t) c.supportingIndex] * c.ratio;
        EXPECT_NEAR(engine->estimateLowTrackerHarmonicSupport(levels, f, -20.0f), c.expected, 1.0e-3f) << c.name;
    }

    std::array<float, orvane::lowTrackerBinCount> silent{};
    silent.fill(floorDb);
    EXPECT_EQ(engine->estimateLowTrackerHarmonicSupport(silent, 120.0f, -20.0f), 0.0f);
}

//==============================================================================
TEST(HarmonicFamily, FindsTheFundamentalAndHarmonicNumberOfAPartial)
{
    auto engine = preparedEngine();
    auto s = flatSpectrum();
    // Bin 27 is the third member, 3 * 9, and carries the same -22 dB as the others. That is why
    // the dominance must stay near 0 while evidence and protection are high.
    addSeries(s, 9, 12, -20.0f, -22.0f); // 211 Hz with 11 partials
    const auto third = engine->estimateHarmonicFamilyContext(s, hzOfBin(27), -22.0f, 0.1f);
    EXPECT_NEAR(third.fundamentalHz, hzOfBin(9), 0.01f);
    EXPECT_EQ(third.harmonicNumber, 3.0f);
    EXPECT_GT(third.familyEvidence, 0.6f);
    EXPECT_GT(third.protection, 0.5f);
    EXPECT_LT(third.dominance, 0.05f);
}

// At 20 dB above the other members the dominance is full, and the protection is then capped at
// 0.22 of the family evidence. Evidence alone is thus not enough to shield a partial that sticks
// out this far.
TEST(HarmonicFamily, APeakThatTowersOverItsFamilyIsProtectedLess)
{
    auto engine = preparedEngine();
    auto even = flatSpectrum();
    addSeries(even, 9, 12, -40.0f, -40.0f);
    auto towering = even;
    towering[27] = -20.0f; // 20 dB above every other member

    const auto plain = engine->estimateHarmonicFamilyContext(even, hzOfBin(27), -40.0f, 0.1f);
    // Asks for the same frequency and width as the call before. That is fine with the estimator
    // itself, but the cached variant would hand back the first result, since the level is not part
    // of its key.
    const auto loud = engine->estimateHarmonicFamilyContext(towering, hzOfBin(27), -20.0f, 0.1f);
    EXPECT_NEAR(loud.dominance, 1.0f, 1.0e-4f);
    EXPECT_LT(loud.protection, plain.protection);
    EXPECT_LE(loud.protection, 0.22f * loud.familyEvidence + 1.0e-4f);
}

TEST(HarmonicFamily, OutOfRangeOrIsolatedPeaksGetTheNeutralContext)
{
    auto engine = preparedEngine();
    auto isolated = flatSpectrum();
    isolated[43] = -20.0f;
    // The first lies far below the spectrum's useful range, the second above 0.48 fs = 23040 Hz,
    // and the third is the isolated peak. The neutral result is harmonic number 1 with a
    // fundamental of 0 Hz, so callers must not take that 0 for a real frequency.
    const float frequencies[] = {10.0f, 23100.0f, hzOfBin(43)};
    for (const float f : frequencies)
    {
        const auto c = engine->estimateHarmonicFamilyContext(isolated, f, -20.0f, 0.1f);
        EXPECT_EQ(c.protection, 0.0f) << f;
        EXPECT_EQ(c.familyEvidence, 0.0f) << f;
        EXPECT_EQ(c.fundamentalHz, 0.0f) << f;
        EXPECT_EQ(c.harmonicNumber, 1.0f) << f;
    }
}

//==============================================================================
struct CacheCase
{
    const char* name;
    int bin;
    // Octaves added to the 0.3 octave width of the first request. Each pair of rows brackets a
    // tolerance: above 2.5 kHz it lies between 0.05 and 0.1, and it is wider in the lower bands.
    float widthChange;
    bool reused;
};

TEST(HarmonicFamilyCache, ReusesAStoredContextOnlyWithinTheBandsWidthTolerance)
{
    const CacheCase cases[] = {
        {"above 2.5 kHz, 0.05 octave", 129, 0.05f, true}, {"above 2.5 kHz, 0.1 octave", 129, 0.1f, false},
        {"below 2.5 kHz, 0.1 octave", 45, 0.1f, true},    {"below 2.5 kHz, 0.15 octave", 45, 0.15f, false},
        {"below 300 Hz, 0.15 octave", 9, 0.15f, true},    {"below 300 Hz, 0.22 octave", 9, 0.22f, false},
    };
    for (const auto& c : cases)
    {
        // A new engine for each case, because the pairs share a bin and an entry stored by one row
        // could answer the next.
        auto engine = preparedEngine();
        // The peak is a partial of a family in the first spectrum and alone in the second, so a
        // reused context still shows protection and a recomputed one does not.
        const int f0 = c.bin / 3; // the peak is its third harmonic
        auto family = flatSpectrum();
        addSeries(family, f0, 10, -20.0f, -22.0f);
        family[(size_t) c.bin] = -22.0f;
        auto alone = flatSpectrum();
        alone[(size_t) c.bin] = -22.0f;

        const float f = hzOfBin(c.bin);
        const auto first = engine->cachedHarmonicFamilyContext(family, f, -22.0f, 0.3f);
        // Without clear protection in the stored context, a reused entry and a recomputed one
        // would look the same below.
        ASSERT_GT(first.protection, 0.1f) << c.name;
        // The level is not part of the key.
        const auto second = engine->cachedHarmonicFamilyContext(alone, f, -40.0f, 0.3f + c.widthChange);
        EXPECT_EQ(second.protection > 0.0f, c.reused) << c.name;

        engine->invalidateHarmonicFamilyCache();
        // Goes back to the first request's width. In the reused cases the stored entry would match
        // it and still show protection, so a 0 proves that invalidation dropped it.
        EXPECT_EQ(engine->cachedHarmonicFamilyContext(alone, f, -22.0f, 0.3f).protection, 0.0f) << c.name;
    }
}

TEST(HarmonicFamilyCache, ResetInvalidatesEveryEntry)
{
    auto engine = preparedEngine();
    auto s = flatSpectrum();
    addSeries(s, 9, 10, -20.0f, -22.0f);
    // The result is not needed; the call is made to fill the entry for bin 27, which the next line
    // confirms. Otherwise the loop after reset could pass on a cache that had never been used.
    engine->cachedHarmonicFamilyContext(s, hzOfBin(27), -22.0f, 0.1f);
    ASSERT_TRUE(engine->harmonicFamilyCache[27].valid);
    engine->reset();
    for (const auto& entry : engine->harmonicFamilyCache)
        ASSERT_FALSE(entry.valid);
}

//==============================================================================
struct AnchorProtectionCase
{
    const char* name;
    float anchorHz;
    float strength;
    // An age of 1 counts 35 %, while 5 and 9 frames count in full.
    float ageFrames;
    float frequencyHz;
    float widthOct;
    float expected;
};

TEST(TonalAnchorProtection, FollowsTheAnchorsHarmonicsWithFallingWeights)
{
    // The tolerance in octaves for the anchor's own frequency at a width of 0.1: 0.0055 + 0.025 +
    // 0.0016 = 0.0321. The rows below place a peak at 0.5 and 1.05 times this distance, where
    // protection has dropped to one half and to nothing.
    const float tolerance1 = 0.055f * 0.1f + 0.025f + 0.0016f;
    const AnchorProtectionCase cases[] = {
        {"the anchor itself", 440.0f, 1.0f, 5.0f, 440.0f, 0.1f, 1.0f},
        {"second harmonic", 440.0f, 1.0f, 5.0f, 880.0f, 0.1f, 0.8f / std::sqrt(2.0f)},
        {"third harmonic", 440.0f, 1.0f, 5.0f, 1320.0f, 0.1f, 0.8f / std::sqrt(3.0f)},
        {"fourth harmonic", 440.0f, 1.0f, 5.0f, 1760.0f, 0.1f, 0.4f},
        {"seventh harmonic", 1000.0f, 1.0f, 9.0f, 7000.0f, 0.1f, 0.52f / std::sqrt(7.0f)},
        {"ninth harmonic at 9 kHz", 1000.0f, 1.0f, 9.0f, 9000.0f, 0.1f, 0.7f / 3.0f},
        // Zero width keeps the 22nd harmonic's tolerance clear of the 23rd.
        {"22nd harmonic below 8 kHz", 100.0f, 1.0f, 9.0f, 2200.0f, 0.0f, 0.52f / std::sqrt(22.0f)},
        {"23rd harmonic below 8 kHz is not followed", 100.0f, 1.0f, 9.0f, 2300.0f, 0.0f, 0.0f},
        {"half a tolerance away", 440.0f, 1.0f, 5.0f, 440.0f * std::exp2(0.5f * tolerance1), 0.1f, 0.5f},
        {"beyond the tolerance", 440.0f, 1.0f, 5.0f, 440.0f * std::exp2(1.05f * tolerance1), 0.1f, 0.0f},
        {"a young anchor counts 35 %", 440.0f, 1.0f, 1.0f, 440.0f, 0.1f, 0.35f},
        {"a half-strength anchor", 440.0f, 0.5f, 5.0f, 440.0f, 0.1f, 0.5f},
        {"a negligible anchor is ignored", 440.0f, 0.05f, 5.0f, 440.0f, 0.1f, 0.0f},
    };
    auto engine = preparedEngine();
    for (const auto& c : cases)
    {
        // Starts each row from a cleared context, so the anchor in slot 3 is the one that gives
        // the result. Using a slot other than the first also checks that the search goes past
        // empty slots.
        engine->resetTonalContext();
        engine->tonalAnchors[3] = {c.anchorHz, -30.0f, c.strength, c.ageFrames, 0.0f, false};
        EXPECT_NEAR(engine->tonalAnchorProtectionAtFrequency(c.frequencyHz, c.widthOct), c.expected, 1.0e-3f) << c.name;
    }
}

TEST(TonalAnchorProtection, TheStrongestMatchingAnchorWins)
{
    auto engine = preparedEngine();
    engine->tonalAnchors[0] = {220.0f, -30.0f, 1.0f, 9.0f, 0.0f, false}; // 880 Hz is its 4th harmonic: 0.4
    engine->tonalAnchors[5] = {880.0f, -30.0f, 0.6f, 9.0f, 0.0f, false}; // its fundamental at 0.6
    // The larger value is taken and the two are not added: 0.6 against 0.4 gives 0.6, where a sum
    // would reach 1.
    EXPECT_NEAR(engine->tonalAnchorProtectionAtFrequency(880.0f, 0.1f), 0.6f, 1.0e-4f);
    EXPECT_EQ(engine->tonalAnchorProtectionAtFrequency(std::nanf(""), 0.1f), 0.0f);
}

//==============================================================================
struct PartialContextCase
{
    const char* name;
    float frequencyHz;
    float protection, harmonicity, dominance; // memories at the bin nearest the frequency
    float expected;
};

// Full protection falls to 0.74 when the bin has no harmonicity. Dominance then takes away a share
// that depends on frequency: 0.62 near 1 kHz, so half dominance leaves 1 - 0.5 * 0.62 = 0.69, but
// 0.5 near 300 Hz and 0.82 near 10 kHz.
TEST(PartialContextProtection, ReadsTheProtectionMemoriesAroundTheFrequency)
{
    const PartialContextCase cases[] = {
        {"below 150 Hz", 100.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {"above 18 kHz", 19000.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {"protected harmonic bin", hzOfBin(43), 1.0f, 1.0f, 0.0f, 1.0f},
        {"without harmonicity", hzOfBin(43), 1.0f, 0.0f, 0.0f, 0.74f},
        {"dominant partial near 1 kHz", hzOfBin(43), 1.0f, 1.0f, 0.5f, 1.0f - 0.5f * 0.62f},
        {"dominant partial near 300 Hz", hzOfBin(13), 1.0f, 1.0f, 1.0f, 0.5f},
        {"dominant partial near 10 kHz", hzOfBin(427), 0.8f, 1.0f, 1.0f, 0.8f * (1.0f - 0.82f)},
    };
    auto engine = preparedEngine();
    for (const auto& c : cases)
    {
        engine->resetTonalContext();
        // The memories are written at the nearest bin even for 100 Hz and 19 kHz, so the zeros
        // expected there come from the frequency limits and not from empty memories.
        const auto k = (size_t) std::lround(c.frequencyHz / binHz);
        engine->protectionMemory[k] = c.protection;
        engine->harmonicityMemory[k] = c.harmonicity;
        engine->familyDominanceMemory[k] = c.dominance;
        EXPECT_NEAR(engine->partialContextProtectionAtFrequency(c.frequencyHz, 0.1f), c.expected, 1.0e-4f) << c.name;
    }
}

TEST(PartialContextProtection, OnlyBinsWithinTheToleranceCount)
{
    auto engine = preparedEngine();
    engine->protectionMemory[43] = 1.0f;
    engine->harmonicityMemory[43] = 1.0f;
    // Three bins up (about 0.1 octave) is outside every tolerance at 1 kHz for a narrow peak...
    EXPECT_EQ(engine->partialContextProtectionAtFrequency(hzOfBin(46), 0.1f), 0.0f);
    // ...and a wide one reaches further, but weighted by the distance.
    const float wide = engine->partialContextProtectionAtFrequency(hzOfBin(45), 0.6f);
    // Bin 45 lies log2(45 / 43) = 0.066 octave from the written bin, near enough to be reached at
    // this width but too far for full weight.
    EXPECT_GT(wide, 0.0f);
    EXPECT_LT(wide, 1.0f);
    // Full memories everywhere stay within [0, 1].
    engine->protectionMemory.fill(1.0f);
    // A harmonicity far above 1 must not push the result past 1, which holds even with full
    // protection in every bin around the frequency.
    engine->harmonicityMemory.fill(5.0f);
    EXPECT_NEAR(engine->partialContextProtectionAtFrequency(2000.0f, 1.0f), 1.0f, 1.0e-5f);
}
} // namespace

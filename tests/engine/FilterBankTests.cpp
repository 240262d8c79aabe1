/*
 * Checks how the suppressor engine moves its bands toward their targets and turns them into biquad
 * coefficients. Tests write the per-band state and target arrays directly, call
 * updateFilterCoefficients once or repeatedly, and read back gains, centres, Qs, cached design
 * values and the list of engaged bands. Some then run samples through processBandsForChannel,
 * which relies on the list and coefficients left by the preceding update. Cases build fresh
 * engines, so no band state carries over between them, and expected values are recomputed from
 * closed formulas or bracketed by thresholds.
 */
#include "engine/ResonanceSuppressorDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using orvane::ResonanceSuppressorDSP;
using orvane::SuppressorSettings;

// Samples between coefficient updates in most tests. At 48 kHz this is 0.67 ms, much shorter than
// the 1024-sample interval for which glide rates are stated.
constexpr int retuneInterval = 32;
// 35 Hz * (18000 / 35)^(25 / 47) gives about 969 Hz. Tests that use this index usually overwrite
// its centre, so the index itself rarely matters.
constexpr int band = 25; // home frequency near 1 kHz

std::unique_ptr<ResonanceSuppressorDSP> preparedEngine(double sampleRate = 48000.0)
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(sampleRate, 512, 2);
    return engine;
}

// The fixed times make the ballistics easy to compute: at 48 kHz the attack is 384 samples and the
// release 7680, before the frequency-dependent multiplier.
SuppressorSettings settingsWith(float sharpness = 55.0f, bool liveMode = false)
{
    SuppressorSettings settings;
    settings.sharpness = sharpness;
    settings.attackMs = 8.0f;
    settings.releaseMs = 160.0f;
    settings.liveMode = liveMode;
    return settings;
}

// Puts a band at rest at (frequency, q, gain) and aims it at the given target.
void placeBand(ResonanceSuppressorDSP& engine, int k, float frequencyHz, float q, float gainDb, float targetFrequencyHz,
               float targetQ, float targetGainDb)
{
    const auto b = (size_t) k;
    engine.bandFrequencyHz[b] = frequencyHz;
    engine.bandQ[b] = q;
    engine.bandGainDb[b] = gainDb;
    engine.bandTargetFrequencyHz[b] = targetFrequencyHz;
    engine.bandTargetQ[b] = targetQ;
    engine.bandTargetGainDb[b] = targetGainDb;
}

// With state and target equal, neither glide nor ballistics has anything to do, so the next update
// shows the tracking and coefficient design alone. The cached design values are left untouched.
void settleBand(ResonanceSuppressorDSP& engine, int k, float frequencyHz, float q, float gainDb)
{
    placeBand(engine, k, frequencyHz, q, gainDb, frequencyHz, q, gainDb);
}

// Magnitude of the band's left-channel biquad at a frequency, from its coefficients.
double magnitudeDb(const orvane::BiquadState& f, double frequencyHz, double sampleRate)
{
    // Evaluates H(z) on the unit circle at z^-1 = e^(-j omega). The leading 1.0 in the denominator
    // means the coefficients are expected to be normalised by a0, with a1 and a2 in the plus-sign
    // convention.
    const double omega = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -omega);
    const std::complex<double> z2 = z1 * z1;
    const auto h =
        (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z2) / (1.0 + double(f.a1) * z1 + double(f.a2) * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Exact comparison is intended: a bypassed band must hold precisely 1, 0, 0, 0, 0, not a design
// that merely comes close to unity.
bool isIdentity(const orvane::BiquadState& f)
{
    return f.b0 == 1.0f && f.b1 == 0.0f && f.b2 == 0.0f && f.a1 == 0.0f && f.a2 == 0.0f;
}

// The delay states s1 and s2 are left out, since they differ between channels and over time even
// when the design is the same.
bool sameCoefficients(const orvane::BiquadState& a, const orvane::BiquadState& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

//==============================================================================
TEST(FilterBankLayout, HomeFrequenciesAreLogSpacedFrom35HzTo18kHz)
{
    auto engine = preparedEngine();
    EXPECT_NEAR(engine->bandHomeFrequencyHz[0], 35.0f, 1.0e-4f);
    EXPECT_NEAR(engine->bandHomeFrequencyHz[47], 18000.0f, 0.01f);
    // 47 equal ratios span the 48 bands, so each centre is about 1.142 times the one below it.
    const double step = std::pow(18000.0 / 35.0, 1.0 / 47.0);
    for (int k = 1; k < orvane::numBands; ++k)
        EXPECT_NEAR(engine->bandHomeFrequencyHz[(size_t) k] / engine->bandHomeFrequencyHz[(size_t) k - 1], step, 1.0e-5)
            << "band " << k;
}

TEST(FilterBankLayout, ResetReturnsEveryBandToRestAtHome)
{
    auto engine = preparedEngine();
    const auto settings = settingsWith();
    // Every third band is disturbed, so the reset has to restore both bands that moved and bands
    // that were already at rest.
    for (int k = 0; k < orvane::numBands; k += 3)
        placeBand(*engine, k, 900.0f, 3.0f, -6.0f, 1200.0f, 5.0f, -9.0f);
    // The update must come before the samples: it engages the bands, and running audio through
    // them then fills the delay states that reset has to clear.
    engine->updateFilterCoefficients(settings, retuneInterval);
    for (int i = 0; i < 64; ++i)
        engine->processBandsForChannel(0, i % 2 ? 0.5f : -0.5f);
    // Guards against an empty test: without an active bank, the checks after the reset would pass
    // for a reset that did nothing.
    ASSERT_TRUE(engine->bankActive);

    engine->reset();
    EXPECT_FALSE(engine->bankActive);
    EXPECT_EQ(engine->engagedBandCount, 0);
    for (int k = 0; k < orvane::numBands; ++k)
    {
        const auto b = (size_t) k;
        EXPECT_EQ(engine->bandFrequencyHz[b], engine->bandHomeFrequencyHz[b]);
        EXPECT_EQ(engine->bandTargetFrequencyHz[b], engine->bandHomeFrequencyHz[b]);
        EXPECT_EQ(engine->bandQ[b], 1.0f);
        EXPECT_EQ(engine->bandTargetQ[b], 1.0f);
        EXPECT_EQ(engine->bandGainDb[b], 0.0f);
        EXPECT_EQ(engine->bandTargetGainDb[b], 0.0f);
        // The cached design values return to markers far from any working setting (-1 Hz, Q -1,
        // 1000 dB), so a later design is not mistaken for one already computed.
        EXPECT_EQ(engine->bandCoefficientFrequencyHz[b], -1.0f);
        EXPECT_EQ(engine->bandCoefficientQ[b], -1.0f);
        EXPECT_EQ(engine->bandCoefficientGainDb[b], 1000.0f);
        EXPECT_FALSE(engine->bandTracked[b]);
        for (int c = 0; c < 2; ++c)
        {
            const auto& f = engine->bandFilters[(size_t) c][b];
            EXPECT_TRUE(isIdentity(f));
            EXPECT_EQ(f.s1, 0.0f);
            EXPECT_EQ(f.s2, 0.0f);
        }
    }
}

//==============================================================================
struct BallisticsCase
{
    const char* name;
    float frequencyHz;
    float startGainDb;
    float targetGainDb;
    // A value of zero or below means no interval is given, and the expected gain is then computed
    // with analysisHopSamples.
    int samplesElapsed;
    float multiplier; // expected attack or release multiplier for this frequency
    // Attack applies when the target lies below the current gain, that is when the cut deepens;
    // release applies when the cut recedes.
    bool usesAttack;
};

// The gain covers a fraction 1 - exp(-n / (multiplier * time)) of its distance per call. For the
// lowest release row, 160 ms is 7680 samples, times 4.6 is 35328, so 32 samples move -6 dB to only
// about -5.995 dB. The multiplier rows have exclusive upper limits: 1200 Hz already takes 1.55,
// not the 1.7 used at 1 kHz.
TEST(FilterBankBallistics, GainFollowsTheFrequencyDependentAttackAndRelease)
{
    const BallisticsCase cases[] = {
        {"1 kHz step to -12 dB", 1000.0f, 0.0f, -12.0f, 32, 1.7f, true},
        {"one hop when no interval is given", 1000.0f, 0.0f, -12.0f, -1, 1.7f, true},
        {"lowest row, attack", 40.0f, 0.0f, -6.0f, 32, 4.2f, true},
        {"lowest row, release", 40.0f, -6.0f, 0.0f, 32, 4.6f, false},
        {"low-mid attack", 100.0f, -2.0f, -8.0f, 32, 1.95f, true},
        {"low-mid release", 100.0f, -8.0f, -2.0f, 32, 2.7f, false},
        {"upper limit is exclusive", 1200.0f, 0.0f, -6.0f, 32, 1.55f, true},
        {"presence attack", 3000.0f, 0.0f, -6.0f, 32, 0.68f, true},
        {"presence release", 3000.0f, -6.0f, -1.0f, 32, 0.78f, false},
        {"top row release", 15000.0f, -6.0f, 0.0f, 32, 1.48f, false},
    };
    const auto settings = settingsWith();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = preparedEngine();
        // Centre and Q are already at their targets, so the gain is measured at a constant
        // frequency and its multiplier cannot change during the call.
        placeBand(*engine, band, c.frequencyHz, 2.0f, c.startGainDb, c.frequencyHz, 2.0f, c.targetGainDb);
        engine->updateFilterCoefficients(settings, c.samplesElapsed);

        const double n = c.samplesElapsed > 0 ? c.samplesElapsed : engine->analysisHopSamples;
        const double timeSamples = (c.usesAttack ? settings.attackMs : settings.releaseMs) * 0.001 * 48000.0;
        const double expected =
            c.startGainDb + (c.targetGainDb - c.startGainDb) * (1.0 - std::exp(-n / (c.multiplier * timeSamples)));
        EXPECT_NEAR(engine->bandGainDb[(size_t) band], expected, 1.0e-4);
    }
}

// Worked by hand: 8 ms is 384 samples, times 1.7 is 652.8; 1 - exp(-32 / 652.8) is 0.0478, and
// 0.0478 * -12 dB is -0.574 dB. This pins the absolute result separately from the formula used in
// the table test.
TEST(FilterBankBallistics, OneKilohertzStepToMinus12dBReachesAboutMinusHalfADecibelIn32Samples)
{
    auto engine = preparedEngine();
    placeBand(*engine, band, 1000.0f, 2.0f, 0.0f, 1000.0f, 2.0f, -12.0f);
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);
    EXPECT_NEAR(engine->bandGainDb[(size_t) band], -0.574f, 0.001f);
}

TEST(FilterBankBallistics, TinyGainsSnapToZero)
{
    auto engine = preparedEngine();
    placeBand(*engine, band, 1000.0f, 2.0f, -0.04f, 1000.0f, 2.0f, 0.0f);
    auto settings = settingsWith();
    settings.releaseMs = 0.0f; // below one sample: counts as one sample, so the gain lands at once
    engine->updateFilterCoefficients(settings, retuneInterval);
    EXPECT_EQ(engine->bandGainDb[(size_t) band], 0.0f);

    // Start and target are equal, so the ballistics alone would leave -0.029 dB in place; the zero
    // has to come from the snap. The jump table shows that -0.05 dB is not snapped, which puts the
    // limit between the two.
    placeBand(*engine, band, 1000.0f, 2.0f, -0.029f, 1000.0f, 2.0f, -0.029f);
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);
    EXPECT_EQ(engine->bandGainDb[(size_t) band], 0.0f);
}

//==============================================================================
struct JumpCase
{
    const char* name;
    float frequencyHz;
    // Signed distance to the target: 0.2 octave above 1 kHz is about 1149 Hz, and -0.3 octave is
    // about 812 Hz.
    float distanceOctaves;
    // Used as both the starting and the target gain, so any change in gain after the update comes
    // from the duck and not from attack or release.
    float gainDb;
    bool expectJump;
    bool expectDuck;
};

TEST(FilterBankJump, FarTargetsJumpWithTheGainDuckedFirst)
{
    const JumpCase cases[] = {
        {"1 kHz, deep cut, far", 1000.0f, 0.2f, -6.0f, true, true},
        {"1 kHz, light cut, just past the threshold", 1000.0f, 0.08f, -1.0f, true, true},
        {"1 kHz, moving down", 1000.0f, -0.3f, -3.0f, true, true},
        {"100 Hz, far", 100.0f, 0.15f, -4.0f, true, true},
        {"100 Hz, within its wider threshold", 100.0f, 0.1f, -4.0f, false, false},
        {"1 kHz, within the threshold", 1000.0f, 0.06f, -6.0f, false, false},
        {"12 kHz, far", 12000.0f, 0.05f, -8.0f, true, true},
        {"no cut to duck", 1000.0f, 0.2f, -0.1f, true, false},
        {"target too shallow to jump", 1000.0f, 0.2f, -0.05f, false, false},
    };
    const auto settings = settingsWith();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto engine = preparedEngine();
        const float target = c.frequencyHz * std::exp2(c.distanceOctaves);
        placeBand(*engine, band, c.frequencyHz, 1.0f, c.gainDb, target, 6.0f, c.gainDb);
        engine->updateFilterCoefficients(settings, retuneInterval);

        const auto b = (size_t) band;
        const float gainAfter = engine->bandGainDb[b];
        if (c.expectJump)
        {
            EXPECT_FLOAT_EQ(engine->bandFrequencyHz[b], target);
            EXPECT_FLOAT_EQ(engine->bandQ[b], 6.0f);
        }
        else
        {
            // A band that only glides must still be clearly short of its target. Even a catch-up
            // rate of 0.78 over 0.06 octave at 1 kHz leaves about 9 Hz, well over the 1 Hz margin.
            EXPECT_GT(std::abs(engine->bandFrequencyHz[b] - target), 1.0e-3f * target);
            EXPECT_LT(engine->bandQ[b], 6.0f);
        }
        if (c.expectDuck)
        {
            // Both gains are negative, so the ratio is positive and a smaller value means a deeper
            // duck: -6 dB has to end between -2.28 and -5.28 dB.
            const float factor = gainAfter / c.gainDb;
            EXPECT_GE(factor, 0.38f);
            EXPECT_LE(factor, 0.88f);
        }
        else
        {
            EXPECT_NEAR(gainAfter, c.gainDb, 1.0e-5f);
        }
        // The cached centre is meaningful only for a tracked band, because releasing a band
        // invalidates its cache.
        if (c.expectJump && engine->bandTracked[b])
        {
            EXPECT_FLOAT_EQ(engine->bandCoefficientFrequencyHz[b], target); // coefficients follow the jump at once
        }
    }
}

TEST(FilterBankJump, DuckDeepensWithDistanceAndCut)
{
    // Returns gain after over gain before. Q does not change and the gain target equals the start,
    // so the ratio depends on distance and cut depth alone.
    auto duckFactor = [](float distanceOctaves, float gainDb)
    {
        auto engine = preparedEngine();
        placeBand(*engine, band, 1000.0f, 1.0f, gainDb, 1000.0f * std::exp2(distanceOctaves), 1.0f, gainDb);
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        return engine->bandGainDb[(size_t) band] / gainDb;
    };
    // At 1 kHz the duck grows from 0.07 to 0.182 octave.
    EXPECT_GT(duckFactor(0.08f, -1.0f), duckFactor(0.15f, -1.0f));
    // Same distance, deeper cut: the -5 dB band must be ducked by a larger share than the -1 dB
    // one.
    EXPECT_GT(duckFactor(0.08f, -1.0f), duckFactor(0.08f, -5.0f));
    // Far and deep: the floor holds.
    EXPECT_FLOAT_EQ(duckFactor(1.0f, -20.0f), 0.38f);
}

//==============================================================================
// Observed per-call glide rates of one band: W from the centre, X from the Q.
struct GlideRates
{
    // Fraction of the remaining distance covered in one call: 0 means the band did not move, 1
    // means it arrived.
    double frequency;
    double q;
};

// Starts one band at Q 1 and 0 dB and measures how far a single update carries centre and Q.
// Callers must keep the distance below the jump threshold, otherwise both rates read 1.
GlideRates observeGlide(float frequencyHz, float distanceOctaves, const SuppressorSettings& settings,
                        int samplesElapsed, bool precisionMode)
{
    auto engine = preparedEngine();
    engine->precisionMode = precisionMode;
    const float target = frequencyHz * std::exp2(distanceOctaves);
    placeBand(*engine, band, frequencyHz, 1.0f, 0.0f, target, 5.0f, -12.0f);
    engine->updateFilterCoefficients(settings, samplesElapsed);
    const auto b = (size_t) band;
    // Subtracting in double matters for short moves: 0.004 octave at 100 Hz is only about 0.28 Hz,
    // so the resolution of the stored float already limits how exactly the rate can be read.
    return {(double(engine->bandFrequencyHz[b]) - frequencyHz) / (double(target) - frequencyHz),
            (double(engine->bandQ[b]) - 1.0) / 4.0};
}

struct GlideCase
{
    float frequencyHz;
    bool precisionMode;
};

// Distances below the catch-up threshold at every frequency used here, so the boost stays out.
constexpr float smallDistanceOctaves = 0.004f;

// Compares the slowest and fastest settings of sharpness. The call spans the full 1024-sample
// reference interval, because in shorter calls the rates are converted exponentially and their
// ratio would no longer be exactly 0.78 or 0.76.
TEST(FilterBankGlide, SharpnessSlowsFrequencyAndQGlides)
{
    const GlideCase cases[] = {{100.0f, true}, {1000.0f, true}, {5000.0f, true}, {10000.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frequencyHz);
        const auto soft = observeGlide(c.frequencyHz, smallDistanceOctaves, settingsWith(0.0f), 1024, c.precisionMode);
        const auto sharp =
            observeGlide(c.frequencyHz, smallDistanceOctaves, settingsWith(100.0f), 1024, c.precisionMode);
        // The centre gets a wider tolerance than the Q, since its tiny movement is stored on top
        // of a large float value.
        EXPECT_NEAR(sharp.frequency / soft.frequency, 0.78, 2.0e-3);
        EXPECT_NEAR(sharp.q / soft.q, 0.76, 1.0e-4);
    }
}

TEST(FilterBankGlide, PrecisionModeCalmsTheTopOctaves)
{
    struct Row
    {
        float frequencyHz;
        // Both factors are the rate with precision mode on divided by the rate with it off, so
        // 0.64 means the centre covers 36 % less distance per interval.
        double frequencyFactor;
        double qFactor;
    };
    const Row rows[] = {{5000.0f, 1.0, 1.0}, {10000.0f, 0.64, 0.7}, {15000.0f, 0.52, 0.6}};
    const auto settings = settingsWith(0.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.frequencyHz);
        const auto precise = observeGlide(row.frequencyHz, smallDistanceOctaves, settings, 1024, true);
        // Only the engine's precisionMode flag differs here; the settings, including liveMode, and
        // the elapsed samples are the same in both runs.
        const auto live = observeGlide(row.frequencyHz, smallDistanceOctaves, settings, 1024, false);
        EXPECT_NEAR(precise.frequency / live.frequency, row.frequencyFactor, 2.0e-3);
        EXPECT_NEAR(precise.q / live.q, row.qFactor, 1.0e-4);
    }
}

TEST(FilterBankGlide, RatesAreGivenPerReferenceIntervalAndAdaptedToShorterCalls)
{
    // 100 Hz and 0.012 octave: short of the catch-up distance, and a move that float resolves well.
    const auto reference = observeGlide(100.0f, 0.012f, settingsWith(0.0f, false), 1024, true);
    // A short call has to cover 1 - (1 - r)^(32 / 1024), so that 32 such calls add up to one
    // reference interval. A rate of 0.5 becomes about 0.0214 per call, not the 0.0156 that linear
    // scaling would give.
    const auto shortCall = observeGlide(100.0f, 0.012f, settingsWith(0.0f, false), 32, true);
    EXPECT_NEAR(shortCall.frequency, 1.0 - std::pow(1.0 - reference.frequency, 32.0 / 1024.0), 1.0e-4);
    EXPECT_NEAR(shortCall.q, 1.0 - std::pow(1.0 - reference.q, 32.0 / 1024.0), 1.0e-5);

    // Live mode's reference interval is 256 samples.
    const auto live = observeGlide(100.0f, 0.012f, settingsWith(0.0f, true), 256, false);
    // After one full interval of its own, each mode has covered the same share of the distance; at
    // 100 Hz the modes differ in interval length, not in rate.
    EXPECT_NEAR(live.frequency, reference.frequency, 1.0e-4);
    EXPECT_NEAR(live.q, reference.q, 1.0e-5);
}

TEST(FilterBankGlide, DriftedTargetsCatchUpAtFullRateEvenInShortCalls)
{
    // Beyond the catch-up distance but short of a jump (0.01 to 0.07 octave at 1 kHz).
    const auto normal = observeGlide(1000.0f, smallDistanceOctaves, settingsWith(), retuneInterval, true);
    // At 0.05 octave the target is about 1035 Hz. A rate of 0.38 adapted to 32 samples would be
    // only about 0.015, so reaching 0.38 in this call shows that the adaptation is bypassed for
    // the centre.
    const auto drifted = observeGlide(1000.0f, 0.05f, settingsWith(), retuneInterval, true);
    EXPECT_LT(normal.frequency, 0.1);
    EXPECT_GE(drifted.frequency, 0.38 - 1.0e-3); // the 1 kHz base rate, not scaled to 32 samples
    EXPECT_LE(drifted.frequency, 0.78 + 1.0e-3);
    EXPECT_NEAR(drifted.q, normal.q, 1.0e-6); // the Q glide has no such boost
}

//==============================================================================
TEST(FilterBankCoefficients, EngagedBandCutsByItsGainAtItsCentre)
{
    struct Row
    {
        float frequencyHz, q, gainDb;
    };
    const Row rows[] = {
        {60.0f, 2.0f, -6.0f},      {1000.0f, 8.0f, -12.0f}, {5000.0f, 0.5f, -3.0f},
        {12000.0f, 30.0f, -18.0f}, {20000.0f, 4.0f, -9.0f}, {2000.0f, 3.0f, -0.3f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.frequencyHz);
        auto engine = preparedEngine();
        // The band is already at rest on its target, so the coefficients must describe exactly the
        // row's centre, Q and gain.
        settleBand(*engine, band, row.frequencyHz, row.q, row.gainDb);
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        const auto& left = engine->bandFilters[0][(size_t) band];
        EXPECT_NEAR(magnitudeDb(left, row.frequencyHz, 48000.0), row.gainDb, 0.05);
        // Three octaves below the centre, at most half of the cut may remain: a -12 dB band must
        // stay within 6 dB of unity there.
        EXPECT_NEAR(magnitudeDb(left, row.frequencyHz / 8.0, 48000.0), 0.0, std::abs(row.gainDb) * 0.5)
            << "a peaking cut leaves far frequencies mostly alone";
        // One design serves both channels; only the delay states are separate.
        EXPECT_TRUE(sameCoefficients(left, engine->bandFilters[1][(size_t) band]));
    }
}

TEST(FilterBankCoefficients, FilteringASineThroughTheEngagedBandsCutsIt)
{
    auto engine = preparedEngine();
    settleBand(*engine, band, 1000.0f, 4.0f, -12.0f);
    settleBand(*engine, 40, 8000.0f, 4.0f, -6.0f); // far enough not to touch 1 kHz much
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);
    // Both bands have to be in the engaged list, since the measurement is meant to cover a chain
    // of two filters and not one alone.
    ASSERT_EQ(engine->engagedBandCount, 2);

    double inPower = 0.0, outPower[2] = {0.0, 0.0};
    for (int i = 0; i < 48000; ++i)
    {
        const auto x = static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0));
        for (int c = 0; c < 2; ++c)
        {
            // Each channel keeps its own delay states, so feeding both the same sample must give
            // the same cut twice.
            const float y = engine->processBandsForChannel(c, x);
            // The first 100 ms are discarded to let the filters settle. The remaining 43200
            // samples are 900 whole periods of 1 kHz, so the power ratio has no error from a
            // partial period.
            if (i >= 4800)
                outPower[c] += double(y) * y;
        }
        if (i >= 4800)
            inPower += double(x) * x;
    }
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(10.0 * std::log10(outPower[c] / inPower), -12.0, 0.15) << "channel " << c;
}

// The limits 0.38 and 30 apply to the value handed to the design, which is what the cache records.
// The band's own Q stays unclamped.
TEST(FilterBankCoefficients, QIsHeldWithinItsLimitsForTheDesign)
{
    struct Row
    {
        float q, designQ;
    };
    const Row rows[] = {{100.0f, 30.0f}, {0.1f, 0.38f}, {3.0f, 3.0f}};
    for (const auto& row : rows)
    {
        auto engine = preparedEngine();
        settleBand(*engine, band, 1000.0f, row.q, -6.0f);
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        EXPECT_FLOAT_EQ(engine->bandCoefficientQ[(size_t) band], row.designQ) << row.q;
        EXPECT_FLOAT_EQ(engine->bandQ[(size_t) band], row.q) << "the band itself keeps its Q";
    }
}

// The top is 0.48 of the sample rate, so it moves with it: 23040 Hz at 48 kHz, which passes 23000
// Hz and rejects 23100 Hz, but only 15360 Hz at 32 kHz, below the highest home frequency.
TEST(FilterBankCoefficients, BandsAtOrAboveTheUsableTopAreIdentity)
{
    struct Row
    {
        double sampleRate;
        float frequencyHz;
        bool filtered;
    };
    const Row rows[] = {
        {44100.0, 18000.0f, true},  // below 0.48 fs = 21168 Hz
        {32000.0, 18000.0f, false}, // at or above 0.48 fs = 15360 Hz
        {48000.0, 23000.0f, true},
        {48000.0, 23100.0f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.frequencyHz << " Hz at " << row.sampleRate);
        auto engine = preparedEngine(row.sampleRate);
        settleBand(*engine, 47, row.frequencyHz, 4.0f, -6.0f);
        // Repeated updates with nothing moving must not alter the outcome, whether the band is
        // filtered or held at identity.
        for (int i = 0; i < 4; ++i)
            engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        const auto& f = engine->bandFilters[0][47];
        // Tracking follows the gain and not the frequency, so a band above the usable top is still
        // tracked while its coefficients stay at identity.
        EXPECT_TRUE(engine->bandTracked[47]);
        EXPECT_NE(isIdentity(f), row.filtered);
        if (row.filtered)
        {
            EXPECT_NEAR(magnitudeDb(f, row.frequencyHz, row.sampleRate), -6.0, 0.05);
        }
    }
}

//==============================================================================
TEST(FilterBankTracking, ThresholdsDecideTrackedAndEngaged)
{
    struct Row
    {
        const char* name;
        // The gain the band holds now and the one it is heading for; either can be enough to have
        // the band tracked or engaged.
        float gainDb, targetGainDb;
        // Three separate outcomes: tracked bands get their coefficients maintained, engaged bands
        // are listed for processing, and identity describes the coefficients themselves. The -0.1
        // dB row is tracked with a real design but is not run.
        bool tracked, engaged, identity;
    };
    const Row rows[] = {
        {"-0.1 dB cut: tracked, not run", -0.1f, -0.1f, true, false, false},
        {"-0.2 dB cut runs", -0.2f, -0.2f, true, true, false},
        {"cut about to start, shallow target", 0.0f, -0.1f, true, false, true},
        {"cut about to start, deeper target runs at once", 0.0f, -0.15f, true, true, true},
        {"boost is tracked and run", 0.2f, 0.2f, true, true, false},
        {"-0.08 dB is below tracking", -0.08f, -0.08f, false, false, true},
        {"releasing cut still runs", -3.0f, 0.0f, true, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto engine = preparedEngine();
        settleBand(*engine, band, 1000.0f, 2.0f, row.gainDb);
        // Replaces just the target gain set by settleBand; centre and Q remain at rest.
        engine->bandTargetGainDb[(size_t) band] = row.targetGainDb;
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        EXPECT_EQ(engine->bandTracked[(size_t) band], row.tracked);
        // No other band has a cut, so the bank is active exactly when this one is tracked, even if
        // nothing is engaged.
        EXPECT_EQ(engine->bankActive, row.tracked);
        EXPECT_EQ(engine->engagedBandCount, row.engaged ? 1 : 0);
        if (row.engaged)
        {
            EXPECT_EQ(engine->engagedBands[0], band);
        }
        EXPECT_EQ(isIdentity(engine->bandFilters[0][(size_t) band]), row.identity);
    }
}

TEST(FilterBankTracking, EngagedListIsAscendingWhateverTheOrderOfTheCuts)
{
    auto engine = preparedEngine();
    std::vector<int> expected;
    // The cuts are placed from the top band down, in steps of five: 47, 42 and so on to 2.
    for (int k = orvane::numBands - 1; k >= 0; k -= 5)
        settleBand(*engine, k, engine->bandHomeFrequencyHz[(size_t) k], 3.0f, -4.0f);
    // Rebuilds the same ten indices from the bottom up, which is the order the engaged list must
    // have.
    for (int k = 0; k < orvane::numBands; ++k)
        if ((orvane::numBands - 1 - k) % 5 == 0)
            expected.push_back(k);
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);

    ASSERT_EQ(engine->engagedBandCount, (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(engine->engagedBands[i], expected[i]);
    EXPECT_TRUE(engine->bankActive);
}

// The upper bound of the list: every index must be present once. At 48 kHz even the 18 kHz band
// lies below the usable top.
TEST(FilterBankTracking, AllBandsEngagedFillTheList)
{
    auto engine = preparedEngine();
    for (int k = 0; k < orvane::numBands; ++k)
        settleBand(*engine, k, engine->bandHomeFrequencyHz[(size_t) k], 3.0f, -2.0f);
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);
    ASSERT_EQ(engine->engagedBandCount, orvane::numBands);
    for (int k = 0; k < orvane::numBands; ++k)
        EXPECT_EQ(engine->engagedBands[(size_t) k], k);
}

TEST(FilterBankTracking, ReleasedBandBecomesIdentityButKeepsItsState)
{
    auto engine = preparedEngine();
    settleBand(*engine, band, 1000.0f, 2.0f, -6.0f);
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);
    ASSERT_TRUE(engine->bankActive);
    // Held by reference, so the checks after the second update see the engine's current filter and
    // not an old copy.
    auto& left = engine->bandFilters[0][(size_t) band];
    // Distinct non-zero values that a float holds exactly, so clearing or altering the state
    // during the release would be noticed.
    left.s1 = 0.25f;
    left.s2 = -0.125f;

    // A gain of -0.05 dB with a zero target is below the tracking threshold, so this update
    // releases the band and has to replace its coefficients.
    settleBand(*engine, band, 1000.0f, 2.0f, -0.05f);
    engine->bandTargetGainDb[(size_t) band] = 0.0f;
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);

    EXPECT_FALSE(engine->bandTracked[(size_t) band]);
    EXPECT_FALSE(engine->bankActive);
    EXPECT_EQ(engine->engagedBandCount, 0);
    EXPECT_TRUE(isIdentity(left));
    EXPECT_TRUE(isIdentity(engine->bandFilters[1][(size_t) band]));
    EXPECT_EQ(left.s1, 0.25f);
    EXPECT_EQ(left.s2, -0.125f);
    EXPECT_LE(engine->bandCoefficientFrequencyHz[(size_t) band], 0.0f) << "cache invalidated";
}

//==============================================================================
TEST(FilterBankCoefficients, CacheSkipsRecomputationForTinyMoves)
{
    struct Row
    {
        const char* name;
        // The frequency is scaled by a ratio while Q and gain are shifted by steps, matching a
        // relative tolerance for the centre and absolute ones for the other two: 1.0006 moves 1
        // kHz by 0.6 Hz, inside the 0.75 Hz allowed.
        float frequencyRatio, qStep, gainStepDb;
        bool recomputes;
    };
    const Row rows[] = {
        {"frequency within 7.5e-4", 1.0006f, 0.0f, 0.0f, false},
        {"Q within 0.006", 1.0f, 0.005f, 0.0f, false},
        {"gain within 0.02 dB", 1.0f, 0.0f, 0.015f, false},
        {"all three within", 1.0006f, -0.005f, -0.015f, false},
        {"frequency beyond", 1.001f, 0.0f, 0.0f, true},
        {"Q beyond", 1.0f, 0.008f, 0.0f, true},
        {"gain beyond", 1.0f, 0.0f, -0.03f, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto engine = preparedEngine();
        settleBand(*engine, band, 1000.0f, 4.0f, -6.0f);
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        // A copy is needed here, because the next update rewrites the same filter in place.
        const auto before = engine->bandFilters[0][(size_t) band];
        const float cachedFrequency = engine->bandCoefficientFrequencyHz[(size_t) band];
        ASSERT_FLOAT_EQ(cachedFrequency, 1000.0f);

        settleBand(*engine, band, 1000.0f * row.frequencyRatio, 4.0f + row.qStep, -6.0f + row.gainStepDb);
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        const auto& after = engine->bandFilters[0][(size_t) band];
        EXPECT_EQ(!sameCoefficients(before, after), row.recomputes);
        // A redesign caused by Q or gain stores the same 1000 Hz again, so the cached centre
        // changes only in the row where the frequency itself went beyond its tolerance.
        EXPECT_EQ(engine->bandCoefficientFrequencyHz[(size_t) band] != cachedFrequency,
                  row.recomputes && row.frequencyRatio != 1.0f);
    }
}

TEST(FilterBankCoefficients, SlowGlideRetunesOnlyOnceTheToleranceIsPassed)
{
    auto engine = preparedEngine();
    settleBand(*engine, band, 1000.0f, 4.0f, -6.0f);
    engine->updateFilterCoefficients(settingsWith(), retuneInterval);
    // 5 Hz at 1 kHz is about 0.0072 octave, under the 0.01 octave where catch-up begins. Gain and
    // Q are at rest, so the centre alone can trigger a redesign.
    engine->bandTargetFrequencyHz[(size_t) band] = 1005.0f; // below the catch-up distance: a slow glide

    int recomputations = 0;
    for (int i = 0; i < 400; ++i)
    {
        const float cached = engine->bandCoefficientFrequencyHz[(size_t) band];
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        const float now = engine->bandCoefficientFrequencyHz[(size_t) band];
        // A changed cached centre marks a redesign. Each one must exceed the tolerance measured
        // from the previous design, and must use the band's current centre, not its target.
        if (now != cached)
        {
            ++recomputations;
            EXPECT_GT(std::abs(now - cached) / cached, 7.5e-4f);
            EXPECT_EQ(now, engine->bandFrequencyHz[(size_t) band]);
        }
    }
    // With more than 0.75 Hz between designs, a 5 Hz glide allows about six; at least two shows
    // that the coefficients do follow the band.
    EXPECT_GE(recomputations, 2);
    EXPECT_LT(recomputations, 20) << "the band moved about 5 Hz in steps of at most 0.75 Hz between retunes";
}

//==============================================================================
TEST(FilterBankFailures, NonFiniteTargetsNeverReachTheState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        float targetFrequencyHz, targetQ, targetGainDb;
        // The default start is an ordinary cut. The overflow row replaces it with the lowest
        // finite float, so that target minus start exceeds the float range although both are
        // finite.
        float startGainDb = -6.0f;
    };
    const float largest = std::numeric_limits<float>::max();
    const Row rows[] = {
        {"NaN gain", 1000.0f, 4.0f, nan},
        {"+inf gain", 1000.0f, 4.0f, inf},
        {"-inf gain", 1000.0f, 4.0f, -inf},
        {"NaN frequency", nan, 4.0f, -6.0f},
        {"+inf frequency", inf, 4.0f, -6.0f},
        {"-inf frequency", -inf, 4.0f, -6.0f},
        {"NaN Q", 1000.0f, nan, -6.0f},
        {"inf Q", 1000.0f, inf, -6.0f},
        {"everything NaN", nan, nan, nan},
        {"huge gain", 1000.0f, 4.0f, -1.0e30f},
        {"gain step that overflows", 1000.0f, 4.0f, largest, -largest},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto engine = preparedEngine();
        settleBand(*engine, band, 1000.0f, 4.0f, -6.0f);
        // A healthy neighbour shares the processing chain, so the output covers more than the
        // disturbed band.
        settleBand(*engine, band + 1, 1100.0f, 4.0f, -3.0f);
        // This first update gives the band a valid design before the bad targets arrive, so they
        // meet a running filter and not one fresh from reset.
        engine->updateFilterCoefficients(settingsWith(), retuneInterval);
        engine->bandGainDb[(size_t) band] = row.startGainDb;
        engine->bandTargetFrequencyHz[(size_t) band] = row.targetFrequencyHz;
        engine->bandTargetQ[(size_t) band] = row.targetQ;
        engine->bandTargetGainDb[(size_t) band] = row.targetGainDb;

        float y = 0.0f;
        for (int call = 0; call < 50; ++call)
        {
            // Alternates between no interval and 32 samples, so both ways of determining the
            // elapsed time are exposed to the bad values.
            engine->updateFilterCoefficients(settingsWith(), call % 2 ? retuneInterval : -1);
            // A repeating ramp of seven values from -0.3 to 0.3 keeps the delay states busy
            // between updates.
            for (int i = 0; i < retuneInterval; ++i)
                y = engine->processBandsForChannel(0, static_cast<float>(i % 7) * 0.1f - 0.3f);
        }
        // Looking at the last sample is enough for a lasting fault, because a NaN in a running
        // biquad's state keeps feeding back into its output.
        EXPECT_TRUE(std::isfinite(y));
        const auto b = (size_t) band;
        EXPECT_TRUE(std::isfinite(engine->bandGainDb[b]));
        EXPECT_TRUE(std::isfinite(engine->bandFrequencyHz[b]));
        EXPECT_TRUE(std::isfinite(engine->bandQ[b]));
        for (int c = 0; c < 2; ++c)
        {
            const auto& f = engine->bandFilters[(size_t) c][b];
            // Coefficients and delay states are both checked: a filter can have finite
            // coefficients and still carry a non-finite state from an earlier call.
            for (float v : {f.b0, f.b1, f.b2, f.a1, f.a2, f.s1, f.s2})
                EXPECT_TRUE(std::isfinite(v));
        }
    }
}
} // namespace

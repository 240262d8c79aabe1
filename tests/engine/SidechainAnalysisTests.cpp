/*
 * Checks that the suppressor engine analyses a sidechain key the same way as its main input, that
 * switching the key off wipes that analysis, and that the key decides where the filters cut. The
 * helpers pair input-side arrays with their sidechain twins as bare pointers and compare them bit
 * by bit, or hold the twins against the silent state. Two tests run the whole processor through
 * the harness on generated noise and then read its engine; the other two push single samples into
 * a bare engine, which lets them flip the switch between frames. They all read engine fields
 * directly, so a new analysis array is covered only once it joins the pair lists.
 */
#include "engine/ResonanceSuppressorDSP.h"
#include "signals/SignalGenerators.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using orvane::ResonanceSuppressorDSP;
using orvane::SpectralViews;
using orvane::SuppressorSettings;
using orvane::test::Channels;
using orvane::test::ProcessorHarness;

namespace
{
// The tests also write this rate out as 48000 when they count samples, so both have to change
// together.
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;
// The level the twins hold at silence. Several checks compare against it exactly, so a clear has
// to store this very value.
constexpr float floorDb = orvane::dbFloor;

// One analysis array of the input side and its sidechain twin (or any two arrays to compare).
struct ArrayPair
{
    // Appears in the failure message next to the index, for example "live: shortRing[12]".
    std::string name;
    // Both pointers are borrowed: the engine or views they point into must outlive the pair.
    const float* first;
    const float* second;
    size_t size;
};

// The length comes from the first array alone, so the second must be at least as long. Pass
// members of a living object, since a temporary would leave the pointers dangling.
template <typename Array> ArrayPair pairOf(const char* name, const Array& first, const Array& second)
{
    return {name, first.data(), second.data(), first.size()};
}

// Serves two comparisons: the input views against the sidechain views, and the sidechain views
// against a default-constructed set. An array left out here goes unchecked in both.
std::vector<ArrayPair> viewPairs(const SpectralViews& a, const SpectralViews& b)
{
    // spectralFlatnessDb is a single float, so its address goes in as an array of length 1 and
    // needs no comparison code of its own.
    return {
        pairOf("outlineDb", a.outlineDb, b.outlineDb),
        pairOf("outlineLowerEnvelopeDb", a.outlineLowerEnvelopeDb, b.outlineLowerEnvelopeDb),
        pairOf("outlineEnvelopeDb", a.outlineEnvelopeDb, b.outlineEnvelopeDb),
        pairOf("outlineProminence", a.outlineProminence, b.outlineProminence),
        pairOf("outlineProminenceState", a.outlineProminenceState, b.outlineProminenceState),
        {"spectralFlatnessDb", &a.spectralFlatnessDb, &b.spectralFlatnessDb, 1},
        pairOf("coarseProminenceA", a.coarseProminenceA, b.coarseProminenceA),
        pairOf("coarseProminenceStateA", a.coarseProminenceStateA, b.coarseProminenceStateA),
        pairOf("coarseProminenceB", a.coarseProminenceB, b.coarseProminenceB),
        pairOf("coarseProminenceStateB", a.coarseProminenceStateB, b.coarseProminenceStateB),
        pairOf("cqtMagnitudeDb", a.cqtMagnitudeDb, b.cqtMagnitudeDb),
        pairOf("cqtLowerEnvelopeDb", a.cqtLowerEnvelopeDb, b.cqtLowerEnvelopeDb),
        pairOf("cqtEnvelopeDb", a.cqtEnvelopeDb, b.cqtEnvelopeDb),
        pairOf("cqtProminence", a.cqtProminence, b.cqtProminence),
        pairOf("cqtProminenceState", a.cqtProminenceState, b.cqtProminenceState),
        pairOf("longProminence", a.longProminence, b.longProminence),
        pairOf("longProminenceState", a.longProminenceState, b.longProminenceState),
        pairOf("lowTrackerRe", a.lowTrackerRe, b.lowTrackerRe),
        pairOf("lowTrackerIm", a.lowTrackerIm, b.lowTrackerIm),
        pairOf("lowTrackerDb", a.lowTrackerDb, b.lowTrackerDb),
        pairOf("lowTrackerLowerEnvelopeDb", a.lowTrackerLowerEnvelopeDb, b.lowTrackerLowerEnvelopeDb),
        pairOf("lowTrackerEnvelopeDb", a.lowTrackerEnvelopeDb, b.lowTrackerEnvelopeDb),
    };
}

// Every input-side analysis array of the engine with its sidechain twin.
std::vector<ArrayPair> twinPairs(const ResonanceSuppressorDSP& e)
{
    auto pairs = viewPairs(e.inputViews, e.sidechainViews);
    // The engine's own state outside the views: sample rings, levels, spectra, bin frequencies and
    // phases, and envelopes. The phase-valid flags are not in the list; the equal-input test
    // compares them separately.
    const std::vector<ArrayPair> frontEnd{
        pairOf("shortRing", e.inputShortRing, e.sidechainShortRing),
        pairOf("longRing", e.inputLongRing, e.sidechainLongRing),
        {"frameLevelDb", &e.frameLevelDb, &e.sidechainFrameLevelDb, 1},
        {"longFrameLevelDb", &e.longFrameLevelDb, &e.sidechainLongFrameLevelDb, 1},
        {"lowTrackerSum", &e.lowTrackerSum, &e.sidechainLowTrackerSum, 1},
        pairOf("shortSpectrumDb", e.shortSpectrumDb, e.sidechainShortSpectrumDb),
        pairOf("shortBinFrequencyHz", e.shortBinFrequencyHz, e.sidechainShortBinFrequencyHz),
        pairOf("shortBinPhase", e.shortBinPhase, e.sidechainShortBinPhase),
        pairOf("shortLowerEnvelopeDb", e.shortLowerEnvelopeDb, e.sidechainShortLowerEnvelopeDb),
        pairOf("shortEnvelopeDb", e.shortEnvelopeDb, e.sidechainShortEnvelopeDb),
        pairOf("longSpectrumDb", e.longSpectrumDb, e.sidechainLongSpectrumDb),
        pairOf("longBinFrequencyHz", e.longBinFrequencyHz, e.sidechainLongBinFrequencyHz),
        pairOf("longBinPhase", e.longBinPhase, e.sidechainLongBinPhase),
        pairOf("longLowerEnvelopeDb", e.longLowerEnvelopeDb, e.sidechainLongLowerEnvelopeDb),
        pairOf("longEnvelopeDb", e.longEnvelopeDb, e.sidechainLongEnvelopeDb),
    };
    pairs.insert(pairs.end(), frontEnd.begin(), frontEnd.end());
    return pairs;
}

bool sameValue(float a, float b)
{
    // Comparing bytes is stricter than ==, because +0.0 and -0.0 count as different. Two NaNs
    // count as equal whatever their bits, so the same undefined result on both sides is no
    // mismatch.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
}

void expectIdentical(const std::vector<ArrayPair>& pairs, const std::string& context)
{
    for (const auto& pair : pairs)
        for (size_t i = 0; i < pair.size; ++i)
            if (!sameValue(pair.first[i], pair.second[i]))
            {
                // The failure is recorded without ending the test, and the break leaves only the
                // inner loop. Each differing array thus reports its first bad index once, and the
                // remaining arrays are still compared.
                ADD_FAILURE() << context << ": " << pair.name << "[" << i << "] " << pair.first[i] << " vs "
                              << pair.second[i];
                break;
            }
}

template <typename Array> void expectAll(const Array& values, float expected, const char* name)
{
    // A NaN differs from every expected value and so is reported. Only the first offending element
    // is, to keep a fully wrong array from flooding the log.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != expected)
        {
            ADD_FAILURE() << name << "[" << i << "] is " << values[i] << ", not " << expected;
            return;
        }
}

template <typename Array> void expectAtMost(const Array& values, float limit, const char* name)
{
    // Written as !(value <= limit) rather than value > limit so that a NaN fails too; every
    // ordered comparison with NaN is false.
    for (size_t i = 0; i < values.size(); ++i)
        if (!(values[i] <= limit))
        {
            ADD_FAILURE() << name << "[" << i << "] is " << values[i] << ", above " << limit;
            return;
        }
}

// Every twin back at silence: what a switch-off leaves behind.
void expectKeyAnalysisSilent(const ResonanceSuppressorDSP& e)
{
    expectAll(e.sidechainShortRing, 0.0f, "sidechainShortRing");
    expectAll(e.sidechainLongRing, 0.0f, "sidechainLongRing");
    EXPECT_EQ(e.sidechainFrameLevelDb, floorDb);
    EXPECT_EQ(e.sidechainLongFrameLevelDb, floorDb);
    expectAll(e.sidechainShortSpectrumDb, floorDb, "sidechainShortSpectrumDb");
    expectAll(e.sidechainShortLowerEnvelopeDb, floorDb, "sidechainShortLowerEnvelopeDb");
    expectAll(e.sidechainShortEnvelopeDb, floorDb, "sidechainShortEnvelopeDb");
    expectAll(e.sidechainLongSpectrumDb, floorDb, "sidechainLongSpectrumDb");
    expectAll(e.sidechainLongLowerEnvelopeDb, floorDb, "sidechainLongLowerEnvelopeDb");
    expectAll(e.sidechainLongEnvelopeDb, floorDb, "sidechainLongEnvelopeDb");
    expectAll(e.sidechainShortBinFrequencyHz, 0.0f, "sidechainShortBinFrequencyHz");
    expectAll(e.sidechainLongBinFrequencyHz, 0.0f, "sidechainLongBinFrequencyHz");
    EXPECT_FALSE(e.sidechainShortPhaseValid);
    EXPECT_FALSE(e.sidechainLongPhaseValid);
    // The flag stands for the clear having been done; the switch-off test relies on later frames
    // not repeating it.
    EXPECT_TRUE(e.sidechainStateCleared);
    // Default-constructed views serve as the reference for silence. The object has to stay alive
    // during the comparison because the pairs point into it.
    const SpectralViews silent;
    expectIdentical(viewPairs(e.sidechainViews, silent), "sidechain views against silence");
}

SuppressorSettings keySettings(bool sidechain, bool live = false)
{
    // Fields not set here keep their defaults. Live mode goes with a latency of 0 samples, the
    // other mode with 2048.
    SuppressorSettings s;
    s.sidechainEnabled = sidechain;
    s.liveMode = live;
    s.latencySamples = live ? 0 : 2048;
    return s;
}

// Pushes samples until the engine completes a frame (or `limit` samples); returns how many it pushed.
int pushUntilFrame(ResonanceSuppressorDSP& engine, const SuppressorSettings& settings, float input, float key,
                   int limit = 1 << 14)
{
    orvane::AnalyzerDataBridge bridge;
    // Reset first, or a frame completed before this call would end the loop after a single sample.
    engine.frameCompleted = false;
    for (int n = 1; n <= limit; ++n)
    {
        engine.pushAnalysisSample(input, key, settings, bridge);
        if (engine.frameCompleted)
            return n;
    }
    // Without a frame the result equals the limit, the same number a frame on the very last sample
    // would give. Callers that care should assert a bound well below the limit.
    return limit;
}

// Gaussian noise through a ringing resonance.
std::vector<float> resonantNoise(int samples, unsigned seed, double resonanceHz)
{
    // A fixed seed repeats the same noise on every run, and different seeds keep the channels and
    // the key from being copies of each other.
    std::mt19937 random(seed);
    std::normal_distribution<float> white(0.0f, 0.08f);
    orvane::signals::PeakingResonator resonance(resonanceHz, 30.0, 18.0, fs);
    std::vector<float> out((size_t) samples);
    for (auto& x : out)
        x = static_cast<float>(resonance.process(white(random)));
    return out;
}
} // namespace

//==============================================================================
class SidechainTwinsEqualInput : public ::testing::TestWithParam<bool>
{
};

// With the key equal to the detector input (amount 0 %), every twin must come out bit for bit
// like its input-side array: same stages, same order, same frame.
TEST_P(SidechainTwinsEqualInput, AtAmountZeroEveryTwinEqualsItsInputArray)
{
    const bool live = GetParam();
    ProcessorHarness harness(2, 1);
    harness.setParameter("sidechain", 1.0f);
    harness.setParameter("sidechain_amount", 0.0f);
    harness.setParameter("live_mode", live ? 1.0f : 0.0f);
    harness.prepare(fs, 512, true);

    constexpr int samples = 3 * 48000 + 777; // ends between frames
    // The channels differ in seed and resonance, so the two sides match only if they combine the
    // channels alike.
    Channels input{resonantNoise(samples, 1, 2500.0), resonantNoise(samples, 2, 900.0)};
    // Adds a steady 70 Hz tone to the left channel only, giving the low end something stronger
    // than noise to compare.
    for (int i = 0; i < samples; ++i)
        input[0][(size_t) i] += 0.3f * static_cast<float>(std::sin(2.0 * pi * 70.0 * i / fs));
    // Its 6000 Hz resonance is absent from the inputs, which ring at 2500 and 900 Hz, so any key
    // signal leaking into the twins would show as a mismatch.
    const Channels key{resonantNoise(samples, 3, 6000.0)}; // ignored at amount 0
    harness.process(input, key);

    const auto* worker = harness.processor.getEngine().getWorkerEngine();
    ASSERT_NE(worker, nullptr);
    // Two silent sides would also be identical. Requiring levels above -60 dB first makes sure the
    // comparison below runs on real analysis results.
    ASSERT_GT(worker->sidechainFrameLevelDb, -60.0f) << "the key side was never analysed";
    ASSERT_GT(worker->sidechainLongFrameLevelDb, -60.0f);
    EXPECT_EQ(worker->shortPhaseValid, worker->sidechainShortPhaseValid);
    EXPECT_EQ(worker->longPhaseValid, worker->sidechainLongPhaseValid);
    expectIdentical(twinPairs(*worker), live ? "live" : "precision");
}

// Bool() yields false and true; the lambda turns them into the readable suffixes Precision and
// Live.
INSTANTIATE_TEST_SUITE_P(BothModes, SidechainTwinsEqualInput, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "Live" : "Precision"; });

//==============================================================================
TEST(SidechainAnalysis, OffAndOnWithinOneHopStartsTheTwinsFromSilence)
{
    ResonanceSuppressorDSP engine(false);
    engine.prepare(fs, 512, 1);
    orvane::AnalyzerDataBridge bridge;

    // A loud key for a few long hops.
    auto on = keySettings(true);
    // The main input stays at zero while the key carries the sine, so the levels asserted next can
    // only come from the key.
    for (int n = 0; n < 3 * 4096; ++n)
        engine.pushAnalysisSample(0.0f, 0.5f * static_cast<float>(std::sin(2.0 * pi * 1000.0 * n / fs)), on, bridge);
    ASSERT_GT(engine.sidechainFrameLevelDb, -20.0f);
    ASSERT_GT(engine.sidechainLongFrameLevelDb, -20.0f);
    ASSERT_TRUE(engine.sidechainShortPhaseValid);

    // Off for a single sample: no frame runs, yet every twin is back at silence.
    const auto off = keySettings(false);
    // One sample is enough because the clear happens on the push itself and does not wait for a
    // frame to complete.
    engine.pushAnalysisSample(0.0f, 0.0f, off, bridge);
    expectKeyAnalysisSilent(engine);

    // On again with a silent key: the next frames see only silence, never the old key (which
    // would show as levels near -6 dB and prominences of tens of dB around 1 kHz). Silence
    // itself gives the floor and, through the stages' peak terms, prominences well below 1.
    constexpr float nearFloorDb = floorDb + 0.01f, silentProminence = 0.5f;
    // The bound also catches an engine that never completes a frame, since the helper would then
    // return its limit of 16384.
    const int pushed = pushUntilFrame(engine, on, 0.0f, 0.0f);
    ASSERT_LE(pushed, 1024);
    EXPECT_EQ(engine.sidechainFrameLevelDb, floorDb);
    expectAtMost(engine.sidechainShortSpectrumDb, nearFloorDb, "sidechainShortSpectrumDb after switching on");
    expectAtMost(engine.sidechainShortEnvelopeDb, nearFloorDb, "sidechainShortEnvelopeDb after switching on");
    expectAtMost(engine.sidechainViews.outlineDb, nearFloorDb, "sidechain outline after switching on");
    expectAtMost(engine.sidechainViews.cqtMagnitudeDb, nearFloorDb, "sidechain constant-Q after switching on");
    expectAtMost(engine.sidechainViews.outlineProminence, silentProminence, "sidechain outline prominence");
    expectAtMost(engine.sidechainViews.cqtProminence, silentProminence, "sidechain constant-Q prominence");
    expectAtMost(engine.sidechainViews.coarseProminenceA, silentProminence, "sidechain coarse prominence A");
    // Four more frames, five in all since switching on, give the long analysis more samples to
    // work on before it is checked.
    for (int frame = 0; frame < 4; ++frame)
        pushUntilFrame(engine, on, 0.0f, 0.0f);
    EXPECT_EQ(engine.sidechainLongFrameLevelDb, floorDb);
    expectAtMost(engine.sidechainLongSpectrumDb, nearFloorDb, "sidechainLongSpectrumDb after switching on");
    expectAtMost(engine.sidechainViews.longProminence, silentProminence, "sidechain long prominence");
}

TEST(SidechainAnalysis, SwitchOffClearsOnceAndLaterFramesLeaveTheTwinsAlone)
{
    ResonanceSuppressorDSP engine(false);
    engine.prepare(fs, 512, 1);
    orvane::AnalyzerDataBridge bridge;
    const auto on = keySettings(true), off = keySettings(false);
    for (int n = 0; n < 4096; ++n)
        engine.pushAnalysisSample(0.1f, 0.3f * static_cast<float>(std::sin(2.0 * pi * 500.0 * n / fs)), on, bridge);
    // The first push with the sidechain off does the clearing, so the markers must be written
    // after it or they would be wiped.
    engine.pushAnalysisSample(0.1f, 0.0f, off, bridge);
    ASSERT_TRUE(engine.sidechainStateCleared);

    // A marker in a cleared twin survives later frames: they neither analyse the key nor clear again.
    engine.sidechainViews.outlineDb[5] = 3.0f;
    engine.sidechainShortSpectrumDb[100] = 4.0f;
    // The key is a loud constant 0.7 here. If it were still analysed, the ring would fill with it
    // and the markers would be overwritten; a second clear would put the marked spectrum bin back
    // to the floor.
    for (int frame = 0; frame < 6; ++frame)
        pushUntilFrame(engine, off, 0.1f, 0.7f);
    EXPECT_EQ(engine.sidechainViews.outlineDb[5], 3.0f);
    EXPECT_EQ(engine.sidechainShortSpectrumDb[100], 4.0f);
    expectAll(engine.sidechainShortRing, 0.0f, "sidechainShortRing while off");
}

//==============================================================================
// The filters act on the main input, but with the sidechain on they cut what the key rings at.
struct KeyCase
{
    // Used as the test name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool sidechain;
    double cutHz;  // where the filters must cut
    double keptHz; // where they must not
};

class SidechainSteersTheFilters : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(SidechainSteersTheFilters, CutsFollowTheSignalTheDetectorListensTo)
{
    // These have to agree with the cutHz and keptHz values in the case list at the end, which
    // repeats them as literals.
    constexpr double mainResonanceHz = 6300.0, keyResonanceHz = 2500.0;
    const auto& c = GetParam();
    ProcessorHarness harness(2, 1);
    harness.setParameter("sidechain", c.sidechain ? 1.0f : 0.0f);
    // Set in both cases, and the key is fed in both, so the sidechain switch is the only
    // difference between them.
    harness.setParameter("sidechain_amount", 100.0f);
    harness.prepare(fs, 512, true);

    constexpr int seconds = 4, block = 512;
    const auto mainLeft = resonantNoise(seconds * 48000, 11, mainResonanceHz);
    const auto mainRight = resonantNoise(seconds * 48000, 12, mainResonanceHz);
    const auto key = resonantNoise(seconds * 48000, 13, keyResonanceHz);

    // Deepest current cut of any band within a few percent of a frequency, over the last two seconds.
    const auto& engine = harness.processor.getEngine();
    // A cut is a negative band gain, so it is negated; starting at 0 means boosts never count. The
    // limit of 0.05 octaves is a factor of about 1.035: for 2500 Hz it admits bands from roughly
    // 2415 to 2588 Hz, far from 6300 Hz.
    const auto deepestCutNear = [&engine](double hz)
    {
        float deepest = 0.0f;
        for (int k = 0; k < orvane::numBands; ++k)
            if (std::abs(std::log2(engine.bandFrequencyHz[(size_t) k] / hz)) < 0.05)
                deepest = std::max(deepest, -engine.bandGainDb[(size_t) k]);
        return deepest;
    };
    float cutAtTarget = 0.0f, cutAtKept = 0.0f;
    for (int start = 0; start < seconds * 48000; start += block)
    {
        // Copies one block without a bounds check. It stays in range because 4 * 48000 = 192000
        // samples are exactly 375 blocks of 512; a new length or block size must divide evenly as
        // well.
        const auto slice = [&](const std::vector<float>& v)
        { return std::vector<float>(v.begin() + start, v.begin() + start + block); };
        harness.process({slice(mainLeft), slice(mainRight)}, {slice(key)}, block);
        // The first two seconds let the detector and filters settle. Measuring begins with the
        // block at sample 96256 and reads the gains once after each of the last 187 blocks.
        if (start >= 2 * 48000)
        {
            // Both figures are maxima over time, so the wanted cut has to pass its threshold in
            // just one block, while the unwanted one must stay below its limit in all of them.
            cutAtTarget = std::max(cutAtTarget, deepestCutNear(c.cutHz));
            cutAtKept = std::max(cutAtKept, deepestCutNear(c.keptHz));
        }
    }
    // An 18 dB resonance draws a cut of several dB; noise alone only now and then a fraction of one.
    EXPECT_GT(cutAtTarget, 2.5f) << "no cut at " << c.cutHz << " Hz";
    EXPECT_LT(cutAtKept, 1.5f) << "a cut at " << c.keptHz << " Hz, which the detector should not hear";
}

// The two cases swap the frequencies. With the sidechain on, the key's 2500 Hz must be cut and the
// input's 6300 Hz left alone; with it off, the other way round.
INSTANTIATE_TEST_SUITE_P(KeyOnAndOff, SidechainSteersTheFilters,
                         ::testing::Values(KeyCase{"KeyResonanceIsCut", true, 2500.0, 6300.0},
                                           KeyCase{"WithoutKeyTheInputResonanceIsCut", false, 6300.0, 2500.0}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

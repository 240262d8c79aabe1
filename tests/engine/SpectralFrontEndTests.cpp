#include "engine/ResonanceSuppressorDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace
{
using orvane::dbFloor;
using orvane::longBinCount;
using orvane::longFftSize;
using orvane::ResonanceSuppressorDSP;
using orvane::shortBinCount;
using orvane::shortFftSize;

constexpr double twoPi = 6.283185307179586476925286766559;

std::unique_ptr<ResonanceSuppressorDSP> makeWorkerEngine(double sampleRate = 48000.0)
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(sampleRate, 512, 1);
    return engine;
}

struct Feeder
{
    explicit Feeder(ResonanceSuppressorDSP& engineToFeed) : engine(engineToFeed) {}

    ResonanceSuppressorDSP& engine;
    orvane::SuppressorSettings settings{};
    orvane::AnalyzerDataBridge bridge;
    long long sampleIndex = 0;

    void push(int count, const std::function<float(long long)>& signal)
    {
        for (int n = 0; n < count; ++n, ++sampleIndex)
            engine.pushAnalysisSample(signal(sampleIndex), 0.0f, settings, bridge);
    }

    // Pushes until `frames` more short frames have been analysed (frameCompleted is set per frame).
    void pushFrames(int frames, const std::function<float(long long)>& signal)
    {
        for (int done = 0; done < frames; ++sampleIndex)
        {
            engine.frameCompleted = false;
            engine.pushAnalysisSample(signal(sampleIndex), 0.0f, settings, bridge);
            if (engine.frameCompleted)
                ++done;
        }
    }
};

std::function<float(long long)> sine(double frequencyHz, double amplitude, double sampleRate = 48000.0)
{
    return [=](long long n)
    { return static_cast<float>(amplitude * std::sin(twoPi * frequencyHz * static_cast<double>(n) / sampleRate)); };
}

//==============================================================================
// Frequency refinement

struct RefinementCase
{
    bool liveMode;
    std::vector<int> bins; // bins whose phase advance stays unambiguous at this hop
};

class PhaseRefinement : public ::testing::TestWithParam<RefinementCase>
{
};

// 1000 Hz lies between bins 42 (984.4 Hz) and 43 (1007.8 Hz). A 1024-sample hop resolves only +-1 bin
// around a bin, a 256-sample hop +-4, so Live refines the whole main lobe of the window.
TEST_P(PhaseRefinement, StationarySineReportsItsFrequencyAfterTwoFrames)
{
    auto engine = makeWorkerEngine();
    Feeder feeder{*engine};
    feeder.settings.liveMode = GetParam().liveMode;

    feeder.push(shortFftSize, sine(1000.0, 0.5)); // a full ring, so both compared frames hold only the sine
    feeder.pushFrames(2, sine(1000.0, 0.5));

    for (int bin : GetParam().bins)
    {
        EXPECT_NEAR(engine->shortBinFrequencyHz[(size_t) bin], 1000.0f, 0.05f) << "bin " << bin;
        EXPECT_TRUE(std::isfinite(engine->shortBinPhase[(size_t) bin])) << "bin " << bin;
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, PhaseRefinement,
                         ::testing::Values(RefinementCase{false, {42, 43}}, RefinementCase{true, {41, 42, 43, 44}}),
                         [](const auto& testInfo) { return testInfo.param.liveMode ? "Live" : "Precision"; });

// After a reset there is no previous phase: the first frame tracks phases but reports nominal frequencies.
TEST(SpectralFrontEnd, FirstFrameAfterResetKeepsNominalFrequencies)
{
    auto engine = makeWorkerEngine();
    Feeder feeder{*engine};
    feeder.pushFrames(4, sine(1000.0, 0.5));
    ASSERT_NE(engine->shortBinFrequencyHz[42], 42.0f * 48000.0f / 2048.0f);

    engine->reset();
    for (int n = 0; n < shortFftSize; ++n)
        engine->inputShortRing[(size_t) n] = sine(1000.0, 0.5)(n);
    engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                 engine->shortBinPhase, engine->shortPhaseValid);

    EXPECT_TRUE(engine->shortPhaseValid);
    EXPECT_TRUE(std::isfinite(engine->shortBinPhase[42]));
    EXPECT_FLOAT_EQ(engine->shortBinFrequencyHz[42], 42.0f * 48000.0f / 2048.0f);

    // A cleared flag alone (the sidechain clears it without touching the phases) also stops refinement.
    engine->shortPhaseValid = false;
    engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                 engine->shortBinPhase, engine->shortPhaseValid);
    EXPECT_FLOAT_EQ(engine->shortBinFrequencyHz[42], 42.0f * 48000.0f / 2048.0f);

    // With the flag set, the same frame again does refine (a zero phase advance is off the bin's nominal one).
    engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                 engine->shortBinPhase, engine->shortPhaseValid);
    EXPECT_NE(engine->shortBinFrequencyHz[42], 42.0f * 48000.0f / 2048.0f);
}

// Energy at DC and Nyquist, loud enough to pass any threshold: the edge bins still keep their nominal
// frequency and no phase, in both spectra. At 8 kHz the long spectrum runs up to its Nyquist bin.
TEST(SpectralFrontEnd, EdgeBinsNeverCarryARefinedFrequency)
{
    constexpr double sampleRate = 8000.0;
    auto engine = makeWorkerEngine(sampleRate);
    ASSERT_EQ(engine->maxLongBin, 2048);
    Feeder feeder{*engine};
    feeder.settings.liveMode = true;
    std::mt19937 generator(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    const auto signal = [&](long long n) { return 0.3f + ((n & 1) != 0 ? 0.3f : -0.3f) + noise(generator); };
    feeder.push(3 * longFftSize, signal);

    EXPECT_GT(engine->shortSpectrumDb[0], -20.0f);
    EXPECT_GT(engine->shortSpectrumDb[shortBinCount - 1], -20.0f);
    EXPECT_EQ(engine->shortBinFrequencyHz[0], 0.0f);
    EXPECT_EQ(engine->shortBinFrequencyHz[shortBinCount - 1], 4000.0f);
    EXPECT_TRUE(std::isnan(engine->shortBinPhase[0]));
    EXPECT_TRUE(std::isnan(engine->shortBinPhase[shortBinCount - 1]));

    EXPECT_GT(engine->longSpectrumDb[0], -20.0f);
    EXPECT_GT(engine->longSpectrumDb[longBinCount - 1], -20.0f);
    EXPECT_EQ(engine->longBinFrequencyHz[0], 0.0f);
    EXPECT_EQ(engine->longBinFrequencyHz[longBinCount - 1], 4000.0f);
    EXPECT_TRUE(std::isnan(engine->longBinPhase[0]));
    EXPECT_TRUE(std::isnan(engine->longBinPhase[longBinCount - 1]));

    // The bins next to the edges do track (the noise puts them above the threshold).
    EXPECT_TRUE(std::isfinite(engine->shortBinPhase[1]));
    EXPECT_TRUE(std::isfinite(engine->shortBinPhase[shortBinCount - 2]));
    EXPECT_TRUE(std::isfinite(engine->longBinPhase[longBinCount - 2]));
}

//==============================================================================
// Levels and thresholds

// Bin-centred sines through each frame analysis: a full-scale sine peaks at -6.02 dB (the 2^-20 and
// 2^-22 scalings against the window's coherent gain) and the frame level is its mean power, -3.01 dB.
TEST(SpectralFrontEnd, LevelsAreCalibratedInBothSpectra)
{
    auto engine = makeWorkerEngine();
    for (double amplitude : {1.0, 0.01})
    {
        const double expectedPeakDb = 20.0 * std::log10(amplitude) - 6.0206;
        const double expectedLevelDb = 20.0 * std::log10(amplitude) - 3.0103;

        const int shortBin = 100;
        for (int n = 0; n < shortFftSize; ++n)
            engine->inputShortRing[(size_t) n] =
                static_cast<float>(amplitude * std::sin(twoPi * shortBin * n / shortFftSize));
        engine->shortRingPos = 0;
        const float shortLevel =
            engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                         engine->shortBinPhase, engine->shortPhaseValid);
        EXPECT_NEAR(shortLevel, expectedLevelDb, 0.01);
        EXPECT_NEAR(engine->shortSpectrumDb[shortBin], expectedPeakDb, 0.01);

        const int longBin = 200;
        for (int n = 0; n < longFftSize; ++n)
            engine->inputLongRing[(size_t) n] =
                static_cast<float>(amplitude * std::sin(twoPi * longBin * n / longFftSize));
        engine->longRingPos = 0;
        const float longLevel =
            engine->analyseLongRingMagnitude(engine->inputLongRing, engine->longSpectrumDb, engine->longBinFrequencyHz,
                                             engine->longBinPhase, engine->longPhaseValid);
        EXPECT_NEAR(longLevel, expectedLevelDb, 0.01);
        EXPECT_NEAR(engine->longSpectrumDb[longBin], expectedPeakDb, 0.01);
    }
}

// The ring is read oldest sample first from the write position: a ring rotated together with its
// position gives the same spectrum.
TEST(SpectralFrontEnd, RingIsReadFromItsWritePosition)
{
    auto engine = makeWorkerEngine();
    std::mt19937 generator(21);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::array<float, shortFftSize> timeOrder{};
    for (auto& sample : timeOrder)
        sample = noise(generator);
    // A ramp makes the order matter for the windowed spectrum.
    for (size_t n = 0; n < timeOrder.size(); ++n)
        timeOrder[n] *= static_cast<float>(n) / shortFftSize;

    engine->inputShortRing = timeOrder;
    engine->shortRingPos = 0;
    engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                 engine->shortBinPhase, engine->shortPhaseValid);
    const auto reference = engine->shortSpectrumDb;

    const int position = 700;
    for (int n = 0; n < shortFftSize; ++n)
        engine->inputShortRing[(size_t) ((position + n) % shortFftSize)] = timeOrder[(size_t) n];
    engine->shortRingPos = position;
    engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                 engine->shortBinPhase, engine->shortPhaseValid);
    for (int k = 0; k < shortBinCount; ++k)
        ASSERT_FLOAT_EQ(engine->shortSpectrumDb[(size_t) k], reference[(size_t) k]) << "bin " << k;
}

struct ThresholdCase
{
    const char* name;
    double mainAmplitude;     // bin-centred sine that sets the frame level
    double weakPeakDb;        // level of a second, bin-centred weak sine
    bool weakPeakTracksPhase; // whether that weak peak clears the threshold
};

class PhaseThreshold : public ::testing::TestWithParam<ThresholdCase>
{
};

// Every bin 1 .. 1023 tracks phase exactly when it reaches T = max(L - 58, -104), probed by a weak peak
// 1.5 dB either side of T. For the quiet frame (L = -63 dB, below -46 dB) T is the -104 dB floor, so a
// peak at -105.5 dB is not tracked although it lies far above L - 58; for the loud one (L = -9 dB)
// T = L - 58 = -67 dB.
TEST_P(PhaseThreshold, BinsTrackPhaseExactlyAboveTheThreshold)
{
    const auto& param = GetParam();
    auto engine = makeWorkerEngine();
    const int mainBin = 43, weakBin = 200;
    const double weakAmplitude = std::pow(10.0, (param.weakPeakDb + 6.0206) / 20.0);
    for (int n = 0; n < shortFftSize; ++n)
        engine->inputShortRing[(size_t) n] =
            static_cast<float>(param.mainAmplitude * std::sin(twoPi * mainBin * n / shortFftSize) +
                               weakAmplitude * std::sin(twoPi * weakBin * n / shortFftSize));
    engine->shortRingPos = 0;

    const float levelDb =
        engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb, engine->shortBinFrequencyHz,
                                     engine->shortBinPhase, engine->shortPhaseValid);
    const float thresholdDb = std::max(levelDb - 58.0f, -104.0f);

    EXPECT_NEAR(engine->shortSpectrumDb[(size_t) weakBin], param.weakPeakDb, 0.1);
    EXPECT_EQ(std::isfinite(engine->shortBinPhase[(size_t) weakBin]), param.weakPeakTracksPhase);
    for (int k = 1; k < shortBinCount - 1; ++k)
        ASSERT_EQ(std::isfinite(engine->shortBinPhase[(size_t) k]), engine->shortSpectrumDb[(size_t) k] >= thresholdDb)
            << "bin " << k << " at " << engine->shortSpectrumDb[(size_t) k] << " dB, threshold " << thresholdDb;
}

INSTANTIATE_TEST_SUITE_P(FrameLevels, PhaseThreshold,
                         ::testing::Values(ThresholdCase{"QuietBelowFloor", 0.001, -105.5, false},
                                           ThresholdCase{"QuietAboveFloor", 0.001, -102.5, true},
                                           ThresholdCase{"LoudBelowRelative", 0.5, -68.5, false},
                                           ThresholdCase{"LoudAboveRelative", 0.5, -65.5, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The long frame's own rule: T = max(L - 62, -108), over bins 1 .. top bin.
TEST(SpectralFrontEnd, LongFrameUsesItsOwnThreshold)
{
    auto engine = makeWorkerEngine();
    std::mt19937 generator(8);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // A loud sine sets the level (T about -71 dB); white noise puts the other bins around T.
    for (int n = 0; n < longFftSize; ++n)
        engine->inputLongRing[(size_t) n] =
            static_cast<float>(0.5 * std::sin(twoPi * 30.3 * n / longFftSize)) + 0.015f * noise(generator);
    engine->longRingPos = 0;
    const float levelDb =
        engine->analyseLongRingMagnitude(engine->inputLongRing, engine->longSpectrumDb, engine->longBinFrequencyHz,
                                         engine->longBinPhase, engine->longPhaseValid);
    const float thresholdDb = std::max(levelDb - 62.0f, -108.0f);

    int tracked = 0, untracked = 0;
    for (int k = 1; k <= engine->maxLongBin; ++k)
    {
        const bool above = engine->longSpectrumDb[(size_t) k] >= thresholdDb;
        ASSERT_EQ(std::isfinite(engine->longBinPhase[(size_t) k]), above) << "bin " << k;
        (above ? tracked : untracked) += 1;
    }
    EXPECT_GT(tracked, 100);
    EXPECT_GT(untracked, 100);
}

struct TopBinCase
{
    double sampleRate;
    int maxLongBin;
};

class LongTopBin : public ::testing::TestWithParam<TopBinCase>
{
};

struct ClampCase
{
    double frequencyHz;
    int bin;
    float expectedHz;
};

class FrequencyClamp : public ::testing::TestWithParam<ClampCase>
{
};

// Refined frequencies stay within [20 Hz, 0.48 fs]: a sine above 23040 Hz at 48 kHz is reported at the
// upper limit by the bins that resolve it, one below 20 Hz at the lower limit.
TEST_P(FrequencyClamp, RefinedFrequenciesAreClamped)
{
    const auto param = GetParam();
    auto engine = makeWorkerEngine();
    Feeder feeder{*engine};
    feeder.settings.liveMode = true;
    feeder.push(shortFftSize, sine(param.frequencyHz, 0.5));
    feeder.pushFrames(2, sine(param.frequencyHz, 0.5));

    EXPECT_TRUE(std::isfinite(engine->shortBinPhase[(size_t) param.bin]));
    EXPECT_FLOAT_EQ(engine->shortBinFrequencyHz[(size_t) param.bin], param.expectedHz);
    int refinedBins = 0;
    for (size_t k = 1; k < (size_t) shortBinCount - 1; ++k)
    {
        if (!std::isfinite(engine->shortBinPhase[k]))
            continue; // untracked bins keep their nominal frequency, which may lie outside the limits
        ++refinedBins;
        ASSERT_GE(engine->shortBinFrequencyHz[k], 20.0f) << "bin " << k;
        ASSERT_LE(engine->shortBinFrequencyHz[k], 23040.0f) << "bin " << k;
    }
    EXPECT_GE(refinedBins, 3);
}

INSTANTIATE_TEST_SUITE_P(Limits, FrequencyClamp,
                         ::testing::Values(ClampCase{23500.0, 1003, 23040.0f}, ClampCase{12.0, 1, 20.0f}),
                         [](const auto& testInfo) { return testInfo.param.bin == 1 ? "Low" : "High"; });

// Broadband input: the long spectrum is analysed up to the bin of 7200 Hz and is silent above it.
TEST_P(LongTopBin, LongSpectrumEndsAtTheTopBin)
{
    const auto [sampleRate, expectedTopBin] = GetParam();
    auto engine = makeWorkerEngine(sampleRate);
    ASSERT_EQ(engine->maxLongBin, expectedTopBin);

    Feeder feeder{*engine};
    std::mt19937 generator(2);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    feeder.push(3 * longFftSize, [&](long long) { return noise(generator); });

    const auto top = (size_t) expectedTopBin;
    EXPECT_GT(engine->longSpectrumDb[top], -60.0f);
    EXPECT_GT(engine->longEnvelopeDb[top], -60.0f);
    for (size_t k = top + 1; k < (size_t) longBinCount; ++k)
    {
        ASSERT_EQ(engine->longSpectrumDb[k], dbFloor) << "bin " << k;
        ASSERT_EQ(engine->longLowerEnvelopeDb[k], dbFloor) << "bin " << k;
        ASSERT_EQ(engine->longEnvelopeDb[k], dbFloor) << "bin " << k;
        ASSERT_TRUE(std::isnan(engine->longBinPhase[k])) << "bin " << k;
        ASSERT_FLOAT_EQ(engine->longBinFrequencyHz[k],
                        static_cast<float>(static_cast<double>(k) * sampleRate / longFftSize));
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRates, LongTopBin,
                         ::testing::Values(TopBinCase{48000.0, 614}, TopBinCase{44100.0, 669},
                                           TopBinCase{96000.0, 307}),
                         [](const auto& testInfo) { return std::to_string((int) testInfo.param.sampleRate); });

// Silence and denormals end at the floor, with no phase and nominal frequencies.
TEST(SpectralFrontEnd, SilenceAndDenormalsGiveTheFloorEverywhere)
{
    auto engine = makeWorkerEngine();
    Feeder feeder{*engine};
    const std::pair<const char*, std::function<float(long long)>> inputs[] = {
        {"silence", [](long long) { return 0.0f; }},
        {"denormal", [](long long n) { return (n & 1) != 0 ? 1.0e-39f : -1.0e-39f; }},
    };
    for (const auto& [name, signal] : inputs)
    {
        SCOPED_TRACE(name);
        feeder.push(2 * longFftSize, signal);

        EXPECT_EQ(engine->frameLevelDb, dbFloor);
        EXPECT_EQ(engine->longFrameLevelDb, dbFloor);
        for (size_t k = 0; k < (size_t) shortBinCount; ++k)
        {
            ASSERT_EQ(engine->shortSpectrumDb[k], dbFloor) << k;
            ASSERT_EQ(engine->shortLowerEnvelopeDb[k], dbFloor) << k;
            ASSERT_EQ(engine->shortEnvelopeDb[k], dbFloor) << k;
            ASSERT_TRUE(std::isnan(engine->shortBinPhase[k])) << k;
            ASSERT_FLOAT_EQ(engine->shortBinFrequencyHz[k],
                            static_cast<float>(static_cast<double>(k) * 48000.0 / shortFftSize))
                << k;
        }
        for (size_t k = 0; k < (size_t) longBinCount; ++k)
        {
            ASSERT_EQ(engine->longSpectrumDb[k], dbFloor) << k;
            ASSERT_EQ(engine->longEnvelopeDb[k], dbFloor) << k;
            ASSERT_TRUE(std::isnan(engine->longBinPhase[k])) << k;
            ASSERT_FLOAT_EQ(engine->longBinFrequencyHz[k],
                            static_cast<float>(static_cast<double>(k) * 48000.0 / longFftSize))
                << k;
        }
    }
}

// One non-finite sample in an otherwise loud frame spoils the whole transform: every bin goes to the
// floor with no phase and a nominal frequency, the level to the floor, and the envelopes stay finite.
TEST(SpectralFrontEnd, NonFiniteSampleGivesTheFloorAndNoPhase)
{
    auto engine = makeWorkerEngine();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(bad);
        for (int n = 0; n < shortFftSize; ++n)
            engine->inputShortRing[(size_t) n] = sine(1000.0, 0.5)(n);
        for (int n = 0; n < longFftSize; ++n)
            engine->inputLongRing[(size_t) n] = sine(1000.0, 0.5)(n);
        engine->inputShortRing[100] = bad;
        engine->inputLongRing[3000] = bad;

        EXPECT_EQ(engine->analyseRingMagnitude(engine->inputShortRing, engine->shortSpectrumDb,
                                               engine->shortBinFrequencyHz, engine->shortBinPhase,
                                               engine->shortPhaseValid),
                  dbFloor);
        engine->estimateSpectralEnvelope(engine->shortSpectrumDb, engine->shortLowerEnvelopeDb,
                                         engine->shortEnvelopeDb);
        EXPECT_EQ(engine->analyseLongRingMagnitude(engine->inputLongRing, engine->longSpectrumDb,
                                                   engine->longBinFrequencyHz, engine->longBinPhase,
                                                   engine->longPhaseValid),
                  dbFloor);
        engine->estimateLongSpectralEnvelope(engine->longSpectrumDb, engine->longLowerEnvelopeDb,
                                             engine->longEnvelopeDb);

        for (size_t k = 0; k < (size_t) shortBinCount; ++k)
        {
            ASSERT_EQ(engine->shortSpectrumDb[k], dbFloor) << k;
            ASSERT_EQ(engine->shortEnvelopeDb[k], dbFloor) << k;
            ASSERT_TRUE(std::isnan(engine->shortBinPhase[k])) << k;
            ASSERT_FLOAT_EQ(engine->shortBinFrequencyHz[k],
                            static_cast<float>(static_cast<double>(k) * 48000.0 / shortFftSize))
                << k;
        }
        for (size_t k = 0; k < (size_t) longBinCount; ++k)
        {
            ASSERT_EQ(engine->longSpectrumDb[k], dbFloor) << k;
            ASSERT_EQ(engine->longEnvelopeDb[k], dbFloor) << k;
            ASSERT_TRUE(std::isnan(engine->longBinPhase[k])) << k;
        }
    }
}

TEST(SpectralFrontEnd, ResetReturnsEveryTwinToSilence)
{
    auto engine = makeWorkerEngine();
    Feeder feeder{*engine};
    feeder.settings.sidechainEnabled = true;
    feeder.push(2 * longFftSize, sine(1000.0, 0.5));
    // The sidechain twins are analysed by the sidechain stage; fill them here the same way.
    engine->analyseRingMagnitude(engine->inputShortRing, engine->sidechainShortSpectrumDb,
                                 engine->sidechainShortBinFrequencyHz, engine->sidechainShortBinPhase,
                                 engine->sidechainShortPhaseValid);
    engine->analyseLongRingMagnitude(engine->inputLongRing, engine->sidechainLongSpectrumDb,
                                     engine->sidechainLongBinFrequencyHz, engine->sidechainLongBinPhase,
                                     engine->sidechainLongPhaseValid);
    ASSERT_TRUE(engine->shortPhaseValid && engine->longPhaseValid && engine->sidechainLongPhaseValid);

    engine->reset();

    EXPECT_FALSE(engine->shortPhaseValid || engine->longPhaseValid || engine->sidechainShortPhaseValid ||
                 engine->sidechainLongPhaseValid);
    for (const auto* spectrum :
         {&engine->shortSpectrumDb, &engine->shortLowerEnvelopeDb, &engine->shortEnvelopeDb,
          &engine->sidechainShortSpectrumDb, &engine->sidechainShortLowerEnvelopeDb, &engine->sidechainShortEnvelopeDb})
        for (float value : *spectrum)
            ASSERT_EQ(value, dbFloor);
    for (const auto* spectrum :
         {&engine->longSpectrumDb, &engine->longLowerEnvelopeDb, &engine->longEnvelopeDb,
          &engine->sidechainLongSpectrumDb, &engine->sidechainLongLowerEnvelopeDb, &engine->sidechainLongEnvelopeDb})
        for (float value : *spectrum)
            ASSERT_EQ(value, dbFloor);
    for (const auto* phases : {&engine->shortBinPhase, &engine->sidechainShortBinPhase})
        for (float value : *phases)
            ASSERT_TRUE(std::isnan(value));
    for (const auto* phases : {&engine->longBinPhase, &engine->sidechainLongBinPhase})
        for (float value : *phases)
            ASSERT_TRUE(std::isnan(value));
    for (size_t k = 0; k < (size_t) shortBinCount; ++k)
    {
        ASSERT_FLOAT_EQ(engine->shortBinFrequencyHz[k],
                        static_cast<float>(static_cast<double>(k) * 48000.0 / shortFftSize));
        ASSERT_FLOAT_EQ(engine->sidechainShortBinFrequencyHz[k],
                        static_cast<float>(static_cast<double>(k) * 48000.0 / shortFftSize));
    }
    for (size_t k = 0; k < (size_t) longBinCount; ++k)
    {
        ASSERT_FLOAT_EQ(engine->longBinFrequencyHz[k],
                        static_cast<float>(static_cast<double>(k) * 48000.0 / longFftSize));
        ASSERT_FLOAT_EQ(engine->sidechainLongBinFrequencyHz[k],
                        static_cast<float>(static_cast<double>(k) * 48000.0 / longFftSize));
    }
    for (float value : engine->shortFftReal)
        ASSERT_EQ(value, 0.0f);
    for (float value : engine->longFftImag)
        ASSERT_EQ(value, 0.0f);
}

//==============================================================================
// Envelopes

// Straight from the definitions, in double precision, one bin at a time.
std::vector<double> directShortLowerEnvelope(const std::array<float, shortBinCount>& spectrum)
{
    std::vector<double> lower(shortBinCount);
    for (int j = 0; j < shortBinCount; ++j)
    {
        const int a = std::min(j / 18, 39);
        double sum = 0.0, weights = 0.0;
        for (int i = j - 3 - a; i <= j + 3 + a; ++i)
        {
            if (i < 0 || i >= shortBinCount)
                continue;
            const double w = 1.0 / (std::abs(i - j) + 1);
            sum += w * std::min<double>(spectrum[(size_t) i], spectrum[(size_t) j] + 8.0);
            weights += w;
        }
        lower[(size_t) j] = sum / weights;
    }
    return lower;
}

std::vector<double> directBoxMean(const std::array<float, shortBinCount>& lower)
{
    std::vector<double> envelope(shortBinCount);
    for (int j = 0; j < shortBinCount; ++j)
    {
        const int c = std::min(j / 14, 53);
        const int lo = std::max(j - c - 5, 0), hi = std::min(j + c + 5, shortBinCount - 1);
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i)
            sum += lower[(size_t) i];
        envelope[(size_t) j] = sum / (hi - lo + 1);
    }
    return envelope;
}

struct LongWidths
{
    int lower;
    double offset;
    int smoothing;
};

LongWidths directLongWidths(double frequencyHz)
{
    if (frequencyHz < 300.0)
        return {9, 7.8, 18};
    if (frequencyHz < 600.0)
        return {12, 7.8, 24};
    if (frequencyHz < 2500.0)
        return {18, 6.4, 34};
    return {26, 6.4, 48};
}

std::array<float, shortBinCount> randomShortSpectrum(unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> level(-100.0f, -20.0f);
    std::array<float, shortBinCount> spectrum{};
    for (auto& value : spectrum)
        value = level(generator);
    return spectrum;
}

TEST(SpectralEnvelope, ShortEnvelopeMatchesItsDirectDefinition)
{
    auto engine = makeWorkerEngine();
    for (unsigned seed : {1u, 2u})
    {
        const auto spectrum = randomShortSpectrum(seed);
        engine->estimateSpectralEnvelope(spectrum, engine->shortLowerEnvelopeDb, engine->shortEnvelopeDb);

        const auto lower = directShortLowerEnvelope(spectrum);
        for (size_t j = 0; j < (size_t) shortBinCount; ++j)
            ASSERT_NEAR(engine->shortLowerEnvelopeDb[j], lower[j], 1.0e-3) << "bin " << j;

        // The prefix-sum smoothing against a direct box mean of the same lower envelope.
        const auto envelope = directBoxMean(engine->shortLowerEnvelopeDb);
        for (size_t j = 0; j < (size_t) shortBinCount; ++j)
            ASSERT_NEAR(engine->shortEnvelopeDb[j], envelope[j], 1.0e-4) << "bin " << j;
    }
}

struct LongEnvelopeCase
{
    double sampleRate;
};

class LongEnvelope : public ::testing::TestWithParam<LongEnvelopeCase>
{
};

TEST_P(LongEnvelope, MatchesItsDirectDefinition)
{
    const double sampleRate = GetParam().sampleRate;
    auto engine = makeWorkerEngine(sampleRate);
    const int top = std::min(std::max(engine->maxLongBin, 1), 2048);
    const double binWidth = sampleRate / longFftSize;

    std::mt19937 generator(4);
    std::uniform_real_distribution<float> level(-100.0f, -20.0f);
    std::array<float, longBinCount> spectrum{};
    for (int k = 0; k <= top; ++k)
        spectrum[(size_t) k] = level(generator);
    for (int k = top + 1; k < longBinCount; ++k)
        spectrum[(size_t) k] = dbFloor;

    engine->estimateLongSpectralEnvelope(spectrum, engine->longLowerEnvelopeDb, engine->longEnvelopeDb);

    std::vector<double> lower(longBinCount);
    for (int k = 0; k <= top; ++k)
    {
        const auto widths = directLongWidths(k * binWidth);
        double sum = 0.0, weights = 0.0;
        for (int i = std::max(k - widths.lower, 0); i <= std::min(k + widths.lower, top); ++i)
        {
            const double w = 1.0 / (0.32 * std::abs(i - k) + 1.0);
            sum += w * std::min<double>(spectrum[(size_t) i], spectrum[(size_t) k] + widths.offset);
            weights += w;
        }
        lower[(size_t) k] = sum / weights;
        ASSERT_NEAR(engine->longLowerEnvelopeDb[(size_t) k], lower[(size_t) k], 1.0e-3) << "bin " << k;
    }
    for (int k = 0; k <= top; ++k)
    {
        const auto widths = directLongWidths(k * binWidth);
        double sum = 0.0, weights = 0.0;
        for (int i = std::max(k - widths.smoothing, 0); i <= std::min(k + widths.smoothing, top); ++i)
        {
            const double w = 1.0 / (0.18 * std::abs(i - k) + 1.0);
            sum += w * lower[(size_t) i];
            weights += w;
        }
        ASSERT_NEAR(engine->longEnvelopeDb[(size_t) k], sum / weights, 1.0e-3) << "bin " << k;
    }
    for (int k = top + 1; k < longBinCount; ++k)
    {
        ASSERT_EQ(engine->longLowerEnvelopeDb[(size_t) k], dbFloor);
        ASSERT_EQ(engine->longEnvelopeDb[(size_t) k], dbFloor);
    }
}

// 48 kHz and 44.1 kHz put the band limits between bins; at 32 kHz bin 320 lies exactly on 2500 Hz,
// which belongs to the upper band; at 8 kHz the whole long spectrum is analysed.
INSTANTIATE_TEST_SUITE_P(SampleRates, LongEnvelope,
                         ::testing::Values(LongEnvelopeCase{48000.0}, LongEnvelopeCase{44100.0},
                                           LongEnvelopeCase{32000.0}, LongEnvelopeCase{8000.0}),
                         [](const auto& testInfo) { return std::to_string((int) testInfo.param.sampleRate); });

// A single bin 60 dB above a flat floor barely moves the envelope under it (the clip at 8 dB above each
// centre), while a broad plateau is followed: the envelope describes the spectrum's shape, not its peaks.
TEST(SpectralEnvelope, NarrowPeaksBarelyLiftTheEnvelopeWhileBroadShapesAreFollowed)
{
    auto engine = makeWorkerEngine();

    std::array<float, shortBinCount> spectrum{};
    spectrum.fill(-80.0f);
    const size_t peakBin = 300;
    spectrum[peakBin] = -20.0f;
    engine->estimateSpectralEnvelope(spectrum, engine->shortLowerEnvelopeDb, engine->shortEnvelopeDb);
    for (size_t j = 0; j < (size_t) shortBinCount; ++j)
        ASSERT_LT(engine->shortEnvelopeDb[j], -79.5f) << "bin " << j;

    std::array<float, longBinCount> longSpectrum{};
    longSpectrum.fill(-80.0f);
    longSpectrum[peakBin] = -20.0f;
    engine->estimateLongSpectralEnvelope(longSpectrum, engine->longLowerEnvelopeDb, engine->longEnvelopeDb);
    for (size_t k = 0; k <= (size_t) engine->maxLongBin; ++k)
        ASSERT_LT(engine->longEnvelopeDb[k], -79.0f) << "bin " << k;

    // A plateau 20 dB up over 300 bins: the envelope reaches it in the middle and stays flat outside.
    spectrum.fill(-80.0f);
    for (size_t j = 300; j < 600; ++j)
        spectrum[j] = -60.0f;
    engine->estimateSpectralEnvelope(spectrum, engine->shortLowerEnvelopeDb, engine->shortEnvelopeDb);
    EXPECT_NEAR(engine->shortEnvelopeDb[450], -60.0f, 0.5f);
    EXPECT_NEAR(engine->shortEnvelopeDb[100], -80.0f, 0.01f);
    EXPECT_NEAR(engine->shortEnvelopeDb[1000], -80.0f, 0.01f);
}
} // namespace

/*
 * Checks the spectral views an analysis engine derives from its input and key signals. The first
 * tests read the lookup tables that prepare() builds and compare them with frequencies worked out
 * here. The next group calls the analysis stages directly on made-up spectra, with views owned by
 * the test, so a single stage can be judged alone. The last group feeds samples through push() and
 * reads the engine's own input and sidechain views afterwards. Those views carry smoothed state
 * from frame to frame, so tests start from a new engine and push enough samples for the values to
 * settle.
 */
#include "engine/ResonanceSuppressorDSP.h"
#include "engine/ViewStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using orvane::ResonanceSuppressorDSP;
using orvane::SpectralViews;
using orvane::SuppressorSettings;

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float floorDb = orvane::dbFloor;
// Two rates lie below 88.2 kHz and two above, so both low-tracker decimation factors (4 and 8) get
// exercised.
const double sampleRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// Block size 512 and one channel are shared by the tests here; only the sample rate varies. Each
// call builds a separate engine, so no smoothed state leaks from one signal or rate to the next.
std::unique_ptr<ResonanceSuppressorDSP> preparedEngine(double sampleRate = 48000.0)
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(sampleRate, 512, 1);
    return engine;
}

// Runs the analysis one sample at a time, without going through audio blocks. An empty key
// function means a key of 0.0 for every sample. The index n starts at 0 on each call, so a second
// push() on the same engine restarts a sine at phase zero while the engine's state carries on.
void push(ResonanceSuppressorDSP& engine, int count, const std::function<float(int)>& input,
          const SuppressorSettings& settings = {}, const std::function<float(int)>& key = {})
{
    // The bridge lives only for this call; whatever the analysis writes to it is dropped, because
    // the tests read the engine's fields instead.
    orvane::AnalyzerDataBridge bridge;
    for (int n = 0; n < count; ++n)
        engine.pushAnalysisSample(input(n), key ? key(n) : 0.0f, settings, bridge);
}

std::function<float(int)> sine(double frequencyHz, double sampleRate, float amplitude)
{
    // The phase is computed in double and narrowed only after the sine, since n reaches hundreds
    // of thousands in the longer runs and a float phase would lose precision there.
    return [=](int n) { return amplitude * static_cast<float>(std::sin(2.0 * pi * frequencyHz * n / sampleRate)); };
}

// Successive calls draw successive random values and ignore the index, so the order and number of
// calls decide the signal. The seed makes a run repeatable, but std::normal_distribution may give
// different values in another standard library, so expectations on noise need margins and not
// exact numbers.
std::function<float(int)> noise(float deviation, unsigned seed)
{
    // Held through shared_ptr so that the lambda can stay const and copyable; copies of the
    // returned function draw from the same generator instead of replaying the sequence.
    auto generator = std::make_shared<std::mt19937>(seed);
    auto distribution = std::make_shared<std::normal_distribution<float>>(0.0f, deviation);
    return [=](int) { return (*distribution)(*generator); };
}

// Distance is measured as a log ratio, which suits log-spaced tables and needs positive
// frequencies. With entries at 100 and 200 Hz, 145 Hz picks 200 (ratio 1.38) and not 100 (ratio
// 1.45), although 100 is closer in hertz. A tie keeps the lower index.
template <std::size_t N> int nearestIndex(const std::array<float, N>& frequenciesHz, double frequencyHz)
{
    int best = 0;
    for (int i = 1; i < (int) N; ++i)
        if (std::abs(std::log(frequenciesHz[(size_t) i] / frequencyHz)) <
            std::abs(std::log(frequenciesHz[(size_t) best] / frequencyHz)))
            best = i;
    return best;
}

template <std::size_t N> int argmax(const std::array<float, N>& values)
{
    // On equal values max_element returns the first, so a completely flat view gives index 0.
    return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

// Median of the values whose frequency is more than an octave from frequencyHz (and inside [lowHz, highHz]).
template <std::size_t N>
float medianAwayFrom(const std::array<float, N>& values, const std::function<double(int)>& frequencyOf,
                     double frequencyHz, double lowHz, double highHz)
{
    std::vector<float> away;
    for (int i = 0; i < (int) N; ++i)
    {
        // The caller supplies the index-to-frequency mapping, so the same helper serves log-spaced
        // tables and linearly spaced FFT bins.
        const double f = frequencyOf(i);
        if (f >= lowHz && f <= highHz && std::abs(std::log2(f / frequencyHz)) > 1.0)
            away.push_back(values[(size_t) i]);
    }
    // Only the middle element has to be in its sorted place, so a partial sort is enough. For an
    // even count this takes the upper of the two middle values, for example the fifth smallest of
    // eight. The frequency range must leave at least one value, or there is no element to read.
    std::nth_element(away.begin(), away.begin() + (long) away.size() / 2, away.end());
    return away[away.size() / 2];
}

template <std::size_t N> bool allFinite(const std::array<float, N>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Describes the state right after a clear: levels at the dB floor, prominences, their smoothing
// states and the tracker accumulators at exactly zero. An ASSERT here leaves only this helper, so
// the calling test continues with its next check.
void expectSilent(const SpectralViews& v, const char* what)
{
    // Arrays are grouped by type, because a braced list of pointers in a range-for must have one
    // element type and std::array types differ with their length.
    for (const auto* levels : {&v.outlineDb, &v.outlineLowerEnvelopeDb, &v.outlineEnvelopeDb})
        for (float x : *levels)
            ASSERT_EQ(x, floorDb) << what;
    for (const auto* levels : {&v.cqtMagnitudeDb, &v.cqtLowerEnvelopeDb, &v.cqtEnvelopeDb})
        for (float x : *levels)
            ASSERT_EQ(x, floorDb) << what;
    for (const auto* levels : {&v.lowTrackerDb, &v.lowTrackerLowerEnvelopeDb, &v.lowTrackerEnvelopeDb})
        for (float x : *levels)
            ASSERT_EQ(x, floorDb) << what;
    for (const auto* values : {&v.outlineProminence, &v.outlineProminenceState})
        for (float x : *values)
            ASSERT_EQ(x, 0.0f) << what;
    for (const auto* values : {&v.cqtProminence, &v.cqtProminenceState})
        for (float x : *values)
            ASSERT_EQ(x, 0.0f) << what;
    for (const auto* values :
         {&v.coarseProminenceA, &v.coarseProminenceStateA, &v.coarseProminenceB, &v.coarseProminenceStateB})
        for (float x : *values)
            ASSERT_EQ(x, 0.0f) << what;
    for (const auto* values : {&v.longProminence, &v.longProminenceState})
        for (float x : *values)
            ASSERT_EQ(x, 0.0f) << what;
    for (const auto* values : {&v.lowTrackerRe, &v.lowTrackerIm})
        for (float x : *values)
            ASSERT_EQ(x, 0.0f) << what;
    // A cleared view holds the flatness floor, whereas analysed silence reads 0 dB. This line
    // therefore tells a real clear from an engine that was merely fed zeros.
    EXPECT_EQ(v.spectralFlatnessDb, orvane::flatnessFloorDb) << what;
}

// A lookup's position (index + fraction) read back as a frequency on its log-spaced table.
template <std::size_t N> double lookupFrequency(const std::array<float, N>& table, int index, float fraction)
{
    // The last entry has no upper neighbour, so the fraction is ignored there instead of reading
    // past the table.
    if (index >= (int) N - 1)
        return table[N - 1];
    // Interpolates geometrically: halfway between 100 and 200 Hz gives 100 * 2^0.5 = 141.4 Hz, not
    // 150.
    return table[(size_t) index] * std::pow(table[(size_t) index + 1] / table[(size_t) index], (double) fraction);
}

// Checks one bin-to-table lookup at one sample rate: indices and fractions in range, positions
// that do not run backwards, and a position that reads back as the bin's own frequency.
template <std::size_t N>
void expectLogLookup(const char* name, double fs, const std::array<float, N>& table,
                     const std::array<int, orvane::shortBinCount>& index,
                     const std::array<float, orvane::shortBinCount>& fraction)
{
    double previous = -1.0;
    for (int k = 0; k < orvane::shortBinCount; ++k)
    {
        const int i = index[(size_t) k];
        const float t = fraction[(size_t) k];
        ASSERT_GE(i, 0) << name << " at " << fs << " bin " << k;
        ASSERT_LE(i, (int) N - 1) << name << " at " << fs << " bin " << k;
        ASSERT_GE(t, 0.0f) << name << " at " << fs << " bin " << k;
        ASSERT_LE(t, 1.0f) << name << " at " << fs << " bin " << k;
        // Index and fraction are joined because the same point can be written two ways: index 4
        // with fraction 1 and index 5 with fraction 0 are both position 5.
        const double position = static_cast<float>(i) + t;
        ASSERT_GE(position, previous - 1e-6) << name << " at " << fs << " bin " << k;
        previous = position;

        // Bins outside the table are expected to stick to its nearest end, so the reference
        // frequency is clamped the same way before comparing. Bin 0, at 0 Hz, must read as the
        // first table entry.
        const double f =
            std::min(std::max(k * fs / orvane::shortFftSize, (double) table.front()), (double) table.back());
        // The tolerance is on the ratio, 0.2 percent, so it is equally strict at low and high
        // frequencies.
        ASSERT_NEAR(lookupFrequency(table, i, t) / f, 1.0, 2e-3) << name << " at " << fs << " bin " << k;
    }
}
} // namespace

//==============================================================================
TEST(DetectorViewTables, LookupsAreMonotonicAndCoverEveryBin)
{
    for (const double fs : sampleRates)
    {
        auto engine = preparedEngine(fs);
        const auto& t = engine->viewTables;
        expectLogLookup("outline", fs, t.outlineFrequencyHz, t.binToOutlineIndex, t.binToOutlineFraction);
        expectLogLookup("constant-Q", fs, t.cqtCentreHz, t.binToCqtIndex, t.binToCqtFraction);
        expectLogLookup("coarse A", fs, t.coarseCentreHzA, t.binToCoarseIndexA, t.binToCoarseFractionA);
        expectLogLookup("coarse B", fs, t.coarseCentreHzB, t.binToCoarseIndexB, t.binToCoarseFractionB);

        double previous = -1.0;
        for (int k = 0; k < orvane::shortBinCount; ++k)
        {
            // The long spectrum is linear in frequency, so it gets its own check in place of
            // expectLogLookup. Its fraction must stay below 1, and the index must be a valid long
            // bin.
            const int i = t.binToLongIndex[(size_t) k];
            const float frac = t.binToLongFraction[(size_t) k];
            ASSERT_GE(i, 0);
            ASSERT_LT(i, orvane::longBinCount);
            ASSERT_GE(frac, 0.0f);
            ASSERT_LT(frac, 1.0f);
            const double position = static_cast<float>(i) + frac;
            ASSERT_GE(position, previous - 1e-6) << "long at " << fs << " bin " << k;
            previous = position;
            // Long bins are read only from 45 Hz to the lower of 0.48 * fs and 6 kHz, which is 6
            // kHz at all four rates. At 48 kHz, short bin 1 (23.4 Hz) is clamped to 45 Hz and
            // lands at 45 * 4096 / 48000 = 3.84; short bin 43 (1007.8 Hz) lands at 86.
            const double f = std::min(std::max(k * fs / 2048.0, 45.0), std::min(0.48 * fs, 6000.0));
            ASSERT_NEAR(position * fs / 4096.0, f, 0.01) << "long at " << fs << " bin " << k;
        }

        for (int k = 0; k < orvane::shortBinCount; ++k)
        {
            const double f = k * fs / 2048.0;
            if (f < 150.0)
            {
                // Below the first outline point the index itself must be 0.
                EXPECT_EQ(t.binToOutlineIndex[(size_t) k], 0) << fs << " bin " << k;
            }
            if (f > 16000.0)
            {
                // The index must be 111 itself. Index 110 with fraction 1 is the same position and
                // would satisfy the lookup check above, but not this one.
                EXPECT_EQ(t.binToOutlineIndex[(size_t) k], 111) << fs << " bin " << k;
            }
        }
    }
}

TEST(DetectorViewTables, FrequencyTablesSpanTheirRanges)
{
    auto engine = preparedEngine();
    const auto& t = engine->viewTables;
    EXPECT_NEAR(t.outlineFrequencyHz.front(), 150.0f, 1e-3f);
    EXPECT_NEAR(t.outlineFrequencyHz.back(), 16000.0f, 0.05f);
    EXPECT_NEAR(t.cqtCentreHz.front(), 140.0f, 1e-3f);
    EXPECT_NEAR(t.cqtCentreHz.back(), 11000.0f, 0.05f);
    EXPECT_NEAR(t.lowTrackerFrequencyHz.front(), 20.0f, 1e-4f);
    EXPECT_NEAR(t.lowTrackerFrequencyHz.back(), 180.0f, 1e-3f);

    // Third-octave set: nominal centres 25 * 2^(i/3), the top band closed at 20 kHz.
    EXPECT_NEAR(t.coarseCentreHzA[9], 200.0f, 1e-3f);
    // 25 * 2^(28/3) is about 16127 Hz, the last centre that follows the third-octave formula.
    EXPECT_NEAR(t.coarseCentreHzA[28], 25.0f * std::pow(2.0f, 28.0f / 3.0f), 0.05f);
    EXPECT_EQ(t.coarseCentreHzA[29], 20000.0f);
    // The low edge still comes from the nominal centre: 25 * 2^(29/3) = 20318.7 Hz, divided by
    // 2^(1/6), gives 18101.9 Hz. Only the centre and the high edge are pulled in to 20 kHz.
    EXPECT_NEAR(t.coarseLowEdgeHzA[29], 18101.9f, 0.1f);
    EXPECT_EQ(t.coarseHighEdgeHzA[29], 20000.0f);

    // ERB-rate set: fixed end bands, and neighbouring bands that meet.
    EXPECT_EQ(t.coarseCentreHzB[0], 20.0f);
    EXPECT_EQ(t.coarseLowEdgeHzB[0], 20.0f);
    EXPECT_NEAR(t.coarseHighEdgeHzB[0], 39.602577f, 1e-4f);
    EXPECT_EQ(t.coarseCentreHzB[29], 20000.0f);
    EXPECT_NEAR(t.coarseLowEdgeHzB[29], 18522.791f, 1e-2f);
    for (int i = 0; i + 1 < orvane::coarseBandCount; ++i)
    {
        EXPECT_LT(t.coarseCentreHzA[(size_t) i], t.coarseCentreHzA[(size_t) i + 1]);
        EXPECT_LT(t.coarseCentreHzB[(size_t) i], t.coarseCentreHzB[(size_t) i + 1]);
        // Compared as a ratio, so a gap or overlap of up to 0.1 percent of the edge frequency is
        // accepted at each boundary.
        EXPECT_NEAR(t.coarseHighEdgeHzB[(size_t) i] / t.coarseLowEdgeHzB[(size_t) i + 1], 1.0f, 1e-3f) << i;
    }
}

TEST(DetectorViewTables, ConstantQBandsCoverTheirBins)
{
    auto engine48 = preparedEngine(48000.0);
    const auto& t48 = engine48->viewTables;
    // With bins 23.4375 Hz apart, the 140 Hz band falls at 5.97 and so owns just bin 6. The 11 kHz
    // band falls at 469.3 and spans bins 461 to 478, about 10.8 to 11.2 kHz.
    EXPECT_EQ(t48.cqtStartBin[0], 6);
    EXPECT_EQ(t48.cqtBinCount[0], 1);
    EXPECT_EQ(t48.cqtStartBin[87], 461);
    EXPECT_EQ(t48.cqtBinCount[87], 18);

    for (const double fs : sampleRates)
    {
        auto engine = preparedEngine(fs);
        const auto& t = engine->viewTables;
        for (int k = 0; k < orvane::cqtBandCount; ++k)
        {
            const int start = t.cqtStartBin[(size_t) k], count = t.cqtBinCount[(size_t) k];
            // Bin 0 (0 Hz) must stay out of every band, and each band needs at least one bin even
            // where the bands are narrower than the bin spacing.
            ASSERT_GE(start, 1) << fs << " band " << k;
            ASSERT_GE(count, 1) << fs << " band " << k;
            ASSERT_LE(count, orvane::cqtMaxBinsPerBand) << fs << " band " << k;
            // The last bin used may be 1024 at most, the Nyquist bin of a 2048-point transform.
            ASSERT_LE(start + count - 1, 1024) << fs << " band " << k;
            // The weights must add up to something positive, and to no more than the bin count, so
            // a band's average weight is at most 1.
            ASSERT_GT(t.cqtWeightSum[(size_t) k], 0.0f) << fs << " band " << k;
            ASSERT_LE(t.cqtWeightSum[(size_t) k], (float) count + 1e-4f) << fs << " band " << k;
        }
    }
}

TEST(DetectorViewTables, TrackerCoefficientsAndOscillatorStepsAreInRange)
{
    for (const double fs : sampleRates)
    {
        auto engine = preparedEngine(fs);
        const auto& t = engine->viewTables;
        EXPECT_EQ(engine->lowTrackerDecimation, fs >= 88200.0 ? 8 : 4);
        for (int k = 0; k < orvane::lowTrackerBinCount; ++k)
        {
            EXPECT_GE(t.lowTrackerCoefficient[(size_t) k], 2.5e-5f);
            EXPECT_LE(t.lowTrackerCoefficient[(size_t) k], 0.0035f);
            // The angle is recovered from the stored sine and cosine. That is unambiguous because
            // the steps are small: 180 Hz at 44.1 kHz with decimation 4 advances about 0.103
            // radians per step, far below pi.
            const double step = std::atan2(t.lowTrackerStepSin[(size_t) k], t.lowTrackerStepCos[(size_t) k]);
            EXPECT_NEAR(step, 2.0 * pi * t.lowTrackerFrequencyHz[(size_t) k] * engine->lowTrackerDecimation / fs, 1e-6);
        }
    }
}

//==============================================================================
// Stages on synthetic spectra, called directly on views of their own.
TEST(DetectorViewStages, FlatSpectrumSettlesAtThePeakTermOffsets)
{
    // With the same level everywhere no bin exceeds its surroundings, so what remains in each view
    // is a small constant that depends on frequency. The expected numbers pin those constants per
    // range.
    auto engine = preparedEngine();
    const auto& t = engine->viewTables;
    auto views = std::make_unique<SpectralViews>();
    orvane::ShortSpectrumArray flat;
    flat.fill(-40.0f);
    orvane::LongSpectrumArray longFlat;
    longFlat.fill(-40.0f);

    // Prominence is smoothed over frames, so the stages run many times on the same input before
    // the result is read.
    for (int frame = 0; frame < 400; ++frame)
    {
        engine->updateLogSpectrumOutline(flat, *views);
        engine->updateCoarseSpectralContext(flat, *views);
        engine->updateCqtAnalysisMagnitudes(flat, *views);
        // Passing the same array as spectrum and envelope makes the excess zero in every long bin.
        engine->updateLongResolutionProminence(longFlat, longFlat, *views);
    }

    EXPECT_NEAR(views->spectralFlatnessDb, 0.0f, 1e-3f);
    for (int i = 0; i < orvane::outlinePointCount; ++i)
        EXPECT_NEAR(views->outlineProminence[(size_t) i], t.outlineFrequencyHz[(size_t) i] < 600.0f ? 0.124f : 0.041f,
                    1e-4f);
    for (int b = 0; b < orvane::coarseBandCount; ++b)
    {
        const float c = t.coarseCentreHzA[(size_t) b];
        // The -1 marks bands between 250 and 300 Hz, which are left unchecked; in this set that is
        // only band 10, centred at 252 Hz. A flat spectrum has 0 dB flatness and so counts as
        // noisy, which is why the high bands carry the factor 0.82.
        const float expected = c < 42.0f ? 0.096f * 0.34f : c < 250.0f ? 0.096f : c >= 300.0f ? 0.0224f * 0.82f : -1.0f;
        if (expected >= 0.0f)
        {
            EXPECT_NEAR(views->coarseProminenceA[(size_t) b], expected, 1e-4f) << "band " << b;
        }
    }
    for (int k = 0; k < orvane::cqtBandCount; ++k)
    {
        const float c = t.cqtCentreHz[(size_t) k];
        // The first and last bands are expected at zero, unlike their inner neighbours.
        const float expected = (k == 0 || k == 87) ? 0.0f : c < 600.0f ? 0.1152f : c < 2500.0f ? 0.0304f : 0.0344f;
        EXPECT_NEAR(views->cqtProminence[(size_t) k], expected, 1e-4f) << "band " << k;
    }
    const double binHz = 48000.0 / 4096.0;
    for (int i = 1; i < orvane::longBinCount; ++i)
    {
        const double f = i * binHz;
        // Both limits belong to the analysed range: bin 3 (35.2 Hz) expects 0, bin 4 (46.9 Hz)
        // expects 0.0648, and bin 512, at exactly 6000 Hz, still expects 0.0136.
        const float expected = (f < 45.0 || f > 6000.0) ? 0.0f : f < 120.0 ? 0.0648f : f < 600.0 ? 0.0552f : 0.0136f;
        EXPECT_NEAR(views->longProminence[(size_t) i], expected, 1e-4f) << "bin " << i;
    }
}

TEST(DetectorViewStages, TonalFramesRaiseLowCoarseBandsAndNoisyFramesLowerHighOnes)
{
    auto engine = preparedEngine();
    const auto& t = engine->viewTables;
    orvane::ShortSpectrumArray flat;
    flat.fill(-50.0f);
    // Each run has its own state array, because the update carries state from frame to frame and
    // sharing it would mix the two flatness values.
    orvane::CoarseBandArray tonalState{}, tonal{}, noisyState{}, noisy{};
    for (int frame = 0; frame < 400; ++frame)
    {
        // The spectrum is the same in both calls; only the flatness argument differs, -30 dB for a
        // tonal frame and -6 dB for a noisy one.
        orvane::updateCoarseBandProminence(flat, t.coarseCentreHzA, t.coarseLowEdgeHzA, t.coarseHighEdgeHzA, tonalState,
                                           tonal, -30.0f, 48000.0f, 256);
        orvane::updateCoarseBandProminence(flat, t.coarseCentreHzA, t.coarseLowEdgeHzA, t.coarseHighEdgeHzA, noisyState,
                                           noisy, -6.0f, 48000.0f, 256);
    }
    const int low = 6, high = 20; // 100 Hz and 2.5 kHz
    // Tonal frames scale the low band by 1.24 and noisy frames scale the high band by 0.82. The
    // two other checks make sure that neither factor touches the opposite range.
    EXPECT_NEAR(tonal[low], 0.096f * 1.24f, 1e-4f);
    EXPECT_NEAR(noisy[low], 0.096f, 1e-4f);
    EXPECT_NEAR(tonal[high], 0.0224f, 1e-4f);
    EXPECT_NEAR(noisy[high], 0.0224f * 0.82f, 1e-4f);
}

TEST(DetectorViewStages, OneLongHopEqualsFourShortHops)
{
    // The smoothing must follow elapsed time and not the number of calls, so that detection
    // behaves alike at different hop sizes. One update with a hop four times as long has to end in
    // the same state as four short ones.
    auto engine = preparedEngine();
    orvane::ShortSpectrumArray spectrum;
    orvane::LongSpectrumArray longSpectrum, longEnvelope;
    // A narrow bump of 30 dB over a -60 dB base, centred on short bin 43. The long spectrum puts
    // it on bin 86, which is the same frequency because long bins are half as wide.
    for (int k = 0; k < orvane::shortBinCount; ++k)
        spectrum[(size_t) k] = -60.0f + 30.0f * std::exp(-0.5f * std::pow(static_cast<float>(k - 43) / 1.5f, 2.0f));
    for (int k = 0; k < orvane::longBinCount; ++k)
    {
        longSpectrum[(size_t) k] = -60.0f + 30.0f * std::exp(-0.5f * std::pow(static_cast<float>(k - 86) / 1.5f, 2.0f));
        longEnvelope[(size_t) k] = -60.0f;
    }

    auto shortHops = std::make_unique<SpectralViews>();
    auto longHop = std::make_unique<SpectralViews>();
    // The stages take no hop argument, so the hop is set on the engine before each run. The short
    // and long hops must change together.
    engine->analysisHopSamples = 256;
    engine->longHopSamples = 1024;
    for (int frame = 0; frame < 4; ++frame)
    {
        engine->updateLogSpectrumOutline(spectrum, *shortHops);
        engine->updateCoarseSpectralContext(spectrum, *shortHops);
        engine->updateCqtAnalysisMagnitudes(spectrum, *shortHops);
        engine->updateLongResolutionProminence(longSpectrum, longEnvelope, *shortHops);
    }
    engine->analysisHopSamples = 1024;
    engine->longHopSamples = 4096;
    engine->updateLogSpectrumOutline(spectrum, *longHop);
    engine->updateCoarseSpectralContext(spectrum, *longHop);
    engine->updateCqtAnalysisMagnitudes(spectrum, *longHop);
    engine->updateLongResolutionProminence(longSpectrum, longEnvelope, *longHop);

    // Compares the smoothing states directly, with a tolerance that is part absolute and part
    // relative, so large and near-zero entries are both judged fairly.
    const auto expectSame = [](const auto& a, const auto& b, const char* what)
    {
        float largest = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_NEAR(a[i], b[i], 1e-4f + 1e-4f * std::abs(a[i])) << what << " " << i;
            largest = std::max(largest, a[i]);
        }
        // Guards against an empty pass: two states that both stayed at zero would match perfectly.
        EXPECT_GT(largest, 1.0f) << what << " should have moved";
    };
    expectSame(shortHops->outlineProminenceState, longHop->outlineProminenceState, "outline");
    expectSame(shortHops->coarseProminenceStateA, longHop->coarseProminenceStateA, "coarse A");
    expectSame(shortHops->cqtProminenceState, longHop->cqtProminenceState, "constant-Q");
    expectSame(shortHops->longProminenceState, longHop->longProminenceState, "long");
}

TEST(DetectorViewStages, LongBinsOutsideTheAnalysedRangeDecay)
{
    auto engine = preparedEngine();
    auto views = std::make_unique<SpectralViews>();
    orvane::LongSpectrumArray spectrum, envelope;
    // A 40 dB excess in every bin means that a bin outside the range would show a large prominence
    // if it were analysed after all.
    spectrum.fill(-20.0f);
    envelope.fill(-60.0f);
    const int at40Hz = 3, at7kHz = 597; // 35.2 Hz; 6996 Hz, above the 6 kHz bin
    // The states start at 1 so that a decay can be seen; from zero there would be nothing to
    // measure.
    for (const int bin : {at40Hz, at7kHz})
        views->longProminenceState[(size_t) bin] = 1.0f;
    engine->updateLongResolutionProminence(spectrum, envelope, *views);
    for (const int bin : {at40Hz, at7kHz})
    {
        EXPECT_EQ(views->longProminence[(size_t) bin], 0.0f);
        // One update multiplies the leftover state by 0.74 while the visible prominence drops to
        // zero at once.
        EXPECT_NEAR(views->longProminenceState[(size_t) bin], 0.74f, 1e-6f);
    }
    EXPECT_GT(views->longProminence[100], 10.0f); // a bin in range sees the 40 dB excess
}

TEST(DetectorViewStages, InterpolateCoarseArrayIsLinearInLogFrequency)
{
    auto engine = preparedEngine();
    const auto& centres = engine->viewTables.coarseCentreHzA;
    orvane::CoarseBandArray values{};
    // Values rise by 3 per band, so a result shows directly which bands were mixed and in what
    // proportion.
    for (int b = 0; b < orvane::coarseBandCount; ++b)
        values[(size_t) b] = 3.0f * static_cast<float>(b) + 1.0f;

    struct Case
    {
        float frequencyHz;
        float expected;
    };
    // Frequencies below the first centre, zero and NaN all give the first value; those above the
    // last centre, infinity included, give the last. The geometric mean of centres 9 and 10 is
    // their log midpoint, so 28 and 31 give 29.5. A quarter step from band 20 gives 61 + 0.25 * 3
    // = 61.75.
    const Case cases[] = {
        {10.0f, values[0]},
        {0.0f, values[0]},
        {std::numeric_limits<float>::quiet_NaN(), values[0]},
        {22000.0f, values[29]},
        {std::numeric_limits<float>::infinity(), values[29]},
        {centres[9], values[9]},
        {std::sqrt(centres[9] * centres[10]), 0.5f * (values[9] + values[10])},
        {centres[20] * std::pow(centres[21] / centres[20], 0.25f), values[20] + 0.25f * (values[21] - values[20])},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(orvane::interpolateCoarseArray(values, centres, c.frequencyHz), c.expected, 1e-3f) << c.frequencyHz;
}

TEST(DetectorViewStages, ValueAtBinReadsBetweenPointsAndStopsAtTheEnds)
{
    std::array<float, 4> values{0.0f, 10.0f, 20.0f, 40.0f};
    // A quarter of the way from 10 to 20 gives 12.5.
    EXPECT_FLOAT_EQ(orvane::valueAtBin(values, 1, 0.25f), 12.5f);
    EXPECT_FLOAT_EQ(orvane::valueAtBin(values, 3, 0.0f), 40.0f);
    // An index outside the array gives the end value and drops the fraction: 7 reads the last
    // value, and -2 with fraction 0.5 reads 0 and not 5.
    EXPECT_FLOAT_EQ(orvane::valueAtBin(values, 7, 0.5f), 40.0f);
    EXPECT_FLOAT_EQ(orvane::valueAtBin(values, -2, 0.5f), 0.0f);
    // A fraction above 1 is limited to 1, so the read stops at the next point, 10, and does not
    // extrapolate to 30.
    EXPECT_FLOAT_EQ(orvane::valueAtBin(values, 0, 3.0f), 10.0f);
}

//==============================================================================
// Views of a running worker engine on signals whose answer is known.
TEST(DetectorViews, SineLandsInItsOutlinePointAndConstantQBand)
{
    struct Case
    {
        double sampleRate;
        double frequencyHz;
    };
    for (const auto c : {Case{48000.0, 1000.0}, Case{44100.0, 3150.0}, Case{96000.0, 470.0}, Case{192000.0, 7300.0}})
    {
        auto engine = preparedEngine(c.sampleRate);
        push(*engine, 16384, sine(c.frequencyHz, c.sampleRate, 0.5f));
        const auto& v = engine->inputViews;
        const auto& t = engine->viewTables;
        const int point = nearestIndex(t.outlineFrequencyHz, c.frequencyHz);
        const int band = nearestIndex(t.cqtCentreHz, c.frequencyHz);
        // One point of slack, since a tone can fall between two outline points or between FFT
        // bins, which are 93.75 Hz apart at 192 kHz. The constant-Q magnitude below has to hit its
        // band exactly.
        EXPECT_NEAR(argmax(v.outlineDb), point, 1) << c.sampleRate << " " << c.frequencyHz;
        EXPECT_NEAR(argmax(v.outlineProminence), point, 1) << c.sampleRate << " " << c.frequencyHz;
        EXPECT_EQ(argmax(v.cqtMagnitudeDb), band) << c.sampleRate << " " << c.frequencyHz;
        EXPECT_NEAR(argmax(v.cqtProminence), band, 1) << c.sampleRate << " " << c.frequencyHz;
        // The band reads mostly its strongest bin, with some of its weaker skirt bins mixed in.
        const int first = t.cqtStartBin[(size_t) band];
        // shortSpectrumDb still holds the engine's latest short spectrum, so the band is compared
        // with the very bins it covers.
        const float strongestBin =
            *std::max_element(engine->shortSpectrumDb.begin() + first,
                              engine->shortSpectrumDb.begin() + first + t.cqtBinCount[(size_t) band]);
        EXPECT_LE(v.cqtMagnitudeDb[(size_t) band], strongestBin) << c.sampleRate << " " << c.frequencyHz;
        EXPECT_GE(v.cqtMagnitudeDb[(size_t) band], strongestBin - 8.0f) << c.sampleRate << " " << c.frequencyHz;
    }
}

TEST(DetectorViews, TrackerSettlesAtTheSineLevel)
{
    struct Case
    {
        double sampleRate;
        int tracker;
    };
    for (const auto c : {Case{48000.0, 23}, Case{44100.0, 5}, Case{96000.0, 40}, Case{192000.0, 50}})
    {
        auto engine = preparedEngine(c.sampleRate);
        // The tone takes its frequency from the table, so it sits exactly on one tracker and no
        // detuning loss enters the level check.
        const double f = engine->viewTables.lowTrackerFrequencyHz[(size_t) c.tracker];
        // One and a half seconds at any rate, so the slow trackers have time to settle. Amplitude
        // 1 corresponds to 0 dB.
        push(*engine, static_cast<int>(1.5 * c.sampleRate), sine(f, c.sampleRate, 1.0f));
        const auto& v = engine->inputViews;
        EXPECT_NEAR(v.lowTrackerDb[(size_t) c.tracker], 0.0f, 0.5f) << c.sampleRate << " tracker " << c.tracker;
        EXPECT_EQ(argmax(v.lowTrackerDb), c.tracker) << c.sampleRate;
        for (int k = 0; k < orvane::lowTrackerBinCount; ++k)
            if (std::abs(std::log2(engine->viewTables.lowTrackerFrequencyHz[(size_t) k] / f)) >= 1.0)
            {
                EXPECT_LT(v.lowTrackerDb[(size_t) k], -20.0f) << c.sampleRate << " tracker " << k;
            }
        // The envelope has to stay well under the tone, or a steady sine would not stand out from
        // its own background.
        EXPECT_LT(v.lowTrackerEnvelopeDb[(size_t) c.tracker], v.lowTrackerDb[(size_t) c.tracker] - 3.0f);
    }
}

TEST(DetectorViews, OscillatorsKeepUnitAmplitude)
{
    auto engine = preparedEngine(44100.0);
    // Ten seconds at 44.1 kHz with decimation 4 is about 110000 rotation steps. Rounding errors
    // from repeated float rotation add up over such a run, and a drift in length would show up as
    // a wrong tracker level.
    push(*engine, 441000, [](int) { return 0.0f; });
    // viewTables holds the running oscillator values as well as fixed tables, so they are read
    // after the push.
    const auto& t = engine->viewTables;
    for (int k = 0; k < orvane::lowTrackerBinCount; ++k)
        EXPECT_NEAR(std::hypot(t.lowTrackerOscCos[(size_t) k], t.lowTrackerOscSin[(size_t) k]), 1.0f, 1e-4f);
}

TEST(DetectorViews, FlatnessSeparatesNoiseFromASine)
{
    auto noisy = preparedEngine();
    push(*noisy, 8192, noise(0.1f, 5));
    EXPECT_LT(noisy->inputViews.spectralFlatnessDb, 0.0f);
    EXPECT_GT(noisy->inputViews.spectralFlatnessDb, -3.0f);

    auto tonal = preparedEngine();
    push(*tonal, 8192, sine(1000.0, 48000.0, 0.5f));
    EXPECT_LT(tonal->inputViews.spectralFlatnessDb, -40.0f);
}

TEST(DetectorViews, NarrowPeakOverNoiseStandsOutOnlyAtItsFrequency)
{
    constexpr double fs = 48000.0, peakHz = 2000.0;
    auto engine = preparedEngine(fs);
    const auto background = noise(0.05f, 9);
    const auto tone = sine(peakHz, fs, 0.3f);
    // The noise is drawn once per sample, in order, as its sequence depends on the calls and not
    // on n.
    push(*engine, 32768, [&](int n) { return background(n) + tone(n); });
    const auto& v = engine->inputViews;
    const auto& t = engine->viewTables;

    // Noise alone has random local peaks of a few dB; the tone must stand far above their typical value.
    const auto expectStandsOut = [](float atPeak, float typicalAway, const char* view)
    {
        EXPECT_GT(atPeak, 6.0f) << view;
        EXPECT_LT(typicalAway, 2.5f) << view;
        // The ratio matters once the typical value exceeds 0.75; below that the fixed limit of 6
        // is the stricter one. A typical value of 1.5 demands more than 12 at the peak.
        EXPECT_GT(atPeak, 8.0f * typicalAway) << view;
    };

    const int point = nearestIndex(t.outlineFrequencyHz, peakHz);
    // On a log scale from 150 to 16000 Hz over points 0 to 111, 2 kHz falls near position 61.6.
    // The nearest point is 62, and the peak may show up on 61 instead, so the larger of the two
    // counts.
    expectStandsOut(std::max(v.outlineProminence[(size_t) point - 1], v.outlineProminence[(size_t) point]),
                    medianAwayFrom(
                        v.outlineProminence, [&](int i) { return (double) t.outlineFrequencyHz[(size_t) i]; }, peakHz,
                        150.0, 16000.0),
                    "outline");

    const int band = nearestIndex(t.cqtCentreHz, peakHz);
    expectStandsOut(
        v.cqtProminence[(size_t) band],
        medianAwayFrom(
            v.cqtProminence, [&](int i) { return (double) t.cqtCentreHz[(size_t) i]; }, peakHz, 140.0, 11000.0),
        "constant-Q");

    // 2000 * 4096 / 48000 = 170.67 rounds to bin 171; the search covers bins 170 to 172, as the
    // end iterator is exclusive.
    const int bin = static_cast<int>(std::lround(peakHz * 4096.0 / fs));
    expectStandsOut(*std::max_element(v.longProminence.begin() + bin - 1, v.longProminence.begin() + bin + 2),
                    medianAwayFrom(
                        v.longProminence, [&](int i) { return i * fs / 4096.0; }, peakHz, 45.0, 6000.0),
                    "long");
}

TEST(DetectorViews, LowPeakOverNoiseStandsOutInTheCoarseBands)
{
    constexpr double fs = 48000.0, peakHz = 200.0;
    auto engine = preparedEngine(fs);
    const auto background = noise(0.05f, 13);
    const auto tone = sine(peakHz, fs, 0.3f);
    push(*engine, 32768, [&](int n) { return background(n) + tone(n); });
    const auto& v = engine->inputViews;
    const auto& t = engine->viewTables;
    for (const auto* set : {&t.coarseCentreHzA, &t.coarseCentreHzB})
    {
        // The address of the centre table selects the matching prominence array, so centres and
        // values from different band sets cannot be mixed.
        const auto& prominence = set == &t.coarseCentreHzA ? v.coarseProminenceA : v.coarseProminenceB;
        const char* name = set == &t.coarseCentreHzA ? "A" : "B";
        const float atPeak = prominence[(size_t) nearestIndex(*set, peakHz)];
        const float typicalAway = medianAwayFrom(
            prominence, [&](int i) { return (double) (*set)[(size_t) i]; }, peakHz, 20.0, 20000.0);
        EXPECT_GT(atPeak, 6.0f) << name;
        EXPECT_LT(typicalAway, 2.5f) << name;
        EXPECT_GT(atPeak, 6.0f * typicalAway) << name;
        // Reading through the interpolation at the tone's frequency must show the peak too, even
        // where the nearest centre is not exactly 200 Hz.
        EXPECT_GT(orvane::interpolateCoarseArray(prominence, *set, (float) peakHz), 6.0f) << name;
    }
}

TEST(DetectorViews, SilenceGivesTheFloors)
{
    auto engine = preparedEngine();
    push(*engine, 16384, [](int) { return 0.0f; });
    const auto& v = engine->inputViews;
    for (float x : v.outlineDb)
        EXPECT_EQ(x, floorDb);
    for (float x : v.outlineEnvelopeDb)
        EXPECT_NEAR(x, floorDb, 1e-3f);
    for (const auto* levels : {&v.cqtMagnitudeDb, &v.cqtEnvelopeDb})
        for (float x : *levels)
            EXPECT_NEAR(x, floorDb, 1e-3f);
    for (float x : v.lowTrackerDb)
        EXPECT_EQ(x, floorDb);
    // Silence is a perfectly flat spectrum: flatness 0 dB and only the small peak-term offsets as prominence.
    EXPECT_NEAR(v.spectralFlatnessDb, 0.0f, 1e-3f);
    // These limits sit just above the constants that a flat spectrum settles at: 0.124 for the
    // outline, 0.1152 for constant-Q, 0.096 for coarse set A and 0.0648 for the long view.
    for (const float x : v.outlineProminence)
        EXPECT_LE(x, 0.125f);
    for (const float x : v.cqtProminence)
        EXPECT_LE(x, 0.116f);
    for (const float x : v.coarseProminenceA)
        EXPECT_LE(x, 0.097f);
    for (const float x : v.longProminence)
        EXPECT_LE(x, 0.065f);
}

TEST(DetectorViews, ResetReturnsEveryViewToSilence)
{
    auto engine = preparedEngine();
    SuppressorSettings settings;
    settings.sidechainEnabled = true;
    // The key must be enabled and carry a tone of its own, so that the sidechain views also have
    // something to clear.
    push(*engine, 16384, sine(60.0, 48000.0, 0.5f), settings, sine(1000.0, 48000.0, 0.5f));
    // Confirms that the views hold a signal before the reset; otherwise the checks below could
    // pass on an engine that had analysed nothing.
    ASSERT_GT(*std::max_element(engine->inputViews.lowTrackerDb.begin(), engine->inputViews.lowTrackerDb.end()),
              -20.0f);

    engine->reset();
    expectSilent(engine->inputViews, "input");
    expectSilent(engine->sidechainViews, "sidechain");
    for (int k = 0; k < orvane::lowTrackerBinCount; ++k)
    {
        // Cosine 1 and sine 0 put every oscillator back at phase zero, so a run after reset()
        // starts from the same point as the first.
        EXPECT_EQ(engine->viewTables.lowTrackerOscCos[(size_t) k], 1.0f);
        EXPECT_EQ(engine->viewTables.lowTrackerOscSin[(size_t) k], 0.0f);
    }
}

TEST(DetectorViews, NonFiniteInputNeverReachesTheViews)
{
    auto engine = preparedEngine();
    const auto tone = sine(90.0, 48000.0, 0.5f);
    // NaN arrives at every multiple of 997, starting with the very first sample, and infinity at
    // every later multiple of 1499: 13 and 8 times in 12000 samples. They are spread out so that
    // they meet the filters in many different states.
    push(*engine, 12000,
         [&](int n)
         {
             if (n % 997 == 0)
                 return std::numeric_limits<float>::quiet_NaN();
             if (n % 1499 == 0)
                 return std::numeric_limits<float>::infinity();
             return tone(n);
         });
    const auto& v = engine->inputViews;
    EXPECT_TRUE(allFinite(v.outlineDb) && allFinite(v.outlineEnvelopeDb) && allFinite(v.outlineProminence));
    EXPECT_TRUE(allFinite(v.cqtMagnitudeDb) && allFinite(v.cqtEnvelopeDb) && allFinite(v.cqtProminence));
    EXPECT_TRUE(allFinite(v.coarseProminenceA) && allFinite(v.coarseProminenceB));
    // The smoothed states are checked as well as the outputs, because a NaN that enters a
    // recursive value would stay there for all later frames.
    EXPECT_TRUE(allFinite(v.longProminence) && allFinite(v.longProminenceState));
    EXPECT_TRUE(allFinite(v.lowTrackerRe) && allFinite(v.lowTrackerIm) && allFinite(v.lowTrackerDb));
    EXPECT_TRUE(std::isfinite(v.spectralFlatnessDb));
    // The tone must still be tracked, so an engine that simply went silent on bad input would fail
    // here.
    EXPECT_GT(v.lowTrackerDb[(size_t) nearestIndex(engine->viewTables.lowTrackerFrequencyHz, 90.0)], -20.0f);
}

TEST(DetectorViews, SidechainTwinsFollowTheKeyAndClearWhenSwitchedOff)
{
    constexpr double fs = 48000.0;
    auto engine = preparedEngine(fs);
    const double trackerHz = engine->viewTables.lowTrackerFrequencyHz[30];
    const auto low = sine(trackerHz, fs, 0.5f);
    const auto mid = sine(1500.0, fs, 0.5f);
    SuppressorSettings settings;
    settings.sidechainEnabled = true;
    // The input is silent and only the key carries tones, so a signal in the input views could
    // come only from mixing the two paths.
    push(
        *engine, 48000, [](int) { return 0.0f; }, settings, [&](int n) { return low(n) + mid(n); });

    const auto& key = engine->sidechainViews;
    // Amplitude 0.5 is 20 * log10(0.5) = -6.02 dB.
    EXPECT_NEAR(key.lowTrackerDb[30], -6.0f, 0.6f);
    EXPECT_EQ(engine->inputViews.lowTrackerDb[30], floorDb);
    // 1500 * 4096 / 48000 is exactly bin 128, so no neighbouring bins need to be searched.
    const int bin = static_cast<int>(std::lround(1500.0 * 4096.0 / fs));
    EXPECT_GT(key.longProminence[(size_t) bin], 6.0f);
    // Silence still leaves a small constant prominence, about 0.0136 in this range, so the limit
    // is 0.1 and not zero.
    EXPECT_LT(engine->inputViews.longProminence[(size_t) bin], 0.1f);

    settings.sidechainEnabled = false;
    // A single sample is pushed: the switch-off must clear the sidechain views at once and not
    // wait for the next full hop.
    push(
        *engine, 1, [](int) { return 0.0f; }, settings);
    expectSilent(engine->sidechainViews, "sidechain after switch-off");
}

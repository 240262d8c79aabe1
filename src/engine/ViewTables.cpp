/*
 * Builds the frequency axes of the detector's views and the tables that carry a short-spectrum bin
 * onto each axis as an index and a fraction, which valueAtBin turns into an interpolated value.
 * prepareDetectorViews runs the builders in dependency order: the constant-Q weights and tracker
 * coefficients are derived from the log-spaced axes, and the coarse lookups from the coarse
 * centres. Resetting is separate: it silences both signals' views and restarts the oscillators
 * they share, but leaves the tables built for the current sample rate.
 */
#include "engine/ResonanceSuppressorDSP.h"

#include <cmath>

// Frequency tables of the detector views and the lookups from short bins onto them, built for the
// sample rate in prepare; and the silent state of the views.
namespace orvane
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Log-spaced tables: first and last frequency.
struct LogSpacing
{
    double firstHz;
    double lastHz;
};
// The outline and constant-Q spacings feed both the table and its bin lookup, so a changed limit
// here keeps the two in step.
constexpr LogSpacing outlineSpacing{150.0, 16000.0};
constexpr LogSpacing cqtSpacing{140.0, 11000.0};
constexpr LogSpacing lowTrackerSpacing{20.0, 180.0};

// Constant-Q half-width in octaves by centre frequency.
struct CqtWidthRow
{
    float upperLimitHz;
    double halfWidthOct;
};
constexpr CqtWidthRow cqtWidthRows[] = {
    {300.0f, 0.05}, {700.0f, 0.045}, {2500.0f, 0.038}, {6500.0f, 0.032}, {noUpperLimitHz, 0.026},
};

// Tracker integration length in cycles of its own frequency.
struct TrackerIntegrationRow
{
    float upperLimitHz;
    double cycles;
};
constexpr TrackerIntegrationRow trackerIntegrationRows[] = {
    {45.0f, 6.4},
    {85.0f, 5.4},
    {130.0f, 4.6},
    {noUpperLimitHz, 3.8},
};
// Limits on the per-update coefficient: 0.0035 corresponds to a time constant of about 285
// updates, 2.5e-5 to 40000.
constexpr double trackerCoefficientMin = 2.5e-5, trackerCoefficientMax = 0.0035;

// ERB-rate set: band spacing in ERB-rate units, its offset, and the half-band in the same units.
constexpr double erbStep = 1.4094948, erbOffset = 0.7787313, erbHalfBand = 0.7047474;
// These continue the neighbouring bands without a gap: they equal the low edge of band 1 and the
// high edge of band 28 as prepareErbSet computes them.
constexpr float erbFirstHighEdgeHz = 39.602577f, erbLastLowEdgeHz = 18522.791f;

constexpr float lowestViewHz = 20.0f, highestViewHz = 20000.0f;

// Neighbouring points have a constant ratio and both ends are hit. For the outline's 112 points it
// is (16000 / 150)^(1/111), about 1.043. N must be at least 2, or the exponent divides by zero.
template <std::size_t N> void fillLogSpaced(std::array<float, N>& table, LogSpacing spacing)
{
    for (std::size_t i = 0; i < N; ++i)
        table[i] = static_cast<float>(spacing.firstHz * std::pow(spacing.lastHz / spacing.firstHz,
                                                                 static_cast<double>(i) / static_cast<double>(N - 1)));
}

double binFrequency(int bin, double sampleRate)
{
    return bin * sampleRate / shortFftSize;
}

// Lookup onto a log-spaced table: the position is exact in log-frequency.
template <std::size_t N>
void prepareLogSpacedLookup(LogSpacing spacing, double sampleRate, std::array<int, shortBinCount>& index,
                            ShortSpectrumArray& fraction)
{
    constexpr int lastPoint = static_cast<int>(N) - 1;
    const double logFirst = std::log(spacing.firstHz);
    const double logSpan = std::max(std::log(spacing.lastHz) - logFirst, 1.0e-4);
    for (int k = 0; k < shortBinCount; ++k)
    {
        // Clamping comes before the logarithm because bin 0 is 0 Hz. Bins outside the table
        // therefore read its first or last point.
        const double f = std::min(std::max(binFrequency(k, sampleRate), spacing.firstHz), spacing.lastHz);
        const double p = (std::log(f) - logFirst) * lastPoint / logSpan;
        // The top of the range gives index lastPoint with fraction 0. valueAtBin then steps the
        // index back by one and adds 1 to the fraction, which still reads the last point.
        const int i = std::min(std::max(static_cast<int>(std::floor(p)), 0), lastPoint);
        index[(size_t) k] = i;
        fraction[(size_t) k] = static_cast<float>(p - i);
    }
}

// Lookup onto a coarse set: the band whose centre is below the bin, and the log-frequency fraction
// towards the next centre.
void prepareCoarseLookup(const CoarseBandArray& centresHz, double sampleRate, std::array<int, shortBinCount>& index,
                         ShortSpectrumArray& fraction)
{
    for (int k = 0; k < shortBinCount; ++k)
    {
        const double f = std::min(std::max(binFrequency(k, sampleRate), static_cast<double>(centresHz.front())),
                                  static_cast<double>(centresHz.back()));
        int e = 0;
        // The search runs downwards from the second-last band, so index + 1 is a valid centre. A
        // bin exactly on a centre takes the band below with fraction 1, which reads the same
        // value.
        for (int b = coarseBandCount - 2; b > 0; --b)
            if (centresHz[(size_t) b] < f)
            {
                e = b;
                break;
            }
        const double lo = std::max(static_cast<double>(centresHz[(size_t) e]), 20.0);
        const double hi = std::max(static_cast<double>(centresHz[(size_t) e + 1]), 1.001 * lo);
        index[(size_t) k] = e;
        // In the third-octave set, 900 Hz lies between the centres 800 and about 1008 Hz: index
        // 15, fraction ln(900 / 800) / ln(1008 / 800), about 0.51.
        fraction[(size_t) k] = static_cast<float>(
            std::min(std::max((std::log(f) - std::log(lo)) / std::max(std::log(hi / lo), 1.0e-4), 0.0), 1.0));
    }
}

// Lookup onto the long spectrum, which the detector reads only from 45 Hz to 6 kHz.
void prepareLongLookup(double sampleRate, std::array<int, shortBinCount>& index, ShortSpectrumArray& fraction)
{
    constexpr double lowestHz = 45.0, highestHz = 6000.0;
    const double binsPerHz = longFftSize / sampleRate;
    const double highest = std::min(0.48 * sampleRate, highestHz);
    for (int k = 0; k < shortBinCount; ++k)
    {
        const double f = binFrequency(k, sampleRate);
        // Both spectra are linear in frequency, so no logarithm is needed. With 4096 points at 48
        // kHz, 1000 Hz falls at 85.33: index 85, fraction 0.33. Bins outside the range hold the
        // value at its nearer limit.
        const double p = std::min(std::max((f < lowestHz ? lowestHz : std::min(f, highest)) * binsPerHz, 0.0),
                                  static_cast<double>(longBinCount - 1));
        const int i = std::min(std::max(static_cast<int>(std::floor(p)), 0), longBinCount - 1);
        index[(size_t) k] = i;
        fraction[(size_t) k] = static_cast<float>(p - i);
    }
}

// Bands lie a third of an octave apart from 25 Hz, with edges a sixth of an octave either side, so
// one band's high edge is the next one's low edge.
void prepareThirdOctaveSet(ViewTables& t)
{
    const double sixthOctave = std::pow(2.0, 1.0 / 6.0);
    for (int i = 0; i < coarseBandCount; ++i)
    {
        const double nominal = 25.0 * std::pow(2.0, i / 3.0);
        // The last nominal centre is about 20319 Hz, so centre and high edge are held at 20 kHz.
        // The low edge still comes from the nominal value, about 18102 Hz, to meet the band below.
        const bool top = i == coarseBandCount - 1;
        t.coarseCentreHzA[(size_t) i] = top ? highestViewHz : static_cast<float>(nominal);
        t.coarseLowEdgeHzA[(size_t) i] = static_cast<float>(nominal / sixthOctave);
        t.coarseHighEdgeHzA[(size_t) i] = top ? highestViewHz : static_cast<float>(nominal * sixthOctave);
    }
}

// Centres are equally spaced in ERB-rate and converted back to Hz; the half-band is half the step,
// so edges meet. Band 1 has e = 2.188, a centre near 60.7 Hz.
void prepareErbSet(ViewTables& t)
{
    const auto erbRateToHz = [](double e)
    {
        return static_cast<float>(
            clampf(static_cast<float>((std::pow(10.0, e / 21.4) - 1.0) / 0.00437), lowestViewHz, highestViewHz));
    };
    for (int i = 1; i < coarseBandCount - 1; ++i)
    {
        const double e = erbStep * i + erbOffset;
        t.coarseCentreHzB[(size_t) i] = erbRateToHz(e);
        t.coarseLowEdgeHzB[(size_t) i] = erbRateToHz(e - erbHalfBand);
        t.coarseHighEdgeHzB[(size_t) i] = erbRateToHz(e + erbHalfBand);
    }
    // The end bands are one-sided: their centres sit on the 20 Hz and 20 kHz limits, so lookups
    // cover the whole range between them.
    t.coarseCentreHzB.front() = t.coarseLowEdgeHzB.front() = lowestViewHz;
    t.coarseHighEdgeHzB.front() = erbFirstHighEdgeHz;
    t.coarseCentreHzB.back() = t.coarseHighEdgeHzB.back() = highestViewHz;
    t.coarseLowEdgeHzB.back() = erbLastLowEdgeHz;
}

// Gaussian weights over each constant-Q band's bins, so a frame costs multiply-adds only.
void prepareConstantQ(ViewTables& t, double sampleRate)
{
    const double binsPerHz = shortFftSize / sampleRate;
    for (int k = 0; k < cqtBandCount; ++k)
    {
        const double centre = t.cqtCentreHz[(size_t) k];
        const double halfWidth = bandRow(cqtWidthRows, static_cast<float>(centre)).halfWidthOct;
        // Starting at bin 1 or above keeps the DC bin out of the band.
        const int start =
            std::min(std::max(static_cast<int>(std::nearbyint(std::exp2(-halfWidth) * centre * binsPerHz)), 1),
                     shortBinCount - 1);
        const int end =
            std::min(std::max(static_cast<int>(std::nearbyint(std::exp2(halfWidth) * centre * binsPerHz)), 0),
                     shortBinCount - 1);
        // A band narrower than the bin spacing still gets one bin. A wider one than the weight row
        // can hold loses its uppermost bins.
        const int count = end >= start ? 1 + std::min(end - start, cqtMaxBinsPerBand - 1) : 1;
        t.cqtStartBin[(size_t) k] = start;
        t.cqtBinCount[(size_t) k] = count;

        auto& weights = t.cqtWeights[(size_t) k];
        // Clears weights left from an earlier sample rate, since the new band may use fewer bins.
        weights.fill(0.0f);
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
        {
            const double octaves = std::log2(std::max(binFrequency(start + j, sampleRate), 20.0) / centre);
            const double w = std::exp(-0.5 * octaves * octaves / (halfWidth * halfWidth));
            weights[(size_t) j] = static_cast<float>(w);
            sum += w;
        }
        // The weights are not normalised; this is the divisor for a weighted mean over the band.
        t.cqtWeightSum[(size_t) k] = static_cast<float>(sum);
    }
}

// Derives each tracker's oscillator rotation and smoothing coefficient for one update per
// decimation samples. The frequencies must already be filled in.
void prepareLowTrackers(ViewTables& t, double sampleRate, int decimation)
{
    for (int k = 0; k < lowTrackerBinCount; ++k)
    {
        const double f = t.lowTrackerFrequencyHz[(size_t) k];
        const double step = twoPi * f * decimation / sampleRate;
        t.lowTrackerStepCos[(size_t) k] = static_cast<float>(std::cos(step));
        t.lowTrackerStepSin[(size_t) k] = static_cast<float>(std::sin(step));
        const double cycles = bandRow(trackerIntegrationRows, static_cast<float>(f)).cycles;
        // This is 1 - exp(-T / tau), with T = decimation / sampleRate and tau = cycles / f. At 20
        // Hz, tau is 6.4 / 20 = 0.32 s.
        const double coefficient = 1.0 - std::exp(-decimation * f / (cycles * sampleRate));
        t.lowTrackerCoefficient[(size_t) k] =
            static_cast<float>(std::min(std::max(coefficient, trackerCoefficientMin), trackerCoefficientMax));
    }
}
} // namespace

// The constructor relies on this to give the members their first values, as they have no
// initialisers. A member added to SpectralViews must be set here too.
void SpectralViews::resetToSilence()
{
    for (auto* levels : {&outlineDb, &outlineLowerEnvelopeDb, &outlineEnvelopeDb})
        levels->fill(dbFloor);
    outlineProminence.fill(0.0f);
    outlineProminenceState.fill(0.0f);

    spectralFlatnessDb = flatnessFloorDb;
    for (auto* values : {&coarseProminenceA, &coarseProminenceStateA, &coarseProminenceB, &coarseProminenceStateB})
        values->fill(0.0f);

    for (auto* levels : {&cqtMagnitudeDb, &cqtLowerEnvelopeDb, &cqtEnvelopeDb})
        levels->fill(dbFloor);
    cqtProminence.fill(0.0f);
    cqtProminenceState.fill(0.0f);

    longProminence.fill(0.0f);
    longProminenceState.fill(0.0f);

    lowTrackerRe.fill(0.0f);
    lowTrackerIm.fill(0.0f);
    for (auto* levels : {&lowTrackerDb, &lowTrackerLowerEnvelopeDb, &lowTrackerEnvelopeDb})
        levels->fill(dbFloor);
}

void ResonanceSuppressorDSP::prepareDetectorViews()
{
    auto& t = viewTables;
    const double fs = sampleRate;

    fillLogSpaced(t.outlineFrequencyHz, outlineSpacing);
    // Points beyond the last short bin, possible at low sample rates, are held at that bin so that
    // the position stays inside the spectrum.
    for (int i = 0; i < outlinePointCount; ++i)
        t.outlineBinPosition[(size_t) i] = static_cast<float>(
            std::min(std::max(t.outlineFrequencyHz[(size_t) i] * shortFftSize / fs, 0.0), shortBinCount - 1.0));
    fillLogSpaced(t.cqtCentreHz, cqtSpacing);
    fillLogSpaced(t.lowTrackerFrequencyHz, lowTrackerSpacing);
    prepareThirdOctaveSet(t);
    prepareErbSet(t);
    prepareConstantQ(t, fs);
    prepareLowTrackers(t, fs, lowTrackerDecimation);

    prepareLogSpacedLookup<outlinePointCount>(outlineSpacing, fs, t.binToOutlineIndex, t.binToOutlineFraction);
    prepareLogSpacedLookup<cqtBandCount>(cqtSpacing, fs, t.binToCqtIndex, t.binToCqtFraction);
    prepareCoarseLookup(t.coarseCentreHzA, fs, t.binToCoarseIndexA, t.binToCoarseFractionA);
    prepareCoarseLookup(t.coarseCentreHzB, fs, t.binToCoarseIndexB, t.binToCoarseFractionB);
    prepareLongLookup(fs, t.binToLongIndex, t.binToLongFraction);
}

// Tracker outputs are relative to the oscillator phase, so both signals and the oscillators
// restart together.
void ResonanceSuppressorDSP::resetDetectorViews()
{
    inputViews.resetToSilence();
    sidechainViews.resetToSilence();
    viewTables.restartLowTrackerOscillators();
}
} // namespace orvane

/*
 * Resamples the short spectrum to the outline points, measures how far each point stands above a
 * smoothed envelope, and follows that excess with a per-point memory. A separate step reduces the
 * spectrum to one flatness figure and passes it to both coarse band sets. Both methods are const
 * and keep their memories in the SpectralViews they are given, so each set of views must persist
 * from frame to frame.
 */
#include "engine/ResonanceSuppressorDSP.h"
#include "engine/ViewStages.h"

#include <cmath>

// The log-frequency outline of the short spectrum with its prominence, and the coarse context:
// spectral flatness and the two coarse band sets.
namespace orvane
{
namespace
{
constexpr ViewEnvelopeRow outlineEnvelopeRows[] = {
    {600.0f, 5, 7.2f, 10},
    {2500.0f, 6, 7.2f, 11},
    {8000.0f, 7, 7.2f, 12},
    {noUpperLimitHz, 8, 5.4f, 14},
};
constexpr float outlineLowerSlope = 0.44f, outlineSmoothingSlope = 0.24f;

// Outline prominence: the local-peak term's offset and scale, and the memory's rise and fall per hop of 256.
struct OutlineProminenceRow
{
    float upperLimitHz;
    float peakOffsetDb;
    float peakScale;
    float rise;
    float fall;
};
constexpr OutlineProminenceRow outlineProminenceRows[] = {
    {600.0f, 0.2f, 0.62f, 0.18f, 0.32f},
    {8000.0f, 0.05f, 0.82f, 0.24f, 0.38f},
    {noUpperLimitHz, 0.05f, 0.82f, 0.14f, 0.24f},
};
constexpr int outlineProminenceRowCount = static_cast<int>(std::size(outlineProminenceRows));
// A point below its higher neighbour by more than this keeps only part of its excess over the envelope.
constexpr float outlineValleyDb = -1.0f, outlineValleyScale = 0.55f;
// Part of each new value shows at once and the rest comes from the memory. With a rise of 0.24 in
// force, a jump from 0 to 10 moves the memory to 2.4 and reads 4.2 + 0.58 x 2.4 = 5.6.
constexpr float outlineInstantShare = 0.42f;

// Flatness is read from 30 Hz to min(0.48 fs, 16 kHz) on every second bin.
constexpr double flatnessLowestHz = 30.0, flatnessHighestHz = 16000.0;
constexpr double lnAmplitudePerDb = 0.11512925464970229; // ln(10) / 20
// Bounds the log sum, so an infinitely low bin cannot drag the geometric mean to zero.
constexpr double flatnessSpectrumFloorDb = -180.0;
constexpr double flatnessRatioMin = 1.0e-9;

// Geometric over arithmetic mean of the bin amplitudes, in dB: 0 for equal levels, lower the more
// a few bins dominate. Bins at 0 and -40 dB give 0.1 / 0.505, or -14.1 dB before the final clamp.
float spectralFlatness(const ShortSpectrumArray& spectrumDb, double sampleRate)
{
    // The 0.48 fs term takes over only below about 33.3 kHz: at 32 kHz the limit is 15360 Hz.
    const double highest = std::min(0.48 * sampleRate, flatnessHighestHz);
    double logSum = 0.0, amplitudeSum = 0.0;
    int count = 0;
    for (int k = 2; k < shortBinCount; k += 2)
    {
        const double f = k * sampleRate / shortFftSize;
        if (f < flatnessLowestHz || f > highest)
            continue;
        const double a =
            std::max(static_cast<double>(spectrumDb[(size_t) k]), flatnessSpectrumFloorDb) * lnAmplitudePerDb;
        logSum += a;
        amplitudeSum += std::exp(a);
        ++count;
    }
    // One bin says nothing about flatness. The negated comparison also catches a NaN sum, which a
    // plain <= 0 test would let through.
    if (count <= 1 || !(amplitudeSum > 0.0))
        return flatnessFloorDb;
    const double geometric = std::exp(logSum / count);
    const double arithmetic = amplitudeSum / count;
    const double ratio = std::min(std::max(geometric / arithmetic, flatnessRatioMin), 1.0);
    const auto db = static_cast<float>(20.0 * std::log10(ratio));
    return std::isfinite(db) ? clampf(db, flatnessFloorDb, 0.0f) : flatnessFloorDb;
}
} // namespace

void ResonanceSuppressorDSP::updateLogSpectrumOutline(const ShortSpectrumArray& spectrumDb, SpectralViews& views) const
{
    const auto& t = viewTables;
    auto& outline = views.outlineDb;
    for (int i = 0; i < outlinePointCount; ++i)
    {
        const float p = t.outlineBinPosition[(size_t) i];
        const int j = static_cast<int>(p);
        const float lower = spectrumDb[(size_t) j];
        // At the last bin the clamp makes upper equal lower, so the interpolation never reads past
        // the spectrum.
        const float upper = spectrumDb[(size_t) std::min(j, shortBinCount - 2) + 1];
        outline[(size_t) i] = lower + (upper - lower) * (p - static_cast<float>(j));
    }

    estimateViewEnvelope(outline, t.outlineFrequencyHz, outlineEnvelopeRows, outlineLowerSlope, outlineSmoothingSlope,
                         views.outlineLowerEnvelopeDb, views.outlineEnvelopeDb);

    std::array<float, outlineProminenceRowCount> rise{}, fall{};
    // The hop differs between live and precision mode, so the coefficients are converted on every
    // call, once per row instead of once per point.
    for (int r = 0; r < outlineProminenceRowCount; ++r)
    {
        rise[(size_t) r] = adaptToHop(outlineProminenceRows[r].rise, analysisHopSamples, frameReferenceHop);
        fall[(size_t) r] = adaptToHop(outlineProminenceRows[r].fall, analysisHopSamples, frameReferenceHop);
    }

    constexpr int last = outlinePointCount - 1;
    for (int i = 0; i <= last; ++i)
    {
        const auto& row = bandRow(outlineProminenceRows, t.outlineFrequencyHz[(size_t) i]);
        // bandRow returns a reference into the table, so the pointer difference is the row index.
        const auto r = (size_t) (&row - outlineProminenceRows);
        const float level = outline[(size_t) i];
        // An end point is compared with itself on its missing side, so its peak never exceeds 0.
        const float peak =
            level - std::max(outline[(size_t) std::max(i - 1, 0)], outline[(size_t) std::min(i + 1, last)]);
        // At 1 kHz, a point 6 dB over the envelope and 2 dB over its higher neighbour gives 6 +
        // 2.05 x 0.82 = 7.7. If it lies 2 dB under that neighbour, it gives 6 x 0.55 = 3.3.
        const float v = std::max(level - views.outlineEnvelopeDb[(size_t) i], 0.0f) *
                            (peak < outlineValleyDb ? outlineValleyScale : 1.0f) +
                        std::max(peak + row.peakOffsetDb, 0.0f) * row.peakScale;

        float& state = views.outlineProminenceState[(size_t) i];
        state += (v - state) * (state < v ? rise[r] : fall[r]);
        // A NaN would otherwise feed back into the state on every later frame.
        if (!std::isfinite(state))
            state = 0.0f;
        views.outlineProminence[(size_t) i] =
            snap(std::max(outlineInstantShare * v + (1.0f - outlineInstantShare) * state, 0.0f));
    }
}

void ResonanceSuppressorDSP::updateCoarseSpectralContext(const ShortSpectrumArray& spectrumDb,
                                                         SpectralViews& views) const
{
    const auto& t = viewTables;
    views.spectralFlatnessDb = spectralFlatness(spectrumDb, sampleRate);
    updateCoarseBandProminence(spectrumDb, t.coarseCentreHzA, t.coarseLowEdgeHzA, t.coarseHighEdgeHzA,
                               views.coarseProminenceStateA, views.coarseProminenceA, views.spectralFlatnessDb,
                               sampleRate, analysisHopSamples);
    updateCoarseBandProminence(spectrumDb, t.coarseCentreHzB, t.coarseLowEdgeHzB, t.coarseHighEdgeHzB,
                               views.coarseProminenceStateB, views.coarseProminenceB, views.spectralFlatnessDb,
                               sampleRate, analysisHopSamples);
}
} // namespace orvane

#pragma once

#include "engine/AnalysisSizes.h"
#include "engine/DetectorMath.h"

#include <array>
#include <cstddef>

// The detector's views of a signal besides its short and long spectra: a log-frequency outline,
// two coarse band sets, constant-Q bands, heterodyne low-frequency trackers, and the prominence
// of each. The engine keeps one SpectralViews per signal (input and sidechain key) and one set of
// ViewTables that both share; every stage takes the views it fills as an argument.
namespace orvane
{
constexpr int outlinePointCount = 112;
constexpr int coarseBandCount = 30;
constexpr int cqtBandCount = 88;
constexpr int cqtMaxBinsPerBand = 96;
constexpr float flatnessFloorDb = -90.0f;

using ShortSpectrumArray = std::array<float, shortBinCount>;
using LongSpectrumArray = std::array<float, longBinCount>;
using OutlineArray = std::array<float, outlinePointCount>;
using CoarseBandArray = std::array<float, coarseBandCount>;
using CqtBandArray = std::array<float, cqtBandCount>;
using LowTrackerArray = std::array<float, lowTrackerBinCount>;

// Per-frame views of one signal. Levels are dB with the engine floor; prominences are >= 0.
struct SpectralViews
{
    SpectralViews() { resetToSilence(); }

    // Levels to the floor, prominences, their memories and the tracker outputs to 0, flatness to -90 dB.
    void resetToSilence();

    // Log-frequency outline of the short spectrum (150 Hz to 16 kHz).
    OutlineArray outlineDb, outlineLowerEnvelopeDb, outlineEnvelopeDb;
    OutlineArray outlineProminence, outlineProminenceState;

    // Coarse context: flatness of the short spectrum and the two 30-band sets (A third-octave, B ERB-rate).
    float spectralFlatnessDb;
    CoarseBandArray coarseProminenceA, coarseProminenceStateA;
    CoarseBandArray coarseProminenceB, coarseProminenceStateB;

    // Constant-Q bands (140 Hz to 11 kHz).
    CqtBandArray cqtMagnitudeDb, cqtLowerEnvelopeDb, cqtEnvelopeDb;
    CqtBandArray cqtProminence, cqtProminenceState;

    // Prominence of the long (4096-point) spectrum.
    LongSpectrumArray longProminence, longProminenceState;

    // Low-frequency trackers (20 to 180 Hz): demodulated outputs, levels and envelopes.
    LowTrackerArray lowTrackerRe, lowTrackerIm;
    LowTrackerArray lowTrackerDb, lowTrackerLowerEnvelopeDb, lowTrackerEnvelopeDb;
};

// Frequency tables and short-bin lookups built by prepare for the sample rate; shared by both signals.
struct ViewTables
{
    ViewTables() { restartLowTrackerOscillators(); }

    OutlineArray outlineFrequencyHz{};
    OutlineArray outlineBinPosition{}; // fractional short bin read for each outline point

    CoarseBandArray coarseCentreHzA{}, coarseLowEdgeHzA{}, coarseHighEdgeHzA{};
    CoarseBandArray coarseCentreHzB{}, coarseLowEdgeHzB{}, coarseHighEdgeHzB{};

    CqtBandArray cqtCentreHz{};
    std::array<int, cqtBandCount> cqtStartBin{}, cqtBinCount{};
    std::array<std::array<float, cqtMaxBinsPerBand>, cqtBandCount> cqtWeights{};
    CqtBandArray cqtWeightSum{};

    LowTrackerArray lowTrackerFrequencyHz{}, lowTrackerCoefficient{};
    LowTrackerArray lowTrackerStepCos{}, lowTrackerStepSin{};

    // For each short bin: the view point at or below its frequency and the fraction towards the next.
    std::array<int, shortBinCount> binToOutlineIndex{}, binToCqtIndex{};
    std::array<int, shortBinCount> binToCoarseIndexA{}, binToCoarseIndexB{}, binToLongIndex{};
    ShortSpectrumArray binToOutlineFraction{}, binToCqtFraction{};
    ShortSpectrumArray binToCoarseFractionA{}, binToCoarseFractionB{}, binToLongFraction{};

    // The trackers' local oscillator. Running state rather than a table, but like the tables it is
    // shared: input and key are demodulated by the same phase. Restarted by reset.
    LowTrackerArray lowTrackerOscCos{}, lowTrackerOscSin{};
    void restartLowTrackerOscillators()
    {
        lowTrackerOscCos.fill(1.0f);
        lowTrackerOscSin.fill(0.0f);
    }
};

// Reads a view at a short bin through one of the lookups: linear between the point at index and
// the next, the index kept inside the array and the fraction in [0, 1].
template <std::size_t N> inline float valueAtBin(const std::array<float, N>& values, int index, float fraction)
{
    constexpr int lastLower = static_cast<int>(N) - 2;
    const int lower = std::min(std::max(index, 0), lastLower);
    const float t = clamp01(fraction + static_cast<float>(index - lower));
    return values[(std::size_t) lower] + (values[(std::size_t) lower + 1] - values[(std::size_t) lower]) * t;
}

// A 30-band array read at any frequency: linear in log-frequency between the two centres around
// it, the end values outside the table.
float interpolateCoarseArray(const CoarseBandArray& values, const CoarseBandArray& centresHz, float frequencyHz);
} // namespace orvane

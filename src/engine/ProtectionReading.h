#pragma once

#include "engine/ResonanceSuppressorDSP.h"

#include <array>
#include <cmath>
#include <cstddef>

// How the protection estimators and the anchor tracker read the detector's arrays; used only by
// their own source files.
namespace orvane
{
// Highest frequency a harmonic or an anchor is looked for at, and the share of the sample rate
// above which nothing is analysed.
constexpr float protectionMaxHz = 20000.0f;
constexpr float analysedNyquistShare = 0.48f;

// Reads a per-bin array at a fractional bin position: linear between the bin at or below it and the
// next, the position kept inside the array.
template <std::size_t N> inline float valueAtBinPosition(const std::array<float, N>& values, float position)
{
    constexpr float last = static_cast<float>(N - 1);
    const float p = std::isfinite(position) ? clampf(position, 0.0f, last) : 0.0f;
    const auto j = static_cast<std::size_t>(p);
    const std::size_t next = std::min(j, N - 2) + 1;
    return values[j] + (values[next] - values[j]) * (p - static_cast<float>(j));
}

// A short spectrum (or a per-short-bin memory) read at any frequency.
struct ShortSpectrumReader
{
    const std::array<float, shortBinCount>& values;
    float binsPerHz;

    float operator()(float frequencyHz) const { return valueAtBinPosition(values, frequencyHz * binsPerHz); }
};

inline float shortBinsPerHz(float sampleRate)
{
    return static_cast<float>(shortFftSize) / std::max(sampleRate, 1.0f);
}

//==============================================================================
// The low-frequency tracker's levels (input or sidechain key) and its fixed frequencies.
inline const LowTrackerArray& lowTrackerLevels(const ResonanceSuppressorDSP& engine, bool sidechain)
{
    return sidechain ? engine.sidechainViews.lowTrackerDb : engine.inputViews.lowTrackerDb;
}

inline const LowTrackerArray& lowTrackerFrequencies(const ResonanceSuppressorDSP& engine)
{
    return engine.viewTables.lowTrackerFrequencyHz;
}
} // namespace orvane

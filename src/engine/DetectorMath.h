#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

// Small numeric helpers shared by every engine stage; written once here.
namespace orvane
{
constexpr float dbFloor = -120.0f;

inline float clampf(float x, float lo, float hi)
{
    return std::min(std::max(x, lo), hi);
}

inline float clamp01(float x)
{
    return clampf(x, 0.0f, 1.0f);
}

// Smoothstep of the clamped argument: t^2 (3 - 2t).
inline float smoothstep01(float x)
{
    const float t = clamp01(x);
    return t * t * (3.0f - 2.0f * t);
}

// Smooth rise from 0 at a to 1 at b.
inline float ramp(float x, float a, float b)
{
    return smoothstep01((x - a) / std::max(b - a, 0.001f));
}

// Values that are not finite or negligibly small count as nothing.
inline float snap(float x)
{
    return (!std::isfinite(x) || x < 0.001f) ? 0.0f : x;
}

// Power to dB with the engine's -120 dB floor.
inline float powerToDb(double power)
{
    if (!(power > 1.0e-24) || !std::isfinite(power))
        return dbFloor;
    const auto db = static_cast<float>(10.0 * std::log10(power));
    return db < dbFloor ? dbFloor : db;
}

// A per-frame smoothing coefficient given for a reference hop, used at another hop.
inline float adaptCoefficient(float coefficient, double hopSamples, double referenceHopSamples)
{
    return 1.0f - static_cast<float>(std::pow(1.0 - static_cast<double>(coefficient), hopSamples / referenceHopSamples));
}

// Upper limit of the last row of a frequency-keyed table: it covers everything above.
constexpr float noUpperLimitHz = std::numeric_limits<float>::infinity();

// Frequency-keyed constant tables are rows whose first member `upperLimitHz` is an exclusive
// upper limit, in ascending order. Returns the row covering frequencyHz (the last row when none does).
template <typename Table>
constexpr const auto& bandRow(const Table& table, float frequencyHz)
{
    const std::size_t rows = std::size(table);
    for (std::size_t i = 0; i + 1 < rows; ++i)
        if (frequencyHz < table[i].upperLimitHz)
            return table[i];
    return table[rows - 1];
}
} // namespace orvane

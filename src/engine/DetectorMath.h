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

// x, or the fallback when x is infinite or not a number.
inline float finiteOr(float x, float fallback)
{
    return std::isfinite(x) ? x : fallback;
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

// std::remainder(x, 2 pi) without the library's general path, for the phase differences of the
// spectral front end. n * 2 pi is exact for |n| <= 8 (the double 2 pi ends in three zero bits), and
// x - n * 2 pi then is too for n within one of the rounded quotient; one step moves it into
// [-pi, pi], and a tie goes to the even quotient as the library's does. Larger or non-finite x go to
// the library.
inline double remainderOfTwoPi(double x)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double pi = 0.5 * twoPi;
    if (!(std::abs(x) <= 6.0 * twoPi))
        return std::remainder(x, twoPi);
    // Rounded half away from zero without a branch on the sign, which would be a coin toss here.
    int n = static_cast<int>(x / twoPi + std::copysign(0.5, x));
    double r = x - static_cast<double>(n) * twoPi;
    if (r > pi)
    {
        r -= twoPi;
        ++n;
    }
    else if (r < -pi)
    {
        r += twoPi;
        --n;
    }
    if ((r == pi || r == -pi) && (n & 1) != 0)
        r = r > 0.0 ? r - twoPi : r + twoPi;
    return r == 0.0 ? std::copysign(0.0, x) : r;
}

// A per-frame smoothing coefficient given for a reference hop, used at another hop.
inline float adaptCoefficient(float coefficient, double hopSamples, double referenceHopSamples)
{
    return 1.0f -
           static_cast<float>(std::pow(1.0 - static_cast<double>(coefficient), hopSamples / referenceHopSamples));
}

// Upper limit of the last row of a frequency-keyed table: it covers everything above.
constexpr float noUpperLimitHz = std::numeric_limits<float>::infinity();

// Frequency-keyed constant tables are rows whose first member `upperLimitHz` is an exclusive
// upper limit, in ascending order. Returns the row covering frequencyHz (the last row when none does).
template <typename Table> constexpr const auto& bandRow(const Table& table, float frequencyHz)
{
    const std::size_t rows = std::size(table);
    for (std::size_t i = 0; i + 1 < rows; ++i)
        if (frequencyHz < table[i].upperLimitHz)
            return table[i];
    return table[rows - 1];
}
} // namespace orvane

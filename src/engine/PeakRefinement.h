#pragma once

#include "engine/DetectorMath.h"

#include <cmath>

// Small pieces shared by the estimators that refine a peak's centre frequency. Engine-internal.
namespace orvane
{
constexpr float lowestPeakFrequencyHz = 20.0f;
// Nothing is analysed above this share of the sample rate.
constexpr float highestPeakShareOfRate = 0.48f;
constexpr float flatCurvature = 0.0001f;

// Not finite -> the lower bound, as are values below it.
inline float limitFrequency(float f, float lowest, float highest)
{
    if (std::isnan(f))
        return lowest;
    return clampf(f, lowest, highest);
}

// Vertex of the parabola through three levels, in bins from the middle one.
inline float parabolicOffset(float below, float centre, float above, float limit)
{
    const float curvature = below - 2.0f * centre + above;
    if (!(std::abs(curvature) > flatCurvature))
        return 0.0f;
    const float offset = 0.5f * (below - above) / curvature;
    return std::isfinite(offset) ? clampf(offset, -limit, limit) : 0.0f;
}

// f <- f (estimate / f)^exponent, only when both are usable and the estimate lies within the tolerance.
inline float pullTowards(float f, float estimate, float exponent, float toleranceOct)
{
    if (!(std::isfinite(f) && std::isfinite(estimate) && f >= lowestPeakFrequencyHz &&
          estimate >= lowestPeakFrequencyHz))
        return f;
    const float distance = std::log2(estimate / f);
    if (!(std::abs(distance) <= toleranceOct))
        return f;
    const float pulled = f * std::exp2(exponent * distance);
    return std::isfinite(pulled) ? pulled : f;
}
} // namespace orvane

#pragma once

#include <cmath>

// The filter bank's band design in one place: the audio thread designs its filters with it, and the
// editor evaluates the same design analytically to draw what the bank does to the spectrum.
namespace orvane::peakingBand
{
constexpr float minimumQ = 0.38f, maximumQ = 30.0f;
constexpr float minimumFrequencyHz = 20.0f;
constexpr float highestShareOfSampleRate = 0.48f; // no band is tuned above this share of the rate
constexpr float identityBelowDb = 0.015f;         // a smaller gain runs as a plain wire
constexpr float largestGainDb = 120.0f;           // an absurd gain would overflow the design

constexpr double pi = 3.14159265358979323846;

// Normalised so that a0 = 1.
struct Coefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Peaking equaliser of the audio EQ cookbook.
inline Coefficients design(double sampleRate, double frequencyHz, double q, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double omega = 2.0 * pi * frequencyHz / sampleRate;
    const double alpha = std::sin(omega) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    const double cosTerm = -2.0 * std::cos(omega) / a0;
    return {(1.0 + alpha * a) / a0, cosTerm, (1.0 - alpha * a) / a0, cosTerm, (1.0 - alpha / a) / a0};
}

// A band as the bank runs it from its present centre, Q and gain: held to the bank's limits, and a
// wire when its gain is negligible or it sits at or above the highest tuning.
inline Coefficients designAsBankRunsIt(double sampleRate, float frequencyHz, float q, float gainDb)
{
    const auto held = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const float highest = highestShareOfSampleRate * static_cast<float>(sampleRate);
    const float f = held(frequencyHz, minimumFrequencyHz, highest);
    if (!(std::abs(gainDb) >= identityBelowDb) || f >= highest || !std::isfinite(q))
        return {};
    return design(sampleRate, f, held(q, minimumQ, maximumQ), held(gainDb, -largestGainDb, largestGainDb));
}

// |H| in dB at normalised angular frequency omega (radians per sample).
// |H|^2 at the angle whose cosines are cos1 = cos(omega) and cos2 = cos(2 omega); 1 (no change)
// where either side is not positive.
inline double powerRatio(const Coefficients& c, double cos1, double cos2)
{
    const double numerator =
        c.b0 * c.b0 + c.b1 * c.b1 + c.b2 * c.b2 + 2.0 * (c.b0 * c.b1 + c.b1 * c.b2) * cos1 + 2.0 * c.b0 * c.b2 * cos2;
    const double denominator = 1.0 + c.a1 * c.a1 + c.a2 * c.a2 + 2.0 * (c.a1 + c.a1 * c.a2) * cos1 + 2.0 * c.a2 * cos2;
    if (!(numerator > 0.0) || !(denominator > 0.0))
        return 1.0;
    return numerator / denominator;
}
} // namespace orvane::peakingBand

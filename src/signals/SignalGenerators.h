#pragma once

#include <array>
#include <cmath>
#include <random>

// Generated signals shared by the renderer's demo, the tests and the benchmarks. The arithmetic is
// fixed (the Mersenne Twister's sequence is fixed by the standard, the rest is ours), so a platform
// gives the same samples on every run and stored measurements stay comparable.
namespace orvane::signals
{
// White noise in [-1, 1) from the generator's next value.
inline double whiteSample(std::mt19937& generator)
{
    return static_cast<double>(generator() >> 8) * (2.0 / 16777216.0) - 1.0;
}

// Pink noise (-3 dB per octave) by Paul Kellet's refined method: a sum of one-pole filtered white
// noise. About 0.1 RMS for full-scale white input.
struct PinkNoise
{
    std::array<double, 7> b{};

    double next(double white)
    {
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return pink * 0.11;
    }
};

// Peaking equaliser of the audio EQ cookbook, run in double so a Q 30 resonance rings cleanly for
// seconds: the synthetic resonance the detector is meant to find.
class PeakingResonator
{
  public:
    PeakingResonator(double frequencyHz, double q, double gainDb, double sampleRate)
    {
        const double a = std::pow(10.0, gainDb / 40.0);
        const double w0 = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        b0 = (1.0 + alpha * a) / a0;
        b1 = -2.0 * std::cos(w0) / a0;
        b2 = (1.0 - alpha * a) / a0;
        a1 = b1;
        a2 = (1.0 - alpha / a) / a0;
    }

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

  private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};
} // namespace orvane::signals

#pragma once

#include "support/ProcessorHarness.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvane
{
class ResonanceSuppressorDSP;
}

// Generated test signals and the measurements that judge what the processor did to them.
namespace orvane::test
{
// Pink noise (-3 dB per octave, 20 Hz up) from white noise through Paul Kellet's filter bank;
// fixed seed, so a test always hears the same noise. About 0.1 RMS before scaling.
std::vector<double> pinkNoise(int samples, std::uint32_t seed);

struct Resonance
{
    double frequencyHz;
    double q = 30.0;
    double gainDb = 18.0;
    // 0..1 at a time in seconds: how much of the resonance is mixed in; empty means always on.
    std::function<double(double)> presence{};
};

// 250 ms on, 750 ms off, with 10 ms raised-cosine edges, starting on at t = 0.
double burstPresence(double seconds);

// Stereo pink noise (independent channels) through the given resonances, scaled so the
// louder channel peaks at the given level.
Channels resonantPinkNoise(int samples, double sampleRate, const std::vector<Resonance>& resonances, std::uint32_t seed,
                           double peak = 0.5);

// A sustained tone with partials n = 1..count at amplitude 1/n (random fixed phases) over quiet
// pink noise; the fundamental's amplitude and the noise RMS are given.
Channels harmonicTone(int samples, double sampleRate, double fundamentalHz, int partialCount,
                      double fundamentalAmplitude, double noiseRms, std::uint32_t seed);

struct Segment
{
    size_t start, count;
};

// Averaged (Welch) power spectrum: Hann frames of fftSize with half overlap inside each segment
// of every channel, averaged over all frames and channels.
class PowerSpectrum
{
  public:
    PowerSpectrum(const Channels& signal, size_t start, size_t count, double sampleRate, int fftSize = 8192);
    PowerSpectrum(const Channels& signal, const std::vector<Segment>& segments, double sampleRate, int fftSize);

    double binHz() const { return sampleRate / fftSize; }
    // Sum of the power of the bins whose centre lies in [lowHz, highHz]; at least the nearest bin.
    double bandPower(double lowHz, double highHz) const;
    const std::vector<double>& bins() const { return power; }

  private:
    double sampleRate;
    int fftSize;
    std::vector<double> power;
};

// Output against input level in dB over [lowHz, highHz].
double bandChangeDb(const PowerSpectrum& input, const PowerSpectrum& output, double lowHz, double highHz);
// The same over a band of the given width in octaves centred (geometrically) on a frequency.
double changeAroundDb(const PowerSpectrum& input, const PowerSpectrum& output, double centreHz, double widthOct);

struct CollateralChange
{
    double worstDb = 0.0; // signed change of the band with the largest |change|
    double worstCentreHz = 0.0;
};

// Largest change in 1/6-octave bands (centres on a 1/24-octave grid from lowHz to highHz)
// that keep clear of every excluded frequency by at least excludeOct octaves.
CollateralChange largestChangeAway(const PowerSpectrum& input, const PowerSpectrum& output,
                                   const std::vector<double>& excludedHz, double excludeOct, double lowHz = 40.0,
                                   double highHz = 20000.0);

// Magnitude in dB of the engaged filter bank of an engine (left channel) at a frequency, from the
// coefficients it is running now.
double filterBankResponseDb(const ResonanceSuppressorDSP& engine, double frequencyHz, double sampleRate);

// Sum of squares of every channel over [start, start + count).
double energy(const Channels& signal, size_t start, size_t count);
} // namespace orvane::test

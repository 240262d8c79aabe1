/*
 * Synthesises the demo in double precision and converts it to float at the very end. Each channel
 * sends pink noise through the resonators in series, adds the tone and applies the fades; a single
 * gain then brings the loudest sample of both channels to the target. The channels draw from one
 * generator in turn, so their noise differs while the tone, the gate and the fades are identical.
 * Changing the number or order of draws changes the samples.
 */
#include "DemoSignal.h"

#include "signals/SignalGenerators.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

namespace orvane::render
{
namespace
{
constexpr std::uint32_t noiseSeed = 20240611u;
constexpr double peakTarget = 0.891; // -1 dBFS
constexpr double fadeSeconds = 0.02;

struct Resonance
{
    double frequencyHz;
    double q;
    double gainDb;
    bool intermittent; // on for a second, off for a second
};

constexpr std::array<Resonance, 3> resonances{{
    {350.0, 30.0, 16.0, false},
    {2500.0, 30.0, 18.0, true},
    {6300.0, 30.0, 15.0, false},
}};

constexpr double gateHalfPeriodSeconds = 1.0;
constexpr double gateRampSeconds = 0.015;

constexpr double toneFundamentalHz = 220.0;
constexpr double toneLevel = 0.05; // fundamental amplitude against pink noise of about 0.1 RMS
constexpr std::array<double, 5> toneHarmonicAmplitudes{1.0, 0.5, 0.33, 0.2, 0.12};

// 0..1 gate for the intermittent resonance, with raised-cosine edges so it never clicks.
double gateAt(double seconds)
{
    const double phase = std::fmod(seconds, 2.0 * gateHalfPeriodSeconds);
    // Time since the latest switch, on or off, so one ramp serves both edges: 1.0075 s is 0.0075 s
    // after switching off, the ramp is at 0.5, and the gate returns 1 - 0.5.
    const double sinceEdge = phase < gateHalfPeriodSeconds ? phase : phase - gateHalfPeriodSeconds;
    const bool on = phase < gateHalfPeriodSeconds;
    const double ramp = sinceEdge >= gateRampSeconds
                            ? 1.0
                            : 0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * sinceEdge / gateRampSeconds);
    return on ? ramp : 1.0 - ramp;
}

// Sums harmonics at 220, 440, 660, 880 and 1100 Hz; the amplitudes add up to 2.15, so the tone
// stays within 2.15 * 0.05 = 0.1075.
double toneAt(double seconds)
{
    double sum = 0.0;
    for (size_t h = 0; h < toneHarmonicAmplitudes.size(); ++h)
        sum += toneHarmonicAmplitudes[h] *
               std::sin(juce::MathConstants<double>::twoPi * toneFundamentalHz * static_cast<double>(h + 1) * seconds);
    return toneLevel * sum;
}

// Linear fade at both ends: at 48 kHz it spans 960 samples, so sample 0 gives 0, sample 480 gives
// 0.5, and the last sample is 0 again.
double fadeAt(int sample, int length, double sampleRate)
{
    const double fadeSamples = fadeSeconds * sampleRate;
    const double fromEdge = static_cast<double>(std::min(sample, length - 1 - sample));
    return fromEdge >= fadeSamples ? 1.0 : fromEdge / fadeSamples;
}
} // namespace

juce::AudioBuffer<float> synthesiseDemo()
{
    const int length = static_cast<int>(demoSeconds * demoSampleRate);
    std::vector<std::vector<double>> signal(demoChannels, std::vector<double>(static_cast<size_t>(length)));

    // Mersenne Twister's output sequence is fixed by the standard; the mapping to [-1, 1) is ours.
    std::mt19937 generator(noiseSeed);
    // The noise filter and resonators are created anew for each channel, so no filter state
    // carries over from one to the next.
    for (auto& channel : signal)
    {
        signals::PinkNoise pink;
        std::vector<signals::PeakingResonator> filters;
        filters.reserve(resonances.size());
        for (const auto& resonance : resonances)
            filters.emplace_back(resonance.frequencyHz, resonance.q, resonance.gainDb, demoSampleRate);

        for (int i = 0; i < length; ++i)
        {
            double x = pink.next(signals::whiteSample(generator));
            const double seconds = i / demoSampleRate;
            for (size_t r = 0; r < resonances.size(); ++r)
            {
                const double resonant = filters[r].process(x);
                // Blends between the unfiltered and resonant signal. The filter is fed even while
                // the gate is closed, so its state follows the signal and is current when the gate
                // opens.
                x = resonances[r].intermittent ? x + (resonant - x) * gateAt(seconds) : resonant;
            }
            channel[static_cast<size_t>(i)] = (x + toneAt(seconds)) * fadeAt(i, length, demoSampleRate);
        }
    }

    double peak = 0.0;
    for (const auto& channel : signal)
        for (const double x : channel)
            peak = std::max(peak, std::abs(x));
    // One gain for both channels keeps their balance; an all-zero signal would otherwise divide by
    // zero.
    const double gain = peak > 0.0 ? peakTarget / peak : 1.0;

    juce::AudioBuffer<float> demo(demoChannels, length);
    for (int c = 0; c < demoChannels; ++c)
        for (int i = 0; i < length; ++i)
            demo.setSample(c, i, static_cast<float>(signal[static_cast<size_t>(c)][static_cast<size_t>(i)] * gain));
    return demo;
}
} // namespace orvane::render

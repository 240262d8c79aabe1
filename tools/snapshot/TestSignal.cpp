/*
 * Generates a repeatable stereo test signal: white noise is coloured pink, then fed to two narrow
 * resonators whose output is added on top. Both channels draw from one generator, the second
 * continuing where the first stopped, so their noise differs. Filter state starts from zero for
 * each channel.
 */
#include "TestSignal.h"

#include <array>
#include <cmath>
#include <random>

namespace orvane::snapshot
{
namespace
{
// Paul Kellet's economical pink filter: white noise through three one-pole sections.
struct PinkFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;

    float process(float white)
    {
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        return (b0 + b1 + b2 + white * 0.1848f) * 0.22f;
    }
};

// Band-pass with 0 dB gain at its centre (the common cookbook form), direct form I.
struct Resonator
{
    float b0 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    Resonator(double sampleRate, double centreHz, double q)
    {
        const double w = juce::MathConstants<double>::twoPi * centreHz / sampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        // For 1200 Hz and Q 30 at 48 kHz, alpha is about 0.0026. The x1 coefficient of this form
        // is zero, so process has no such term.
        b0 = (float) (alpha / a0);
        b2 = (float) (-alpha / a0);
        a1 = (float) (-2.0 * std::cos(w) / a0);
        a2 = (float) ((1.0 - alpha) / a0);
    }

    float process(float x)
    {
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

juce::AudioBuffer<float> makeResonantNoise(double sampleRate, int samples, std::uint32_t seed)
{
    juce::AudioBuffer<float> buffer(2, samples);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        PinkFilter pink;
        std::array<Resonator, 2> resonances{Resonator(sampleRate, 1200.0, 30.0), Resonator(sampleRate, 3400.0, 40.0)};
        auto* out = buffer.getWritePointer(channel);
        for (int i = 0; i < samples; ++i)
        {
            const float bed = pink.process(white(random));
            const float ringing = 3.2f * resonances[0].process(bed) + 2.6f * resonances[1].process(bed);
            // At 1200 Hz the resonator passes the bed at gain 1, giving about 0.35 + 3.2 = 3.55
            // against 0.35 elsewhere, a peak of roughly 20 dB.
            out[i] = 0.35f * bed + ringing;
        }
    }
    return buffer;
}
} // namespace orvane::snapshot

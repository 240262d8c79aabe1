/*
 * Averages power spectra over a stream that may arrive in pieces of any length. Samples are mixed
 * to mono and collected into a frame; each full frame is windowed, transformed and added to a
 * power sum per bin, and the level queries divide that sum by the frame count. Once a full frame
 * exists, samples still waiting for the next one stay out of the result.
 */
#include "LongTermSpectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orvane::render
{
namespace
{
constexpr int hop = LongTermSpectrum::size / 2;
constexpr int binCount = LongTermSpectrum::size / 2 + 1;
constexpr float floorDb = -160.0f;
} // namespace

// Defined here so that the header needs no juce_dsp; the destructor is defaulted below, where the
// type is complete, as unique_ptr requires.
struct LongTermSpectrum::Transform
{
    juce::dsp::FFT fft{order};
};

LongTermSpectrum::LongTermSpectrum(double rate)
    : transform(std::make_unique<Transform>()), sampleRate(rate), window((size_t) size), frame((size_t) size),
      scratch((size_t) (2 * size)), powerSum((size_t) binCount)
{
    // Dividing by size rather than size - 1 makes the window periodic, with a sum of size / 2, the
    // value the scale in analyseFrame relies on.
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = static_cast<float>(0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / size));
}

LongTermSpectrum::~LongTermSpectrum() = default;

void LongTermSpectrum::add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int channels = buffer.getNumChannels();
    if (channels == 0)
        return;
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += buffer.getSample(c, i);
        frame[(size_t) filled++] = sum / static_cast<float>(channels);
        if (filled == size)
        {
            analyseFrame();
            // Keeps the newer half as the start of the next frame, so after the first 8192 samples
            // a frame completes every 4096.
            std::copy(frame.begin() + hop, frame.end(), frame.begin());
            filled = size - hop;
        }
    }
}

void LongTermSpectrum::analyseFrame()
{
    for (int i = 0; i < size; ++i)
        scratch[(size_t) i] = frame[(size_t) i] * window[(size_t) i];
    // The transform works in place on twice the frame size, so the upper half still holds
    // leftovers from the previous frame.
    std::fill(scratch.begin() + size, scratch.end(), 0.0f);
    transform->fft.performFrequencyOnlyForwardTransform(scratch.data(), true);

    // A full-scale sine peaks at half the window's sum.
    const double scale = 2.0 / (0.5 * size);
    for (int k = 0; k < binCount; ++k)
    {
        const double magnitude = scratch[(size_t) k] * scale;
        powerSum[(size_t) k] += magnitude * magnitude;
    }
    ++frames;
}

// Runs only while no frame has been analysed; it then counts as one frame, so repeated queries do
// not add the short signal again.
void LongTermSpectrum::completePartialFrame()
{
    if (frames > 0 || filled == 0)
        return;
    std::fill(frame.begin() + filled, frame.end(), 0.0f);
    analyseFrame();
    filled = 0;
}

float LongTermSpectrum::levelDbAt(double frequencyHz)
{
    completePartialFrame();
    if (frames == 0)
        return floorDb;
    const double position = juce::jlimit(0.0, binCount - 1.0, frequencyHz * size / sampleRate);
    // Stops one bin short so that lower + 1 exists: at the Nyquist frequency position is 4096,
    // lower 4095 and t = 1.
    const int lower = std::min(static_cast<int>(position), binCount - 2);
    const double t = position - lower;
    const double power =
        (powerSum[(size_t) lower] * (1.0 - t) + powerSum[(size_t) lower + 1] * t) / static_cast<double>(frames);
    return power > 0.0 ? std::max(static_cast<float>(10.0 * std::log10(power)), floorDb) : floorDb;
}

float LongTermSpectrum::meanLevelDb(double lowHz, double highHz)
{
    completePartialFrame();
    if (frames == 0)
        return floorDb;
    const int first = static_cast<int>(std::ceil(lowHz * size / sampleRate));
    // Leaves out a bin lying exactly on highHz, so adjoining bands never share one. At 48 kHz, 20
    // to 23 Hz gives first = 4 and last = 3, hence the fallback to the geometric centre.
    const int last = std::min(static_cast<int>(std::ceil(highHz * size / sampleRate)) - 1, binCount - 1);
    if (last < first)
        return levelDbAt(std::sqrt(lowHz * highHz));
    double power = 0.0;
    for (int k = first; k <= last; ++k)
        power += powerSum[(size_t) k];
    power /= static_cast<double>(frames) * (last - first + 1);
    return power > 0.0 ? std::max(static_cast<float>(10.0 * std::log10(power)), floorDb) : floorDb;
}
} // namespace orvane::render

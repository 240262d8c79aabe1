/*
 * Makes repeatable test signals, runs them through a plug-in processor block by block and compares
 * the results. A ProcessorHarness fixes the bus layout on construction, setParameter and prepare
 * set the processor up, and process then feeds it a whole signal and gathers the main output. The
 * same processor serves each process call, so state it keeps from one call is still there in the
 * next.
 */
#include "support/ProcessorHarness.h"

#include <cmath>
#include <random>

namespace orvane::test
{
Channels noise(int channels, int samples, std::uint32_t seed, float amplitude)
{
    // One generator fills the channels in turn, so they differ from each other, yet the same seed
    // and sizes repeat the same samples.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    Channels out((size_t) channels, std::vector<float>((size_t) samples));
    for (auto& channel : out)
        for (auto& x : channel)
            x = uniform(random);
    return out;
}

Channels sine(int channels, int samples, double frequencyHz, double sampleRate, float amplitude)
{
    Channels out((size_t) channels, std::vector<float>((size_t) samples));
    for (auto& channel : out)
        for (int i = 0; i < samples; ++i)
            channel[(size_t) i] = amplitude * (float) std::sin(2.0 * M_PI * frequencyHz * i / sampleRate);
    return out;
}

ProcessorHarness::ProcessorHarness(int main, int sidechain) : mainChannels(main), sidechainChannels(sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    const auto setFor = [](int n)
    {
        return n == 0 ? juce::AudioChannelSet::disabled()
                      : (n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    };
    layout.inputBuses.add(setFor(main));
    layout.inputBuses.add(setFor(sidechain));
    layout.outputBuses.add(setFor(main));
    processor.setBusesLayout(layout);
}

void ProcessorHarness::setParameter(const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter(id);
    jassert(parameter != nullptr);
    // Callers pass plain units, but the setter takes a normalised 0 to 1 value.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

void ProcessorHarness::prepare(double sampleRate, int blockSize, bool nonRealtime)
{
    processor.setNonRealtime(nonRealtime);
    // prepareToPlay does not itself store the rate and block size in the JUCE base class, so they
    // are set first, as a plug-in wrapper does.
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

Channels ProcessorHarness::process(const Channels& input, const Channels& sidechain, int blockSize)
{
    const int total = input.empty() ? 0 : (int) input[0].size();
    const int channelCount = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    Channels output((size_t) mainChannels, std::vector<float>((size_t) total));
    juce::AudioBuffer<float> buffer(channelCount, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min(blockSize, total - start);
        // The last block may be short: 1000 samples at 512 run as 512 and 488, without
        // reallocating.
        buffer.setSize(channelCount, n, false, false, true);
        // Otherwise a sidechain channel the caller left out would still hold the previous block's
        // data.
        buffer.clear();
        for (int c = 0; c < mainChannels; ++c)
            buffer.copyFrom(c, 0, input[(size_t) c].data() + start, n);
        for (int c = 0; c < (int) sidechain.size() && c < sidechainChannels; ++c)
            buffer.copyFrom(mainChannels + c, 0, sidechain[(size_t) c].data() + start, n);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < mainChannels; ++c)
            std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + n, output[(size_t) c].data() + start);
    }
    return output;
}

float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b, size_t offsetA, size_t offsetB,
                       size_t count)
{
    float worst = 0.0f;
    for (size_t i = 0; i < count && offsetA + i < a.size() && offsetB + i < b.size(); ++i)
    {
        const float d = std::abs(a[offsetA + i] - b[offsetB + i]);
        // std::max would drop a NaN, since comparisons with it are false; infinity stays the worst
        // to the end.
        worst = std::isfinite(d) ? std::max(worst, d) : INFINITY;
    }
    return worst;
}
juce::MemoryBlock stateBlockFromText(const juce::String& xmlText, std::uint32_t magic)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt((int) magic);
    // The length leaves out the closing zero byte: "abcd" is stored with length 4 and takes 4 + 4
    // + 4 + 1 = 13 bytes.
    out.writeInt((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte(0);
    return block;
}
} // namespace orvane::test

#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// A host that streams an endless test signal through a processor in blocks of changing size,
// and records what reached its output. Storage is sized once, so the streaming itself neither
// allocates nor locks and can run under the real-time counters.
namespace orvane::test
{
// Noise plus two steady partials and a slowly swept one: enough for the detector to find and
// follow resonances. Deterministic, any length; one generator per channel.
class ProgramSignal
{
  public:
    explicit ProgramSignal(double sampleRate, std::uint32_t seed = 1) : fs(sampleRate), state(seed * 2654435761u | 1u)
    {
    }

    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float white = (float) (state & 0xffffff) / (float) 0x800000 - 1.0f;
        const double t = (double) position++ / fs;
        const double sweepHz = 900.0 + 600.0 * std::sin(2.0 * M_PI * 0.3 * t);
        sweepPhase = std::fmod(sweepPhase + 2.0 * M_PI * sweepHz / fs, 2.0 * M_PI);
        const float tone = (float) (0.2 * std::sin(2.0 * M_PI * 440.0 * t) + 0.15 * std::sin(2.0 * M_PI * 3150.0 * t) +
                                    0.12 * std::sin(sweepPhase));
        return 0.12f * white + tone;
    }

  private:
    double fs;
    std::uint32_t state;
    std::int64_t position = 0;
    double sweepPhase = 0.0;
};

struct StreamStats
{
    std::int64_t samples = 0;
    std::int64_t nonFinite = 0;
    float peak = 0.0f;
    int blocks = 0;

    void add(const StreamStats& other)
    {
        samples += other.samples;
        nonFinite += other.nonFinite;
        peak = std::max(peak, other.peak);
        blocks += other.blocks;
    }
};

// Block sizes in play order; repeats when exhausted.
using BlockPattern = std::vector<int>;

class StreamHost
{
  public:
    static constexpr int maxChannels = 8;

    StreamHost(OrvaneAudioProcessor& processorToDrive, int mainChannelsInLayout, int sidechainChannelsInLayout,
               int largestBlock)
        : processor(processorToDrive), mainChannels(mainChannelsInLayout), sidechainChannels(sidechainChannelsInLayout),
          storage((size_t) std::max(1, mainChannelsInLayout + sidechainChannelsInLayout),
                  std::vector<float>((size_t) std::max(1, largestBlock)))
    {
        jassert(storage.size() <= (size_t) maxChannels);
        for (size_t c = 0; c < storage.size(); ++c)
            channelPointers[c] = storage[c].data();
    }

    // Fills each block from source(channel index in the host buffer, sample) and streams
    // totalSamples through the processor in the given block pattern.
    template <typename Source>
    StreamStats stream(std::int64_t totalSamples, const BlockPattern& pattern, Source&& source)
    {
        StreamStats stats;
        std::int64_t done = 0;
        while (done < totalSamples)
        {
            const int wanted = pattern[(size_t) (patternIndex++ % pattern.size())];
            const int n = (int) std::min<std::int64_t>(std::min(wanted, (int) storage[0].size()), totalSamples - done);
            stats.add(processOne(n, source));
            done += n;
        }
        return stats;
    }

    template <typename Source> StreamStats processOne(int n, Source&& source)
    {
        const int channels = (int) storage.size();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                storage[(size_t) c][(size_t) i] = source(c, i);
        juce::AudioBuffer<float> buffer(channelPointers.data(), channels, n);
        processor.processBlock(buffer, midi);

        StreamStats stats;
        stats.blocks = 1;
        stats.samples = n;
        for (int c = 0; c < mainChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = storage[(size_t) c][(size_t) i];
                if (!std::isfinite(y))
                    ++stats.nonFinite;
                else
                    stats.peak = std::max(stats.peak, std::abs(y));
            }
        if (onBlock)
            onBlock(n);
        return stats;
    }

    const float* output(int channel) const { return storage[(size_t) channel].data(); }

    OrvaneAudioProcessor& processor;
    const int mainChannels, sidechainChannels;
    std::function<void(int)> onBlock; // after each block, with its size (set before streaming)

  private:
    std::vector<std::vector<float>> storage;
    std::array<float*, maxChannels> channelPointers{};
    juce::MidiBuffer midi;
    std::size_t patternIndex = 0;
};

// Every host channel (main, then sidechain) gets its own program signal.
struct ProgramSource
{
    ProgramSource(double sampleRate, int hostChannels, std::uint32_t seed = 1)
    {
        for (int c = 0; c < hostChannels; ++c)
            channels.emplace_back(sampleRate, seed + 97u * (std::uint32_t) c);
    }

    float operator()(int channel, int) { return channels[(size_t) channel].next(); }

    std::vector<ProgramSignal> channels;
};

inline juce::AudioChannelSet channelSetFor(int channels)
{
    return channels == 0 ? juce::AudioChannelSet::disabled()
                         : (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
}

inline bool setLayout(OrvaneAudioProcessor& processor, int mainChannels, int sidechainChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channelSetFor(mainChannels));
    layout.inputBuses.add(channelSetFor(sidechainChannels));
    layout.outputBuses.add(channelSetFor(mainChannels));
    return processor.setBusesLayout(layout);
}

inline void setPlain(OrvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline void prepareFor(OrvaneAudioProcessor& processor, double sampleRate, int blockSize, bool nonRealtime)
{
    processor.setNonRealtime(nonRealtime);
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}
} // namespace orvane::test

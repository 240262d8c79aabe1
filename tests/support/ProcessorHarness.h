#pragma once

#include "processor/PluginProcessor.h"

#include <vector>

namespace orvane::test
{
using Channels = std::vector<std::vector<float>>;

Channels noise(int channels, int samples, std::uint32_t seed, float amplitude = 0.25f);
Channels sine(int channels, int samples, double frequencyHz, double sampleRate, float amplitude = 0.5f);

// Hosts an OrvaneAudioProcessor the way a simple host would: fixed layout, blocks of a given size.
class ProcessorHarness
{
  public:
    ProcessorHarness(int mainChannels = 2, int sidechainChannels = 0);

    void setParameter(const char* id, float value);
    void prepare(double sampleRate = 48000.0, int blockSize = 512, bool nonRealtime = true);

    // Processes main (and optional sidechain) input in blocks; returns the main output.
    Channels process(const Channels& input, const Channels& sidechain = {}, int blockSize = 512);

    OrvaneAudioProcessor processor;
    int mainChannels;
    int sidechainChannels;
};

// A plug-in state block as the processor writes one (magic, length, text, zero) around any text.
juce::MemoryBlock stateBlockFromText(const juce::String& xmlText, std::uint32_t magic = 0x21324356);

float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b, size_t offsetA = 0, size_t offsetB = 0,
                       size_t count = SIZE_MAX);
} // namespace orvane::test

#pragma once

#include "AudioFiles.h"
#include "ReductionReport.h"

#include "processor/PluginProcessor.h"

#include <functional>

namespace orvane::render
{
struct RenderJob
{
    InputFile& input;
    InputFile* sidechainKey = nullptr; // null: the sidechain bus stays disabled
    AudioOutputFile& output;
    int blockSize = 512;
    bool compensateLatency = true;
    juce::int64 preRollSamples = 0; // silence processed before the input, its output discarded
    orvane::AnalysisFrameListener* frameListener = nullptr;
    ReductionReport* report = nullptr; // null: no report; otherwise the analyzer publishes for it
    std::function<void(double fractionDone)> onProgress;
};

struct RenderResult
{
    juce::int64 samplesWritten = 0;
    int latencySamples = 0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
};

// Gives the processor the input's bus layout (mono or stereo main bus, the sidechain bus only
// with a key), marks it non-realtime and prepares it. Throws if the layout is refused.
void prepareProcessor(OrvaneAudioProcessor& processor, int channels, int keyChannels, double sampleRate, int blockSize);

// Streams the input through the processor block by block into the output. With latency
// compensation the first L output samples are dropped and L zeros are fed after the input, so
// the output lines up with the input and has its length (L as reported once the settings and
// one block have been applied). A pre-roll of P samples feeds P zeros (main and key) first and
// drops what they produce; blocks run on from it unbroken, so the result equals rendering the
// file with P zeros prepended and cutting them off. The frame listener, the report and the
// peaks see the file only. The caller prepares the processor first.
RenderResult renderThroughProcessor(OrvaneAudioProcessor& processor, const RenderJob& job);
} // namespace orvane::render

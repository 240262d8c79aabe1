#pragma once

// Calls the loaded plug-in's VST3 process() directly, with buffers, parameter changes and a
// transport context a host would pass, so a test can see exactly what happens inside that call.
// Everything is built before the first call; a call itself does nothing but fill the input.

#include "HeapCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <vector>

namespace orvane::test
{
class FixedParamQueue : public Steinberg::Vst::IParamValueQueue
{
  public:
    void reset(Steinberg::Vst::ParamID newId);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    Steinberg::Vst::ParamID id = 0;
    Steinberg::int32 count = 0;
    std::array<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>, 8> points{};
};

class FixedParamChanges : public Steinberg::Vst::IParameterChanges
{
  public:
    void clear() { used = 0; }
    // Adds one change at the block's start.
    void set(Steinberg::Vst::ParamID id, double value);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    std::array<FixedParamQueue, 64> queues;
    Steinberg::int32 used = 0;
};

// The plug-in must be prepared (the host has set up and activated it) before construction.
class Vst3ProcessCall
{
  public:
    Vst3ProcessCall(juce::AudioPluginInstance& plugin, int blockSize, bool offline);
    ~Vst3ProcessCall();

    bool isValid() const { return processor != nullptr; }
    // The VST3 identifier of the parameter of that name (looked up on the message thread).
    Steinberg::Vst::ParamID parameterId(const juce::String& parameterName) const;
    // A change the host hands over with the next call.
    void setNextChange(Steinberg::Vst::ParamID id, double normalisedValue) { inputChanges.set(id, normalisedValue); }
    // One block of a test signal through process(); false when the plug-in refused it.
    bool process();
    // Largest output magnitude so far; infinity once a sample was not finite.
    float outputPeak() const { return peak; }
    // Heap allocations and frees made inside process() on the calling thread, over every call.
    HeapCount heapInsideProcess() const { return insideProcess; }

  private:
    struct Bus
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    juce::AudioPluginInstance& plugin;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    int blockSize;
    std::vector<Bus> inputs, outputs;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuffers, outputBuffers;
    FixedParamChanges inputChanges, outputChanges;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data;
    long blocksDone = 0;
    float peak = 0.0f;
    HeapCount insideProcess;
};
} // namespace orvane::test

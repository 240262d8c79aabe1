/*
 * Drives a plug-in's audio processor without a host in between. The constructor obtains the
 * processor interface, builds buffers from the current bus layout and wires them into one
 * ProcessData that each call reuses. Changes set beforehand travel with the next process(), which
 * fills the inputs, runs the plug-in under the heap-counting guard, then empties the change list
 * and updates the peak. The change lists are fixed arrays, so recording a change inside the
 * counted stretch takes no heap memory.
 */
#include "Vst3ProcessCall.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>

namespace orvane::test
{
using namespace Steinberg;

void FixedParamQueue::reset(Vst::ParamID newId)
{
    id = newId;
    count = 0;
}

tresult FixedParamQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultOk;
}

tresult FixedParamQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // The array holds eight points; a ninth is refused rather than growing the storage.
    if (count >= (int32) points.size())
        return kResultFalse;
    points[(size_t) count] = {sampleOffset, value};
    index = count++;
    return kResultOk;
}

tresult FixedParamQueue::queryInterface(const TUID, void** object)
{
    *object = nullptr;
    return kNoInterface;
}

void FixedParamChanges::set(Vst::ParamID id, double value)
{
    int32 index = 0;
    // Setting the same id twice before a block adds a second point at offset 0, it does not
    // replace the first. With all 64 queues taken by other ids the change is dropped.
    if (auto* queue = addParameterData(id, index))
        queue->addPoint(0, value, index);
}

Vst::IParamValueQueue* FixedParamChanges::getParameterData(int32 index)
{
    return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
}

Vst::IParamValueQueue* FixedParamChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // An id already in use gets its existing queue back, so a parameter has one queue per block.
    for (int32 i = 0; i < used; ++i)
        if (queues[(size_t) i].getParameterId() == id)
        {
            index = i;
            return &queues[(size_t) i];
        }
    if (used >= (int32) queues.size())
        return nullptr;
    // clear() only sets the used count to zero, so this slot may still hold an earlier block's id
    // and points.
    queues[(size_t) used].reset(id);
    index = used;
    return &queues[(size_t) used++];
}

tresult FixedParamChanges::queryInterface(const TUID, void** object)
{
    *object = nullptr;
    return kNoInterface;
}

Vst3ProcessCall::Vst3ProcessCall(juce::AudioPluginInstance& pluginToCall, int samplesPerBlock, bool offline)
    : plugin(pluginToCall), blockSize(samplesPerBlock)
{
    auto* component = static_cast<Vst::IComponent*>(plugin.getPlatformSpecificData());
    // A successful query hands over a reference, which the destructor releases. On failure the
    // buffers stay unbuilt and isValid() is false, so process() must not be called.
    if (component == nullptr ||
        component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)) != kResultOk)
    {
        processor = nullptr;
        return;
    }

    // Each bus gets the channels of its current layout; a disabled bus gets none, as a host gives it.
    const auto makeBuses = [this](bool isInput, std::vector<Bus>& buses, std::vector<Vst::AudioBusBuffers>& buffers)
    {
        const int count = plugin.getBusCount(isInput);
        buses.resize((size_t) count);
        buffers.resize((size_t) count);
        for (int b = 0; b < count; ++b)
        {
            auto* bus = plugin.getBus(isInput, b);
            const int channels = bus->isEnabled() ? bus->getNumberOfChannels() : 0;
            auto& storage = buses[(size_t) b];
            storage.channels.assign((size_t) channels, std::vector<float>((size_t) blockSize, 0.0f));
            // These pointers, and the pointer to their array below, stay valid only while the
            // vectors keep their size; nothing resizes them after construction.
            for (auto& channel : storage.channels)
                storage.pointers.push_back(channel.data());
            buffers[(size_t) b].numChannels = channels;
            buffers[(size_t) b].silenceFlags = 0;
            buffers[(size_t) b].channelBuffers32 = channels > 0 ? storage.pointers.data() : nullptr;
        }
    };
    makeBuses(true, inputs, inputBuffers);
    makeBuses(false, outputs, outputBuffers);

    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid |
                    Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid;
    // process() divides by this rate, one reason the plug-in must be prepared first.
    context.sampleRate = plugin.getSampleRate();
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    data.processMode = offline ? Vst::kOffline : Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = (int32) inputBuffers.size();
    data.numOutputs = (int32) outputBuffers.size();
    data.inputs = inputBuffers.data();
    data.outputs = outputBuffers.data();
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;
}

Vst3ProcessCall::~Vst3ProcessCall()
{
    if (processor != nullptr)
        processor->release();
}

Vst::ParamID Vst3ProcessCall::parameterId(const juce::String& parameterName) const
{
    // The hosted parameter gives its id as text, read here as a decimal number.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(128) == parameterName)
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                return (Vst::ParamID) hosted->getParameterID().getLargeIntValue();
    jassertfalse;
    return 0;
}

bool Vst3ProcessCall::process()
{
    // A sine per channel under a little noise, different on every bus.
    std::uint32_t seed = 0x9e3779b9u * (std::uint32_t)(blocksDone + 1);
    for (size_t b = 0; b < inputs.size(); ++b)
        for (size_t c = 0; c < inputs[b].channels.size(); ++c)
        {
            auto& channel = inputs[b].channels[c];
            for (int i = 0; i < blockSize; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const double t = (double) (blocksDone * blockSize + i);
                // t runs on across blocks, so the sine has no jump at a block's start. The factor
                // is 1 and 2 for the first bus's channels, 4 and 5 for the second's. The shift
                // leaves 24 bits, which divided by 2^24 lie in 0 to 1, so the noise stays within
                // 0.025 either way.
                channel[(size_t) i] = 0.3f * (float) std::sin(0.05 * t * (double) (c + 1 + 3 * b)) +
                                      0.05f * ((float) (seed >> 8) / 16777216.0f - 0.5f);
            }
        }

    context.projectTimeSamples = blocksDone * blockSize;
    context.continousTimeSamples = context.projectTimeSamples;
    // At 120 beats per minute a second holds two quarter notes, hence the 2: sample 48000 at 48
    // kHz is position 2.0. It must change together with the tempo set in the constructor.
    context.projectTimeMusic = (double) context.projectTimeSamples / context.sampleRate * 2.0;
    outputChanges.clear();
    // The totals cover the whole process, so the difference belongs to this call as long as no
    // other thread is counted meanwhile.
    const auto before = countedHeapTotal();
    bool accepted = false;
    {
        // The inner scope ends the counting right after the plug-in returns.
        CountHeapOnThisThread counting;
        accepted = processor->process(data) == kResultOk;
    }
    const auto after = countedHeapTotal();
    insideProcess.allocations += after.allocations - before.allocations;
    insideProcess.frees += after.frees - before.frees;
    // Cleared after the call, so a change reaches one block and the next block's changes can be
    // set straight away.
    inputChanges.clear();
    ++blocksDone;

    // Once the peak is infinite, std::max keeps it so through later finite samples.
    for (const auto& bus : outputs)
        for (const auto& channel : bus.channels)
            for (float y : channel)
                peak = std::isfinite(y) ? std::max(peak, std::abs(y)) : INFINITY;
    return accepted;
}
} // namespace orvane::test

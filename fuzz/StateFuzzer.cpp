// Arbitrary bytes as a host's saved state blob: setStateInformation must never crash, leave every
// parameter finite and inside its range, save what it restored so that it restores the same again,
// and the restored values must run through the engine without harm.
#include "FuzzSupport.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerInput = 2;

// One instance for the whole run (a processor and its prepared engine are slow to make): every
// input starts from the same default state, and the engine is prepared again, so nothing one
// input restored can mask or cause what the next one does.
struct Host
{
    Host()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        layout.inputBuses.add(juce::AudioChannelSet::stereo()); // sidechain connected, so its settings matter
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        if (!processor.setBusesLayout(layout))
            orvane::fuzz::fail("the stereo layout with a sidechain was refused");
        processor.setNonRealtime(true); // analysis inside processBlock: the same input, the same run
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.getStateInformation(defaultState);
        defaultValues = values();

        // A fixed signal with content across the band, so detection and cutting have work to do.
        juce::Random random(1234);
        signal.setSize(4, blockSize * blocksPerInput);
        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample(
                    channel, i,
                    0.4f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate) +
                        0.1f * (random.nextFloat() - 0.5f));
    }

    std::vector<float> values()
    {
        std::vector<float> result;
        for (const char* id : orvane::parameterIdsInOrder())
            result.push_back(processor.getParameterTree().getRawParameterValue(id)->load());
        return result;
    }

    void restore(const void* data, std::size_t size) { processor.setStateInformation(data, static_cast<int>(size)); }

    OrvaneAudioProcessor processor;
    juce::MemoryBlock defaultState;
    std::vector<float> defaultValues;
    juce::AudioBuffer<float> signal;
};

Host& host()
{
    static auto* instance = new Host(); // lives until the process ends
    return *instance;
}

void checkValues(Host& h, const char* when)
{
    auto& tree = h.processor.getParameterTree();
    for (const char* id : orvane::parameterIdsInOrder())
    {
        const float value = tree.getRawParameterValue(id)->load();
        const auto range = tree.getParameterRange(id);
        if (!std::isfinite(value) || value < range.start || value > range.end)
            orvane::fuzz::fail(when, juce::String(id) + " = " + juce::String(value, 9));
    }
}

void writeSeeds(const juce::File& folder)
{
    Host& h = host();
    orvane::fuzz::writeSeed(folder, "default-state", h.defaultState);

    // Every factory preset as a host would save it: distinct values for every group of parameters.
    orvane::PresetLibrary library(h.processor.getParameterTree(), folder.getChildFile("unused-user-folder"));
    library.refreshPresetEntries();
    int row = 0;
    for (const auto& entry : library.getEntries())
    {
        if (!entry.isFactory)
            continue;
        library.loadPreset(entry);
        juce::MemoryBlock state;
        h.processor.getStateInformation(state);
        orvane::fuzz::writeSeed(folder, "factory-" + juce::String(row++).paddedLeft('0', 2), state);
    }

    // Both A/B slots in use: B active, A kept with its preset name.
    auto& slots = h.processor.getComparisonSlots();
    slots.activate(orvane::ComparisonSlots::slotB);
    library.loadPreset(library.getEntries().front());
    juce::MemoryBlock slotted;
    h.processor.getStateInformation(slotted);
    orvane::fuzz::writeSeed(folder, "ab-slots", slotted);
    slots.activate(orvane::ComparisonSlots::slotA);

    // A state whose document declares a recursive entity (it overflowed JUCE's parser).
    const std::string declaring = "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneState a=\"&a;\"/>";
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out(block, false);
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(declaring.size()));
        out.write(declaring.data(), declaring.size());
        out.writeByte(0);
    }
    orvane::fuzz::writeSeed(folder, "declares-entities", block);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvane::fuzz::initialise();
    host();
    orvane::fuzz::writeSeedsIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return -1; // a state far beyond anything the plug-in writes; keeps the run fast
    Host& h = host();

    h.restore(h.defaultState.getData(), h.defaultState.getSize());
    if (h.values() != h.defaultValues)
        orvane::fuzz::fail("the default state did not restore the defaults");
    h.processor.prepareToPlay(sampleRate, blockSize);

    h.restore(data, size);
    checkValues(h, "restored value outside its range:");
    const auto restored = h.values();

    // What the plug-in saves must bring back exactly what it restored.
    juce::MemoryBlock saved;
    h.processor.getStateInformation(saved);
    h.restore(h.defaultState.getData(), h.defaultState.getSize());
    h.restore(saved.getData(), saved.getSize());
    const auto again = h.values();
    for (size_t i = 0; i < again.size(); ++i)
        if (again[i] != restored[i])
            orvane::fuzz::fail("saving and restoring changed a parameter:",
                               juce::String(orvane::parameterIdsInOrder()[i]) + " " + juce::String(restored[i], 9) +
                                   " -> " + juce::String(again[i], 9));

    // The restored values reach the engine (settings are read per block) and must not break audio.
    juce::AudioBuffer<float> buffer(h.signal.getNumChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocksPerInput; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom(channel, 0, h.signal, channel, block * blockSize, blockSize);
        h.processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(buffer.getSample(channel, i)))
                    orvane::fuzz::fail("processing the restored state produced a non-finite sample");
    }
    h.processor.releaseResources();
    return 0;
}

#pragma once

#include "engine/AnalyzerDataBridge.h"
#include "engine/ResonanceSuppressorDSP.h"
#include "processor/ComparisonSlots.h"
#include "processor/ParameterUndoHistory.h"
#include "processor/Parameters.h"
#include "processor/SteppedParameterSnapper.h"
#include "processor/SuppressorSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace orvane
{
// Output gain factor; -100 dB and below is true silence rather than a tiny gain.
inline float outputGainForDb(float db)
{
    return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f;
}
} // namespace orvane

class OrvaneAudioProcessor : public juce::AudioProcessor
{
  public:
    OrvaneAudioProcessor();
    ~OrvaneAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Orvane"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    orvane::SuppressorSettings readSettings() const;

    juce::AudioProcessorValueTreeState& getParameterTree() { return parameters; }
    orvane::AnalyzerDataBridge& getAnalyzerBridge() { return analyzerBridge; }
    // Undo of edits made in the editor; it outlives any one editor window.
    orvane::ParameterUndoHistory& getUndoHistory() { return undoHistory; }
    orvane::ResonanceSuppressorDSP& getEngine() { return engine; }

    // The preset the settings were last loaded from or saved as, as the preset bar names it. It is
    // kept with the plug-in state, so a reopened project names it again; an empty name means none
    // was recorded (a state saved before it was kept). Never touched by the audio thread.
    using PresetIdentity = orvane::PresetIdentity;
    void setPresetIdentity(const PresetIdentity& identity) { comparisonSlots.setPresetIdentity(identity); }
    PresetIdentity getPresetIdentity() const { return comparisonSlots.getPresetIdentity(); }
    // The A and B settings to compare; kept with the plug-in state.
    orvane::ComparisonSlots& getComparisonSlots() { return comparisonSlots; }
    // Counts the states the host has restored, so an open editor can tell its preset bar is stale.
    juce::uint32 getRestoredStateCount() const { return restoredStateCount.load(); }

    // Offline tools observe each completed analysis frame (non-realtime processing only).
    void setAnalysisFrameListener(orvane::AnalysisFrameListener* listener)
    {
        engine.setAnalysisFrameListener(listener);
    }

  private:
    static BusesProperties busesFor(WrapperType wrapper);
    // Bounds the mode's latency, tells the host when it changed, and returns it.
    int reportLatency(int samples);
    void updateSidechainFilterCoefficients(const orvane::SuppressorSettings& settings);
    bool shouldFeedDetector(const orvane::SuppressorSettings& settings, float mono);

    juce::AudioProcessorValueTreeState parameters;
    orvane::SteppedParameterSnapper steppedParameterSnapper{*this};
    orvane::ParameterUndoHistory undoHistory{*this};
    std::array<std::atomic<float>*, orvane::numParameters> parameterValues{}; // by orvane::ParameterIndex
    orvane::ResonanceSuppressorDSP engine{true};
    orvane::AnalyzerDataBridge analyzerBridge;
    int reportedLatency = -1;

    orvane::ComparisonSlots comparisonSlots{*this, undoHistory}; // also holds the current preset's name
    std::atomic<juce::uint32> restoredStateCount{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneAudioProcessor)
};

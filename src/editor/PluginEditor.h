#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OrvaneAudioProcessor;

// The plug-in window. Until the full editor lands it shows the host-generic controls,
// but it already owns the bridge's editor-active flag.
class OrvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit OrvaneAudioProcessorEditor(OrvaneAudioProcessor& processor);
    ~OrvaneAudioProcessorEditor() override;

    void resized() override;

private:
    OrvaneAudioProcessor& orvaneProcessor;
    juce::GenericAudioProcessorEditor controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvaneAudioProcessorEditor)
};

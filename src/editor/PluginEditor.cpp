#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

OrvaneAudioProcessorEditor::OrvaneAudioProcessorEditor(OrvaneAudioProcessor& processor)
    : juce::AudioProcessorEditor(processor), orvaneProcessor(processor), controls(processor)
{
    orvaneProcessor.getAnalyzerBridge().editorActive.store(true, std::memory_order_relaxed);
    addAndMakeVisible(controls);
    setResizable(true, false);
    setSize(560, 640);
}

OrvaneAudioProcessorEditor::~OrvaneAudioProcessorEditor()
{
    orvaneProcessor.getAnalyzerBridge().editorActive.store(false, std::memory_order_relaxed);
}

void OrvaneAudioProcessorEditor::resized()
{
    controls.setBounds(getLocalBounds());
}

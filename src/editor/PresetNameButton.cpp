/*
 * Paints a button face with one line of text over a faint highlight. The setters request a repaint
 * only when their value differs, so callers may push the same state repeatedly.
 */
#include "editor/PluginEditor.h"

void OrvaneAudioProcessorEditor::PresetNameButton::setPresetName(const juce::String& name)
{
    if (name == presetName)
        return;
    presetName = name;
    repaint();
}

void OrvaneAudioProcessorEditor::PresetNameButton::setModified(bool shouldBeMarked)
{
    if (shouldBeMarked == modified)
        return;
    modified = shouldBeMarked;
    repaint();
}

void OrvaneAudioProcessorEditor::PresetNameButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    if (highlighted)
    {
        g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x14));
        // The clamps keep a button less than 2 pixels across from giving a negative size.
        g.fillRoundedRectangle(1.0f, 1.0f, (float) juce::jmax(getWidth() - 2, 0),
                               (float) juce::jmax(getHeight() - 2, 0), 9.0f);
    }

    g.setColour(juce::Colour(0xFF2F2F30));
    // Text height follows the button but stops at 10: a height of 40 gives 13.6, while 20 gives 10
    // rather than 6.8.
    g.setFont(orvane::interRegularFont(juce::jmax(0.34f * (float) getHeight(), 10.0f)));
    g.drawFittedText(getShownText(), {12, 0, juce::jmax(getWidth() - 24, 0), getHeight()}, juce::Justification::centred,
                     1, 0.86f);
}

#pragma once

#include "editor/CustomLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane
{
// The preset panels draw in a fixed design space: scale the context to it, draw the shared card,
// and return the design-to-screen scale (for sizes that must stay readable on screen).
// The caller keeps a ScopedSaveState around this.
inline float beginPresetPanel(juce::Graphics& g, const juce::Component& panel, float designWidth, float designHeight)
{
    const float sx = (float) panel.getWidth() / designWidth;
    const float sy = (float) panel.getHeight() / designHeight;
    g.addTransform(juce::AffineTransform::scale(sx, sy));

    g.setColour(juce::Colour(0xFFEEE8E3));
    g.fillRoundedRectangle(0.0f, 0.0f, designWidth, designHeight, 18.0f);
    g.setColour(juce::Colour(0x212F2F30));
    g.drawRoundedRectangle(0.5f, 0.5f, designWidth - 1.0f, designHeight - 1.0f, 18.0f, 1.0f);
    return juce::jmax(juce::jmin(sx, sy), 0.01f);
}

// A one-line text field of the preset panels.
inline void stylePresetPanelField(juce::TextEditor& field, const juce::String& placeholder, int maximumLength)
{
    field.setInputRestrictions(maximumLength);
    field.setFont(interRegularFont(18.0f));
    field.setTextToShowWhenEmpty(placeholder, juce::Colour(0x5C2F2F30));
    field.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xB8FBF8F4));
    field.setColour(juce::TextEditor::outlineColourId, juce::Colour(0x1F2F2F30));
    field.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xB8F6B915));
    field.setColour(juce::TextEditor::textColourId, juce::Colour(0xFF2F2F30));
    field.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x59F6B915));
    // Selected text stays dark on the pale amber highlight (the framework's default is white).
    field.setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xFF2F2F30));
    field.setJustification(juce::Justification::centredLeft);
}

// A button of the preset panels (SAVE, CANCEL, ...).
inline void stylePresetPanelButton(juce::TextButton& button)
{
    button.setWantsKeyboardFocus(false);
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0x142F2F30));
    button.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFFF6B915));
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xFF2F2F30));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xFF2F2F30));
}
} // namespace orvane

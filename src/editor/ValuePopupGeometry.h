#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvane
{
// Where the value bubble of a knob goes: above the knob, kept 4 pixels inside the window, or
// below the knob when there is no room above. Sizes scale with s = min(sx, sy) but never fall
// below a readable minimum. A bubble that would cover one of the `keepClear` rectangles (the
// captions) moves: down to just under them while it stays above the knob, else sideways past
// them, else below the knob; its pointer stays under the box, as near the knob's centre as it can.
struct ValuePopupGeometry
{
    float pad;
    float cornerRadius;
    juce::Rectangle<float> box;
    juce::Point<float> pointerLeft, pointerRight, pointerTip; // a small triangle under the box
    juce::Rectangle<int> textArea;
};

ValuePopupGeometry valuePopupGeometry(juce::Rectangle<int> knobBounds, float textWidth, int editorWidth, float scale,
                                      const std::vector<juce::Rectangle<float>>& keepClear = {});

// All a bubble covers: its box and its pointer.
juce::Rectangle<float> valuePopupCover(const ValuePopupGeometry& geometry);

// Font height used for the bubble's text at the given scale.
float valuePopupFontHeight(float scale);
} // namespace orvane

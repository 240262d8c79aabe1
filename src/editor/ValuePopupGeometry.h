#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane
{
// Where the value bubble of a knob goes: above the knob, kept 4 pixels inside the window, or
// below the knob when there is no room above. Sizes scale with s = min(sx, sy) but never fall
// below a readable minimum.
struct ValuePopupGeometry
{
    float pad;
    float cornerRadius;
    juce::Rectangle<float> box;
    juce::Point<float> pointerLeft, pointerRight, pointerTip; // a small triangle under the box
    juce::Rectangle<int> textArea;
};

ValuePopupGeometry valuePopupGeometry(juce::Rectangle<int> knobBounds, float textWidth, int editorWidth, float scale);

// Font height used for the bubble's text at the given scale.
float valuePopupFontHeight(float scale);
} // namespace orvane

#pragma once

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
} // namespace orvane

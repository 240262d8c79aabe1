#pragma once

#include "editor/AnalyzerAxes.h"
#include "editor/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

// Shared palette and drawing helpers of the artwork generator.
namespace orvane::artwork
{
namespace colours
{
inline const juce::Colour panel{0xFFF5F2EE};
inline const juce::Colour panelLower{0xFFF1EDE7};
inline const juce::Colour surface{0xFFEDE8E1};
inline const juce::Colour surfaceEdge{0xFFDDD6CC};
inline const juce::Colour ink{0xFF2F2F30};
inline const juce::Colour inkMuted{0xFF6F6A63};
inline const juce::Colour inkFaint{0xFFA39D94};
inline const juce::Colour amber{0xFFF6B915};
inline const juce::Colour guidePurple{0xFFAA5FE2};
inline const juce::Colour frameTop{0xFF252A2A};
inline const juce::Colour frameBottom{0xFF1C2020};
inline const juce::Colour field{0xFF151919};
inline const juce::Colour fieldLabel{0xFFA7ACAB};
inline const juce::Colour strip{0xFF1E2222};
} // namespace colours

// Inter in the given style ("Regular", "Medium", "Semi Bold", "Bold"), with optional letter spacing.
juce::Font inter(float height, const juce::String& style, float letterSpacing = 0.0f);

// True when every Inter style the artwork uses is installed.
bool interIsAvailable(juce::String& missingStyles);

juce::Image newImage(int width, int height);

void drawTextCentred(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, const juce::Font& font,
                     juce::Colour colour);
void drawTextAligned(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, const juce::Font& font, juce::Colour colour);

juce::Rectangle<float> toFloat(layout::DesignRect r);

// A soft glow around a rounded rectangle, built from widening translucent outlines.
void drawGlow(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour, float reach);

enum class ButtonState
{
    idle,
    hover,
    down
};

juce::Image paintBackground();
juce::Image paintAnalyzerGrid();
juce::Image paintBypassMessage();
juce::Image paintReductionFilmstrip();
juce::Image paintSwitchFace(const juce::String& word, int width, int height, bool on);
juce::Image paintPresetArrow(bool pointsLeft, ButtonState state);
juce::Image paintPresetSave(ButtonState state);
juce::Image paintModeFace(bool live);
} // namespace orvane::artwork

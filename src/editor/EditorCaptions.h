#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The window's small printed words: the tagline, the section titles, the knob captions, the meter
// captions, the cut scale and the Delta switch's subtitle. They are drawn at the window's own size
// rather than baked into the artwork, so that a small window can hold them to a readable height
// (artwork text would shrink with the window and blur in the resampling).
namespace orvane
{
// No caption is drawn smaller than this, in pixels (font height), whatever the window's size.
constexpr float minimumCaptionHeight = 10.0f;

struct Caption
{
    enum class Surface
    {
        background, // drawn with the background artwork
        deltaFace   // drawn by the Delta switch over its face
    };

    juce::String text;
    juce::Rectangle<float> area; // design space; the text is placed in it by `justification`
    juce::Justification justification;
    float designHeight; // font height at the design size
    const char* style;  // style of Inter
    float letterSpacing;
    juce::Colour colour;
    Surface surface = Surface::background;
    bool ruled = false; // a hairline from each end of the area to the text (a section title)
};

// Every caption, in drawing order.
const std::vector<Caption>& editorCaptions();

// With a window of width x height: the font, and where the text's glyphs go, in window pixels.
float captionScale(int width, int height);
juce::Font captionFont(const Caption& caption, float scale);
juce::Rectangle<float> captionTextBounds(const Caption& caption, int width, int height);

// Draws the captions of one surface in window pixels, offset by `origin` (the surface's position
// in the window: the graphics context's origin is at `origin`).
void drawCaptions(juce::Graphics& g, Caption::Surface surface, int width, int height, juce::Point<int> origin = {});
} // namespace orvane

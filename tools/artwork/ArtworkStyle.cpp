/*
 * Supplies the fonts, blank images, text and glows from which the artwork is painted. Centred text
 * is turned into a box around its centre and passed on to the aligned drawing, which leaves its
 * colour and font set on the graphics context. The helpers keep no state of their own.
 */
#include "ArtworkStyle.h"

namespace orvane::artwork
{
juce::Font inter(float height, const juce::String& style, float letterSpacing)
{
    juce::Font font("Inter", style, height);
    font.setExtraKerningFactor(letterSpacing);
    return font;
}

// missingStyles is overwritten in either case: empty on success, otherwise a comma-separated list.
bool interIsAvailable(juce::String& missingStyles)
{
    const auto installed = juce::Font::findAllTypefaceStyles("Inter");
    juce::StringArray missing;
    for (const auto* style : {"Regular", "Medium", "Semi Bold", "Bold"})
        if (!installed.contains(style))
            missing.add(style);
    missingStyles = missing.joinIntoString(", ");
    return missing.isEmpty();
}

juce::Image newImage(int width, int height)
{
    // The last argument clears the image, so unpainted areas such as rounded corners stay
    // transparent.
    return juce::Image(juce::Image::ARGB, width, height, true);
}

void drawTextCentred(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, const juce::Font& font,
                     juce::Colour colour)
{
    // Letter spacing also follows the last letter; shift by half of it so the word looks centred.
    const float trailingSpace = font.getExtraKerningFactor() * font.getHeight() * 0.5f;
    const auto area =
        juce::Rectangle<float>(1000.0f, font.getHeight() * 2.0f).withCentre(centre.translated(trailingSpace, 0.0f));
    drawTextAligned(g, text, area, juce::Justification::centred, font, colour);
}

void drawTextAligned(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    g.setColour(colour);
    g.setFont(font);
    g.drawText(text, area, justification, false);
}

juce::Rectangle<float> toFloat(layout::DesignRect r)
{
    return {(float) r.x, (float) r.y, (float) r.w, (float) r.h};
}

void drawGlow(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour, float reach)
{
    // Two outlines per pixel of reach, and at least one so the divisions below stay valid.
    const int steps = juce::jmax(1, juce::roundToInt(reach * 2.0f));
    for (int i = steps; i >= 1; --i)
    {
        const float grow = reach * (float) i / (float) steps;
        // Strength falls with distance and is squared for a soft edge. With a reach of 3 there are
        // 6 steps: the outermost has strength 1/6, the innermost, 0.5 px out, has 1.
        const float strength = 1.0f - (float) (i - 1) / (float) steps;
        g.setColour(colour.withMultipliedAlpha(strength * strength / (float) steps * 2.2f));
        g.drawRoundedRectangle(r.expanded(grow), corner + grow, 1.0f);
    }
}
} // namespace orvane::artwork

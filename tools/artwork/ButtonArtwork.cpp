// Faces of the image buttons: the three switches, the preset arrows and save button, the mode button.

#include "ArtworkStyle.h"

namespace orvane::artwork
{
namespace
{
// Draws the small lamp in a switch face. The lit branch returns early, so the grey fill and rim
// below it belong to the unlit lamp alone.
void drawLed(juce::Graphics& g, juce::Point<float> centre, bool lit)
{
    const auto led = juce::Rectangle<float>(9.0f, 9.0f).withCentre(centre);
    if (lit)
    {
        // Three translucent discs, 23, 18 and 14 px wide, add up to a soft halo. One layer gives
        // 16 % amber at the outside, two give about 29 % and all three about 41 % next to the
        // lamp.
        for (float reach : {7.0f, 4.5f, 2.5f})
        {
            g.setColour(colours::amber.withAlpha(0.16f));
            g.fillEllipse(led.expanded(reach));
        }
        g.setColour(colours::amber);
        g.fillEllipse(led);
        g.setColour(juce::Colours::white.withAlpha(0.65f));
        // A 4 px spot, moved up and to the left, reads as a reflection on the lamp.
        g.fillEllipse(led.reduced(2.5f).translated(-0.8f, -0.8f));
        return;
    }
    g.setColour(juce::Colour(0xFFCDC6BC));
    g.fillEllipse(led);
    g.setColour(juce::Colour(0xFFB3ACA2));
    g.drawEllipse(led.reduced(0.5f), 1.0f);
}

// Strokes an open line from a through the tip to b in the current colour, so the caller sets the
// colour first.
void strokeChevron(juce::Graphics& g, juce::Point<float> a, juce::Point<float> tip, juce::Point<float> b, float width)
{
    juce::Path chevron;
    chevron.startNewSubPath(a);
    chevron.lineTo(tip);
    chevron.lineTo(b);
    g.strokePath(chevron, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The faint disc behind a hovered or pressed preset-bar button.
void drawStateDisc(juce::Graphics& g, juce::Rectangle<float> area, ButtonState state)
{
    if (state == ButtonState::idle)
        return;
    // Idle has returned already, so what is not hover here is a press, which gets the stronger
    // tint.
    g.setColour(colours::ink.withAlpha(state == ButtonState::hover ? 0.09f : 0.17f));
    g.fillEllipse(area);
}

// Hover and press share the full ink colour; they are told apart by the disc behind the symbol and
// by what the callers add for a press.
juce::Colour symbolColour(ButtonState state)
{
    return state == ButtonState::idle ? colours::ink.withAlpha(0.55f) : colours::ink;
}
} // namespace

// Paints one switch in one state, from back to front: shadow, glow when on, face, highlight, rim,
// then lamp and word. Both states use the same geometry, so lamp and word stay in place when the
// editor swaps the images.
juce::Image paintSwitchFace(const juce::String& word, int width, int height, bool on)
{
    auto image = newImage(width, height);
    juce::Graphics g(image);
    // The 4 px margin gives the shadow and glow some room, since anything beyond the image's edge
    // is cut off.
    const juce::Rectangle<float> face{4.0f, 4.0f, (float) width - 8.0f, (float) height - 8.0f};
    constexpr float corner = 10.0f;

    juce::DropShadow(juce::Colour(on ? 0x1A282218 : 0x24282218), 5, {0, 2}).drawForRectangle(g, face.toNearestInt());
    // The glow comes before the face, so that the gradient covers whatever part of it falls
    // inside.
    if (on)
        drawGlow(g, face, corner, colours::amber.withAlpha(0.9f), 3.5f);

    g.setGradientFill(on ? juce::ColourGradient(juce::Colour(0xFFFFFDF8), 0.0f, face.getY(), juce::Colour(0xFFFBF4E6),
                                                0.0f, face.getBottom(), false)
                         : juce::ColourGradient(juce::Colour(0xFFECE7E0), 0.0f, face.getY(), juce::Colour(0xFFE0DAD1),
                                                0.0f, face.getBottom(), false));
    g.fillRoundedRectangle(face, corner);
    g.setColour(juce::Colours::white.withAlpha(on ? 0.9f : 0.6f));
    g.drawLine(face.getX() + corner, face.getY() + 1.5f, face.getRight() - corner, face.getY() + 1.5f, 1.0f);
    g.setColour(on ? colours::amber : juce::Colour(0xFFD0C9BF));
    g.drawRoundedRectangle(face.reduced(0.5f), corner, on ? 1.6f : 1.0f);

    // A tall face leaves room under the word for a subtitle, which the editor draws.
    const bool tall = face.getHeight() > 60.0f;
    // The face is 8 px lower than the image, so images higher than 68 px count as tall: at 80 px
    // the face is 72 px and the row moves 9 px up, at 68 px the face is 60 px and the row stays
    // centred.
    const float rowY = tall ? face.getCentreY() - 9.0f : face.getCentreY();
    const auto wordFont = inter(18.0f, "Semi Bold", 0.02f);
    // The row is the 9 px lamp, a 9 px gap and the word, centred as one group. A word 42 px wide
    // makes a row of 60 px that starts 30 px left of the face's centre.
    const float rowWidth = 9.0f + 9.0f + wordFont.getStringWidthFloat(word);
    const float rowX = face.getCentreX() - rowWidth * 0.5f;
    drawLed(g, {rowX + 4.5f, rowY}, on);
    // The word starts after lamp and gap. Its box is as wide as the whole row, which is 18 px more
    // than the word needs, so rounding in the measured width cannot squeeze the text.
    drawTextAligned(g, word, {rowX + 18.0f, rowY - 14.0f, rowWidth, 28.0f}, juce::Justification::centredLeft, wordFont,
                    on ? colours::ink : colours::inkMuted);
    return image;
}

juce::Image paintPresetArrow(bool pointsLeft, ButtonState state)
{
    // Both directions take their size from the previous button, and its width also serves as the
    // height, so the two arrow buttons are expected to be square and equally large.
    const int size = layout::presetPreviousButton.w;
    auto image = newImage(size, size);
    juce::Graphics g(image);
    const float s = (float) size;
    drawStateDisc(g, {0.5f, 0.5f, s - 1.0f, s - 1.0f}, state);

    // A pressed arrow sits 0.6 px lower, as if pushed in.
    const float nudge = state == ButtonState::down ? 0.6f : 0.0f;
    // Tip and tail swap sides with the direction. At 30 px a left arrow has its tip at (12, 15)
    // and its tails at (18, 9) and (18, 21).
    const float tipX = pointsLeft ? s * 0.40f : s * 0.60f;
    const float tailX = pointsLeft ? s * 0.60f : s * 0.40f;
    g.setColour(symbolColour(state));
    strokeChevron(g, {tailX, s * 0.30f + nudge}, {tipX, s * 0.5f + nudge}, {tailX, s * 0.70f + nudge}, 2.2f);
    return image;
}

juce::Image paintPresetSave(ButtonState state)
{
    const int size = layout::presetSaveButton.w;
    auto image = newImage(size, size);
    juce::Graphics g(image);
    const float s = (float) size;
    drawStateDisc(g, {1.0f, 1.0f, s - 2.0f, s - 2.0f}, state);

    const auto colour = symbolColour(state);
    // The disk has fixed coordinates, 10 to 28 on both axes, which is centred in a 38 px image.
    // Unlike the arrows it does not scale with the button.
    const juce::Rectangle<float> body{10.0f, 10.0f, 18.0f, 18.0f};
    if (state == ButtonState::down)
    {
        // The amber of a pressed button goes under the outline and details, so it has to be filled
        // first.
        g.setColour(colours::amber);
        g.fillRoundedRectangle(body, 3.0f);
    }
    // A floppy disk: body with a clipped corner, the shutter at the top, the label at the bottom.
    juce::Path disk;
    // The outline runs clockwise from just after the top left corner. The top right corner is cut
    // straight from (24, 10) to (28, 14); the other three are 3 px curves with their control point
    // on the corner itself.
    disk.startNewSubPath(body.getX() + 3.0f, body.getY());
    disk.lineTo(body.getRight() - 4.0f, body.getY());
    disk.lineTo(body.getRight(), body.getY() + 4.0f);
    disk.lineTo(body.getRight(), body.getBottom() - 3.0f);
    disk.quadraticTo(body.getRight(), body.getBottom(), body.getRight() - 3.0f, body.getBottom());
    disk.lineTo(body.getX() + 3.0f, body.getBottom());
    disk.quadraticTo(body.getX(), body.getBottom(), body.getX(), body.getBottom() - 3.0f);
    disk.lineTo(body.getX(), body.getY() + 3.0f);
    disk.quadraticTo(body.getX(), body.getY(), body.getX() + 3.0f, body.getY());
    disk.closeSubPath();
    g.setColour(colour);
    g.strokePath(disk, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The shutter is an open frame and the label a solid block; both still use the symbol's colour
    // set for the outline.
    g.drawRect(juce::Rectangle<float>(body.getX() + 4.5f, body.getY() + 0.5f, 8.0f, 5.0f), 1.5f);
    g.fillRoundedRectangle({body.getX() + 3.5f, body.getY() + 10.5f, body.getWidth() - 7.0f, 5.5f}, 1.0f);
    return image;
}

juce::Image paintModeFace(bool live)
{
    const auto bounds = layout::processingModeButton;
    auto image = newImage(bounds.w, bounds.h);
    juce::Graphics g(image);
    const juce::Rectangle<float> face{1.0f, 1.0f, (float) bounds.w - 2.0f, (float) bounds.h - 2.0f};
    // Half the height as radius gives the button fully rounded ends.
    const float corner = face.getHeight() * 0.5f;

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFF4EFE9), 0.0f, face.getY(), juce::Colour(0xFFE8E2DA), 0.0f,
                                           face.getBottom(), false));
    g.fillRoundedRectangle(face, corner);
    g.setColour(juce::Colour(0xFFD3CCC2));
    g.drawRoundedRectangle(face.reduced(0.5f), corner, 1.0f);

    const juce::Point<float> dot{face.getX() + 20.0f, face.getCentreY()};
    const auto dotColour = live ? juce::Colour(0xFFEF5A32) : colours::amber;
    // The wide translucent disc forms the halo and must come before the solid 9 px dot at its
    // centre.
    g.setColour(dotColour.withAlpha(0.25f));
    g.fillEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre(dot));
    g.setColour(dotColour);
    g.fillEllipse(juce::Rectangle<float>(9.0f, 9.0f).withCentre(dot));

    // Both labels are centred in the same fixed box, from 34 to 144 px inside the face. The arrow
    // takes up the span from 23 to 13 px before the right edge, so a face narrower than about 167
    // px would bring the two together.
    drawTextAligned(g, live ? "Live Mode" : "Precision Mode",
                    {face.getX() + 34.0f, face.getY(), 110.0f, face.getHeight()}, juce::Justification::centred,
                    inter(16.0f, "Semi Bold"), colours::ink);

    // The menu behind the button is marked with the same amber chevron as the mode box.
    const juce::Point<float> arrow{face.getRight() - 18.0f, face.getCentreY()};
    g.setColour(colours::amber.darker(0.15f));
    // The tip lies 5 px below the two ends, so the chevron points down.
    strokeChevron(g, arrow.translated(-5.0f, -2.5f), arrow.translated(0.0f, 2.5f), arrow.translated(5.0f, -2.5f), 1.9f);
    return image;
}
} // namespace orvane::artwork

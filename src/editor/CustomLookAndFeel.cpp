/*
 * Gives the editor's JUCE controls their colours, fonts and button drawing. The constructor fills
 * the colour table that JUCE and the text drawing look up by id, while plates, edges and accents
 * are literals in the drawing code. JUCE calls the overrides while it lays out and paints; they
 * keep no state and work from the control they are handed. Some choices hang on a control's text
 * or name, so renaming a control can change how it looks.
 */
#include "editor/CustomLookAndFeel.h"

namespace orvane
{
namespace
{
const juce::Colour amber{0xFFF5B62A};
const juce::Colour deltaPurple{0xFF9E59D1};

// Centres a 1 px outline on whole pixels and keeps it inside the component: a width of 100 gives
// edges at 0.5 and 99.5. The floor at 0 keeps an empty component from getting a negative size.
juce::Rectangle<float> insetByHalfPixel(const juce::Component& component)
{
    return {0.5f, 0.5f, (float) juce::jmax(component.getWidth() - 1, 0),
            (float) juce::jmax(component.getHeight() - 1, 0)};
}
} // namespace

// The typeface is requested by name, so Inter shows only where JUCE can find a font of that name.
juce::Font interRegularFont(float height)
{
    juce::Font font(height, juce::Font::plain);
    font.setTypefaceName("Inter");
    font.setTypefaceStyle("Regular");
    return font;
}

CustomLookAndFeel::CustomLookAndFeel()
{
    setColour(juce::Slider::trackColourId, juce::Colour(0xFFD7D1C7));
    setColour(juce::Slider::thumbColourId, juce::Colour(0xFFF5B62A));
    setColour(juce::Label::textColourId, juce::Colour(0xFF171717));
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFFF7F4EF));
    setColour(juce::ComboBox::textColourId, juce::Colour(0xFF171717));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0xFFD8D3CA));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFFF7F4EF));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xFF171717));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xFFF7F4EF));
    setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFFFFF8EB));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xFF171717));
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xFF171717));
}

// The colour JUCE passes in is ignored, so setting buttonColourId on one button does not alter its
// plate; the literals here repeat the constructor's values.
void CustomLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto r = insetByHalfPixel(button);
    const bool on = button.getToggleState();
    const bool delta = button.getButtonText().containsIgnoreCase("DELTA");

    auto base = juce::Colour(on ? 0xFFFFF8EB : 0xFFF7F4EF);
    // Disabled is tested first, so such a button shows neither press nor hover.
    if (!button.isEnabled())
        base = juce::Colour(0xFFEDE9E2);
    else if (down)
        base = base.darker(0.1f);
    else if (highlighted)
        base = base.brighter(0.04f);

    // Drawn before the plate, which then covers the shadow's inner part.
    juce::DropShadow(juce::Colour(on ? 0x1F282218u : 0x13282218u), 9, {0, 2}).drawForRectangle(g, r.toNearestInt());

    g.setGradientFill(
        juce::ColourGradient(base.brighter(0.025f), 0.5f, 0.5f, base.darker(0.025f), 0.5f, r.getBottom(), false));
    g.fillRoundedRectangle(r, 7.0f);

    // The cast selects the overload that takes 0 to 255 rather than the one taking a fraction.
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)(on ? 0x6B : 0x9E)));
    // A highlight along the top edge, kept clear of the 7 px corners.
    g.drawLine(8.5f, 1.5f, r.getRight() - 8.0f, 1.5f, 1.0f);

    if (on)
    {
        const auto accent = delta ? deltaPurple : amber;
        g.setColour(accent.withAlpha((juce::uint8) 0xF5));
        g.drawRoundedRectangle(r, 7.0f, 1.15f);
        g.setColour(accent.withAlpha((juce::uint8) 0x2B));
        g.fillRoundedRectangle(r.reduced(3.0f), 5.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xEBD8D3CA));
        g.drawRoundedRectangle(r, 7.0f, 1.0f);
    }
}

juce::Font CustomLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Reaches the 13 px cap at a height of 31. drawButtonText sets its own size, so a change here
    // does not alter the text painted there.
    return {juce::jmin(0.42f * (float) buttonHeight, 13.0f), juce::Font::bold};
}

void CustomLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Looked up through the button, so a text colour set on a single button takes effect.
    auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId);
    if (!button.isEnabled())
        colour = colour.withAlpha((juce::uint8) 0x6B);

    g.setColour(colour);
    g.setFont(juce::Font(button.getHeight() < 33 ? 12.0f : 13.0f, juce::Font::bold));
    g.drawFittedText(button.getButtonText(),
                     {4, 1, juce::jmax(button.getWidth() - 8, 0), juce::jmax(button.getHeight() - 2, 0)},
                     juce::Justification::centred, 1);
}

void CustomLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const float h = (float) button.getHeight();
    const bool on = button.getToggleState();
    const bool guide = button.getButtonText().containsIgnoreCase("Guide");
    // Fixed at 14 px and centred on the height; the label starts at 20, which leaves a 6 px gap.
    const juce::Rectangle<float> box{0.0f, h * 0.5f - 7.0f, 14.0f, 14.0f};

    g.setColour(on ? (guide ? deltaPurple : amber) : juce::Colour(0xFFF7F4EF));
    g.fillRoundedRectangle(box, 3.0f);
    g.setColour(on ? juce::Colours::white.withAlpha((juce::uint8) 0xD1) : juce::Colour(0xFFA9A39A));
    g.drawRoundedRectangle(box, 3.0f, 1.0f);

    if (on)
    {
        juce::Path tick;
        // Placed from the middle line: at a height of 24 the tick runs through (3.2, 12), (6, 15)
        // and (11, 9), inside a box from 5 to 19.
        tick.startNewSubPath(3.2f, h * 0.5f);
        tick.lineTo(6.0f, h * 0.5f + 3.0f);
        tick.lineTo(11.0f, h * 0.5f - 3.0f);
        g.setColour(juce::Colours::white);
        g.strokePath(tick, juce::PathStrokeType(1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour(juce::Colour(button.isEnabled() ? 0xEB171717 : 0x59171717));
    g.setFont(juce::Font(12.0f, juce::Font::plain));
    g.drawText(button.getButtonText(),
               juce::Rectangle<int>(20, 0, juce::jmax(button.getWidth() - 20, 0), button.getHeight()),
               juce::Justification::centredLeft, true);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    return interRegularFont(14.0f);
}

juce::Font CustomLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    const float h = (float) box.getHeight();
    // Matched by component name, for larger text: at a height of 28 this box gets 16.2 px, others
    // 12.9.
    if (box.getName() == "Processing Mode")
        return interRegularFont(juce::jlimit(12.0f, 18.0f, 0.58f * h));
    return interRegularFont(juce::jlimit(10.5f, 15.5f, 0.46f * h));
}

juce::Font CustomLookAndFeel::getLabelFont(juce::Label&)
{
    return {11.0f, juce::Font::plain};
}
} // namespace orvane

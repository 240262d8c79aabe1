/*
 * Holds one table of captions in design coordinates and turns it into window pixels whenever a
 * caption is measured or drawn. The table is built on first use and shared from then on, so a
 * resize changes only the computed fonts and bounds. Positions stretch separately in x and y,
 * while the font follows the smaller of the two scales and has a minimum height. Drawing handles
 * one surface per call and takes its text positions from the same function that reports the
 * bounds, so the two agree.
 */
#include "editor/EditorCaptions.h"

#include "editor/EditorLayout.h"

#include <cmath>
#include <utility>

namespace orvane
{
namespace
{
// Both inks read at least 4.5 : 1 against the surfaces they sit on.
const juce::Colour inkOnLight{0xFF5F5A53};
const juce::Colour inkOnDark{0xFFA7ACAB};
const juce::Colour unitOnDark{0xFFA39D94};
const juce::Colour hairline{0xFFDDD6CC};

// Vertical centres of the rows, not baselines.
constexpr float sectionTitleY = 1074.0f;
constexpr float knobCaptionY = 1274.0f;
constexpr float sectionRuleGap = 12.0f; // design pixels between a title and its hairlines

juce::Rectangle<float> centredOn(float x, float y, float width, float height)
{
    return juce::Rectangle<float>(width, height).withCentre({x, y});
}

// Takes most positions from the layout, so moving a knob or meter there moves its caption too.
std::vector<Caption> makeCaptions()
{
    using Surface = Caption::Surface;
    const auto& knobs = layout::knobs;
    const auto meter = layout::reductionMeter;
    const float meterCentre = meter.centreX();
    // Edges 6 design pixels outside the meter: 1562 + 46 + 6 = 1614 on the right and 275 + 655 + 6
    // = 936 at the bottom.
    const float wellRight = (float) meter.right() + 6.0f, wellBottom = (float) meter.bottom() + 6.0f;
    const auto centred = juce::Justification(juce::Justification::centred);
    const auto left = juce::Justification(juce::Justification::centredLeft);
    const auto right = juce::Justification(juce::Justification::centredRight);

    std::vector<Caption> captions;
    const auto add = [&captions](juce::String text, juce::Rectangle<float> area, juce::Justification justification,
                                 float designHeight, const char* style, float letterSpacing, juce::Colour colour,
                                 Surface surface = Surface::background, bool ruled = false)
    {
        captions.push_back(
            Caption{std::move(text), area, justification, designHeight, style, letterSpacing, colour, surface, ruled});
    };

    add("DYNAMIC RESONANCE SUPPRESSOR", {1193.0f, 40.0f, 500.0f, 48.0f}, right, 14.0f, "Semi Bold", 0.16f, inkOnLight);

    add("CUT", centredOn(meterCentre, (float) meter.y - 30.0f, 100.0f, 20.0f), centred, 14.0f, "Semi Bold", 0.16f,
        inkOnDark);
    add("dB", centredOn(meterCentre, wellBottom + 20.0f, 100.0f, 20.0f), centred, 14.0f, "Medium", 0.0f, unitOnDark);
    // 0 dB at the top, -18 dB at the bottom, beside the ticks of the artwork.
    for (int cut = 0; cut <= 18; cut += 3)
    {
        // A cut of 6 gives 275 + 655 * 6 / 18 = 493.3; the label's box is 20 high and centred on
        // that.
        const float y = (float) meter.y + (float) meter.h * (float) cut / 18.0f;
        add(cut == 0 ? juce::String("0") : "-" + juce::String(cut), {wellRight + 12.0f, y - 10.0f, 44.0f, 20.0f}, left,
            13.0f, "Medium", 0.0f, inkOnDark);
    }

    // The span is more than a box to centre in: drawCaptions runs the hairlines from its ends to
    // the text, so it should cover the whole knob group.
    const auto sectionTitle = [&](const char* text, float from, float to)
    {
        add(text, {from, sectionTitleY - 10.0f, to - from, 20.0f}, centred, 12.0f, "Semi Bold", 0.16f, inkOnLight,
            Surface::background, true);
    };
    sectionTitle("SUPPRESSION", 66.0f, 233.0f);
    // These indices rely on the order of layout::knobs; 1 to 4 give a span from 302 to 859.
    // Reordering that table would put titles over the wrong knobs.
    sectionTitle("DETECTION", (float) knobs[1].bounds.x, (float) knobs[4].bounds.right());
    sectionTitle("DYNAMICS", (float) knobs[5].bounds.x, (float) knobs[6].bounds.right());
    sectionTitle("OUTPUT STAGE", (float) knobs[7].bounds.x, (float) knobs[8].bounds.right());

    // The shared y keeps all captions on one row although the knobs differ in size.
    for (const auto& knob : knobs)
        add(knob.caption, centredOn(knob.bounds.centreX(), knobCaptionY, (float) knob.bounds.w, 20.0f), centred, 15.0f,
            "Semi Bold", 0.12f, inkOnLight);

    // Right-aligned so that the word ends 14 design pixels before its bar: INPUT ends at 377, the
    // bar starts at 391.
    for (const auto& [text, bar] : {std::pair{"INPUT", layout::inputMeter}, std::pair{"OUTPUT", layout::outputMeter}})
        add(text, {(float) bar.x - 214.0f, (float) bar.y - 7.0f, 200.0f, (float) bar.h + 14.0f}, right, 15.0f,
            "Semi Bold", 0.16f, inkOnDark);
    add("PEAK LEVELS", {60.0f, 1310.0f, 200.0f, 69.0f}, left, 12.0f, "Semi Bold", 0.16f, inkOnDark);

    // Under the word on the Delta switch's face, inside its rounded edges: in letter-spaced capitals
    // it could not be both this legible and that narrow in a small window.
    const auto delta = layout::deltaButton;
    add("Hear the cuts", centredOn(delta.centreX(), delta.centreY() + 17.0f, (float) delta.w - 28.0f, 20.0f), centred,
        11.0f, "Medium", 0.02f, inkOnLight, Surface::deltaFace);
    return captions;
}

// The space the framework's letter spacing leaves after the last letter.
float trailingSpace(const juce::Font& font)
{
    // The kerning factor is a proportion of the font height: 0.16 at a height of 14 leaves 2.24
    // pixels.
    return font.getExtraKerningFactor() * font.getHeight();
}
} // namespace

const std::vector<Caption>& editorCaptions()
{
    // Never modified after it is built, so the returned reference and its elements stay valid
    // until the program exits.
    static const std::vector<Caption> captions = makeCaptions();
    return captions;
}

float captionScale(int width, int height)
{
    // The smaller ratio keeps text from outgrowing the tighter axis when the window's proportions
    // differ from the design's.
    return juce::jmin((float) width / (float) layout::designWidth, (float) height / (float) layout::designHeight);
}

juce::Font captionFont(const Caption& caption, float scale)
{
    // At a width of 783 the scale is about 0.45, so a 14-pixel caption would be 6.3 high and is
    // raised to 10. Below that limit the areas go on shrinking but the text does not.
    juce::Font font("Inter", caption.style, juce::jmax(caption.designHeight * scale, minimumCaptionHeight));
    font.setExtraKerningFactor(caption.letterSpacing);
    return font;
}

juce::Rectangle<float> captionTextBounds(const Caption& caption, int width, int height)
{
    const float sx = (float) width / (float) layout::designWidth;
    const float sy = (float) height / (float) layout::designHeight;
    const auto area = caption.area.transformedBy(juce::AffineTransform::scale(sx, sy));
    const auto font = captionFont(caption, captionScale(width, height));
    // Without the trailing space, centred and right-aligned text is placed by its last visible
    // letter.
    const float textWidth = font.getStringWidthFloat(caption.text) - trailingSpace(font);

    // Centred unless a left or right flag is set; vertically the text is centred in every case.
    // The width is the text's own, so it may exceed the area.
    float x = area.getCentreX() - textWidth * 0.5f;
    if (caption.justification.testFlags(juce::Justification::left))
        x = area.getX();
    else if (caption.justification.testFlags(juce::Justification::right))
        x = area.getRight() - textWidth;
    return {x, area.getCentreY() - font.getHeight() * 0.5f, textWidth, font.getHeight()};
}

// The width and height are the whole window's, even when a child component draws its own surface;
// only the origin differs.
void drawCaptions(juce::Graphics& g, Caption::Surface surface, int width, int height, juce::Point<int> origin)
{
    const float scale = captionScale(width, height);
    const auto offset = origin.toFloat();
    for (const auto& caption : editorCaptions())
    {
        if (caption.surface != surface)
            continue;
        const auto font = captionFont(caption, scale);
        const auto text = captionTextBounds(caption, width, height) - offset;
        g.setColour(caption.colour);
        g.setFont(font);
        // Adds back the trailing space and one spare pixel so that the last letter is not cut off.
        // The text is left-aligned in this box, so the extra width does not move it.
        g.drawText(caption.text, text.withWidth(text.getWidth() + trailingSpace(font) + 1.0f),
                   juce::Justification::centredLeft, false);

        if (!caption.ruled)
            continue;
        const float sx = (float) width / (float) layout::designWidth;
        // At a scale of 0.49 the gap is about 5.9 pixels; the minimum of 4 applies below a scale
        // of one third.
        const float gap = juce::jmax(sectionRuleGap * scale, 4.0f);
        const float y = std::floor(text.getCentreY()) + 0.5f; // on a pixel row: a crisp line
        const float left = caption.area.getX() * sx - offset.x, right = caption.area.getRight() * sx - offset.x;
        g.setColour(hairline);
        // Also skips the line when the length is negative, as happens when text held at its
        // minimum height fills or exceeds its area.
        if (text.getX() - gap - left >= 2.0f)
            g.drawLine(left, y, text.getX() - gap, y, 1.0f);
        if (right - (text.getRight() + gap) >= 2.0f)
            g.drawLine(text.getRight() + gap, y, right, y, 1.0f);
    }
}
} // namespace orvane

// Combo boxes and sliders of CustomLookAndFeel.

#include "editor/CustomLookAndFeel.h"

namespace orvane
{
namespace
{
// The general rotary knob always sweeps this arc, whatever angles its slider carries.
constexpr float rotaryStartAngle = 3.8327432f;
// Radians clockwise from twelve o'clock. Start plus sweep must equal the end angle (3.8327 +
// 4.9009 = 8.7336), because the ticks and the value arc use the sweep while the grey track uses
// the end. The end lies past a full turn so that the arc runs over the top.
constexpr float rotarySweep = 4.900884f;
constexpr float rotaryEndAngle = 8.733627f;

// Uses the angle convention of addCentredArc, so lines and dots land on the stroked arcs: angle 0
// gives the point straight above the centre, since y grows downwards.
juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

void strokeArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width)
{
    juce::Path arc;
    // The final true starts a new sub-path at the arc's first point; otherwise a line from the
    // path's origin would lead into it.
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeChevron(juce::Graphics& g, juce::Point<float> left, juce::Point<float> tip, juce::Point<float> right,
                   float width)
{
    juce::Path chevron;
    chevron.startNewSubPath(left);
    chevron.lineTo(tip);
    chevron.lineTo(right);
    g.strokePath(chevron, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void CustomLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool down, int, int, int, int,
                                     juce::ComboBox& box)
{
    // The half-pixel inset keeps the one-pixel outline inside the component: a width of 100 gives
    // edges at 0.5 and 99.5, so the stroke covers 0 to 100.
    const juce::Rectangle<float> r{0.5f, 0.5f, (float) juce::jmax(width - 1, 0), (float) juce::jmax(height - 1, 0)};

    // This style is chosen by component name, so renaming the box loses it. The branch uses fixed
    // colours, not the box's own colour ids.
    if (box.getName() == "Processing Mode")
    {
        const float corner = 0.3f * r.getHeight();
        g.setColour(juce::Colour(down ? 0xF5E9E1DA : 0xF5F1EBE5));
        g.fillRoundedRectangle(r, corner);
        g.setColour(juce::Colour(0x1F2F2F30));
        g.drawRoundedRectangle(r, corner, 1.0f);

        const auto zone = r.withLeft(r.getRight() - juce::jmin(r.getWidth(), 29.0f));
        const auto c = zone.getCentre();
        // The arrow is 6.96 wide in the full 29-pixel zone; the 5.2 minimum takes over once the
        // zone is narrower than about 21.7.
        const float size = juce::jmax(0.24f * zone.getWidth(), 5.2f);
        const float sy = 0.52f * size;
        g.setColour(juce::Colour(0xFFF6B915));
        strokeChevron(g, {c.x - size * 0.5f, c.y - 0.28f * sy}, {c.x, c.y + 0.46f * sy},
                      {c.x + size * 0.5f, c.y - 0.28f * sy}, 1.65f);
        return;
    }

    auto c = box.findColour(juce::ComboBox::backgroundColourId);
    if (down)
        c = c.brighter(0.08f);
    g.setGradientFill(
        juce::ColourGradient(c.brighter(0.02f), 0.0f, r.getY(), c.darker(0.025f), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, 7.0f);

    // The cast selects the 0 to 255 alpha overload rather than the 0 to 1 float one. The highlight
    // stops where the 22-pixel arrow strip begins.
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xB8));
    g.drawLine(6.5f, 1.5f, r.getRight() - 22.0f, 1.5f, 1.0f);

    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle(r, 7.0f, 1.0f);

    // Seven pixels of margin on each side leave an arrow 8 wide in a full strip. A box 24 high
    // gives r a height of 23 and the arrow a depth of 5; at 19 or less the depth is zero and the
    // arrow becomes a flat line.
    const auto zoneWidth = juce::jmin(r.getWidth(), 22.0f);
    const juce::Rectangle<float> zone{r.getRight() - zoneWidth + 7.0f, r.getY() + 9.0f,
                                      juce::jmax(zoneWidth - 14.0f, 0.0f), juce::jmax(r.getHeight() - 18.0f, 0.0f)};
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    strokeChevron(g, zone.getTopLeft(), {zone.getCentreX(), zone.getBottom()}, zone.getTopRight(), 1.4f);
}

// Draws a horizontal, single-value slider whatever style is passed. The position is a pixel
// coordinate, not a proportion.
void CustomLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float pos, float,
                                         float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const juce::Rectangle<float> a{(float) x + 1.0f, (float) y + 1.0f, (float) juce::jmax(width - 2, 0),
                                   (float) juce::jmax(height - 2, 0)};
    const float centreY = a.getY() + a.getHeight() * 0.5f;
    const juce::Rectangle<float> track{a.getX(), centreY - 1.0f, a.getWidth(), 4.0f};

    g.setColour(juce::Colour(0xFFD7D1C7));
    g.fillRoundedRectangle(track, 2.0f);

    // Clamping keeps the fill width from going negative and the thumb's centre on the track. With
    // x = 0 and width = 100 the track spans 1 to 99, so a position of 0 is drawn at 1.
    const float tx = juce::jlimit(track.getX(), track.getRight(), pos);
    const float trackMiddle = track.getCentreY();
    // The gradient ends at the thumb rather than at the track's end, so the lightest amber is next
    // to the thumb at each value.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFD89911), track.getX(), trackMiddle,
                                           juce::Colour(0xFFF5B62A), tx, trackMiddle, false));
    g.fillRoundedRectangle(track.withWidth(juce::jmax(tx - track.getX(), 0.0f)), 2.0f);

    // Drawn before the thumb, which must cover its middle. The shadow takes whole pixels, hence
    // the rounding.
    juce::DropShadow(juce::Colour(0x24282218), 6, {0, 2})
        .drawForRectangle(g, {juce::roundToInt(tx - 5.0f), juce::roundToInt(centreY - 4.0f), 10, 10});

    const juce::Rectangle<float> thumb{tx - 4.0f, centreY - 4.0f, 8.0f, 8.0f};
    g.setColour(slider.findColour(juce::Slider::thumbColourId).brighter(0.04f));
    g.fillEllipse(thumb);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xDB));
    g.drawEllipse(thumb, 0.8f);
}

void CustomLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float pos, float,
                                         float, juce::Slider& slider)
{
    // The 4-pixel margin leaves room for the ticks, which reach 3.5 pixels beyond the knob's edge.
    // Lengthening them means widening this margin.
    const juce::Rectangle<float> a{(float) x + 4.0f, (float) y + 4.0f, (float) juce::jmax(width - 8, 0),
                                   (float) juce::jmax(height - 8, 0)};
    const float d = juce::jmin(a.getWidth(), a.getHeight());
    const float radius = d * 0.5f;
    const auto centre = a.getCentre();
    const juce::Rectangle<float> k{centre.x - radius, centre.y - radius, d, d};

    if (d >= 70.0f)
    {
        // Thirty steps give 31 ticks, with every fifth one stronger and longer. Tick 15 falls at
        // 3.8327 + 2.4504 = 6.2832, a full turn, which is straight up.
        for (int i = 0; i <= 30; ++i)
        {
            const bool major = i % 5 == 0;
            const float angle = rotaryStartAngle + rotarySweep * (float) i / 30.0f;
            g.setColour(juce::Colour(major ? 0x389F998F : 0x179F998F));
            g.drawLine(juce::Line<float>(pointOnCircle(centre, radius + (major ? 1.2f : 2.7f), angle),
                                         pointOnCircle(centre, radius + 3.5f, angle)),
                       0.55f);
        }
    }

    juce::DropShadow(juce::Colour(0x29282218), 14, {2, 5}).drawForRectangle(g, k.toNearestInt());

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFF9F6EF), k.getTopLeft(), juce::Colour(0xFFCFC8BE),
                                           k.getBottomRight(), false));
    g.fillEllipse(k);

    const float f = juce::jmax(d - 10.0f, 0.0f);
    const juce::Rectangle<float> face{k.getX() + 5.0f, k.getY() + 5.0f, f, f};
    // The final true makes the gradient radial: it starts up and left of the middle and reaches
    // its last colour at the distance of the bottom right corner.
    juce::ColourGradient faceFill(juce::Colour(0xFFFBF8F2), face.getX() + 0.32f * f, face.getY() + 0.25f * f,
                                  juce::Colour(0xFFDED8CF), face.getRight(), face.getBottom(), true);
    faceFill.addColour(0.55, juce::Colour(0xFFF0EBE2));
    g.setGradientFill(faceFill);
    g.fillEllipse(face);

    // For d = 100 the face is 90 wide and the gloss 74 by 30.8, a flat ellipse near the top. Both
    // sizes stop at zero on small knobs.
    const float glossSize = juce::jmax(f - 16.0f, 0.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x57));
    g.fillEllipse(face.getX() + 8.0f, face.getY() + 8.0f, glossSize, juce::jmax(glossSize - 0.48f * f, 0.0f));

    g.setColour(juce::Colour(0xFFCEC7BD));
    g.drawEllipse(face, 1.0f);

    // Keeps the arc on the face, whose edge is 5 pixels in: at d = 100 the arc radius is 42 and
    // its 4.5 stroke ends at 44.25, within the face's 45.
    const float arcRadius = radius - 8.0f;
    // The position is a proportion from 0 to 1; 0.5 points straight up. The value arc, pointer and
    // dot all share this angle and so stay aligned.
    const float angle = rotaryStartAngle + rotarySweep * pos;
    const auto thumb = slider.findColour(juce::Slider::thumbColourId);
    const float arcWidth = d > 90.0f ? 4.5f : 3.3f;
    g.setColour(juce::Colour(0xFFD7D1C7));
    strokeArc(g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, arcWidth);
    g.setColour(thumb);
    strokeArc(g, centre, arcRadius, rotaryStartAngle, angle, arcWidth);

    g.setColour(juce::Colour(0xFF6A645B));
    g.drawLine(juce::Line<float>(pointOnCircle(centre, 0.26f * arcRadius, angle),
                                 pointOnCircle(centre, 0.70f * arcRadius, angle)),
               d > 90.0f ? 1.45f : 1.25f);

    // Drawn last so that it covers the rounded end of the value arc: its radius of 3 exceeds half
    // of the widest stroke, 2.25.
    const auto dot = juce::Rectangle<float>(6.0f, 6.0f).withCentre(pointOnCircle(centre, arcRadius, angle));
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0xF0));
    g.fillEllipse(dot);
    g.setColour(thumb.darker(0.06f));
    g.drawEllipse(dot, 1.0f);
}
} // namespace orvane

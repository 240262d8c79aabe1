// The full-window background: header with title and preset plate, the dark analyzer frame with
// its axis labels and the reduction meter's scale, the knob panels and the meter strip. The small
// captions (tagline, section titles, knob and meter captions, scale values) are drawn by the editor
// at the window's size, so they are not part of it.

#include "ArtworkStyle.h"

namespace orvane::artwork
{
namespace
{
// The fill and the outline of the analyzer frame both use this radius, so changing it here keeps
// the two in step.
constexpr float frameCorner = 18.0f;
// The three lower panels share this top and bottom, which makes them 252 px high and leaves 10 px
// between them and the strip.
constexpr float panelTop = 1048.0f;
constexpr float panelBottom = 1300.0f;
constexpr float stripTop = 1310.0f;

void paintHeader(juce::Graphics& g)
{
    // Mark: a dark disc with an amber line that dips where a resonance is cut.
    const juce::Point<float> mark{98.0f, 64.0f};
    g.setColour(colours::ink);
    g.fillEllipse(juce::Rectangle<float>(44.0f, 44.0f).withCentre(mark));
    juce::Path dip;
    dip.startNewSubPath(mark.x - 14.0f, mark.y - 3.0f);
    dip.lineTo(mark.x - 6.0f, mark.y - 3.0f);
    // Both curves have their control point on the flat line's height, so the stroke leaves the
    // flat part smoothly and then drops to a point. With the mark at (98, 64) the flat parts lie
    // at y = 61 and the tip at (98, 72).
    dip.quadraticTo(mark.x - 2.0f, mark.y - 3.0f, mark.x, mark.y + 8.0f);
    dip.quadraticTo(mark.x + 2.0f, mark.y - 3.0f, mark.x + 6.0f, mark.y - 3.0f);
    dip.lineTo(mark.x + 14.0f, mark.y - 3.0f);
    g.setColour(colours::amber);
    g.strokePath(dip, juce::PathStrokeType(3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    drawTextAligned(g, "ORVANE", {134.0f, 40.0f, 300.0f, 48.0f}, juce::Justification::centredLeft,
                    inter(36.0f, "Bold", 0.14f), colours::ink);

    // Plate behind the preset name and its arrows.
    const juce::Rectangle<float> plate{578.0f, 38.0f, 526.0f, 53.0f};
    g.setColour(colours::surface);
    // 26.5 is half the plate's height of 53, which turns both ends into half circles.
    g.fillRoundedRectangle(plate, 26.5f);
    g.setColour(colours::surfaceEdge);
    // The half-pixel inset keeps a 1 px stroke inside the plate; the radius shrinks with it to 26.
    g.drawRoundedRectangle(plate.reduced(0.5f), 26.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    // The highlight stops 22 px short of both ends of the plate, because further out the rounded
    // ends curve away below it.
    g.drawLine(600.0f, 39.5f, 1082.0f, 39.5f, 1.0f);
}

void paintAnalyzerFrame(juce::Graphics& g)
{
    // The frame takes its place from the bypass overlay's rectangle, so moving that in the layout
    // moves the frame too.
    const auto frame = toFloat(layout::bypassOverlay);
    // The shadow has to come before the fill, which covers its inner part. It takes whole pixels,
    // hence the rounding.
    juce::DropShadow(juce::Colour(0x30282218), 18, {0, 6}).drawForRectangle(g, frame.toNearestInt());
    g.setGradientFill(juce::ColourGradient(colours::frameTop, 0.0f, frame.getY(), colours::frameBottom, 0.0f,
                                           frame.getBottom(), false));
    g.fillRoundedRectangle(frame, frameCorner);
    // The cast picks the overload that takes 0 to 255; a plain int would be ambiguous between that
    // one and the float one. 0x12 is about 7 % opacity.
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x12));
    g.drawRoundedRectangle(frame.reduced(0.5f), frameCorner, 1.0f);

    const auto grid = toFloat(layout::analyzer);
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // The stroke is centred on its outline, so 2 px drawn 1.5 px out covers 0.5 to 2.5 px outside
    // the grid and leaves the grid's own area untouched.
    g.drawRoundedRectangle(grid.expanded(1.5f), 11.5f, 2.0f);

    const auto labelFont = inter(17.0f, "Medium");
    const float labelY = grid.getY() - 22.0f;
    const char* frequencyLabels[] = {"65", "125", "250", "500", "1k", "2k", "4k", "8k", "15k"};
    // Position 0 gets no label, so the text index runs one behind the axis index: k = 1 puts "65"
    // at x[1] and k = 9 puts "15k" at x[9]. The unit follows at x[10], so the axis needs at least
    // eleven positions.
    for (size_t k = 1; k <= 9; ++k)
        drawTextCentred(g, frequencyLabels[k - 1], {grid.getX() + analyzerAxes::x[k], labelY}, labelFont,
                        colours::fieldLabel);
    drawTextCentred(g, "Hz", {grid.getX() + analyzerAxes::x[10] - 6.0f, labelY}, labelFont, colours::inkFaint);

    for (size_t k = 0; k < analyzerAxes::db.size(); ++k)
    {
        const float level = analyzerAxes::db[k];
        // Positive levels get an explicit sign: 6 becomes "+6", 0 stays "0" and -12 stays "-12".
        // The cast drops any fraction, so the axis values should be whole numbers.
        const auto text = level > 0.0f ? "+" + juce::String((int) level) : juce::String((int) level);
        // The box starts 12 px above the grid line and is 24 px high, which centres the text on
        // the line. Right alignment lines the values up at x = 110.
        drawTextAligned(g, text, {60.0f, grid.getY() + analyzerAxes::y[k] - 12.0f, 50.0f, 24.0f},
                        juce::Justification::centredRight, labelFont, colours::fieldLabel);
    }
    drawTextAligned(g, "dB", {60.0f, labelY - 12.0f, 50.0f, 24.0f}, juce::Justification::centredRight, labelFont,
                    colours::inkFaint);
}

void paintReductionScale(juce::Graphics& g)
{
    // The meter's own rectangle sets the height of the ticks, while the well, 6 px larger on all
    // sides, sets where they start horizontally.
    const auto meter = toFloat(layout::reductionMeter);
    const auto well = meter.expanded(6.0f);
    g.setColour(juce::Colour(0xFF111414));
    g.fillRoundedRectangle(well, 10.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x14));
    g.drawRoundedRectangle(well.reduced(0.5f), 10.0f, 1.0f);

    // The scale's ticks, 0 dB at the top and -18 dB at the bottom (the filmstrip lights its segments
    // downwards); the editor writes their values beside them.
    for (int cut = 0; cut <= 18; cut += 3)
    {
        // The cut is a fraction of the meter's height: 0 lands on the top edge, 6 a third of the
        // way down and 18 on the bottom edge.
        const float y = meter.getY() + meter.getHeight() * (float) cut / 18.0f;
        g.setColour(colours::fieldLabel.withAlpha(0.6f));
        g.drawLine(well.getRight() + 3.0f, y, well.getRight() + 9.0f, y, 1.0f);
    }
}

// Layers a panel from back to front: shadow, gradient, edge, then a light line under the top edge.
// The order matters because the fill has to cover the inner part of the shadow.
void paintPanel(juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::DropShadow(juce::Colour(0x14282218), 10, {0, 3}).drawForRectangle(g, area.toNearestInt());
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFF0ECE6), 0.0f, area.getY(), juce::Colour(0xFFEAE5DE), 0.0f,
                                           area.getBottom(), false));
    g.fillRoundedRectangle(area, 16.0f);
    g.setColour(colours::surfaceEdge);
    g.drawRoundedRectangle(area.reduced(0.5f), 16.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.75f));
    // The inset of 16 px equals the corner radius, so the line ends where the corners begin to
    // curve.
    g.drawLine(area.getX() + 16.0f, area.getY() + 1.5f, area.getRight() - 16.0f, area.getY() + 1.5f, 1.0f);
}

void paintKnobSeat(juce::Graphics& g, const layout::KnobPlacement& knob)
{
    const auto bounds = toFloat(knob.bounds);
    const auto centre = bounds.getCentre();
    // The radius comes from the width alone, so the knob's bounds are taken to be square.
    const float radius = bounds.getWidth() * 0.5f;

    // A shallow recess the knob sits in, and dots at both ends of its travel.
    g.setColour(juce::Colour(0xFFE6E0D8));
    g.fillEllipse(juce::Rectangle<float>(2.0f * radius - 2.0f, 2.0f * radius - 2.0f).withCentre(centre));
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.drawEllipse(
        juce::Rectangle<float>(2.0f * radius - 2.0f, 2.0f * radius - 2.0f).withCentre(centre.translated(0, 1)), 1.0f);
    // Angles run clockwise from the top, which is why x uses the sine and y subtracts the cosine.
    // 1.25 pi is 225 degrees, at the lower left; 2.75 pi is 495 degrees, the same as 135, at the
    // lower right. The travel between them is 270 degrees over the top.
    for (float angle : {1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi})
    {
        const juce::Point<float> dot{centre.x + (radius + 5.0f) * std::sin(angle),
                                     centre.y - (radius + 5.0f) * std::cos(angle)};
        g.setColour(colours::inkFaint);
        g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(dot));
    }
}

void paintLowerPanels(juce::Graphics& g)
{
    // The panels stand 16 px apart: the first ends at 47 + 205 = 252 and the second starts at 268,
    // ends at 1190, and the third starts at 1206.
    paintPanel(g, {47.0f, panelTop, 205.0f, panelBottom - panelTop});
    paintPanel(g, {268.0f, panelTop, 922.0f, panelBottom - panelTop});
    paintPanel(g, {1206.0f, panelTop, 487.0f, panelBottom - panelTop});

    g.setColour(colours::surfaceEdge);
    // The divider inside the third panel keeps 18 px clear at the top and bottom. Its ends are
    // plain numbers and must be changed along with panelTop and panelBottom.
    g.drawLine(1379.0f, 1066.0f, 1379.0f, 1282.0f, 1.0f);

    // The seats come after the panels, whose fill would otherwise hide them.
    for (const auto& knob : layout::knobs)
        paintKnobSeat(g, knob);
}

void paintMeterStrip(juce::Graphics& g)
{
    const juce::Rectangle<float> strip{0.0f, stripTop, (float) layout::designWidth,
                                       (float) layout::designHeight - stripTop};
    g.setColour(colours::strip);
    g.fillRect(strip);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x16));
    // The half-pixel offset makes the 1 px line fill exactly one row instead of blurring over two.
    g.drawLine(0.0f, stripTop + 0.5f, strip.getRight(), stripTop + 0.5f, 1.0f);
}
} // namespace

juce::Image paintBackground()
{
    auto image = newImage(layout::designWidth, layout::designHeight);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(colours::panel, 0.0f, 0.0f, colours::panelLower, 0.0f,
                                           (float) layout::designHeight, false));
    g.fillAll();

    paintHeader(g);
    paintAnalyzerFrame(g);
    paintReductionScale(g);
    paintLowerPanels(g);
    // The strip goes on after the panels: their shadows reach down to 1300 + 3 + 10 = 1313, past
    // the strip's top at 1310, and the strip is painted over that tail.
    paintMeterStrip(g);
    return image;
}
} // namespace orvane::artwork

// The analyzer's grid, the bypass overlay and the reduction meter's filmstrip.

#include "ArtworkStyle.h"

namespace orvane::artwork
{
namespace
{
// Lines are drawn faint to bright, so a labelled line covers a minor one where they meet. The
// minor lines run only from y.back() to y.front(), while the labelled vertical ones span the full
// height.
void paintGridLines(juce::Graphics& g, float width, float height)
{
    using namespace analyzerAxes;

    // Faint lines between the labelled ones, placed with the same map as the labelled lines.
    const float minorFrequencies[] = {30,  40,  50,  80,   100,  150,  200,  300,   400,
                                      600, 700, 800, 1500, 3000, 5000, 6000, 10000, 12000};
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x0C));
    for (float f : minorFrequencies)
    {
        // Rounding and then adding half a pixel centres the 1 px stroke on one column: 123.4
        // becomes 123.5 and fills 123 to 124 without blurring.
        const float x0 = std::round(gridXForFrequency(f)) + 0.5f;
        g.drawLine(x0, y.back(), x0, y.front(), 1.0f);
    }

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x20));
    // The first and last entries of x get no line. Writing the bound as k + 1 < size also avoids
    // unsigned wrap-around on an empty table.
    for (size_t k = 1; k + 1 < x.size(); ++k)
        g.drawLine(x[k] + 0.5f, 0.0f, x[k] + 0.5f, height, 1.0f);

    for (size_t k = 0; k < y.size(); ++k)
    {
        // db and y are paired by index, so they must keep the same order. The 0 dB line stands out
        // by being brighter and half a pixel thicker.
        const bool zero = db[k] == 0.0f;
        g.setColour(juce::Colours::white.withAlpha((juce::uint8)(zero ? 0x4A : 0x1C)));
        g.drawLine(0.0f, y[k] + 0.5f, width, y[k] + 0.5f, zero ? 1.5f : 1.0f);
    }
}

// The plate is anchored at its right edge and grows leftwards with the measured texts. Fixed parts
// add up to 118, so texts of 120 and 90 px give a plate 328 px wide.
void paintLegend(juce::Graphics& g, float right, float centreY)
{
    const auto font = inter(15.0f, "Medium");
    const juce::String curve = "Reduction Curve", nodes = "Guide Nodes";
    const float curveWidth = font.getStringWidthFloat(curve), nodesWidth = font.getStringWidthFloat(nodes);
    const float width = 16.0f + 26.0f + 10.0f + curveWidth + 28.0f + 12.0f + 10.0f + nodesWidth + 16.0f;
    const juce::Rectangle<float> plate{right - width, centreY - 17.0f, width, 34.0f};

    g.setColour(juce::Colour(0xE6151919));
    g.fillRoundedRectangle(plate, 9.0f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x14));
    g.drawRoundedRectangle(plate.reduced(0.5f), 9.0f, 1.0f);

    float x = plate.getX() + 16.0f;
    g.setColour(colours::amber);
    g.fillRoundedRectangle({x, centreY - 2.0f, 26.0f, 4.0f}, 2.0f);
    // Swatch width 26 plus gap 10, the same numbers as in the width sum above; change both
    // together or the contents drift off the plate's padding.
    x += 36.0f;
    drawTextAligned(g, curve, {x, plate.getY(), curveWidth + 4.0f, plate.getHeight()}, juce::Justification::centredLeft,
                    font, colours::fieldLabel);
    // Advances by the measured width, without the 4 px of slack in the text box, to stay in step
    // with the width sum.
    x += curveWidth + 28.0f;
    g.setColour(colours::guidePurple);
    g.fillEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre({x + 6.0f, centreY}));
    g.setColour(juce::Colours::white.withAlpha(0.78f));
    g.drawEllipse(juce::Rectangle<float>(12.0f, 12.0f).withCentre({x + 6.0f, centreY}), 1.2f);
    x += 22.0f;
    drawTextAligned(g, nodes, {x, plate.getY(), nodesWidth + 4.0f, plate.getHeight()}, juce::Justification::centredLeft,
                    font, colours::fieldLabel);
}
} // namespace

juce::Image paintAnalyzerGrid()
{
    const float width = (float) analyzerAxes::gridWidth, height = (float) analyzerAxes::gridHeight;
    auto image = newImage(analyzerAxes::gridWidth, analyzerAxes::gridHeight);
    juce::Graphics g(image);

    juce::Path field;
    field.addRoundedRectangle(0.0f, 0.0f, width, height, 10.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xFF171C1C), 0.0f, 0.0f, juce::Colour(0xFF111414), 0.0f, height, false));
    g.fillPath(field);

    // The grid lines run to the image edges, so without this clip they would show in the
    // transparent rounded corners. The state is restored before the legend and border are drawn.
    g.saveState();
    g.reduceClipRegion(field);
    paintGridLines(g, width, height);
    g.restoreState();

    // Between the +15 and +12 dB lines, clear of the curves' usual range.
    paintLegend(g, analyzerAxes::x[10] - 20.0f, 61.0f);

    g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x10));
    g.drawRoundedRectangle(0.5f, 0.5f, width - 1.0f, height - 1.0f, 10.0f, 1.0f);
    return image;
}

juce::Image paintBypassMessage()
{
    // Only the size of the layout rectangle is used here; the panel itself starts at the image's
    // own origin.
    const auto area = toFloat(layout::bypassOverlay);
    auto image = newImage(layout::bypassOverlay.w, layout::bypassOverlay.h);
    juce::Graphics g(image);
    const juce::Rectangle<float> panel{0.0f, 0.0f, area.getWidth(), area.getHeight()};

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xE0142238), 0.0f, 0.0f, juce::Colour(0xE80C1626), 0.0f,
                                           panel.getBottom(), false));
    g.fillRoundedRectangle(panel, 18.0f);
    g.setColour(juce::Colour(0x406C8CC0));
    // Insetting by half the 2 px stroke keeps the outline inside the panel, and the radius shrinks
    // from 18 to 17 to stay concentric.
    g.drawRoundedRectangle(panel.reduced(1.0f), 17.0f, 2.0f);

    const auto centre = panel.getCentre();
    drawTextCentred(g, "BYPASSED", centre.translated(0.0f, -14.0f), inter(96.0f, "Bold", 0.22f),
                    juce::Colour(0xF2E8EEF8));
    drawTextCentred(g, "The signal passes through unprocessed", centre.translated(0.0f, 86.0f),
                    inter(26.0f, "Regular", 0.02f), juce::Colour(0xB3B9C6DA));
    g.setColour(juce::Colour(0xFFF6B915).withAlpha(0.85f));
    g.fillRoundedRectangle(juce::Rectangle<float>(120.0f, 4.0f).withCentre(centre.translated(0.0f, 46.0f)), 2.0f);
    return image;
}

// Frames are stacked from top to bottom, and frame n lights the first n segments from the top:
// frame 0 is dark, frame 25 fully lit.
juce::Image paintReductionFilmstrip()
{
    // One more frame than segments, because the unlit state needs its own frame.
    constexpr int frames = 26, segments = 25;
    const int width = layout::reductionMeter.w, frameHeight = layout::reductionMeter.h;
    auto image = newImage(width, frameHeight * frames);
    juce::Graphics g(image);

    const float segmentPitch = (float) frameHeight / (float) segments;
    for (int frame = 0; frame < frames; ++frame)
    {
        const float top = (float) (frame * frameHeight);
        // Each frame is cut out on its own, so no glow may reach into its neighbour.
        juce::Graphics::ScopedSaveState frameClip(g);
        // Clip regions only ever shrink, so the saved state must end with the loop pass; otherwise
        // the next frame would be clipped to nothing.
        g.reduceClipRegion(0, frame * frameHeight, width, frameHeight);
        g.setColour(juce::Colour(0xFF0E1111));
        g.fillRoundedRectangle({0.0f, top, (float) width, (float) frameHeight}, 6.0f);

        for (int s = 0; s < segments; ++s)
        {
            // Insets of 2 px at top and bottom leave 4 px between neighbours, so the pitch must
            // stay above 4.
            const juce::Rectangle<float> segment{7.0f, top + (float) s * segmentPitch + 2.0f, (float) width - 14.0f,
                                                 segmentPitch - 4.0f};
            if (s >= frame)
            {
                g.setColour(juce::Colours::white.withAlpha((juce::uint8) 0x10));
                g.fillRoundedRectangle(segment, 2.0f);
                continue;
            }
            // Amber for light cuts, turning orange and then red as the cut deepens.
            const float depth = (float) s / (float) (segments - 1);
            // The blend starts from zero at 0.55, so there is no jump in colour. Segment 13 (13/24
            // = 0.54) is still plain amber, 14 (0.58) is about 7 % blended, and 24 reaches the
            // full end colour.
            const auto colour =
                depth < 0.55f ? colours::amber
                              : colours::amber.interpolatedWith(juce::Colour(0xFFF04A1E), (depth - 0.55f) / 0.45f);
            // Drawn before the fill, which then covers the part of the glow that falls inside the
            // segment.
            drawGlow(g, segment, 2.0f, colour.withAlpha(0.5f), 3.0f);
            g.setColour(colour);
            g.fillRoundedRectangle(segment, 2.0f);
            g.setColour(juce::Colours::white.withAlpha(0.28f));
            // The highlight is capped at the segment's height so it cannot spill below a very
            // short segment.
            g.fillRoundedRectangle(segment.withHeight(juce::jmin(3.0f, segment.getHeight())), 1.5f);
        }
    }
    return image;
}
} // namespace orvane::artwork

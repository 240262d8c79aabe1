// Drawing of the analyzer: reduction curve, guide curves and nodes. The card is drawn in
// AnalyzerComponentCard.cpp.

#include "editor/AnalyzerComponent.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>

namespace orvane
{
namespace
{
namespace colours
{
const juce::Colour reductionFlatLine{0x42F6B915};
const juce::Colour reductionFillTop{0x3DF6B915};
const juce::Colour reductionFillBottom{0x0AF6B915};
const juce::Colour reductionLine{0xFAF6B915};
const juce::Colour selectedBandCurve{0x6BAA5FE2};
const juce::Colour combinedGuideCurve{0xE0AA5FE2};
const juce::Colour selectedNodeGuide{0x6BAA5FE2};
const juce::Colour selectedNodeHalo{0x2EAA5FE2};
const juce::Colour nodeHalo{0x29AA5FE2};
const juce::Colour activeNodeFill{0xF2AA5FE2};
const juce::Colour activeNodeOutline{0xC7FFFFFF};
const juce::Colour inactiveNodeOutline{0xEBAA5FE2};
} // namespace colours

// Weights of the 11-point smoothing across the reduction map: 1 / (1 + 0.62 |k|).
constexpr int smoothingReach = 5;
constexpr float smoothingSpread = 0.62f;
constexpr float smoothingWeightSum = 4.88924313f;

// Below this the map counts as empty and only the 0 dB line is drawn.
constexpr float flatReductionLimit = 0.0025f;

float smoothingWeight(int offset)
{
    return 1.0f / (1.0f + smoothingSpread * (float) std::abs(offset));
}

// Joins a point with a cubic whose tangents are horizontal at both ends, so the curve never
// overshoots between points.
void smoothLineTo(juce::Path& path, juce::Point<float> previous, juce::Point<float> point)
{
    const float midX = (previous.x + point.x) * 0.5f;
    path.cubicTo(midX, previous.y, midX, point.y, point.x, point.y);
}

juce::Rectangle<float> circle(juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(centre);
}
} // namespace

std::array<float, analyzerPointCount>
AnalyzerComponent::smoothAcrossPoints(const std::array<float, analyzerPointCount>& amount)
{
    std::array<float, analyzerPointCount> smoothed{};
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        float sum = 0.0f;
        for (int k = -smoothingReach; k <= smoothingReach; ++k)
            sum += smoothingWeight(k) * amount[(size_t) juce::jlimit(0, analyzerPointCount - 1, i + k)];
        smoothed[(size_t) i] = sum / smoothingWeightSum;
    }
    return smoothed;
}

AnalyzerComponent::DisplayStrokes AnalyzerComponent::displayStrokes(const juce::Path& path, float width, float glow,
                                                                    float pixelScale)
{
    DisplayStrokes strokes;
    if (path.isEmpty())
        return strokes;
    const float widths[] = {width + glow, width + 0.7f, width};
    for (size_t k = 0; k < strokes.size(); ++k)
        juce::PathStrokeType(widths[k], juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(strokes[k], path, {}, pixelScale);
    return strokes;
}

void AnalyzerComponent::fillDisplayStrokes(juce::Graphics& g, const DisplayStrokes& strokes, juce::Colour colour)
{
    const float alpha = (float) colour.getAlpha();
    const juce::uint8 alphas[] = {(juce::uint8) juce::jmin(255, juce::roundToInt(0.14f * alpha)),
                                  (juce::uint8) juce::jmin(255, juce::roundToInt(0.32f * alpha)), colour.getAlpha()};
    for (size_t k = 0; k < strokes.size(); ++k)
    {
        g.setColour(colour.withAlpha(alphas[k]));
        g.fillPath(strokes[k]);
    }
}

void AnalyzerComponent::strokeDisplayPath(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width,
                                          float glow)
{
    // As Graphics::strokePath outlines a path: for the context's device pixel scale.
    fillDisplayStrokes(g, displayStrokes(path, width, glow, g.getInternalContext().getPhysicalPixelScaleFactor()),
                       colour);
}

namespace
{
// The width is looked at in strips this wide to find the stretches being repainted.
constexpr int repaintStrip = 8;
// How far beyond a repainted stretch its piece of the curve is built: past the widest stroke and
// the pixels its smoothing reaches, so that inside the stretch the piece draws what the whole curve
// would (the renderer may differ by one level in a rare far pixel of a nearly level stroke).
constexpr float pieceReach = 12.0f;

// The stretches of the width that the clip reaches into, strip by strip; stretches closer than two
// reaches are drawn as one, since their pieces would mostly overlap.
std::vector<juce::Range<int>> repaintedStretches(const juce::Graphics& g, juce::Rectangle<float> area)
{
    std::vector<juce::Range<int>> stretches;
    const auto clip = g.getClipBounds().getIntersection(area.getSmallestIntegerContainer());
    const int joinGap = 2 * (int) pieceReach;
    for (int x = clip.getX(); x < clip.getRight(); x += repaintStrip)
    {
        const juce::Rectangle<int> strip{x, clip.getY(), juce::jmin(repaintStrip, clip.getRight() - x),
                                         clip.getHeight()};
        if (!g.clipRegionIntersects(strip))
            continue;
        if (!stretches.empty() && stretches.back().getEnd() + joinGap >= x)
            stretches.back().setEnd(strip.getRight());
        else
            stretches.push_back({x, strip.getRight()});
    }
    return stretches;
}
} // namespace

void AnalyzerComponent::paintReductionCurve(juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& snapshot = getDisplayedSnapshot();
    const auto smoothed = smoothAcrossPoints(snapshot.reductionAmount);
    const float y0 = dbToY(0.0f, area);
    const float largest = *std::max_element(smoothed.begin(), smoothed.end());

    std::vector<juce::Point<float>> points;
    if (largest >= flatReductionLimit)
    {
        points.reserve(smoothed.size());
        for (size_t i = 0; i < smoothed.size(); ++i)
            if (snapshot.frequencyHz[i] > 0.0f)
            {
                const float depthDb = juce::jmin(smoothed[i] * reductionRangeDb, reductionRangeDb);
                points.push_back({frequencyToX(snapshot.frequencyHz[i], area), dbToY(-depthDb, area)});
            }
    }

    if (points.empty())
    {
        g.setColour(colours::reductionFlatLine);
        g.drawLine(area.getX(), y0, area.getRight(), y0, 1.0f);
        return;
    }

    // Building and outlining all 768 points costs far more than the few pixels a tick usually
    // repaints: each repainted stretch gets only its own piece of the curve, clipped to it. A whole
    // paint is one stretch with the whole curve.
    const float centreX = area.getCentreX();
    const int lastPoint = (int) points.size() - 1;
    for (const auto stretch : repaintedStretches(g, area))
    {
        // From the last point well left of the stretch to the first well right of it; -1 at an end
        // means the curve's own beginning or end at the edge of the area.
        int from = -1, to = -1;
        for (int k = 0; k <= lastPoint && points[(size_t) k].x <= (float) stretch.getStart() - pieceReach; ++k)
            from = k;
        for (int k = lastPoint; k >= 0 && points[(size_t) k].x >= (float) stretch.getEnd() + pieceReach; --k)
            to = k;

        juce::Path outline, fill;
        const int first = juce::jmax(from, 0), last = to < 0 ? lastPoint : to;
        const auto start = points[(size_t) first];
        if (from < 0)
        {
            outline.startNewSubPath(area.getX(), start.y);
            outline.lineTo(start);
            fill.startNewSubPath(area.getX(), y0);
            fill.lineTo(area.getX(), start.y);
        }
        else
        {
            outline.startNewSubPath(start);
            fill.startNewSubPath(start.x, y0);
        }
        fill.lineTo(start);
        for (int k = first + 1; k <= last; ++k)
        {
            smoothLineTo(outline, points[(size_t) k - 1], points[(size_t) k]);
            smoothLineTo(fill, points[(size_t) k - 1], points[(size_t) k]);
        }
        const auto end = points[(size_t) last];
        if (to < 0)
        {
            outline.lineTo(area.getRight(), end.y);
            fill.lineTo(area.getRight(), end.y);
            fill.lineTo(area.getRight(), y0);
        }
        else
        {
            fill.lineTo(end.x, y0);
        }
        fill.closeSubPath();

        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion({stretch.getStart(), (int) std::floor(area.getY()), stretch.getLength(),
                            (int) std::ceil(area.getHeight())});
        g.setGradientFill(juce::ColourGradient(colours::reductionFillTop, centreX, y0, colours::reductionFillBottom,
                                               centreX, area.getBottom(), false));
        g.fillPath(fill);
        strokeDisplayPath(g, outline, colours::reductionLine, 2.15f, 4.2f);
    }
}

const AnalyzerComponent::DisplayStrokes& AnalyzerComponent::guideCurveStrokes(juce::Rectangle<float> area, int band,
                                                                              float pixelScale) const
{
    // Building and outlining a curve of a thousand points costs more than filling it; the outlines
    // are kept until the guide values, the selection or the size change.
    auto& cache = guideStrokeCache[band >= 0 ? 1 : 0];
    const auto guides = currentGuideValues();
    if (cache.valid && cache.band == band && cache.area == area && cache.pixelScale == pixelScale &&
        cache.guides == guides)
        return cache.strokes;

    juce::Path path;
    const auto points = guideCurvePoints(band, area);
    if (!points.empty())
    {
        juce::Point<float> previous{area.getX(), points.front().position.y};
        path.startNewSubPath(previous);
        for (const auto& point : points)
        {
            smoothLineTo(path, previous, point.position);
            previous = point.position;
        }
        if (previous.x < area.getRight())
            path.lineTo(area.getRight(), previous.y);
    }

    cache.strokes =
        band >= 0 ? displayStrokes(path, 1.15f, 1.6f, pixelScale) : displayStrokes(path, 1.65f, 2.2f, pixelScale);
    cache.valid = true;
    cache.band = band;
    cache.area = area;
    cache.pixelScale = pixelScale;
    cache.guides = guides;
    return cache.strokes;
}

void AnalyzerComponent::paintGuideCurve(juce::Graphics& g, juce::Rectangle<float> area, int band) const
{
    const auto& strokes = guideCurveStrokes(area, band, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillDisplayStrokes(g, strokes, band >= 0 ? colours::selectedBandCurve : colours::combinedGuideCurve);
}

void AnalyzerComponent::paintGuideNodes(juce::Graphics& g, juce::Rectangle<float> area) const
{
    for (int b = 0; b < numGuideBands; ++b)
    {
        const auto p = guideNodePosition(b, area);
        const bool selected = b == selectedBand;
        const float radius = selected ? 9.0f : 7.2f;
        // A node outside the part being repainted draws nothing there.
        const auto reach = circle(p, juce::jmax(radius + 4.0f, selected ? 19.0f : 0.0f) + 2.0f);
        if (!g.clipRegionIntersects(selected ? reach.withBottom(area.getBottom()).getSmallestIntegerContainer()
                                             : reach.getSmallestIntegerContainer()))
            continue;

        if (selected)
        {
            g.setColour(colours::selectedNodeGuide);
            const float dashes[] = {2.0f, 4.0f};
            g.drawDashedLine({p.x, p.y + 9.0f, p.x, area.getBottom()}, dashes, 2, 1.0f);
            g.setColour(colours::selectedNodeHalo);
            g.fillEllipse(circle(p, 19.0f));
        }
        g.setColour(colours::nodeHalo);
        g.fillEllipse(circle(p, radius + 4.0f));

        const float outlineWidth = selected ? 2.0f : 1.5f;
        if (guideValue(b, "active", 1.0f) >= 0.5f)
        {
            g.setColour(colours::activeNodeFill);
            g.fillEllipse(circle(p, radius));
            g.setColour(colours::activeNodeOutline);
        }
        else
            g.setColour(colours::inactiveNodeOutline);
        g.drawEllipse(circle(p, radius), outlineWidth);
    }
}

void AnalyzerComponent::paint(juce::Graphics& g)
{
    const auto area = displayArea();
    paintSpectrum(g, area);
    paintReductionCurve(g, area);
    if (selectedBand >= 0 && selectedBand < numGuideBands)
        paintGuideCurve(g, area, selectedBand);
    paintGuideCurve(g, area, -1);
    paintGuideNodes(g, area);
    paintKeySignalNote(g);
    if (selectedBand >= 0 && selectedBand < numGuideBands && inlineEditorBounds.getWidth() >= 1 &&
        inlineEditorBounds.getHeight() >= 1)
        drawSelectedBandPopup(g, inlineEditorBounds.toFloat());
}
} // namespace orvane

// What a display tick asks to be repainted. The analyzer ticks 24 times a second; repainting all of
// it every tick is most of what an idle editor costs. A tick repaints only where the picture
// changes: everything when the guides, the selection, the size or the axis change, the card's old
// and new place when it moves, and around each stretch of the reduction curve whose points moved.

#include "editor/AnalyzerComponent.h"

#include "processor/Parameters.h"

#include <algorithm>

namespace orvane
{
namespace
{
// Half the widest reduction stroke (line and glow, 6.35 px), edge smoothing, and what the renderer
// carries to the next few pixels when it joins nearly level stroke pieces.
constexpr float curveMargin = 8.0f;
// A drop shadow of radius 14 offset by 6 reaches this far outside the card.
constexpr int cardShadowReach = 22;
// Changed points closer than this are repainted as one stretch.
constexpr int bridgedGap = 3;

constexpr const char* guideFields[] = {"active", "shape", "freq", "gain", "q"};

// As paintReductionCurve decides it: nothing but the flat line when the map is empty or has no axis.
bool drawsFlatLine(const std::array<float, analyzerPointCount>& smoothed,
                   const std::array<float, analyzerPointCount>& frequencyHz)
{
    if (*std::max_element(smoothed.begin(), smoothed.end()) < 0.0025f)
        return true;
    return std::none_of(frequencyHz.begin(), frequencyHz.end(), [](float f) { return f > 0.0f; });
}
} // namespace

void AnalyzerComponent::findGuideValueSources()
{
    size_t k = 0;
    for (int b = 0; b < numGuideBands; ++b)
        for (const char* field : guideFields)
            guideValueSources[k++] = parameters.getRawParameterValue(guideParameterId(b + 1, field));
}

AnalyzerComponent::GuideValues AnalyzerComponent::currentGuideValues() const
{
    GuideValues values{};
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = guideValueSources[k] != nullptr ? guideValueSources[k]->load(std::memory_order_relaxed) : 0.0f;
    return values;
}

void AnalyzerComponent::timerCallback()
{
    smoothToLatestSnapshot();
    const auto cardBefore = inlineEditorBounds;
    if (selectedBand >= 0 && selectedBand < numGuideBands)
        updateInlineEditorBounds(); // the card follows a node moved by automation or a preset
    repaintWhatChanged(cardBefore);
    updateKeySignalNote();
}

void AnalyzerComponent::repaintWhatChanged(juce::Rectangle<int> cardBefore)
{
    const auto area = displayArea();
    const auto& snapshot = getDisplayedSnapshot();
    const auto smoothed = smoothAcrossPoints(snapshot.reductionAmount);
    const bool flat = drawsFlatLine(smoothed, snapshot.frequencyHz);
    const auto guides = currentGuideValues();

    auto& last = requested;
    const bool everything = !last.valid || last.guides != guides || last.selectedBand != selectedBand ||
                            last.area != area || last.reductionRangeDb != reductionRangeDb ||
                            last.frequencyHz != snapshot.frequencyHz || last.flat != flat;
    const auto previousSmoothed = last.smoothedReduction;
    last.valid = true;
    last.guides = guides;
    last.selectedBand = selectedBand;
    last.area = area;
    last.reductionRangeDb = reductionRangeDb;
    last.frequencyHz = snapshot.frequencyHz;
    last.smoothedReduction = smoothed;
    last.flat = flat;
    const auto spectrumSpans = spectrumStripSpans(area);
    const auto previousSpectrumSpans = last.spectrumSpans;
    last.spectrumSpans = spectrumSpans;

    if (everything)
    {
        repaint();
        return;
    }
    if (spectrum.changedOnLastTick())
    {
        // Per strip, what the line sweeps: from the higher of its old and new tops to the lower of its
        // old and new bottoms (a strip with no line before or after reaches the area's bottom, where
        // the fill then starts or stops).
        const float stripWidth = area.getWidth() / (float) spectrumStripCount;
        for (int strip = 0; strip < spectrumStripCount; ++strip)
        {
            const auto& now = spectrumSpans[(size_t) strip];
            const auto& before = previousSpectrumSpans[(size_t) strip];
            const float top = juce::jmin(now.top, before.top), bottom = juce::jmax(now.bottom, before.bottom);
            if (top >= area.getBottom())
                continue;
            // The strokes and their edge smoothing reach a little past the line's centres.
            const float left = area.getX() + stripWidth * (float) strip;
            repaint(juce::Rectangle<float>::leftTopRightBottom(left - curveMargin, top - curveMargin,
                                                               left + stripWidth + curveMargin,
                                                               juce::jmin(bottom + curveMargin, area.getBottom()))
                        .getSmallestIntegerContainer());
        }
    }

    if (cardBefore != inlineEditorBounds)
    {
        repaint(cardBefore.expanded(cardShadowReach));
        repaint(inlineEditorBounds.expanded(cardShadowReach));
    }

    // A flat map draws the same line whatever its values.
    if (flat)
        return;

    // A point's move changes the two curve segments that meet at it; each segment stays within the
    // box of its two end points (its tangents are horizontal), and the fill reaches the 0 dB line.
    const float y0 = dbToY(0.0f, area);
    const auto yOf = [this, area](float amount)
    { return dbToY(-juce::jmin(amount * reductionRangeDb, reductionRangeDb), area); };
    const int n = analyzerPointCount;
    for (int i = 0; i < n; ++i)
    {
        if (smoothed[(size_t) i] == previousSmoothed[(size_t) i])
            continue;
        int lastChanged = i;
        for (int j = i + 1; j < n && j <= lastChanged + bridgedGap; ++j)
            if (smoothed[(size_t) j] != previousSmoothed[(size_t) j])
                lastChanged = j;

        const int from = juce::jmax(i - 1, 0), to = juce::jmin(lastChanged + 1, n - 1);
        // The curve runs flat from the left edge to the first point and from the last to the right edge.
        const float left = i == 0 ? area.getX() : frequencyToX(snapshot.frequencyHz[(size_t) from], area);
        const float right =
            lastChanged == n - 1 ? area.getRight() : frequencyToX(snapshot.frequencyHz[(size_t) to], area);
        float top = y0, bottom = y0;
        for (int k = from; k <= to; ++k)
            for (const float y : {yOf(smoothed[(size_t) k]), yOf(previousSmoothed[(size_t) k])})
            {
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
        repaint(juce::Rectangle<float>::leftTopRightBottom(left - curveMargin, top - curveMargin, right + curveMargin,
                                                           bottom + curveMargin)
                    .getSmallestIntegerContainer());
        i = lastChanged;
    }
}
} // namespace orvane

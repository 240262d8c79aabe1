/*
 * Sets up the display's child controls and turns the guide parameters into node positions and
 * curve points. Guide values are read afresh from the parameter tree: guideValue feeds
 * guideSettings, which feeds the curve functions. The axis maps scale between component pixels and
 * the pixels of the grid artwork, so curves and nodes share its lines. Bands are numbered from 0
 * here but from 1 in the parameter ids.
 */
#include "editor/AnalyzerComponent.h"

#include "engine/GuideCurves.h"
#include "processor/Parameters.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float fallbackQ = 1.0f; // a Q the tree does not have reads as 1, not the band's default

bool isBandIndex(int band)
{
    return band >= 0 && band < numGuideBands;
}
} // namespace

AnalyzerComponent::AnalyzerComponent(AnalyzerDataBridge& dataBridge, juce::AudioProcessorValueTreeState& tree)
    : snapshots(dataBridge), parameters(tree), meterBridge(dataBridge),
      sidechainSource(tree.getRawParameterValue("sidechain"))
{
    setOpaque(false);

    bandLabel.setText("Band", juce::dontSendNotification);
    bandLabel.setJustificationType(juce::Justification::centredLeft);
    bandLabel.setColour(juce::Label::textColourId, juce::Colour(0xFFFFFFFF));
    bandLabel.setFont(juce::Font(12.0f, juce::Font::bold));
    // Added hidden, like the shape selector and the value field below, since no band is selected
    // at the start.
    addChildComponent(bandLabel);

    // Item id = shape number + 1, in the order of the shape parameter's choices.
    shapeSelector.addItemList(guideShapeNames(), 1);
    shapeSelector.setJustificationType(juce::Justification::centredLeft);
    shapeSelector.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xFF202525));
    shapeSelector.setColour(juce::ComboBox::textColourId, juce::Colour(0xFFFFFFFF));
    shapeSelector.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xFF3B4242));
    shapeSelector.setWantsKeyboardFocus(false);
    addChildComponent(shapeSelector);
    addChildComponent(cardValueEntry);

    spectrumViewButton.setComponentID("spectrumView");
    spectrumViewButton.setWantsKeyboardFocus(false); // as the editor's other buttons
    spectrumViewButton.setTooltip("What the analyzer shows behind its curves");
    // Capturing this is sound because the button is a member and cannot outlive the component.
    spectrumViewButton.onClick = [this]
    { showContextMenu(&spectrumViewButton, spectrumViewButton.getLocalBounds().getBottomLeft()); };
    spectrumViewButton.setButtonText(spectrumViewLabel(shownSpectrumView()));
    addAndMakeVisible(spectrumViewButton);

    // The value sources are looked up before the timer starts, so they are in place for the first
    // tick.
    findGuideValueSources();
    startTimerHz(ticksPerSecond);
}

AnalyzerComponent::~AnalyzerComponent()
{
    // Ticks end first, so none can run on a half-dismantled component.
    stopTimer();
    endDrag(); // a gesture left open would leave the host recording
    // Unbinds the parameter while the box it refers to still exists.
    shapeAttachment.reset();
}

// Held to 1 to 48 dB: 0 becomes 1, 60 becomes 48.
void AnalyzerComponent::setReductionRangeDb(float rangeDb)
{
    reductionRangeDb = juce::jlimit(1.0f, 48.0f, rangeDb);
    repaint();
}

// Scales a grid position to the area: 1 kHz is at grid x 512 of 1411, so an area 705.5 px wide
// puts it 256 px from its left edge. A negative width counts as 0.
float AnalyzerComponent::frequencyToX(float frequencyHz, juce::Rectangle<float> area)
{
    const float width = juce::jmax(area.getWidth(), 0.0f);
    return area.getX() + analyzerAxes::gridXForFrequency(frequencyHz) / (float) analyzerAxes::gridWidth * width;
}

// Pixels grow downwards, so +15 dB is near the top (25 of 759) and -15 dB near the bottom (733);
// the rest is margin.
float AnalyzerComponent::dbToY(float levelDb, juce::Rectangle<float> area)
{
    const float height = juce::jmax(area.getHeight(), 0.0f);
    return area.getY() + analyzerAxes::gridYForDb(levelDb) / (float) analyzerAxes::gridHeight * height;
}

// Undoes frequencyToX only for an area that starts at x 0, as displayArea does.
float AnalyzerComponent::xToFrequency(float x, float width)
{
    // Avoids dividing by zero before the component has a size; a NaN width ends here too.
    if (!(width > 0.0f))
        return analyzerAxes::lowestHz;
    return analyzerAxes::frequencyForGridX(x / width * (float) analyzerAxes::gridWidth);
}

float AnalyzerComponent::yToDb(float y, float height)
{
    // Without a height the answer is 0 dB, a neutral gain, not an edge of the scale.
    if (!(height > 0.0f))
        return 0.0f;
    return analyzerAxes::dbForGridY(y / height * (float) analyzerAxes::gridHeight);
}

juce::Rectangle<float> AnalyzerComponent::displayArea() const
{
    return {0.0f, 0.0f, (float) juce::jmax(getWidth(), 0), (float) juce::jmax(getHeight(), 0)};
}

// Null for an index outside the bands as well as for an id the tree lacks, so callers must check.
juce::RangedAudioParameter* AnalyzerComponent::guideParameter(int band, const char* field) const
{
    return isBandIndex(band) ? parameters.getParameter(guideParameterId(band + 1, field)) : nullptr;
}

// Gives the plain value (Hz, dB), not the 0 to 1 one. Relaxed loads are enough for single values,
// but a set read during automation can mix old and new ones.
float AnalyzerComponent::guideValue(int band, const char* field, float fallback) const
{
    const auto* value =
        isBandIndex(band) ? parameters.getRawParameterValue(guideParameterId(band + 1, field)) : nullptr;
    return value != nullptr ? value->load(std::memory_order_relaxed) : fallback;
}

// Hosts take normalised values, hence the conversion. Null or a parameter without a range is
// ignored. No change gesture is opened here; that is up to the caller.
void AnalyzerComponent::writeValue(juce::AudioProcessorParameter* parameter, float plainValue)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        ranged->setValueNotifyingHost(ranged->convertTo0to1(plainValue));
}

// Fills in the guides only; the other settings keep their defaults.
SuppressorSettings AnalyzerComponent::guideSettings() const
{
    SuppressorSettings settings;
    const auto& defaults = guideBandDefaults();
    for (int b = 0; b < numGuideBands; ++b)
    {
        auto& guide = settings.guides[(size_t) b];
        guide.active = guideValue(b, "active", 1.0f) >= 0.5f;
        // Rounded first, so 2.6 reads as shape 3. The finite check comes before the cast because
        // converting NaN to int is undefined.
        const float shape = std::nearbyint(guideValue(b, "shape", 0.0f));
        guide.shape = std::isfinite(shape) ? (int) juce::jlimit(0.0f, 7.0f, shape) : 0;
        // The fallback frequency differs by band, so bands missing from the tree do not all share
        // one place.
        guide.frequencyHz = guideValue(b, "freq", defaults[(size_t) b].frequencyHz);
        guide.gainDb = guideValue(b, "gain", 0.0f);
        guide.q = guideValue(b, "q", fallbackQ);
    }
    return settings;
}

namespace
{
// A band's curve: its own boost together with the cuts of every band.
float bandCurveDb(const SuppressorSettings& settings, int band, float frequencyHz)
{
    // If bands 0 and 1 boost and band 2 cuts, band 0's curve takes its own boost and band 2's cut
    // but not band 1's boost.
    GuideTerms terms;
    for (int b = 0; b < numGuideBands; ++b)
    {
        const auto bandTerms = guideBandTermsAtFrequency(settings.guides[(size_t) b], frequencyHz);
        terms.cutDb += bandTerms.cutDb;
        if (b == band)
            terms.boostDb = bandTerms.boostDb;
    }
    return combineGuideTerms(terms);
}
} // namespace

std::pair<float, float> AnalyzerComponent::guideBandCurvePartsAtFrequency(int band, float frequencyHz) const
{
    if (!isBandIndex(band))
        return {0.0f, 0.0f};
    const auto terms = guideBandTermsAtFrequency(guideSettings().guides[(size_t) band], frequencyHz);
    return {terms.boostDb, terms.cutDb};
}

// Each call reads all guide parameters again; for many frequencies, read the settings once as
// guideCurvePoints does.
float AnalyzerComponent::guideBandDisplayDbAtFrequency(int band, float frequencyHz) const
{
    return bandCurveDb(guideSettings(), band, frequencyHz);
}

float AnalyzerComponent::combinedGuideDbAtFrequency(float frequencyHz) const
{
    return guideDbAtFrequency(guideSettings(), frequencyHz);
}

juce::Point<float> AnalyzerComponent::guideNodePosition(int band, juce::Rectangle<float> area) const
{
    // A band index out of range does not fail: it yields the position of 1 kHz at 0 dB.
    const float fallbackHz = isBandIndex(band) ? guideBandDefaults()[(size_t) band].frequencyHz : 1000.0f;
    // A node at an edge of the grid would be cut by the frame; it is drawn whole just inside.
    const auto inside = [](float v, float low, float high)
    { return high - low >= 2.0f * nodeFrameInset ? juce::jlimit(low + nodeFrameInset, high - nodeFrameInset, v) : v; };
    // In an area 600 px wide from x 0, a 20 Hz node moves from x 0 to 13, so near an edge its
    // position no longer maps back to its value. Areas under 26 px across skip the limit, whose
    // bounds would cross.
    return {inside(frequencyToX(guideValue(band, "freq", fallbackHz), area), area.getX(), area.getRight()),
            inside(dbToY(guideValue(band, "gain", 0.0f), area), area.getY(), area.getBottom())};
}

// About 1.35 points per pixel, with analyzerPointCount as the floor: 1000 px asks for 1350.
int AnalyzerComponent::guideCurvePointCount(float width)
{
    return juce::jmax(analyzerPointCount, (int) std::nearbyint(1.35f * juce::jmax(width, 0.0f)));
}

std::vector<AnalyzerComponent::CurvePoint> AnalyzerComponent::guideCurvePoints(int band,
                                                                               juce::Rectangle<float> area) const
{
    // Read once before the loop, so a parameter changing meanwhile cannot bend the curve halfway.
    const auto settings = guideSettings();
    const int n = guideCurvePointCount(area.getWidth());
    // The span is ln(20000 / 20), hence 1000.
    const float lnLowest = std::log(20.0f), lnSpan = std::log(1000.0f);

    std::vector<CurvePoint> points((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        // Even steps in log frequency from 20 Hz at j = 0 to 20 kHz at the last point; halfway is
        // about 632 Hz. Dividing by n - 1 needs at least two points.
        const float f = std::exp(lnLowest + ((float) j / (float) (n - 1)) * lnSpan);
        // An index outside the bands, not just -1, selects the combined curve.
        const float level = isBandIndex(band) ? bandCurveDb(settings, band, f) : guideDbAtFrequency(settings, f);
        // The stored level is not limited, while the position stays within the grid's 15 dB either
        // way.
        points[(size_t) j] = {f, level, {frequencyToX(f, area), dbToY(level, area)}};
    }
    return points;
}

void AnalyzerComponent::resized()
{
    // The card's editors and the view button are placed from the display's size, so both follow a
    // resize.
    updateInlineEditorBounds();
    placeSpectrumViewButton();
}

} // namespace orvane

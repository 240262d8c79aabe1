// The spectrum behind the analyzer's curves, the button that picks what it shows, and the
// display's context menu.

#include "editor/AnalyzerComponent.h"

#include "editor/CustomLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane
{
namespace
{
namespace colours
{
// Subdued, so that the reduction curve stays the first thing one sees.
const juce::Colour inputFillTop{0x3A7C93AD};
// The two stops of a fill share one RGB and differ in alpha alone, 0x3A down to 0x0C, so the
// gradient fades out without shifting its hue.
const juce::Colour inputFillBottom{0x0C7C93AD};
const juce::Colour inputLine{0x738FA6BF};
const juce::Colour keyFillTop{0x3A6FA89E};
const juce::Colour keyFillBottom{0x0C6FA89E};
const juce::Colour keyLine{0x7380BCB1};
// More opaque than the input line (alpha 0xB3 against 0x73), because it is drawn over the input's
// fill and line and has no fill of its own.
const juce::Colour outputLine{0xB3CAD5E0};
// The button: the note's dark plate and light text (contrast about 15:1), a quiet edge.
const juce::Colour buttonPlate{0xEB151312};
const juce::Colour buttonPlateDown{0xF2262422};
const juce::Colour buttonEdge{0xFF3B4242};
const juce::Colour buttonEdgeHover{0x8CF6B915};
const juce::Colour buttonText{0xFFF1EBE5};
} // namespace colours

// In the grid artwork's pixels: right-aligned with the legend, just below it.
constexpr float buttonRight = 1390.0f, buttonTop = 88.0f, buttonHeight = 28.0f, buttonPad = 12.0f;
// The first is in artwork pixels and scales with the display; the second is a floor in real
// pixels, which takes over once the display is below 11/14 (about 0.79) of the artwork's width.
constexpr float buttonTextHeight = 14.0f, smallestButtonTextHeight = 11.0f;

// The order of the menu items. The same list sets the button's width and decodes the menu's
// result, so a view left out here could not be picked and its label would not be measured.
constexpr SpectrumView menuViews[] = {SpectrumView::off, SpectrumView::input, SpectrumView::inputAndOutput,
                                      SpectrumView::key};

const char* menuItemText(SpectrumView view)
{
    switch (view)
    {
    case SpectrumView::off:
        return "Spectrum Off";
    case SpectrumView::input:
        return "Input Spectrum";
    case SpectrumView::inputAndOutput:
        return "Input and Output Spectra";
    case SpectrumView::key:
        return "Key Spectrum (Sidechain)";
    }
    return "";
}
} // namespace

// tickSpectrum compares these texts to notice that the shown view has changed, so two views must
// not share a label.
juce::String AnalyzerComponent::spectrumViewLabel(SpectrumView view)
{
    switch (view)
    {
    case SpectrumView::off:
        return "Spectrum: Off";
    case SpectrumView::input:
        return "Spectrum: Input";
    case SpectrumView::inputAndOutput:
        return "Spectrum: In + Out";
    case SpectrumView::key:
        return "Spectrum: Key";
    }
    return {};
}

// Resolves the user's choice to what can be drawn now: the key view falls back to the input while
// Sidechain is off or has no source. The stored choice is left alone, so switching Sidechain on
// again brings the key back. Drawing, label and menu tick all go through here and therefore agree.
SpectrumView AnalyzerComponent::shownSpectrumView() const
{
    const bool sidechainOn = sidechainSource != nullptr && sidechainSource->load(std::memory_order_relaxed) >= 0.5f;
    return spectrumView == SpectrumView::key && !sidechainOn ? SpectrumView::input : spectrumView;
}

// Keeps the choice as given but labels the button with the resolved view: picking the key with
// Sidechain off reads "Spectrum: Input".
void AnalyzerComponent::setSpectrumView(SpectrumView view)
{
    spectrumView = view;
    spectrumViewButton.setButtonText(spectrumViewLabel(shownSpectrumView()));
    placeSpectrumViewButton();
    // repaintWhatChanged does not compare the view, so the switch has to ask for the full repaint
    // itself.
    repaint();
}

// Resolves the view once, so the levels and the label of a tick cannot disagree if Sidechain
// switches in between.
void AnalyzerComponent::tickSpectrum(bool newPublication)
{
    const auto shown = shownSpectrumView();
    spectrum.tick(snapshots.latestSnapshot(), newPublication, shown);
    // Sidechain switched: the label follows what is drawn.
    const auto label = spectrumViewLabel(shown);
    // Ticks come many times a second; the button is relabelled and measured again only when the
    // text differs.
    if (spectrumViewButton.getButtonText() != label)
    {
        spectrumViewButton.setButtonText(label);
        placeSpectrumViewButton();
    }
}

// Takes the analyzer's width, not the button's. Placing and painting must pass the same width, or
// the text no longer fits the box measured for it.
juce::Font AnalyzerComponent::SpectrumViewButton::labelFont(float displayWidth)
{
    return interRegularFont(
        juce::jmax(buttonTextHeight * displayWidth / (float) analyzerAxes::gridWidth, smallestButtonTextHeight));
}

// Must run again whenever the analyzer's width changes, since every measure derives from it. At
// half the artwork's width the text would be 7 px and is held at 11, so the height is max(14, 11 +
// 8) = 19 and the pad 6.
void AnalyzerComponent::placeSpectrumViewButton()
{
    const float s = (float) getWidth() / (float) analyzerAxes::gridWidth;
    const auto font = SpectrumViewButton::labelFont((float) getWidth());
    const float height = juce::jmax(buttonHeight * s, font.getHeight() + 8.0f);
    const float pad = juce::jmax(buttonPad * s, 6.0f);
    // Wide enough for the longest label, so the button keeps its place whatever it says.
    float textWidth = 0.0f;
    for (const auto view : menuViews)
        textWidth = juce::jmax(textWidth, font.getStringWidthFloat(spectrumViewLabel(view)));
    const float width = textWidth + 2.0f * pad;
    // The right edge is the fixed one and the width grows to the left. Rounding outwards keeps the
    // box from ending up narrower than its text.
    spectrumViewButton.setBounds(
        juce::Rectangle<float>(buttonRight * s - width, buttonTop * s, width, height).getSmallestIntegerContainer());
}

void AnalyzerComponent::SpectrumViewButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto box = getLocalBounds().toFloat().reduced(0.5f);
    const float corner = juce::jmin(6.0f, box.getHeight() * 0.5f);
    g.setColour(down ? colours::buttonPlateDown : colours::buttonPlate);
    g.fillRoundedRectangle(box, corner);
    g.setColour(highlighted || down ? colours::buttonEdgeHover : colours::buttonEdge);
    g.drawRoundedRectangle(box, corner, 1.0f);
    g.setColour(colours::buttonText);
    // The font placeSpectrumViewButton measured with depends on the parent's width; without a
    // parent the artwork's own width gives a scale of 1.
    const auto* analyzer = getParentComponent();
    g.setFont(labelFont(analyzer != nullptr ? (float) analyzer->getWidth() : (float) analyzerAxes::gridWidth));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

// Reads the state afresh on each call, so the menu has to be built each time it opens. The key
// item is greyed out without Sidechain, and the tick marks the resolved view: with the key chosen
// and Sidechain off, Input is ticked.
juce::PopupMenu AnalyzerComponent::buildContextMenu() const
{
    const bool sidechainOn = sidechainSource != nullptr && sidechainSource->load(std::memory_order_relaxed) >= 0.5f;
    const auto shown = shownSpectrumView();
    juce::PopupMenu menu;
    menu.addSectionHeader("Spectrum");
    for (const auto view : menuViews)
        menu.addItem(spectrumViewItemBase + (int) view, menuItemText(view), view != SpectrumView::key || sidechainOn,
                     view == shown);
    menu.addSeparator();
    menu.addItem(copyResonancesItem, "Copy resonances", resonancesSeen.frameCount() > 0);
    return menu;
}

// An id that matches nothing is ignored. Nothing returns after the copy, so copyResonancesItem
// must stay outside the range of spectrumViewItemBase plus a view, or one click would do both. No
// id may be 0, which JUCE reports for a dismissed menu.
void AnalyzerComponent::handleContextMenuResult(int itemId)
{
    if (itemId == copyResonancesItem)
        copyResonancesToClipboard();
    for (const auto view : menuViews)
        if (itemId == spectrumViewItemBase + (int) view)
            setSpectrumView(view);
}

// Adds one frame per call without checking that the snapshot is new, so calling it twice for one
// publication counts its bands twice.
void AnalyzerComponent::tallyPublishedBands()
{
    // The first copy is whatever the bridge held before this display opened.
    if (!std::exchange(tallyStarted, true))
        return;
    const auto& latest = snapshots.latestSnapshot();
    std::array<float, maxPublishedBands> frequencyHz{}, q{}, gainDb{};
    // Clamped so that a count out of range cannot index past the arrays.
    const int count = juce::jlimit(0, maxPublishedBands, latest.bandCount);
    for (int b = 0; b < count; ++b)
    {
        const auto& band = latest.bands[(size_t) b];
        frequencyHz[(size_t) b] = band.frequencyHz;
        q[(size_t) b] = band.q;
        gainDb[(size_t) b] = band.gainDb;
    }
    // A publication without bands is still added, as a frame with a count of 0.
    resonancesSeen.addFrame(frequencyHz.data(), q.data(), gainDb.data(), count);
}

// When copyText is set it receives the text in place of the system clipboard.
void AnalyzerComponent::copyResonancesToClipboard()
{
    const auto text = resonanceTableText(resonancesSeen.rows());
    if (copyText)
        copyText(text);
    else
        juce::SystemClipboard::copyTextToClipboard(text);
}

void AnalyzerComponent::showContextMenu(juce::Component* target, juce::Point<int> where)
{
    auto menu = buildContextMenu();
    // The menu opens in a window of its own and would not inherit the editor's look.
    if (auto* editor = getParentComponent())
        menu.setLookAndFeel(&editor->getLookAndFeel());
    const auto screenPoint = target->localPointToGlobal(where);
    // Returns before the user has picked anything. The analyzer may be deleted while the menu is
    // open, so the callback holds a SafePointer, which then reads as null.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({screenPoint.x, screenPoint.y, 1, 1}),
                       [safe = juce::Component::SafePointer<AnalyzerComponent>(this)](int result)
                       {
                           if (safe != nullptr && result != 0)
                               safe->handleContextMenuResult(result);
                       });
}

namespace
{
// Shared by the painting and the strip spans, so that the repainted area and the drawn line use
// the same heights.
float spectrumLevelY(float level, juce::Rectangle<float> area)
{
    return area.getY() + SpectrumDisplay::gridYForLevel(level) / (float) analyzerAxes::gridHeight * area.getHeight();
}
} // namespace

// Gives each vertical strip the extent of the line inside it, which repaintWhatChanged compares
// with the previous tick's. It has to mirror the conditions and points of paintSpectrum: a line
// drawn there but not counted here would leave stale pixels behind.
AnalyzerComponent::SpectrumStripSpans AnalyzerComponent::spectrumStripSpans(juce::Rectangle<float> area) const
{
    SpectrumStripSpans spans;
    // Top and bottom both at the area's bottom mark a strip without a line; repaintWhatChanged
    // skips a strip that is so before and after.
    spans.fill({area.getBottom(), area.getBottom()});
    const auto view = shownSpectrumView();
    // The width test also guards the division in stripOf.
    if (view == SpectrumView::off || !spectrum.hasLevels() || !(area.getWidth() > 0.0f))
        return spans;
    const auto& frequencyHz = getDisplayedSnapshot().frequencyHz;
    const auto stripOf = [area](float x)
    {
        // A point exactly on the right edge would give spectrumStripCount, one past the end; the
        // clamp puts it in the last strip.
        return juce::jlimit(0, spectrumStripCount - 1,
                            (int) std::floor((x - area.getX()) / area.getWidth() * (float) spectrumStripCount));
    };
    // The first segment to reach a strip must replace the placeholder; merging with it would
    // stretch every span down to the area's bottom.
    std::array<bool, spectrumStripCount> reached{};
    // Each line segment stays inside the box of its two end points; every strip that box meets
    // takes its vertical extent. Paths start at the first point with a frequency.
    const auto addLine = [&](const DisplaySpectrum& levels)
    {
        if (!std::any_of(levels.begin(), levels.end(), [](float l) { return l > SpectrumDisplay::bottomLineDb; }))
            return; // paintSpectrum draws nothing for it
        bool started = false;
        float previousX = 0.0f, previousY = 0.0f;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            if (!(frequencyHz[i] > 0.0f))
                continue;
            const float x = frequencyToX(frequencyHz[i], area), y = spectrumLevelY(levels[i], area);
            const float fromX = started ? previousX : x;
            const float top = started ? juce::jmin(previousY, y) : y;
            const float bottom = started ? juce::jmax(previousY, y) : y;
            // Counts upwards, so it relies on frequencies that rise with the index. A segment from
            // y 120 in strip 3 to y 90 in strip 5 gives strips 3, 4 and 5 the span 90 to 120.
            for (int strip = stripOf(fromX); strip <= stripOf(x); ++strip)
            {
                auto& span = spans[(size_t) strip];
                span = reached[(size_t) strip]
                           ? SpectrumStripSpan{juce::jmin(span.top, top), juce::jmax(span.bottom, bottom)}
                           : SpectrumStripSpan{top, bottom};
                reached[(size_t) strip] = true;
            }
            started = true;
            previousX = x;
            previousY = y;
        }
    };
    addLine(spectrum.shownLevels());
    // Widens the same spans, so one repaint per strip covers both lines.
    if (view == SpectrumView::inputAndOutput)
        addLine(spectrum.shownOutputLevels());
    return spans;
}

void AnalyzerComponent::paintSpectrum(juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto view = shownSpectrumView();
    if (view == SpectrumView::off || !spectrum.hasLevels())
        return;
    const auto& frequencyHz = getDisplayedSnapshot().frequencyHz;
    const float bottomY = area.getBottom();
    const auto yOf = [area](float level) { return spectrumLevelY(level, area); };

    // Only levels above the bottom line draw anything; silence draws nothing at all.
    const auto pathThrough = [&](const DisplaySpectrum& levels, juce::Path& path)
    {
        bool audible = false, started = false;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            // Points without a frequency are left out, and the line runs straight between their
            // neighbours.
            if (!(frequencyHz[i] > 0.0f))
                continue;
            audible = audible || levels[i] > SpectrumDisplay::bottomLineDb;
            const juce::Point<float> p{frequencyToX(frequencyHz[i], area), yOf(levels[i])};
            if (started)
                path.lineTo(p);
            else
                path.startNewSubPath(p);
            started = true;
        }
        return audible;
    };

    const bool key = view == SpectrumView::key;
    juce::Path line;
    if (pathThrough(spectrum.shownLevels(), line))
    {
        // A copy, so that the edges closing the fill along the bottom are not stroked with the
        // line.
        juce::Path fill(line);
        const auto bounds = line.getBounds();
        fill.lineTo(bounds.getRight(), bottomY);
        fill.lineTo(bounds.getX(), bottomY);
        fill.closeSubPath();
        // Anchored to the scale's top line rather than the curve's peak, so a given height keeps
        // its shade as the signal moves.
        g.setGradientFill(juce::ColourGradient(
            key ? colours::keyFillTop : colours::inputFillTop, 0.0f, yOf(SpectrumDisplay::topLineDb),
            key ? colours::keyFillBottom : colours::inputFillBottom, 0.0f, bottomY, false));
        g.fillPath(fill);
        g.setColour(key ? colours::keyLine : colours::inputLine);
        g.strokePath(line, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved));
    }

    juce::Path output;
    if (view == SpectrumView::inputAndOutput && pathThrough(spectrum.shownOutputLevels(), output))
    {
        g.setColour(colours::outputLine);
        g.strokePath(output, juce::PathStrokeType(1.25f, juce::PathStrokeType::curved));
    }
}
} // namespace orvane

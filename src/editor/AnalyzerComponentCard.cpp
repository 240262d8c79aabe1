// The selected band's card: its placement next to the node, its two child controls (band label and
// shape box) and its drawing.

#include "editor/AnalyzerComponent.h"

#include "processor/Parameters.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float cardCorner = 9.0f;
constexpr int valueRowTop = 43, valueRowHeight = 18, valueLabelHeight = 8;
constexpr int valueRowLeft = 42, valueRowInset = 84; // the row leaves this much of the card's width
constexpr int cellGap = 4;

void drawValueCell(juce::Graphics& g, juce::Rectangle<float> cell, const juce::String& label, const juce::String& value)
{
    const auto labelArea = cell.removeFromTop(juce::jmin((float) valueLabelHeight, cell.getHeight()));
    g.setColour(juce::Colour(0xFFB6B8B6));
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    g.drawText(label, labelArea, juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(0xEBFFFFFF));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawText(value, cell, juce::Justification::centredLeft, false);
}

juce::String frequencyCellText(float hz)
{
    if (hz < 1000.0f)
        return juce::String(juce::roundToInt(hz)) + " Hz";
    return juce::String(hz / 1000.0f, 2) + " kHz";
}

constexpr const char* cellFields[3] = {"freq", "gain", "q"};

// The typing field over a cell: under its label, over its value.
juce::Rectangle<int> valueEntryBoundsFor(juce::Rectangle<int> cell)
{
    return {cell.getX() - 3, cell.getY() + valueLabelHeight, cell.getWidth() + 6, 17};
}

// Three equal shares of the value row; the second and third are inset by the gap on both sides.
juce::Rectangle<float> valueCellArea(juce::Rectangle<float> card, int cell)
{
    const float row = juce::jmax(card.getWidth() - (float) valueRowInset, 0.0f);
    const float share = row / 3.0f;
    float left = card.getX() + (float) valueRowLeft, remaining = row;
    for (int c = 0;; ++c)
    {
        const float cellShare = juce::jmin(remaining, share);
        const float inset = c == 0 ? 0.0f : (float) cellGap;
        if (c == cell)
            return {left + inset, card.getY() + (float) valueRowTop, juce::jmax(cellShare - 2.0f * inset, 0.0f),
                    (float) valueRowHeight};
        left += cellShare;
        remaining -= cellShare;
    }
}
} // namespace

void AnalyzerComponent::attachInlineEditorToSelection()
{
    shapeAttachment.reset();
    cardValueEntry.cancel(); // a value typed for another band, or none, is dropped
    if (selectedBand < 0 || selectedBand >= numGuideBands)
    {
        inlineEditorBounds = {};
        bandLabel.setVisible(false);
        shapeSelector.setVisible(false);
        return;
    }

    bandLabel.setText("Band " + juce::String(selectedBand + 1), juce::dontSendNotification);
    // The attachment shows the band's shape at once, writes a choice as one complete gesture and
    // follows later changes from automation, presets or a reset.
    if (auto* shape = guideParameter(selectedBand, "shape"))
        shapeAttachment =
            std::make_unique<juce::ComboBoxParameterAttachment>(*shape, shapeSelector, parameters.undoManager);
    updateInlineEditorBounds();
    bandLabel.setVisible(true);
    shapeSelector.setVisible(true);
    shapeSelector.toFront(false);
    bandLabel.toFront(false);
}

void AnalyzerComponent::updateInlineEditorBounds()
{
    if (selectedBand < 0 || selectedBand >= numGuideBands)
    {
        inlineEditorBounds = {};
        bandLabel.setBounds({});
        shapeSelector.setBounds({});
        bandLabel.setVisible(false);
        shapeSelector.setVisible(false);
        return;
    }

    const auto area = displayArea();
    const auto p = guideNodePosition(selectedBand, area);
    const float w = area.getWidth(), h = area.getHeight();
    const float cardW = (float) cardWidth, cardH = (float) cardHeight, gap = (float) cardNodeGap;

    // The cuts are drawn below the 0 dB line, so the card goes above the node and never lower
    // than just above that line: it covers none of the reduction curve, nor the node's own curve
    // when the band cuts.
    float y0 = juce::jmin(p.y - gap - cardH, dbToY(0.0f, area) - (float) cardCurveGap - cardH);
    float x0 = p.x - cardW * 0.5f;
    if (y0 < (float) cardMargin)
    {
        // No room above the node: at the top of the graph, and beside the node if it would
        // cover it there.
        y0 = (float) cardMargin;
        if (p.y - gap < y0 + cardH)
            x0 = p.x + gap + cardW <= w - (float) cardMargin ? p.x + gap : p.x - gap - cardW;
    }

    const float y =
        y0 < (float) cardMargin ? (float) cardMargin : juce::jmin(h - (float) (cardHeight + cardMargin), y0);
    const float x = x0 < (float) cardMargin ? (float) cardMargin : juce::jmin(w - (float) (cardWidth + cardMargin), x0);
    const int cardX = (int) std::nearbyint(x), cardY = (int) std::nearbyint(y);

    inlineEditorBounds = {cardX, cardY, cardWidth, cardHeight};
    bandLabel.setBounds(cardX + 42, cardY + 10, 76, 22);
    shapeSelector.setBounds(cardX + 126, cardY + 9, 126, 25);
    if (cardValueEntry.isOpen() && cardValueEntryCell >= 0)
        cardValueEntry.setBounds(valueEntryBoundsFor(getCardValueCell(cardValueEntryCell)));
}

juce::Rectangle<int> AnalyzerComponent::getCardValueCell(int cell) const
{
    if (selectedBand < 0 || selectedBand >= numGuideBands || cell < 0 || cell > 2 || inlineEditorBounds.isEmpty())
        return {};
    return valueCellArea(inlineEditorBounds.toFloat(), cell).getSmallestIntegerContainer();
}

void AnalyzerComponent::openCardValueEntry(int cell)
{
    auto* parameter = guideParameter(selectedBand, cell >= 0 && cell <= 2 ? cellFields[cell] : "");
    if (parameter == nullptr || !editingEnabled)
        return;

    cardValueEntryCell = cell;
    const int band = selectedBand;
    cardValueEntry.onCommit = [this, band, cell](const juce::String& text)
    {
        if (auto* target = guideParameter(band, cellFields[cell]))
            setParameterFromText(*target, text);
        repaint();
    };
    cardValueEntry.onClose = [this]
    {
        cardValueEntryCell = -1;
        repaint();
    };
    // The text to edit is the one the cell shows.
    const float fallbackHz = guideBandDefaults()[(size_t) band].frequencyHz;
    const juce::String texts[3] = {frequencyCellText(guideValue(band, "freq", fallbackHz)),
                                   juce::String(guideValue(band, "gain", 0.0f), 1) + " dB",
                                   juce::String(guideValue(band, "q", 1.0f), 2)};
    const ValueEntryField::Style style{juce::Colour(0xFF202525),
                                       juce::Colour(0xFFAA5FE2),
                                       juce::Colour(0xEBFFFFFF),
                                       juce::Font(11.0f, juce::Font::bold),
                                       4.0f,
                                       juce::Justification::centredLeft};
    cardValueEntry.open(texts[cell], valueEntryBoundsFor(getCardValueCell(cell)), style);
}

bool AnalyzerComponent::closeCard()
{
    if (selectedBand < 0 || selectedBand >= numGuideBands)
        return false;
    endDrag();
    selectBand(-1);
    return true;
}

void AnalyzerComponent::drawSelectedBandPopup(juce::Graphics& g, juce::Rectangle<float> card) const
{
    const float x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();

    juce::Path body;
    body.addRoundedRectangle(card, cardCorner);
    juce::DropShadow(juce::Colours::black.withAlpha((juce::uint8) 0x4C), 14, {0, 6}).drawForPath(g, body);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFA252A2A), x, y, juce::Colour(0xF51B2020), x, y + h, false));
    g.fillPath(body);

    g.setColour(juce::Colour(0x24AA5FE2));
    g.fillRoundedRectangle({x, y, 30.0f, h}, cardCorner);

    g.setColour(juce::Colour(0x14FFFFFF));
    g.drawLine(x + 12.0f, y + 1.0f, x + w - 12.0f, y + 1.0f, 1.0f);

    g.setColour(juce::Colour(0xFF3B4242));
    g.drawRoundedRectangle({x + 0.5f, y + 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f)}, cardCorner,
                           1.0f);

    const juce::Rectangle<float> dot{x + 12.0f, y + 13.0f, 9.0f, 9.0f};
    g.setColour(juce::Colour(0xFFAA5FE2));
    g.fillEllipse(dot);
    g.setColour(juce::Colour(0xB8FFFFFF));
    g.drawEllipse(dot, 1.0f);

    // The title row (band label and shape box) is made of child components.

    const int band = selectedBand;
    const float fallbackHz = guideBandDefaults()[(size_t) juce::jlimit(0, numGuideBands - 1, band)].frequencyHz;
    const juce::String texts[3][2] = {
        {"FREQ", frequencyCellText(guideValue(band, "freq", fallbackHz))},
        {"DEPTH", juce::String(guideValue(band, "gain", 0.0f), 1) + " dB"},
        {"Q", juce::String(guideValue(band, "q", 1.0f), 2)},
    };

    // A cell being typed into shows only its label; the field draws the value.
    for (int cell = 0; cell < 3; ++cell)
        drawValueCell(g, valueCellArea(card, cell), texts[cell][0], cell == cardValueEntryCell ? "" : texts[cell][1]);
}
} // namespace orvane

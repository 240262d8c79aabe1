// Guide band editing with the mouse: select, drag (frequency and depth), wheel (Q), double-click
// (on or off), command-press (reset). Each edit writes parameters inside change gestures so that
// hosts record it as automation; the component itself keeps only the selection and the drag.

#include "editor/AnalyzerComponent.h"

#include "processor/Parameters.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr const char* resetFieldOrder[] = {"active", "shape", "freq", "gain", "q"};

// The pointer in whole pixels, as the hit test and the value maps take it.
juce::Point<float> pointerOf(const juce::MouseEvent& event)
{
    return event.getPosition().toFloat();
}
} // namespace

int AnalyzerComponent::findGuideBandAt(const juce::MouseEvent& event, juce::Rectangle<float> area) const
{
    const auto pointer = pointerOf(event);
    float best = nodeHitDistance;
    int result = -1;
    for (int b = 0; b < numGuideBands; ++b)
    {
        const float distance = pointer.getDistanceFrom(guideNodePosition(b, area));
        if (distance < best) // on a tie the lower band keeps it
        {
            best = distance;
            result = b;
        }
    }
    return result;
}

void AnalyzerComponent::selectBand(int band)
{
    if (band == selectedBand)
        return;
    selectedBand = band;
    attachInlineEditorToSelection();
    repaint();
}

void AnalyzerComponent::endDrag()
{
    for (auto** parameter : {&dragFrequencyParameter, &dragGainParameter})
        if (*parameter != nullptr)
        {
            (*parameter)->endChangeGesture();
            *parameter = nullptr;
        }
    dragArmed = false;
    dragBand = -1;
    dragMoved = false;
}

void AnalyzerComponent::resetBand(int band)
{
    const auto& defaults = guideBandDefaults()[(size_t) band];
    const float values[] = {1.0f, 0.0f, defaults.frequencyHz, 0.0f, defaults.q};

    juce::RangedAudioParameter* fields[5]{};
    for (size_t i = 0; i < 5; ++i)
        fields[i] = guideParameter(band, resetFieldOrder[i]);
    for (auto* field : fields)
        if (field != nullptr)
            field->beginChangeGesture();
    for (size_t i = 0; i < 5; ++i)
        writeValue(fields[i], values[i]);
    for (auto* field : fields)
        if (field != nullptr)
            field->endChangeGesture();
}

void AnalyzerComponent::mouseDown(const juce::MouseEvent& event)
{
    endDrag(); // closes a gesture an earlier drag may have left open

    const auto pointer = pointerOf(event);
    const auto area = displayArea();
    if (pointer.x < 0.0f || pointer.y < 0.0f || pointer.x >= area.getWidth() || pointer.y >= area.getHeight())
    {
        selectBand(-1);
        return;
    }

    // A press inside the card acts on the card: a value cell opens it for typing, the rest of the
    // card keeps it open (the band label and shape box are children and take their own presses).
    if (selectedBand >= 0 && selectedBand < numGuideBands && inlineEditorBounds.contains(pointer.toInt()))
    {
        for (int cell = 0; cell < 3; ++cell)
            if (getCardValueCell(cell).expanded(1, 4).contains(pointer.toInt()))
            {
                openCardValueEntry(cell);
                break;
            }
        return;
    }

    const int band = findGuideBandAt(event, area);
    if (band < 0 && event.mods.isPopupMenu())
    {
        selectBand(-1);
        showContextMenu(this, pointer.toInt());
        return;
    }
    if (band < 0 || !editingEnabled)
    {
        selectBand(band);
        return;
    }

    if (event.mods.isCommandDown())
    {
        resetBand(band);
        selectBand(band);
        endDrag();
        repaint();
        return;
    }

    selectBand(band);
    dragBand = band;
    dragArmed = true;
    dragMoved = false;
    dragStartPosition = pointer;
}

void AnalyzerComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (!editingEnabled || !dragArmed || dragBand < 0 || dragBand >= numGuideBands)
        return;

    const auto pointer = pointerOf(event);
    if (!dragMoved)
    {
        if (dragStartPosition.getDistanceFrom(pointer) < dragStartDistance)
            return; // the jitter of a click changes nothing
        dragMoved = true;
        if (dragFrequencyParameter == nullptr)
        {
            dragFrequencyParameter = guideParameter(dragBand, "freq");
            dragGainParameter = guideParameter(dragBand, "gain");
            for (auto* parameter : {dragFrequencyParameter, dragGainParameter})
                if (parameter != nullptr)
                    parameter->beginChangeGesture();
        }
    }

    // The node's centre goes to the pointer: values come from its position, not from the movement.
    const auto area = displayArea();
    writeValue(dragFrequencyParameter, xToFrequency(pointer.x, area.getWidth()));
    writeValue(dragGainParameter, juce::jlimit(dragLowestDb, dragHighestDb, yToDb(pointer.y, area.getHeight())));

    updateInlineEditorBounds();
    shapeSelector.toFront(false);
    bandLabel.toFront(false);
    repaint();
}

void AnalyzerComponent::mouseUp(const juce::MouseEvent&)
{
    endDrag();
}

void AnalyzerComponent::mouseDoubleClick(const juce::MouseEvent& event)
{
    const int band = findGuideBandAt(event, displayArea());
    if (band < 0 || !editingEnabled)
        return;

    endDrag();
    selectBand(band);
    if (auto* active = guideParameter(band, "active"))
    {
        const bool wasOn = guideValue(band, "active", 1.0f) >= 0.5f;
        active->beginChangeGesture();
        writeValue(active, wasOn ? 0.0f : 1.0f);
        active->endChangeGesture();
    }
    repaint();
}

void AnalyzerComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Never handed on to the parent: the wheel over the display is the display's.
    if (!editingEnabled || selectedBand < 0 || selectedBand >= numGuideBands ||
        findGuideBandAt(event, displayArea()) != selectedBand)
        return;

    const float delta = std::abs(wheel.deltaX) < std::abs(wheel.deltaY) ? wheel.deltaY : -wheel.deltaX;
    if (std::abs(delta) < wheelDeadZone)
        return;

    const float q = guideValue(selectedBand, "q", 1.0f);
    const float fine = event.mods.isShiftDown() ? wheelShiftFactor : 1.0f;
    const float newQ = juce::jlimit(lowestWheelQ, highestWheelQ, q * std::exp(delta * wheelExponent * fine));
    if (auto* qParameter = guideParameter(selectedBand, "q"))
    {
        qParameter->beginChangeGesture();
        writeValue(qParameter, newQ);
        qParameter->endChangeGesture();
    }
    repaint();
}
} // namespace orvane

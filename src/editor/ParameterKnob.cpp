// A main knob: the rotary slider with typed values, a context menu, keyboard steps with a focus
// ring, and wheel steps of a fixed size. What a menu or a typed value does is the editor's.

#include "editor/PluginEditor.h"

namespace
{
// The delta a mouse wheel reports for one notch (0.195 on Linux, about 0.23 on Windows).
constexpr double wheelNotchDelta = 0.2;
} // namespace

void OrvaneAudioProcessorEditor::ParameterKnob::nudge(double notches, bool fine, bool atLeastOneInterval)
{
    const double current = getValue();
    const double amount = notches * (fine ? steps.fine : steps.notch);
    if (amount == 0.0 || !std::isfinite(amount))
        return;

    // Wheel movements too small for a whole interval are kept until they add up to one.
    if (pendingNudge * amount < 0.0)
        pendingNudge = 0.0;
    pendingNudge += amount;

    // On the knob's own steps, as the slider will hold the value.
    const double start = getMinimum(), end = getMaximum(), interval = getInterval();
    const auto legal = [&](double value)
    {
        if (interval > 0.0)
            value = start + interval * std::floor((value - start) / interval + 0.5);
        return juce::jlimit(start, end, value);
    };
    const double moved =
        steps.proportional
            ? proportionOfLengthToValue(juce::jlimit(0.0, 1.0, valueToProportionOfLength(current) + pendingNudge))
            : current + pendingNudge;
    // The slider holds the parameter's float, so the current value is compared on the same steps.
    const double currentStep = legal(current);
    double target = legal(moved);
    if (target == currentStep && atLeastOneInterval)
        target = legal(currentStep + (amount > 0.0 ? interval : -interval));
    if (target == currentStep)
        return;
    pendingNudge = 0.0;

    const ScopedDragNotification gesture(*this); // one host gesture, and the value bubble
    setValue(target, juce::sendNotificationSync);
}

void OrvaneAudioProcessorEditor::ParameterKnob::paint(juce::Graphics& g)
{
    juce::Slider::paint(g);
    if (!isFocusRingShown())
        return;

    // A thin amber ring just outside the value arc, in the knob's own colours.
    const auto area = getLocalBounds().toFloat().reduced(3.0f);
    const float radius = juce::jmin(area.getWidth(), area.getHeight()) * 0.5f + 1.5f;
    const auto ring = juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(area.getCentre());
    g.setColour(juce::Colour(0x40F6B915));
    g.drawEllipse(ring, 3.0f);
    g.setColour(juce::Colour(0xE6F6B915));
    g.drawEllipse(ring, 1.25f);
}

void OrvaneAudioProcessorEditor::ParameterKnob::mouseDown(const juce::MouseEvent& event)
{
    showFocusRing(false);
    pressTaken = event.mods.isPopupMenu() || event.mods.isAltDown();
    if (!pressTaken)
    {
        juce::Slider::mouseDown(event);
        return;
    }
    if (event.mods.isPopupMenu())
    {
        if (onContextMenuRequested)
            onContextMenuRequested(*this);
    }
    else if (onTextEntryRequested)
        onTextEntryRequested(*this);
}

void OrvaneAudioProcessorEditor::ParameterKnob::mouseDrag(const juce::MouseEvent& event)
{
    if (!pressTaken) // a right- or Alt-press turns nothing
        juce::Slider::mouseDrag(event);
}

void OrvaneAudioProcessorEditor::ParameterKnob::mouseUp(const juce::MouseEvent& event)
{
    if (!pressTaken)
        juce::Slider::mouseUp(event);
    pressTaken = false;
}

void OrvaneAudioProcessorEditor::ParameterKnob::mouseWheelMove(const juce::MouseEvent& event,
                                                               const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled() || !isScrollWheelEnabled())
    {
        juce::Slider::mouseWheelMove(event, wheel); // disabled: it passes the wheel on to the parent
        return;
    }
    // Some systems send the same wheel event twice.
    if (event.eventTime == lastWheelTime || event.mods.isAnyMouseButtonDown())
        return;
    lastWheelTime = event.eventTime;

    const float delta = (std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY) *
                        (wheel.isReversed ? -1.0f : 1.0f);
    nudge((double) delta / wheelNotchDelta, event.mods.isShiftDown(), false);
}

bool OrvaneAudioProcessorEditor::ParameterKnob::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isAltDown() || mods.isCtrlDown())
        return false; // undo and the host's shortcuts go on to the editor

    if (key.isKeyCode(juce::KeyPress::returnKey))
    {
        showFocusRing(true);
        if (onTextEntryRequested)
            onTextEntryRequested(*this);
        return true;
    }

    int direction = 0;
    if (key.isKeyCode(juce::KeyPress::upKey) || key.isKeyCode(juce::KeyPress::rightKey))
        direction = 1;
    else if (key.isKeyCode(juce::KeyPress::downKey) || key.isKeyCode(juce::KeyPress::leftKey))
        direction = -1;
    if (direction == 0)
        return false;

    showFocusRing(true);
    pendingNudge = 0.0;
    nudge(direction, mods.isShiftDown(), true);
    return true;
}

void OrvaneAudioProcessorEditor::ParameterKnob::focusGained(FocusChangeType cause)
{
    if (cause == focusChangedByTabKey)
        showFocusRing(true);
    repaint();
}

void OrvaneAudioProcessorEditor::ParameterKnob::focusLost(FocusChangeType)
{
    repaint();
}

void OrvaneAudioProcessorEditor::ParameterKnob::focusFromKeyboard()
{
    grabKeyboardFocus();
    showFocusRing(true);
}

void OrvaneAudioProcessorEditor::ParameterKnob::showFocusRing(bool shouldShow)
{
    if (focusRingWanted == shouldShow)
        return;
    focusRingWanted = shouldShow;
    repaint();
}

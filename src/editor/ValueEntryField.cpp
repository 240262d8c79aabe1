/*
 * Runs one typing session at a time in a text editor that is shown and hidden rather than created
 * anew. Visibility is the only record of being open, and every way out passes through close(),
 * which acts once per opening. Return reads the text, closes, then hands the text on; Escape and
 * focus loss only close. The free function at the end turns such text into a parameter change.
 */
#include "editor/ValueEntryField.h"

namespace orvane
{
ValueEntryField::ValueEntryField()
{
    setMultiLine(false);
    setReturnKeyStartsNewLine(false);
    setScrollbarsShown(false);
    setPopupMenuEnabled(false);
    setSelectAllWhenFocused(true);
    setOpaque(false);
    setVisible(false);
    onReturnKey = [this] { commit(); };
    onEscapeKey = [this] { cancel(); };
    onFocusLost = [this] { cancel(); };
}

void ValueEntryField::open(const juce::String& initialText, juce::Rectangle<int> bounds, const Style& newStyle)
{
    style = newStyle;
    // The field paints its own rounded plate and outline in the style's colours.
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::textColourId, style.text);
    setColour(juce::TextEditor::highlightColourId, style.outline.withAlpha(0.45f));
    setColour(juce::TextEditor::highlightedTextColourId, style.text);
    setColour(juce::CaretComponent::caretColourId, style.outline.withAlpha(1.0f));
    setBorder({0, 0, 0, 0});
    setJustification(style.justification);
    // Centres the line by its top indent: a 20 pixel field with a 14 pixel font gets 3. A font
    // taller than the field gets 0.
    setIndents(4, juce::jmax(0, juce::roundToInt(((float) bounds.getHeight() - style.font.getHeight()) * 0.5f)));
    setFont(style.font);
    setText(initialText, false);
    // setFont affects only text inserted later, so text already in the field is restyled here.
    applyFontToAllText(style.font);
    setBounds(bounds);
    setVisible(true);
    toFront(false);
    selectAll();
    // Keyboard focus can only go to a component that is on screen.
    if (isShowing())
        grabKeyboardFocus();
}

void ValueEntryField::cancel()
{
    close();
}

void ValueEntryField::commit()
{
    if (!isOpen())
        return;
    // Taken before closing, so nothing onClose does to the field can alter what is committed.
    const auto text = getText();
    close();
    if (onCommit)
        onCommit(text);
}

void ValueEntryField::close()
{
    if (!isOpen())
        return;
    setVisible(false); // may report a focus loss, which finds the field closed already
    if (onClose)
        onClose();
}

void ValueEntryField::paint(juce::Graphics& g)
{
    const auto plate = getLocalBounds().toFloat();
    g.setColour(style.background);
    // Painted before the base class, whose own background is transparent, so the text lands on top
    // of the plate.
    g.fillRoundedRectangle(plate, style.cornerRadius);
    juce::TextEditor::paint(g);
}

void ValueEntryField::paintOverChildren(juce::Graphics& g)
{
    juce::TextEditor::paintOverChildren(g);
    g.setColour(style.outline);
    // The half pixel inset keeps the 1 pixel stroke, centred on its path, inside the bounds.
    g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), style.cornerRadius, 1.0f);
}

bool setParameterFromText(juce::RangedAudioParameter& parameter, const juce::String& text)
{
    // Compared as the parameter will hold it, on its own steps.
    const float target = parameter.convertTo0to1(parameter.convertFrom0to1(parameter.getValueForText(text)));
    // On a range of 0 to 10 in steps of 1, text read as 0.34 snaps to 3 and becomes 0.3; if the
    // parameter is already there, the host sees no gesture.
    if (!std::isfinite(target) || target == parameter.getValue())
        return false;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(target);
    parameter.endChangeGesture();
    return true;
}
} // namespace orvane

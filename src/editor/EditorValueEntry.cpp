// Typed values, context menus, keyboard steps and undo for the nine knobs.

#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "editor/ValuePopupGeometry.h"
#include "processor/PluginProcessor.h"

namespace
{
enum KnobMenuItem
{
    enterValueItem = 1,
    resetItem,
    undoItem,
    redoItem
};

using Steps = OrvaneAudioProcessorEditor::ParameterKnob::Steps;

// About 1 % or 0.5 dB a wheel notch or arrow key; times move by a share of their skewed travel.
constexpr Steps percentSteps{1.0, 0.1, false};
constexpr Steps decibelSteps{0.5, 0.1, false};
constexpr Steps timeSteps{0.01, 0.002, true};

Steps stepsFor(const juce::String& parameterId)
{
    if (parameterId == "max_cut" || parameterId == "output")
        return decibelSteps;
    if (parameterId == "attack" || parameterId == "release")
        return timeSteps;
    return percentSteps;
}
} // namespace

void OrvaneAudioProcessorEditor::configureKnobEditing(ParameterKnob& knob, int layoutIndex)
{
    knob.setSteps(stepsFor(orvane::layout::knobs[(size_t) layoutIndex].parameterId));
    knob.setExplicitFocusOrder(layoutIndex + 1); // Tab goes along the row
    knob.onContextMenuRequested = [this](ParameterKnob& k) { showMenu(createKnobMenu(k), k); };
    knob.onTextEntryRequested = [this](ParameterKnob& k) { openKnobValueEntry(k); };
}

juce::RangedAudioParameter* OrvaneAudioProcessorEditor::knobParameter(const juce::Component& knob) const
{
    return orvaneProcessor.getParameterTree().getParameter(knob.getComponentID());
}

juce::PopupMenu OrvaneAudioProcessorEditor::createKnobMenu(ParameterKnob& knob)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&customLookAndFeel);
    auto* parameter = knobParameter(knob);
    const juce::Component::SafePointer<ParameterKnob> safeKnob(&knob);
    const auto safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this);

    juce::PopupMenu::Item enter(juce::String::fromUTF8("Enter value\xe2\x80\xa6"));
    enter.itemID = enterValueItem;
    enter.action = [safeEditor, safeKnob]
    {
        if (safeEditor != nullptr && safeKnob != nullptr)
            safeEditor->openKnobValueEntry(*safeKnob);
    };
    menu.addItem(enter);

    juce::PopupMenu::Item reset("Reset to default");
    reset.itemID = resetItem;
    reset.isEnabled = parameter != nullptr;
    reset.action = [safeEditor, safeKnob]
    {
        if (safeEditor == nullptr || safeKnob == nullptr)
            return;
        if (auto* p = safeEditor->knobParameter(*safeKnob))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost(p->getDefaultValue());
            p->endChangeGesture();
        }
    };
    menu.addItem(reset);

    menu.addSeparator();
    addUndoItems(menu);

    // The host's own entries for this parameter (automation, learn, ...), where it offers them.
    if (auto* host = getHostContext(); host != nullptr && parameter != nullptr)
        if (const auto hostMenu = host->getContextMenuForParameter(parameter))
        {
            const auto entries = hostMenu->getEquivalentPopupMenu();
            if (entries.getNumItems() > 0)
                menu.addSeparator();
            // The host's items carry their own actions.
            for (juce::PopupMenu::MenuItemIterator items(entries); items.next();)
                menu.addItem(items.getItem());
        }
    return menu;
}

void OrvaneAudioProcessorEditor::addUndoItems(juce::PopupMenu& menu)
{
    auto& history = orvaneProcessor.getUndoHistory();
    const auto safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this);
    const auto label = [](const char* verb, const juce::String& what)
    { return what.isEmpty() ? juce::String(verb) : juce::String(verb) + " " + what; };

    juce::PopupMenu::Item undo(label("Undo", history.getUndoDescription()));
    undo.itemID = undoItem;
    undo.isEnabled = history.canUndo();
    undo.action = [safeEditor]
    {
        if (safeEditor != nullptr)
            safeEditor->undoParameterEdit();
    };
    menu.addItem(undo);

    juce::PopupMenu::Item redo(label("Redo", history.getRedoDescription()));
    redo.itemID = redoItem;
    redo.isEnabled = history.canRedo();
    redo.action = [safeEditor]
    {
        if (safeEditor != nullptr)
            safeEditor->redoParameterEdit();
    };
    menu.addItem(redo);
}

void OrvaneAudioProcessorEditor::showMenu(const juce::PopupMenu& menu, juce::Component& target)
{
    if (showContextMenu)
    {
        showContextMenu(menu, target);
        return;
    }
    // The items carry their own actions; the menu opens at the pointer.
    juce::PopupMenu(menu).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target).withMousePosition());
}

void OrvaneAudioProcessorEditor::openKnobValueEntry(ParameterKnob& knob)
{
    if (knobParameter(knob) == nullptr)
        return;
    knobValueEntry.cancel(); // another knob's field closes first

    // In the bubble's place, at its widest, with the bubble's text to edit.
    const float s = juce::jmin((float) getWidth() / (float) orvane::layout::designWidth,
                               (float) getHeight() / (float) orvane::layout::designHeight);
    const auto geometry = orvane::valuePopupGeometry(knob.getBounds(), 1.0e6f, getWidth(), s, captionAreas);
    const orvane::ValueEntryField::Style style{
        juce::Colour(0xEB151312), juce::Colour(0xCCF6B915), juce::Colour(0xFFF1EBE5),
        orvane::interRegularFont(orvane::valuePopupFontHeight(s)), geometry.cornerRadius};

    valuePopupVisible = false;
    valuePopupSlider = nullptr;
    repaint();

    valueEntryKnob = &knob;
    const juce::Component::SafePointer<ParameterKnob> safeKnob(&knob);
    knobValueEntry.onCommit = [this, safeKnob](const juce::String& text)
    {
        if (safeKnob == nullptr)
            return;
        if (auto* parameter = knobParameter(*safeKnob))
            orvane::setParameterFromText(*parameter, text);
    };
    knobValueEntry.onClose = [this, safeKnob]
    {
        valueEntryKnob = nullptr;
        // The keyboard goes back to the knob, so arrows and Tab carry on from there.
        if (safeKnob != nullptr && safeKnob->isShowing())
            safeKnob->grabKeyboardFocus();
    };
    knobValueEntry.open(formatKnobTooltipValue(knob), geometry.box.toNearestInt(), style);
}

bool OrvaneAudioProcessorEditor::undoParameterEdit()
{
    knobValueEntry.cancel();
    return orvaneProcessor.getUndoHistory().undo();
}

bool OrvaneAudioProcessorEditor::redoParameterEdit()
{
    knobValueEntry.cancel();
    return orvaneProcessor.getUndoHistory().redo();
}

bool OrvaneAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto character = juce::CharacterFunctions::toLowerCase((juce::juce_wchar) key.getKeyCode());
    // With nothing to undo here the keys go on to the host.
    if (mods.isCommandDown() && !mods.isAltDown() && character == 'z')
        return mods.isShiftDown() ? redoParameterEdit() : undoParameterEdit();
    if (mods.isCommandDown() && !mods.isAltDown() && !mods.isShiftDown() && character == 'y')
        return redoParameterEdit();
    if (key.isKeyCode(juce::KeyPress::escapeKey))
        return analyzerComponent.closeCard();
    // Tab from the window itself (after a click on the background or the graph) enters the row
    // of knobs; from a knob, the framework moves along the row.
    if (key.isKeyCode(juce::KeyPress::tabKey) && hasKeyboardFocus(false))
    {
        const auto knobs = knobsInLayoutOrder();
        (mods.isShiftDown() ? knobs.back() : knobs.front())->focusFromKeyboard();
        return true;
    }
    return false;
}

void OrvaneAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&customLookAndFeel);
    addUndoItems(menu);
    showMenu(menu, *this);
}

// The A/B control beside the preset bar. The slots themselves (what each holds, switching, copying,
// undo and the saved state) are the processor's; the editor shows which is active and follows
// every change, whoever made it (a click, undo, a restored project).

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::Colour slotFace{0xFFE9E5DE}; // the preset bar's light face
const juce::Colour slotOutline{0xFFD3CDC3};
const juce::Colour slotInk{0xFF2F2F30};    // about 11:1 on the face
const juce::Colour activeFace{0xFFF6B915}; // the reduction curve's amber
const juce::Colour activeInk{0xFF171717};  // about 10:1 on the amber
constexpr float minimumTextHeight = 10.0f;

enum SlotCopyItems
{
    copyAToBItem = 1,
    copyBToAItem
};
} // namespace

void OrvaneAudioProcessorEditor::ComparisonSlotButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced(1.5f, 1.0f);
    const float corner = juce::jmin(9.0f, area.getHeight() * 0.5f);
    const bool lit = getToggleState();

    auto face = lit ? activeFace : slotFace;
    if (down)
        face = face.darker(0.08f);
    else if (highlighted)
        face = face.brighter(0.06f);
    g.setColour(face);
    g.fillRoundedRectangle(area, corner);
    g.setColour(lit ? activeFace.darker(0.18f) : slotOutline);
    g.drawRoundedRectangle(area.reduced(0.5f), corner, 1.0f);

    g.setColour(lit ? activeInk : slotInk);
    g.setFont(orvane::interRegularFont(juce::jmax(0.4f * (float) getHeight(), minimumTextHeight)).boldened());
    g.drawFittedText(text, getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

void OrvaneAudioProcessorEditor::configureComparisonSlots()
{
    auto& slots = orvaneProcessor.getComparisonSlots();
    slotAButton.onClick = [this] { orvaneProcessor.getComparisonSlots().activate(orvane::ComparisonSlots::slotA); };
    slotBButton.onClick = [this] { orvaneProcessor.getComparisonSlots().activate(orvane::ComparisonSlots::slotB); };
    slotCopyButton.onClick = [this] { showMenu(createSlotCopyMenu(), slotCopyButton); };
    slotAButton.setTooltip("Slot A: compare two settings");
    slotBButton.setTooltip("Slot B: compare two settings");
    slotCopyButton.setTooltip("Copy one slot's settings to the other");

    slotChangesSeen = slots.getChangeCount();
    const bool bActive = slots.getActiveSlot() == orvane::ComparisonSlots::slotB;
    slotAButton.setToggleState(!bActive, juce::dontSendNotification);
    slotBButton.setToggleState(bActive, juce::dontSendNotification);
}

juce::PopupMenu OrvaneAudioProcessorEditor::createSlotCopyMenu()
{
    const auto safeEditor = juce::Component::SafePointer<OrvaneAudioProcessorEditor>(this);
    const auto copyItem = [safeEditor](int id, int from, int to)
    {
        juce::PopupMenu::Item item("Copy " + orvane::ComparisonSlots::slotName(from) + " to " +
                                   orvane::ComparisonSlots::slotName(to));
        item.itemID = id;
        item.action = [safeEditor, from, to]
        {
            if (safeEditor != nullptr)
                safeEditor->orvaneProcessor.getComparisonSlots().copySlot(from, to);
        };
        return item;
    };
    juce::PopupMenu menu;
    menu.addItem(copyItem(copyAToBItem, orvane::ComparisonSlots::slotA, orvane::ComparisonSlots::slotB));
    menu.addItem(copyItem(copyBToAItem, orvane::ComparisonSlots::slotB, orvane::ComparisonSlots::slotA));
    return menu;
}

// Called from the editor's timer: the bar names the active slot's preset, and the lit slot follows.
void OrvaneAudioProcessorEditor::updateComparisonSlots()
{
    auto& slots = orvaneProcessor.getComparisonSlots();
    const auto changes = slots.getChangeCount();
    if (changes == slotChangesSeen)
        return;
    slotChangesSeen = changes;
    adoptPresetFromProcessor();
    const bool bActive = slots.getActiveSlot() == orvane::ComparisonSlots::slotB;
    slotAButton.setToggleState(!bActive, juce::dontSendNotification);
    slotBButton.setToggleState(bActive, juce::dontSendNotification);
}

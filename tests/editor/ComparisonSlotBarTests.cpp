// The A/B control in a headless editor: the lit slot and the preset bar follow clicks, the copy
// menu, undo, and a state restored while the window is open; a preset loads into the active slot.

#include "editor/PresetPanelTestSupport.h"

using namespace orvane;
using namespace orvane::test;

namespace
{
class ComparisonSlotBarTest : public PresetEditorTest
{
  protected:
    juce::Button& slotButton(const char* name) { return *dynamic_cast<juce::Button*>(findChild(*editor, name)); }
    bool aLit() { return slotButton("Slot A").getToggleState(); }
    bool bLit() { return slotButton("Slot B").getToggleState(); }

    void presetLibraryLoad(const juce::String& category, const juce::String& name)
    {
        clickButton(*editor, "Preset Name");
        browser().showCategory(category);
        leftClick(browser(), browser().presetRowArea(presetRow(category, name)));
    }

    // Opens the copy menu and runs the item with this text.
    void chooseCopy(const juce::String& text)
    {
        juce::PopupMenu shown;
        orvaneEditor().showContextMenu = [&](const juce::PopupMenu& menu, juce::Component&) { shown = menu; };
        clickButton(*editor, "Copy Slot");
        for (juce::PopupMenu::MenuItemIterator it(shown); it.next();)
            if (it.getItem().text == text)
            {
                ASSERT_TRUE(it.getItem().action != nullptr);
                it.getItem().action();
                return;
            }
        ADD_FAILURE() << text << " is not in the copy menu";
    }
};
} // namespace

TEST_F(ComparisonSlotBarTest, ClicksSwitchTheSlotAndTheBarNamesItsPreset)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();
    EXPECT_TRUE(aLit());
    EXPECT_FALSE(bLit());

    // A preset in A, then B: it starts as a copy, and a preset loaded there stays in B.
    presetLibraryLoad("Strings", "Warm Cello");
    EXPECT_EQ(shownPresetText(), "Warm Cello");
    clickButton(*editor, "Slot B");
    EXPECT_EQ(shownPresetText(), "Warm Cello");
    EXPECT_TRUE(bLit());
    EXPECT_FALSE(aLit());
    presetLibraryLoad("Utility", "Default");
    EXPECT_EQ(shownPresetText(), "Default");
    EXPECT_FLOAT_EQ(plainValue(processor, "depth"), 35.0f);

    clickButton(*editor, "Slot A");
    EXPECT_EQ(shownPresetText(), "Warm Cello") << "A kept its preset while B loaded another";
    EXPECT_FLOAT_EQ(plainValue(processor, "depth"), 77.0f);
    EXPECT_TRUE(aLit());

    // Undo from the editor brings B back, lit and named.
    ASSERT_TRUE(orvaneEditor().undoParameterEdit());
    EXPECT_EQ(shownPresetText(), "Default");
    EXPECT_TRUE(bLit());
}

TEST_F(ComparisonSlotBarTest, TheCopyMenuCopiesEitherWay)
{
    open();
    setParameter(processor, "depth", 50.0f);
    clickButton(*editor, "Slot B");
    setParameter(processor, "depth", 10.0f);

    juce::PopupMenu shown;
    orvaneEditor().showContextMenu = [&](const juce::PopupMenu& menu, juce::Component&) { shown = menu; };
    clickButton(*editor, "Copy Slot");
    const auto items = itemsOf(shown);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "Copy A to B");
    EXPECT_EQ(items[1].text, "Copy B to A");

    chooseCopy("Copy A to B"); // into the active slot: the settings change now
    EXPECT_FLOAT_EQ(plainValue(processor, "depth"), 50.0f);
    setParameter(processor, "depth", 20.0f);
    chooseCopy("Copy B to A");
    clickButton(*editor, "Slot A");
    EXPECT_FLOAT_EQ(plainValue(processor, "depth"), 20.0f);
}

TEST_F(ComparisonSlotBarTest, AStateRestoredWhileOpenLightsItsSlot)
{
    OrvaneAudioProcessor other;
    other.setPresetIdentity({"Drums", "Tom Resonance"});
    other.getComparisonSlots().activate(ComparisonSlots::slotB);
    other.setPresetIdentity({"Utility", "Default"});
    juce::MemoryBlock state;
    other.getStateInformation(state);

    open();
    processor.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(shownPresetText(), "Default");
    EXPECT_TRUE(bLit());
    clickButton(*editor, "Slot A");
    EXPECT_EQ(shownPresetText(), "Tom Resonance *");
}

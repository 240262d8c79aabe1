#pragma once

// An editor over a scratch user data folder, with the preset browser and save panel at hand, user
// preset files written like the plug-in writes them, and synthetic mouse clicks.

#include "editor/EditorTestSupport.h"
#include "presets/EditorSettings.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace orvane::test
{
using Browser = OrvaneAudioProcessorEditor::PresetBrowserComponent;
using SavePanel = OrvaneAudioProcessorEditor::PresetSaveComponent;
using Dialog = OrvaneAudioProcessorEditor::PresetDialogComponent;

// A fresh folder under the test scratch area, removed again with the object.
struct ScratchFolder
{
    ScratchFolder()
    {
        const char* tmp = std::getenv("ORVANE_TEST_TMP");
        const auto root = tmp != nullptr ? juce::File(tmp) : juce::File::getSpecialLocation(juce::File::tempDirectory);
        root.createDirectory();
        // The process id keeps test processes running side by side out of each other's folders.
        folder = root.getNonexistentChildFile("user-data-" + juce::String((int) getpid()), "", false);
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

inline EditorPtr openEditorWithUserData(OrvaneAudioProcessor& processor, const juce::File& userDataFolder)
{
    return EditorPtr(new OrvaneAudioProcessorEditor(processor, userDataFolder));
}

inline float plainValue(OrvaneAudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue(id)->load();
}

// A mouse press at a point of the component, as the framework would deliver it.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> position,
                                     juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, position, now, 1, false);
}

inline void leftClick(juce::Component& component, juce::Rectangle<int> area)
{
    const auto event = mouseEventAt(component, area.getCentre().toFloat());
    component.mouseDown(event);
    component.mouseUp(event);
}

inline void rightClick(juce::Component& component, juce::Rectangle<int> area)
{
    const auto event = mouseEventAt(component, area.getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
    component.mouseDown(event);
    component.mouseUp(event);
}

// Clicks a button the way the framework does (the click arrives as a posted message).
inline void clickButton(juce::Component& parent, const juce::String& idOrName)
{
    auto* button = dynamic_cast<juce::Button*>(findChild(parent, idOrName));
    ASSERT_NE(button, nullptr) << idOrName;
    bool clicked = false;
    const auto previous = button->onClick;
    button->onClick = [&]
    {
        clicked = true;
        if (previous)
            previous();
    };
    button->triggerClick();
    EXPECT_TRUE(pumpMessagesUntil([&] { return clicked; })) << idOrName;
    button->onClick = previous;
}

// Runs the messages already posted (a text field's Return key arrives as one).
inline void runPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

inline void pressReturn(juce::TextEditor& field)
{
    field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    runPendingMessages();
}

struct MenuItemText
{
    int id;
    juce::String text;
};

inline std::vector<MenuItemText> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItemText> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back({it.getItem().itemID, it.getItem().text});
    return items;
}

class PresetEditorTest : public ::testing::Test
{
  protected:
    ScratchFolder scratch;
    OrvaneAudioProcessor processor;
    EditorPtr editor;

    juce::File presetFolder() const { return userPresetFolderIn(scratch.folder); }

    // Writes a user preset as the save panel would, with depth set to mark it, and returns it.
    juce::File writeUserPreset(const juce::String& category, const juce::String& name, float depth,
                               const juce::String& fileStem = {})
    {
        OrvaneAudioProcessor source;
        setParameter(source, "depth", depth);
        auto state = source.getParameterTree().copyState();
        state.setProperty("presetName", name, nullptr);
        state.setProperty("presetCategory", category, nullptr);
        presetFolder().createDirectory();
        const auto file =
            presetFolder().getChildFile((fileStem.isEmpty() ? category + " - " + name : fileStem) + ".orvanepreset");
        EXPECT_TRUE(state.createXml()->writeTo(file));
        return file;
    }

    juce::StringArray presetFileNames() const
    {
        juce::StringArray names;
        for (const auto& file : presetFolder().findChildFiles(juce::File::findFiles, false, "*"))
            names.add(file.getFileName());
        names.sort(true);
        return names;
    }

    void open() { editor = openEditorWithUserData(processor, scratch.folder); }

    OrvaneAudioProcessorEditor& orvaneEditor() { return *dynamic_cast<OrvaneAudioProcessorEditor*>(editor.get()); }
    Browser& browser() { return *dynamic_cast<Browser*>(findChild(*editor, "presetBrowser")); }
    SavePanel& savePanel() { return *dynamic_cast<SavePanel*>(findChild(*editor, "presetSavePanel")); }
    Dialog& dialog() { return *dynamic_cast<Dialog*>(findChild(*editor, "presetDialog")); }

    // Answers the editor's open question with one of its buttons, as the user would.
    void answerDialog(const juce::String& buttonText)
    {
        ASSERT_TRUE(dialog().isVisible()) << "no question is open for " << buttonText;
        clickButton(dialog(), buttonText);
        EXPECT_FALSE(dialog().isVisible());
    }

    OrvaneAudioProcessorEditor::PresetNameButton& nameButton()
    {
        return *dynamic_cast<OrvaneAudioProcessorEditor::PresetNameButton*>(findChild(*editor, "Preset Name"));
    }
    // What the preset bar shows once the editor's display timer has run.
    juce::String shownPresetText()
    {
        orvaneEditor().timerCallback();
        return nameButton().getShownText();
    }

    juce::String shownPresetName()
    {
        return dynamic_cast<OrvaneAudioProcessorEditor::PresetNameButton*>(findChild(*editor, "Preset Name"))
            ->getPresetName();
    }

    int categoryRow(const juce::String& category)
    {
        const auto& categories = browser().getCategories();
        const auto found = std::find(categories.begin(), categories.end(), category);
        EXPECT_NE(found, categories.end()) << category;
        return (int) std::distance(categories.begin(), found);
    }

    // The row of an entry within its category's column.
    int presetRow(const juce::String& category, const juce::String& name)
    {
        int row = 0;
        for (const auto& entry : browser().getEntries())
        {
            if (entry.category != category)
                continue;
            if (entry.name == name)
                return row;
            ++row;
        }
        ADD_FAILURE() << category << "/" << name << " is not listed";
        return -1;
    }
};
} // namespace orvane::test

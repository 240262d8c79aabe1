// The preset bar inside a headless editor: the name it shows, and the " *" it adds while the
// settings differ from that preset, through edits, loads, saves, steps, undo, deletion and a
// project saved and reopened.

#include "editor/PresetPanelTestSupport.h"

using namespace orvane;
using namespace orvane::test;

namespace
{
class PresetBarTest : public PresetEditorTest
{
  protected:
    // What a knob does: the value inside a gesture, so it is one undoable step; on the processor of
    // the editor open at the time.
    void edit(const char* id, float plainValue)
    {
        auto& edited = dynamic_cast<OrvaneAudioProcessor&>(editor->processor);
        auto* parameter = edited.getParameterTree().getParameter(id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
        parameter->endChangeGesture();
    }

    void chooseInBrowser(const juce::String& category, const juce::String& name)
    {
        clickButton(*editor, "Preset Name");
        browser().showCategory(category);
        int row = 0;
        for (const auto& entry : browser().getEntries())
            if (entry.category == category)
            {
                if (entry.name == name)
                    return leftClick(browser(), browser().presetRowArea(row));
                ++row;
            }
        ADD_FAILURE() << category << "/" << name << " is not listed";
    }

    void saveAs(const juce::String& name)
    {
        clickButton(*editor, "Preset Save");
        auto* field = dynamic_cast<juce::TextEditor*>(findChild(savePanel(), "presetName"));
        field->setText(name, false);
        clickButton(savePanel(), "save");
    }
};

// Undo steps are told apart by time; waiting past the merge window keeps two edits two steps.
void waitPastMergeWindow()
{
    juce::Thread::sleep((int) ParameterUndoHistory::mergeWindowMs + 50);
}
} // namespace

TEST_F(PresetBarTest, TheMarkerFollowsTheSettings)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();
    EXPECT_EQ(shownPresetText(), "Default") << "fresh settings are Default's";

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* shown;
    };
    const Step steps[] = {
        {"a change", [this] { edit("depth", 50.0f); }, "Default *"},
        {"back to the exact value", [this] { edit("depth", 35.0f); }, "Default"},
        {"a monitoring switch", [this] { edit("delta", 1.0f); }, "Default"},
        {"a guide band", [this] { edit("guide_3_gain", -6.0f); }, "Default *"},
        {"stepping", [this] { clickButton(*editor, "Preset Next"); }, "Gentle Control"},
        {"a change", [this] { edit("release", 300.0f); }, "Gentle Control *"},
        {"loading from the browser", [this] { chooseInBrowser("Strings", "Warm Cello"); }, "Warm Cello"},
        {"a change", [this] { edit("mix", 50.0f); }, "Warm Cello *"},
        {"saving", [this] { saveAs("Half Mix"); }, "Half Mix"},
        {"a change", [this] { edit("output", -3.0f); }, "Half Mix *"},
        {"stepping", [this] { clickButton(*editor, "Preset Next"); }, "Warm Cello"},
        {"a change", [this] { edit("output", -3.0f); }, "Warm Cello *"},
        {"stepping back", [this] { clickButton(*editor, "Preset Previous"); }, "Half Mix"},
    };
    for (const auto& step : steps)
    {
        step.action();
        EXPECT_EQ(shownPresetText(), step.shown) << step.what;
    }
}

// Undo moves the settings; the marker compares them with the named preset whichever way they moved.
TEST_F(PresetBarTest, TheMarkerFollowsUndoAndRedo)
{
    open();
    edit("depth", 50.0f);
    waitPastMergeWindow();
    ASSERT_EQ(shownPresetText(), "Default *");
    ASSERT_TRUE(orvaneEditor().undoParameterEdit());
    EXPECT_EQ(shownPresetText(), "Default") << "undone back to the preset's values";
    ASSERT_TRUE(orvaneEditor().redoParameterEdit());
    EXPECT_EQ(shownPresetText(), "Default *");
    ASSERT_TRUE(orvaneEditor().undoParameterEdit());
    waitPastMergeWindow();

    // A load is one step: undoing it brings the old settings back under the loaded name.
    clickButton(*editor, "Preset Next");
    ASSERT_EQ(shownPresetText(), "Gentle Control");
    ASSERT_TRUE(orvaneEditor().undoParameterEdit());
    EXPECT_EQ(shownPresetText(), "Gentle Control *");
    EXPECT_NEAR(plainValue(processor, "depth"), 35.0f, 0.01f);
    ASSERT_TRUE(orvaneEditor().redoParameterEdit());
    EXPECT_EQ(shownPresetText(), "Gentle Control");
}

// Deleting the loaded preset leaves its settings, so the bar keeps its name, marked, never "Default";
// deleting another preset leaves the bar alone.
TEST_F(PresetBarTest, DeletingTheLoadedPresetKeepsItsNameMarked)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    writeUserPreset("Strings", "Bright Violin", 60.0f);
    open();
    chooseInBrowser("Strings", "Warm Cello");
    ASSERT_EQ(shownPresetText(), "Warm Cello");

    clickButton(*editor, "Preset Name");
    auto& deleteCallback = browser().onDeletePreset;
    const auto indexOf = [this](const juce::String& name)
    {
        const auto& entries = browser().getEntries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return (int) i;
        return -1;
    };
    deleteCallback(indexOf("Bright Violin"));
    answerDialog("DELETE");
    EXPECT_EQ(shownPresetText(), "Warm Cello") << "another preset's deletion";

    deleteCallback(indexOf("Warm Cello"));
    answerDialog("DELETE");
    EXPECT_TRUE(presetFileNames().isEmpty());
    EXPECT_EQ(shownPresetText(), "Warm Cello *");
    EXPECT_NEAR(plainValue(processor, "depth"), 77.0f, 0.05f);
    EXPECT_EQ(processor.getPresetIdentity().name, "Warm Cello");

    clickButton(*editor, "Preset Next");
    EXPECT_EQ(shownPresetText(), "Gentle Control") << "stepping starts from the first row again";
}

// A project saved and reopened names the preset its state was saved with, marked when the saved
// settings differ from that preset (as it is now); a state from before the name was kept shows
// "Default", marked when its settings are not Default's.
TEST_F(PresetBarTest, AReopenedProjectNamesItsPreset)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    struct Case
    {
        const char* what;
        std::function<void(OrvaneAudioProcessorEditor&)> before; // in the first session's editor
        std::function<void(juce::MemoryBlock&)> alterState;
        const char* shown;
    };
    const auto loadCello = [this](OrvaneAudioProcessorEditor&) { chooseInBrowser("Strings", "Warm Cello"); };
    const auto stripName = [](juce::MemoryBlock& block)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
        xml->removeAttribute("presetName");
        xml->removeAttribute("presetCategory");
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
    };
    const Case cases[] = {
        {"a factory preset", [this](auto&) { clickButton(*editor, "Preset Next"); }, nullptr, "Gentle Control"},
        {"a factory preset, changed",
         [this](auto&)
         {
             clickButton(*editor, "Preset Next");
             edit("depth", 12.0f);
         },
         nullptr, "Gentle Control *"},
        {"a user preset", loadCello, nullptr, "Warm Cello"},
        {"a user preset, changed",
         [&](auto& e)
         {
             loadCello(e);
             edit("isolation", 20.0f);
         },
         nullptr, "Warm Cello *"},
        {"a user preset changed since",
         [&](auto& e)
         {
             loadCello(e);
             writeUserPreset("Strings", "Warm Cello", 70.0f);
         },
         nullptr, "Warm Cello *"},
        {"an older state at Default's settings", [](auto&) {}, stripName, "Default"},
        {"an older state with other settings", [this](auto&) { edit("depth", 12.0f); }, stripName, "Default *"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeUserPreset("Strings", "Warm Cello", 77.0f);
        juce::MemoryBlock state;
        {
            OrvaneAudioProcessor firstSession;
            editor = openEditorWithUserData(firstSession, scratch.folder);
            c.before(orvaneEditor());
            orvaneEditor().timerCallback();
            firstSession.getStateInformation(state);
            editor.reset();
        }
        if (c.alterState)
            c.alterState(state);

        OrvaneAudioProcessor reopened;
        reopened.setStateInformation(state.getData(), (int) state.getSize());
        editor = openEditorWithUserData(reopened, scratch.folder);
        EXPECT_EQ(shownPresetText(), c.shown);
        editor.reset();
    }
}

// A state the host restores while the window is open (a project reloaded, a host preset) renames
// the bar at the next display tick.
TEST_F(PresetBarTest, AStateRestoredWhileOpenRenamesTheBar)
{
    OrvaneAudioProcessor other;
    other.setPresetIdentity({"Drums", "Tom Resonance"});
    juce::MemoryBlock state;
    other.getStateInformation(state);

    open();
    ASSERT_EQ(shownPresetText(), "Default");
    processor.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(shownPresetText(), "Tom Resonance *") << "the name, and the settings are not that preset's";
    clickButton(*editor, "Preset Name");
    EXPECT_EQ(browser().getShownCategory(), "Drums");
}

// Undo of edits made with the plug-in's own controls: a gesture run is one step, a preset load is
// one step, host automation is never recorded, and undo itself reaches the host as gestures.

#include "presets/PresetLibrary.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace
{
struct GestureCounts : juce::AudioProcessorListener
{
    std::map<int, int> begins, ends;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }
};

class ParameterUndoTest : public ::testing::Test
{
  protected:
    OrvaneAudioProcessor processor;
    orvane::ParameterUndoHistory& history = processor.getUndoHistory();

    juce::RangedAudioParameter& parameter(const char* id) { return *processor.getParameterTree().getParameter(id); }
    float value(const char* id) { return processor.getParameterTree().getRawParameterValue(id)->load(); }

    // What a control does: the value inside a gesture.
    void edit(const char* id, float plainValue)
    {
        auto& p = parameter(id);
        p.beginChangeGesture();
        p.setValueNotifyingHost(p.convertTo0to1(plainValue));
        p.endChangeGesture();
    }

    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back(p->getValue());
        return values;
    }

    // Steps apart in time, so they are not merged as nudges of one control.
    static void waitPastMergeWindow()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(orvane::ParameterUndoHistory::mergeWindowMs + 50));
    }
};
} // namespace

TEST_F(ParameterUndoTest, EachEditIsOneStepBackAndForward)
{
    EXPECT_FALSE(history.canUndo());
    edit("depth", 60.0f);
    waitPastMergeWindow();
    edit("output", -6.0f);
    EXPECT_EQ(history.getUndoDescription(), "Output");

    GestureCounts host;
    processor.addListener(&host);
    EXPECT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(value("output"), 0.0f);
    EXPECT_FLOAT_EQ(value("depth"), 60.0f);
    const int outputIndex = parameter("output").getParameterIndex();
    EXPECT_EQ(host.begins, (std::map<int, int>{{outputIndex, 1}})) << "undo reaches the host as a gesture";
    EXPECT_EQ(host.ends, host.begins);

    EXPECT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(value("depth"), 35.0f);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo());

    EXPECT_TRUE(history.redo());
    EXPECT_FLOAT_EQ(value("depth"), 60.0f);
    EXPECT_TRUE(history.redo());
    EXPECT_FLOAT_EQ(value("output"), -6.0f);
    EXPECT_FALSE(history.canRedo());
    processor.removeListener(&host);

    // Undo and redo added no steps of their own.
    EXPECT_TRUE(history.undo());
    EXPECT_TRUE(history.undo());
    EXPECT_FALSE(history.canUndo());
}

TEST_F(ParameterUndoTest, OverlappingGesturesAreOneStepAndClicksWithoutChangeNone)
{
    // A node drag holds two gestures open at once.
    auto& freq = parameter("guide_3_freq");
    auto& gain = parameter("guide_3_gain");
    freq.beginChangeGesture();
    gain.beginChangeGesture();
    freq.setValueNotifyingHost(freq.convertTo0to1(1500.0f));
    gain.setValueNotifyingHost(gain.convertTo0to1(-4.0f));
    freq.setValueNotifyingHost(freq.convertTo0to1(1800.0f));
    EXPECT_FALSE(history.undo()) << "no undo in the middle of an edit";
    freq.endChangeGesture();
    gain.endChangeGesture();

    // A press that changes nothing leaves no step.
    parameter("mix").beginChangeGesture();
    parameter("mix").endChangeGesture();

    EXPECT_TRUE(history.undo());
    EXPECT_NEAR(value("guide_3_freq"), 850.0f, 0.05f);
    EXPECT_FLOAT_EQ(value("guide_3_gain"), 0.0f);
    EXPECT_FALSE(history.canUndo());
}

TEST_F(ParameterUndoTest, HostAutomationIsNeverRecorded)
{
    // Automation and a host's generic editor set values without this plug-in's gestures.
    auto& output = parameter("output");
    output.setValueNotifyingHost(output.convertTo0to1(5.0f));
    std::thread audio([&output] { output.setValueNotifyingHost(output.convertTo0to1(7.0f)); });
    audio.join();
    EXPECT_FALSE(history.canUndo());

    // A gesture from another thread is not an edit of the editor either.
    std::thread other([this] { edit("depth", 20.0f); });
    other.join();
    EXPECT_FALSE(history.canUndo());

    // An automation move during an edit of another parameter stays out of that edit's step.
    auto& depth = parameter("depth");
    depth.beginChangeGesture();
    depth.setValueNotifyingHost(depth.convertTo0to1(50.0f));
    output.setValueNotifyingHost(output.convertTo0to1(-2.0f));
    depth.endChangeGesture();
    EXPECT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(value("depth"), 20.0f);
    EXPECT_FLOAT_EQ(value("output"), -2.0f);
}

TEST_F(ParameterUndoTest, QuickStepsOfOneControlMergeIntoOneStep)
{
    for (float v : {1.0f, 1.5f, 2.0f, 2.5f})
        edit("output", v); // wheel notches follow each other within the merge window
    edit("depth", 40.0f);  // another control starts a step of its own
    EXPECT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(value("depth"), 35.0f);
    EXPECT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(value("output"), 0.0f);
    EXPECT_FALSE(history.canUndo());
}

TEST_F(ParameterUndoTest, APresetLoadIsOneStep)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    orvane::PresetLibrary library(processor.getParameterTree(), home.getChildFile("undo-presets"));
    library.setUndoHistory(&history);
    library.refreshPresetEntries();

    edit("depth", 61.0f);
    edit("guide_2_gain", 4.0f);
    const auto beforeLoads = allValues();
    waitPastMergeWindow();

    // A factory row: every parameter reset, then the row's values, each in its own gesture.
    ASSERT_TRUE(library.loadNextPreset());
    EXPECT_NE(allValues(), beforeLoads);
    EXPECT_EQ(history.getUndoDescription(), "Load Preset");
    const auto afterFactory = allValues();

    // A user file, which replaces the parameter state without gestures.
    edit("output", -9.0f);
    edit("sharpness", 12.0f);
    ASSERT_TRUE(library.saveUserPreset("Undo Me", "User"));
    const auto saved = allValues();
    edit("output", 3.0f);
    const auto beforeUserLoad = allValues();
    std::optional<orvane::PresetEntry> userEntry;
    for (const auto& entry : library.getEntries())
        if (!entry.isFactory && entry.name == "Undo Me")
            userEntry = entry;
    ASSERT_TRUE(userEntry.has_value());
    ASSERT_TRUE(library.loadPreset(*userEntry));
    const auto loaded = allValues();
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(loaded[i], saved[i], 1e-6f) << i;

    EXPECT_TRUE(history.undo());
    EXPECT_EQ(allValues(), beforeUserLoad) << "the user preset load is undone in one step";
    EXPECT_TRUE(history.undo()); // output 3
    EXPECT_TRUE(history.undo()); // sharpness
    EXPECT_TRUE(history.undo()); // output -9
    EXPECT_EQ(allValues(), afterFactory);
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(allValues(), beforeLoads) << "the factory preset load is undone in one step";
    EXPECT_TRUE(history.redo());
    EXPECT_EQ(allValues(), afterFactory);
}

TEST_F(ParameterUndoTest, AStateFromTheHostForgetsTheSteps)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    edit("depth", 70.0f);
    ASSERT_TRUE(history.canUndo());
    processor.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_FALSE(history.canUndo()) << "undo would lead back into settings the host replaced";
    EXPECT_FLOAT_EQ(value("depth"), 35.0f);

    // A host may restore a state from another thread: the steps go all the same.
    edit("depth", 71.0f);
    ASSERT_TRUE(history.canUndo());
    std::thread host([&] { processor.setStateInformation(state.getData(), (int) state.getSize()); });
    host.join();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo());
    EXPECT_FLOAT_EQ(value("depth"), 35.0f);
    edit("output", 2.0f);
    EXPECT_TRUE(history.undo());
    EXPECT_FALSE(history.canUndo());
}

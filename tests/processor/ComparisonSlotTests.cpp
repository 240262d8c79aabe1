// The A/B slots: what a switch and a copy change, one gesture per changed parameter, undo and redo
// of both, the slots in the saved state (and states from before them), and bad slot values.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>

using orvane::ComparisonSlots;
using orvane::test::ProcessorHarness;

namespace
{
// Reads the plain value, such as 60 for depth, not the 0 to 1 value a host sees. The id must
// exist, since the tree returns null for an unknown one.
float value(OrvaneAudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue(id)->load();
}

// Edits a parameter the way a knob does. The host call takes a 0 to 1 value, hence the conversion,
// and the gesture around it marks the edit as one finished step, which the undo test counts on.
void set(OrvaneAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.getParameterTree().getParameter(id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
    parameter->endChangeGesture();
}

// Counts the gestures each parameter opens and closes, as a host sees them.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter(OrvaneAudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }
    ~GestureCounter() override
    {
        // The parameters keep plain pointers to their listeners, so the counter must go before the
        // processor does. Declaring it after the host in a test gives that order.
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }
    void parameterValueChanged(int, float) override {}
    // The map entry is created on the first gesture, so an untouched parameter has no key at all.
    // That lets a test compare the whole map and catch gestures it did not expect.
    void parameterGestureChanged(int index, bool starting) override { (starting ? begun : ended)[index]++; }

    OrvaneAudioProcessor& processor;
    std::map<int, int> begun, ended;
};

juce::MemoryBlock savedState(OrvaneAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

std::unique_ptr<juce::XmlElement> stateXml(OrvaneAudioProcessor& processor)
{
    const auto block = savedState(processor);
    // Takes off the binary header that JUCE puts round the XML. The result is null if the block
    // holds no such data.
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// Listeners are told a parameter's index in the processor, so the enum values must follow the
// order in which the parameters are registered.
int indexOf(orvane::ParameterIndex index)
{
    return static_cast<int>(index);
}
} // namespace

TEST(ComparisonSlots, SwitchingSwapsTheSettingsAndLeavesTheMonitoringSwitches)
{
    ProcessorHarness host;
    auto& p = host.processor;
    auto& slots = p.getComparisonSlots();
    set(p, "depth", 60.0f);
    p.setPresetIdentity({"Vocals", "Air"});
    EXPECT_EQ(slots.getActiveSlot(), ComparisonSlots::slotA);
    EXPECT_FALSE(slots.getInactiveValues().has_value()) << "B is unfilled until first used";

    // The copy takes the preset identity along with the values, so the name is still Air.
    slots.activate(ComparisonSlots::slotB); // B starts as a copy of A
    EXPECT_EQ(slots.getActiveSlot(), ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(p, "depth"), 60.0f);
    EXPECT_EQ(p.getPresetIdentity().name, "Air");

    set(p, "depth", 20.0f);
    set(p, "guide_3_gain", -6.0f);
    set(p, "bypass", 1.0f);
    set(p, "delta", 1.0f);
    p.setPresetIdentity({"Drums", "Snare"});

    // Created after the edits above, because their own gestures would otherwise be counted with
    // those of the switch.
    GestureCounter gestures(p);
    slots.activate(ComparisonSlots::slotA);
    EXPECT_FLOAT_EQ(value(p, "depth"), 60.0f);
    // A never had this gain edited, so it goes back to 0. The id counts guides from 1 and
    // guideParameterIndex from 0, which is why guide_3_gain is guide 2 in the map below.
    EXPECT_FLOAT_EQ(value(p, "guide_3_gain"), 0.0f);
    EXPECT_FLOAT_EQ(value(p, "bypass"), 1.0f) << "monitoring switches stay as they are";
    EXPECT_FLOAT_EQ(value(p, "delta"), 1.0f);
    EXPECT_EQ(p.getPresetIdentity().name, "Air");
    EXPECT_EQ(slots.getInactiveIdentity().name, "Snare");
    // One gesture for each changed parameter, and none for the rest.
    EXPECT_EQ(gestures.begun,
              (std::map<int, int>{{indexOf(orvane::ParameterIndex::depth), 1},
                                  {indexOf(orvane::guideParameterIndex(2, orvane::GuideField::gain)), 1}}));
    // Each gesture opened must also be closed, or a host would take the parameter as still being
    // held.
    EXPECT_EQ(gestures.ended, gestures.begun);

    slots.activate(ComparisonSlots::slotA); // already active: nothing
    EXPECT_FLOAT_EQ(value(p, "depth"), 60.0f);
    // Leaving B stored its edits, so they come back with its preset name.
    slots.activate(ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(p, "depth"), 20.0f);
    EXPECT_FLOAT_EQ(value(p, "guide_3_gain"), -6.0f);
    EXPECT_EQ(p.getPresetIdentity().name, "Snare");
}

TEST(ComparisonSlots, CopiesGoEitherWay)
{
    struct Case
    {
        const char* what;
        int active, from, to;
        // Only the active slot can be read through the parameters, so the other one is checked by
        // switching to it after the copy.
        float expectedCurrent, expectedOther; // depth; the active slot holds 30 and the other 70 before
    };
    // Copying onto the active slot changes the live settings at once. In "A active, B to A", A
    // holds 30 and B 70; afterwards the current depth is 70 and B still holds 70.
    const Case cases[] = {
        {"A active, A to B", ComparisonSlots::slotA, ComparisonSlots::slotA, ComparisonSlots::slotB, 30.0f, 30.0f},
        {"A active, B to A", ComparisonSlots::slotA, ComparisonSlots::slotB, ComparisonSlots::slotA, 70.0f, 70.0f},
        {"B active, A to B", ComparisonSlots::slotB, ComparisonSlots::slotA, ComparisonSlots::slotB, 70.0f, 70.0f},
        {"B active, B to A", ComparisonSlots::slotB, ComparisonSlots::slotB, ComparisonSlots::slotA, 30.0f, 30.0f},
        {"to itself: nothing", ComparisonSlots::slotA, ComparisonSlots::slotA, ComparisonSlots::slotA, 30.0f, 70.0f},
    };
    for (const auto& c : cases)
    {
        ProcessorHarness host;
        auto& p = host.processor;
        auto& slots = p.getComparisonSlots();
        const int other = c.active == ComparisonSlots::slotA ? ComparisonSlots::slotB : ComparisonSlots::slotA;
        // The other slot is filled first so that the tested one ends up active. When the other is
        // A this call does nothing, as a new processor starts in A; the later switch to B copies
        // 70, which is then overwritten with 30.
        slots.activate(other);
        set(p, "depth", 70.0f);
        slots.activate(c.active);
        set(p, "depth", 30.0f);

        slots.copySlot(c.from, c.to);
        EXPECT_EQ(slots.getActiveSlot(), c.active) << c.what << ": a copy never switches";
        EXPECT_FLOAT_EQ(value(p, "depth"), c.expectedCurrent) << c.what;
        // Switching shows what the copy left in the other slot.
        slots.activate(other);
        EXPECT_FLOAT_EQ(value(p, "depth"), c.expectedOther) << c.what;
    }
}

TEST(ComparisonSlots, UndoAndRedoBringBackBothSlots)
{
    ProcessorHarness host;
    auto& p = host.processor;
    auto& slots = p.getComparisonSlots();
    auto& history = p.getUndoHistory();
    // Sets up different depths, 20 in B and 60 in A, with A active, so each check below can tell
    // the slots apart.
    slots.activate(ComparisonSlots::slotB);
    set(p, "depth", 20.0f); // B
    slots.activate(ComparisonSlots::slotA);
    set(p, "depth", 60.0f); // A

    slots.activate(ComparisonSlots::slotB);
    EXPECT_EQ(history.getUndoDescription(), "Switch to B");
    // Undoing a switch must restore the active slot and the live values together; either one alone
    // would put one slot's settings under the other's name.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(slots.getActiveSlot(), ComparisonSlots::slotA);
    EXPECT_FLOAT_EQ(value(p, "depth"), 60.0f);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(slots.getActiveSlot(), ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(p, "depth"), 20.0f);
    // Undo and redo also have to carry the inactive slot. If they restored only the live values, A
    // could come back here with B's 20.
    slots.activate(ComparisonSlots::slotA);
    EXPECT_FLOAT_EQ(value(p, "depth"), 60.0f) << "A's settings survived the undo and redo";

    // A copy that overwrote B is undone with B's old settings.
    slots.copySlot(ComparisonSlots::slotA, ComparisonSlots::slotB);
    EXPECT_EQ(history.getUndoDescription(), "Copy A to B");
    ASSERT_TRUE(history.undo());
    // A was active during the copy and its undo, so the live values did not show either. Only this
    // switch tells whether B holds its old 20 or the copied 60.
    slots.activate(ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(p, "depth"), 20.0f);

    // A knob edit after a switch is a step of its own.
    set(p, "depth", 25.0f);
    // Goes from 25 back to 20 and stays in B. Had the edit been merged with the switch, this undo
    // would have gone back to A as well.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(slots.getActiveSlot(), ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(p, "depth"), 20.0f);
}

TEST(ComparisonSlots, BothSlotsTravelWithTheState)
{
    ProcessorHarness host;
    auto& p = host.processor;
    auto& slots = p.getComparisonSlots();
    set(p, "depth", 60.0f);
    p.setPresetIdentity({"Vocals", "Air"});
    slots.activate(ComparisonSlots::slotB);
    set(p, "depth", 20.0f);
    set(p, "live_mode", 1.0f);
    p.setPresetIdentity({"Drums", "Snare"});

    const auto state = savedState(p);
    // A second processor has none of these settings, so what it shows after loading can come only
    // from the saved block.
    OrvaneAudioProcessor reopened;
    reopened.setStateInformation(state.getData(), (int) state.getSize());
    auto& restored = reopened.getComparisonSlots();
    EXPECT_EQ(restored.getActiveSlot(), ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(reopened, "depth"), 20.0f);
    EXPECT_EQ(reopened.getPresetIdentity().name, "Snare");
    restored.activate(ComparisonSlots::slotA);
    EXPECT_FLOAT_EQ(value(reopened, "depth"), 60.0f);
    // Live mode was turned on in B alone and is off again in A: it belongs to the slot, unlike
    // bypass and delta, which a switch leaves as they are.
    EXPECT_FLOAT_EQ(value(reopened, "live_mode"), 0.0f);
    EXPECT_EQ(reopened.getPresetIdentity().name, "Air");
    EXPECT_EQ(reopened.getPresetIdentity().category, "Vocals");

    // The slots are no parameter: the tree holds none of them, and saving twice keeps one record.
    EXPECT_FALSE(reopened.getParameterTree().state.getChildWithName(ComparisonSlots::xmlTag).isValid());
    // Saved from a processor that has itself loaded a state with slots. If the loaded record
    // stayed in the parameter tree, it would be written again beside the new one and the count
    // would be 2.
    const auto again = stateXml(reopened);
    int records = 0;
    for (const auto* child : again->getChildWithTagNameIterator(ComparisonSlots::xmlTag))
        records += child != nullptr ? 1 : 0;
    EXPECT_EQ(records, 1);
}

TEST(ComparisonSlots, StatesWithoutSlotsLoadAndUnusedSlotsAddNothing)
{
    ProcessorHarness host;
    auto& p = host.processor;
    set(p, "depth", 45.0f);
    EXPECT_EQ(stateXml(p)->getChildByName(ComparisonSlots::xmlTag), nullptr)
        << "a state with B never used reads as one from before the slots";

    // Slots in use, then a state from before them: A active, B unfilled, the state's values.
    p.getComparisonSlots().activate(ComparisonSlots::slotB);
    // Holds one parameter and no slot record, so loading it must also clear what the slots held
    // before.
    const auto older =
        orvane::test::stateBlockFromText("<OrvaneState><PARAM id=\"depth\" value=\"33\"/></OrvaneState>");
    p.setStateInformation(older.getData(), (int) older.getSize());
    // B was active with a depth of 45 before the load. Keeping it active, or keeping the stored A,
    // would mix old settings with the loaded 33.
    EXPECT_EQ(p.getComparisonSlots().getActiveSlot(), ComparisonSlots::slotA);
    EXPECT_FALSE(p.getComparisonSlots().getInactiveValues().has_value());
    EXPECT_FLOAT_EQ(value(p, "depth"), 33.0f);
    p.getComparisonSlots().activate(ComparisonSlots::slotB);
    EXPECT_FLOAT_EQ(value(p, "depth"), 33.0f) << "B starts as a copy";
}

TEST(ComparisonSlots, BadSlotValuesTakeTheActiveSlots)
{
    struct Case
    {
        const char* what;
        // A piece of XML placed in slot B, next to a sensitivity that is valid.
        const char* slotParam;
    };
    // 1e999 is too large for a double and reads as infinity, so it tests another route to a
    // non-finite value than the text "nan".
    const Case cases[] = {
        {"not a number", "<PARAM id=\"depth\" value=\"nan\"/>"},
        {"infinite", "<PARAM id=\"depth\" value=\"1e999\"/>"},
        {"text", "<PARAM id=\"depth\" value=\"deep\"/>"},
        {"empty", "<PARAM id=\"depth\" value=\"\"/>"},
        {"unknown parameter", "<PARAM id=\"no_such\" value=\"5\"/>"},
        {"no value", "<PARAM id=\"depth\"/>"},
    };
    for (const auto& c : cases)
    {
        ProcessorHarness host;
        auto& p = host.processor;
        // A is active with depth 40. B carries a good sensitivity of 80 and one bad entry, so B's
        // depth has to be filled from A's 40 while the sensitivity is kept.
        const auto block = orvane::test::stateBlockFromText(
            juce::String("<OrvaneState><PARAM id=\"depth\" value=\"40\"/>"
                         "<ComparisonSlots active=\"A\"><Slot name=\"B\"><PARAM id=\"sensitivity\" "
                         "value=\"80\"/>") +
            c.slotParam + "</Slot></ComparisonSlots></OrvaneState>");
        p.setStateInformation(block.getData(), (int) block.getSize());
        // The bad entry sits in the inactive slot and must leave the live settings alone while the
        // state loads.
        EXPECT_FLOAT_EQ(value(p, "depth"), 40.0f) << c.what;
        p.getComparisonSlots().activate(ComparisonSlots::slotB);
        EXPECT_FLOAT_EQ(value(p, "depth"), 40.0f) << c.what;
        EXPECT_FLOAT_EQ(value(p, "sensitivity"), 80.0f) << c.what << ": the good value still applies";
    }

    // Out of range is held to the range; an active slot named in other letters still counts.
    ProcessorHarness host;
    // The slot has no name here and is still read, as the values of whichever slot is not active:
    // with "b" active, its depth belongs to A.
    const auto block =
        orvane::test::stateBlockFromText("<OrvaneState><ComparisonSlots active=\"b\"><Slot><PARAM id=\"depth\" "
                                         "value=\"900\"/></Slot></ComparisonSlots></OrvaneState>");
    host.processor.setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_EQ(host.processor.getComparisonSlots().getActiveSlot(), ComparisonSlots::slotB);
    host.processor.getComparisonSlots().activate(ComparisonSlots::slotA);
    // 900 is held to 100, the top of the depth range, and not replaced by the active slot's value
    // as a non-finite one would be.
    EXPECT_FLOAT_EQ(value(host.processor, "depth"), 100.0f);
}

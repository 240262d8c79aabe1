/*
 * Checks where the editor places its children, how its size is limited, and how the knobs, value
 * bubble and preset buttons respond. The fixture opens a real editor on a real processor, and
 * tests reach controls through findChild by name or parameter id. Layout is checked at both size
 * limits: at the maximum the design rectangles apply unscaled, at the minimum they are compared
 * with worked-out pixels. Size and bubble geometry are also tested as plain functions without an
 * editor. Parameter changes are made on the test's own thread, and the knobs are read straight
 * afterwards without pumping messages.
 */
#include "editor/EditorLayout.h"
#include "editor/ValuePopupGeometry.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;

namespace
{
// Gives each test a fresh processor and editor. The member order matters: the editor is declared
// last and so destroyed first, while the processor it refers to still exists.
class EditorLayoutTest : public ::testing::Test
{
  protected:
    OrvaneAudioProcessor processor;
    test::EditorPtr editor = test::openEditor(processor);

    OrvaneAudioProcessorEditor& orvaneEditor() { return *dynamic_cast<OrvaneAudioProcessorEditor*>(editor.get()); }

    // Dereferences the result of the cast directly, so parameterId must belong to a slider in the
    // editor.
    juce::Slider& knob(const char* parameterId)
    {
        return *dynamic_cast<juce::Slider*>(test::findChild(*editor, parameterId));
    }
};

// Expected bounds are written out as numbers rather than computed, so an error in the scaling code
// cannot repeat itself in the expectation.
struct ChildPlacement
{
    const char* child;
    juce::Rectangle<int> atMinimum; // at 783 x 621
};

// Design rectangles scaled by 783/1739 and 621/1379, each value rounded on its own.
const ChildPlacement placements[] = {
    {"analyzer", {56, 91, 635, 342}},        {"depth", {35, 502, 65, 65}},
    {"sensitivity", {136, 509, 50, 50}},     {"mix", {628, 509, 54, 54}},
    {"output", {698, 509, 54, 54}},          {"reductionMeter", {703, 124, 21, 295}},
    {"inputMeter", {176, 600, 193, 12}},     {"outputMeter", {425, 600, 193, 12}},
    {"Delta", {553, 482, 58, 42}},           {"Bypass", {553, 548, 58, 23}},
    {"Preset Name", {281, 17, 195, 24}},     {"Preset Save", {500, 20, 17, 17}},
    {"Processing Mode", {661, 598, 81, 18}}, {"presetBrowser", {152, 84, 448, 377}},
};
} // namespace

TEST_F(EditorLayoutTest, OpensAtTheDefaultSize)
{
    // 850 * 1379 / 1739 = 674.04, so the default size keeps the design's aspect ratio to the
    // nearest pixel.
    EXPECT_EQ(editor->getWidth(), 850);
    EXPECT_EQ(editor->getHeight(), 674);
}

TEST_F(EditorLayoutTest, ChildrenScaleFromTheDesignSpaceAtTheMinimumSize)
{
    editor->setSize(layout::minimumWidth, layout::minimumHeight);
    for (const auto& placement : placements)
    {
        auto* child = test::findChild(*editor, placement.child);
        // Stops the test at a child that cannot be found, since the next line dereferences it.
        ASSERT_NE(child, nullptr) << placement.child;
        EXPECT_EQ(child->getBounds(), placement.atMinimum) << placement.child;
    }
}

TEST_F(EditorLayoutTest, EveryChildSitsOnItsDesignRectangleAtTheMaximumSize)
{
    editor->setSize(layout::maximumWidth, layout::maximumHeight);
    // The maximum size equals the design size, so the scale is 1 and the bounds must match without
    // rounding. A failed ASSERT inside this lambda leaves just the lambda, so the remaining
    // children are still checked.
    const auto expect = [this](const juce::String& child, layout::DesignRect r)
    {
        auto* component = test::findChild(*editor, child);
        ASSERT_NE(component, nullptr) << child;
        EXPECT_EQ(component->getBounds(), juce::Rectangle<int>(r.x, r.y, r.w, r.h)) << child;
    };
    for (const auto& knob : layout::knobs)
        expect(knob.parameterId, knob.bounds);
    expect("analyzer", layout::analyzer);
    expect("reductionMeter", layout::reductionMeter);
    expect("inputMeter", layout::inputMeter);
    expect("outputMeter", layout::outputMeter);
    expect("Delta", layout::deltaButton);
    expect("Sidechain", layout::sidechainButton);
    expect("Bypass", layout::bypassButton);
    expect("Preset Name", layout::presetNameButton);
    expect("Preset Previous", layout::presetPreviousButton);
    expect("Preset Next", layout::presetNextButton);
    expect("Preset Save", layout::presetSaveButton);
    expect("Processing Mode", layout::processingModeButton);
    expect("presetBrowser", layout::presetBrowser);
    expect("presetSavePanel", layout::presetSavePanel);
}

TEST_F(EditorLayoutTest, BrowserAndSavePanelStartHidden)
{
    // findChild also returns hidden children, so this tests visibility and not existence.
    EXPECT_FALSE(test::findChild(*editor, "presetBrowser")->isVisible());
    EXPECT_FALSE(test::findChild(*editor, "presetSavePanel")->isVisible());
    EXPECT_TRUE(test::findChild(*editor, "analyzer")->isVisible());
}

TEST(EditorSize, RequestedWidthsAreClampedAndKeepTheAspectRatio)
{
    // Requests outside 783 to 1739 are clamped first. The width can then move by a pixel to fit
    // the rounded height: 1200 gives a height of 951.6, rounded to 952, and 952 * 1739 / 1379 =
    // 1200.5 gives a width of 1201.
    const struct
    {
        int requested, width, height;
    } cases[] = {{100, 783, 621},   {500, 783, 621},   {783, 783, 621},    {850, 850, 674},
                 {1000, 1000, 793}, {1200, 1201, 952}, {1739, 1739, 1379}, {2000, 1739, 1379}};
    for (const auto& c : cases)
    {
        const auto size = layout::editorSizeForWidth(c.requested);
        EXPECT_EQ(size.x, c.width) << c.requested;
        EXPECT_EQ(size.y, c.height) << c.requested;
    }
}

TEST_F(EditorLayoutTest, HostResizesAreHeldToTheLimits)
{
    // setBoundsConstrained applies the editor's size limits; a plain setSize, as used in the
    // layout tests above, does not go through them.
    editor->setBoundsConstrained({0, 0, 2600, 2062});
    EXPECT_EQ(editor->getWidth(), 1739);
    EXPECT_EQ(editor->getHeight(), 1379);
    editor->setBoundsConstrained({0, 0, 400, 317});
    EXPECT_EQ(editor->getWidth(), 783);
    EXPECT_EQ(editor->getHeight(), 621);
}

TEST_F(EditorLayoutTest, KnobBubbleTextFollowsEachKnobsUnit)
{
    // Percentages drop the decimal when they are whole, while decibels keep it: 35 % but 14.0 dB.
    // For times the precision depends on the size of the value: 0.05 needs two decimals, 8.0 gets
    // one and 160 none. The choice is made before rounding, so 9.99 keeps its decimal and reads
    // 10.0 ms.
    const struct
    {
        const char* parameterId;
        float value;
        const char* text;
    } cases[] = {
        {"depth", 35.0f, "35 %"},         {"depth", 5.25f, "5.3 %"},     {"isolation", 9.5f, "9.5 %"},
        {"sensitivity", 55.3f, "55.3 %"}, {"mix", 100.0f, "100 %"},      {"max_cut", 14.0f, "14.0 dB"},
        {"output", -3.46f, "-3.5 dB"},    {"attack", 0.05f, "0.05 ms"},  {"attack", 8.0f, "8.0 ms"},
        {"release", 160.0f, "160 ms"},    {"release", 9.99f, "10.0 ms"},
    };
    for (const auto& c : cases)
    {
        test::setParameter(processor, c.parameterId, c.value);
        EXPECT_EQ(orvaneEditor().formatKnobTooltipValue(knob(c.parameterId)), c.text)
            << c.parameterId << " = " << c.value;
    }

    // A slider that belongs to no parameter gets one decimal and no unit.
    juce::Slider unrelated;
    unrelated.setRange(0.0, 10.0);
    unrelated.setValue(2.26);
    EXPECT_EQ(orvaneEditor().formatKnobTooltipValue(unrelated), "2.3");
}

TEST_F(EditorLayoutTest, KnobsTurnThroughThreeQuartersOfACircleWithoutATextBox)
{
    for (const auto& placement : layout::knobs)
    {
        auto& k = knob(placement.parameterId);
        EXPECT_EQ(k.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(k.getTextBoxPosition(), juce::Slider::NoTextBox);
        // JUCE measures rotary angles clockwise from the top, so 1.25 pi is the lower left and
        // 2.75 pi the lower right. The difference, 1.5 pi, is the 270 degrees of travel.
        EXPECT_NEAR(k.getRotaryParameters().startAngleRadians, 1.25 * juce::MathConstants<double>::pi, 1e-6);
        EXPECT_NEAR(k.getRotaryParameters().endAngleRadians, 2.75 * juce::MathConstants<double>::pi, 1e-6);
        EXPECT_TRUE(k.getWantsKeyboardFocus()); // arrow keys step the focused knob
    }
}

TEST_F(EditorLayoutTest, KnobsMoveTheirParametersAndFollowThem)
{
    // The synchronous notification runs the slider's listeners inside the call, so the parameter
    // can be read on the next line.
    knob("max_cut").setValue(20.0, juce::sendNotificationSync);
    EXPECT_NEAR(processor.getParameterTree().getRawParameterValue("max_cut")->load(), 20.0f, 1e-4f);
    test::setParameter(processor, "release", 300.0f);
    EXPECT_NEAR(knob("release").getValue(), 300.0, 1e-3);
}

TEST_F(EditorLayoutTest, BubbleAppearsForADragAndGoesAfterItsTimeout)
{
    auto& attack = knob("attack");
    test::setParameter(processor, "attack", 0.05f);
    EXPECT_EQ(orvaneEditor().getValuePopupSlider(), nullptr) << "automation pops no bubble";

    // Calls the drag handler directly in place of a mouse gesture. The value was set before, so
    // the bubble must take its text from the current value without waiting for a change.
    attack.onDragStart();
    EXPECT_EQ(orvaneEditor().getValuePopupSlider(), &attack);
    EXPECT_EQ(orvaneEditor().getValuePopupText(), "0.05 ms");

    orvaneEditor().timerCallback();
    EXPECT_EQ(orvaneEditor().getValuePopupSlider(), &attack) << "still within 850 ms";

    // The timeout runs on real time and not on a count of ticks, so the test has to sleep past 850
    // ms. The bubble goes at the next timer callback, not by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    orvaneEditor().timerCallback();
    EXPECT_EQ(orvaneEditor().getValuePopupSlider(), nullptr);
}

TEST(ValuePopupGeometry, BoxStaysInsideTheWindowAndItsPointerHangsBelowIt)
{
    // At scale 1 the width is the text plus 32, held between 52 and 112, and the box is centred on
    // the knob 8 above it: 302 + 55 - 36 = 321 and 1130 - 8 - 32 = 1090. It keeps 4 from the
    // window's sides and moves below the knob when there is no room above: 10 + 50 + 8 = 68. At
    // scale 0.3 the width limit shrinks to 33.6, but the height stays at least 20 and the gap at
    // least 4, so y is 300 - 4 - 20 = 276.
    const struct
    {
        const char* what;
        juce::Rectangle<int> knob;
        float textWidth;
        int editorWidth;
        float scale;
        juce::Rectangle<float> box;
    } cases[] = {
        {"above the knob", {302, 1130, 110, 110}, 40.0f, 1739, 1.0f, {321.0f, 1090.0f, 72.0f, 32.0f}},
        {"width held to 112 s", {302, 1130, 110, 110}, 200.0f, 1739, 1.0f, {301.0f, 1090.0f, 112.0f, 32.0f}},
        {"width at least 52 s", {302, 1130, 110, 110}, 2.0f, 1739, 1.0f, {331.0f, 1090.0f, 52.0f, 32.0f}},
        {"left edge", {0, 200, 20, 20}, 40.0f, 1739, 1.0f, {4.0f, 160.0f, 72.0f, 32.0f}},
        {"right edge", {180, 200, 20, 20}, 40.0f, 200, 1.0f, {124.0f, 160.0f, 72.0f, 32.0f}},
        {"under a knob at the top", {100, 10, 50, 50}, 40.0f, 1739, 1.0f, {89.0f, 68.0f, 72.0f, 32.0f}},
        {"minimum sizes when small", {100, 300, 50, 50}, 40.0f, 783, 0.3f, {108.2f, 276.0f, 33.6f, 20.0f}},
    };
    for (const auto& c : cases)
    {
        const auto geometry = valuePopupGeometry(c.knob, c.textWidth, c.editorWidth, c.scale);
        EXPECT_NEAR(geometry.box.getX(), c.box.getX(), 1e-3f) << c.what;
        EXPECT_NEAR(geometry.box.getY(), c.box.getY(), 1e-3f) << c.what;
        EXPECT_NEAR(geometry.box.getWidth(), c.box.getWidth(), 1e-3f) << c.what;
        EXPECT_NEAR(geometry.box.getHeight(), c.box.getHeight(), 1e-3f) << c.what;
        EXPECT_GT(geometry.pointerTip.y, geometry.box.getBottom()) << c.what;
        // The pointer aims at the knob's centre even where the box was pushed sideways by a window
        // edge.
        EXPECT_FLOAT_EQ(geometry.pointerTip.x, (float) c.knob.getCentreX()) << c.what;
    }
}

TEST_F(EditorLayoutTest, PresetArrowsStepThroughThePresetsAndTheNameFollows)
{
    auto* name = dynamic_cast<OrvaneAudioProcessorEditor::PresetNameButton*>(test::findChild(*editor, "Preset Name"));
    auto* next = dynamic_cast<juce::Button*>(test::findChild(*editor, "Preset Next"));
    auto* previous = dynamic_cast<juce::Button*>(test::findChild(*editor, "Preset Previous"));
    ASSERT_TRUE(name != nullptr && next != nullptr && previous != nullptr);
    EXPECT_EQ(name->getPresetName(), "Default");

    // Runs the click handler directly. It loads the preset before returning, so the name and the
    // knob can be checked at once; the step back must restore both.
    next->onClick();
    EXPECT_EQ(name->getPresetName(), "Gentle Control");
    EXPECT_NEAR(knob("depth").getValue(), 22.0, 1e-3);

    previous->onClick();
    EXPECT_EQ(name->getPresetName(), "Default");
    EXPECT_NEAR(knob("depth").getValue(), 35.0, 1e-3);
}

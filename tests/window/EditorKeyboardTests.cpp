// Keyboard focus, the focus ring and typing into fields need a real window. These tests put the
// editor on a (virtual) display and drive it through its window's own key and mouse handling, as
// a host's window would; CTest runs them under xvfb-run.

#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

// Xlib's header defines macros (None, Bool, KeyPress) that clash with the framework's names; only
// this one function of it is needed.
extern "C"
{
    struct _XDisplay;
    using XErrorHandlerFunction = int (*)(_XDisplay*, void*);
    XErrorHandlerFunction XSetErrorHandler(XErrorHandlerFunction);
}

using namespace orvane;
using Knob = OrvaneAudioProcessorEditor::ParameterKnob;

namespace
{
// A bare X server without a window manager answers some of the framework's property requests
// with errors that would end the program.
int ignoreXErrors(_XDisplay*, void*)
{
    return 0;
}

class EditorWindowTest : public ::testing::Test
{
  protected:
    OrvaneAudioProcessor processor;
    test::EditorPtr editor = test::openEditor(processor);
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override
    {
        XSetErrorHandler(ignoreXErrors);
        editor->addToDesktop(0);
        XSetErrorHandler(ignoreXErrors);
        editor->setVisible(true);
        peer = editor->getPeer();
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(test::pumpMessagesUntil([this] { return editor->isShowing(); }));
        editor->grabKeyboardFocus();
        ASSERT_TRUE(test::pumpMessagesUntil([this] { return editor->hasKeyboardFocus(false); }))
            << "the window cannot take the keyboard focus on this display";
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    OrvaneAudioProcessorEditor& orvaneEditor() { return *dynamic_cast<OrvaneAudioProcessorEditor*>(editor.get()); }
    Knob& knob(const char* id) { return *dynamic_cast<Knob*>(test::findChild(*editor, id)); }
    float value(const char* id) { return processor.getParameterTree().getRawParameterValue(id)->load(); }
    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    bool key(int code, juce::ModifierKeys mods = {}, juce::juce_wchar character = 0)
    {
        return peer->handleKeyPress(juce::KeyPress(code, mods, character));
    }
    void type(const juce::String& text)
    {
        for (auto c : text)
            key((int) c, {}, c);
    }

    // A click at a point of the editor, through the window.
    void click(juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        static juce::int64 tick = 0;
        const auto time = juce::Time::currentTimeMillis() + (tick += 1000); // never a double-click
        const auto position = at.toFloat();
        // The framework takes the keyboard modifiers of a mouse event from its global state.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position,
                               mods.withFlags(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, time);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods.withoutMouseButtons(),
                               0.0f, 0.0f, time + 20);
        juce::ModifierKeys::currentModifiers = {};
    }

    juce::Image snapshot() { return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f); }
};

int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
    return count;
}
} // namespace

TEST_F(EditorWindowTest, TabWalksTheKnobsInARowWithAVisibleRing)
{
    const auto before = snapshot();
    ASSERT_TRUE(key(juce::KeyPress::tabKey));
    auto& depth = knob("depth");
    ASSERT_EQ(focused(), &depth);
    EXPECT_TRUE(depth.isFocusRingShown());

    // The ring is drawn around the knob, and nothing else changes.
    const auto ringed = snapshot();
    const auto around = depth.getBounds().expanded(2);
    EXPECT_GT(differingPixels(before, ringed, around), 40);
    EXPECT_EQ(differingPixels(before, ringed, editor->getLocalBounds()), differingPixels(before, ringed, around));

    for (size_t i = 1; i < layout::knobs.size(); ++i)
    {
        key(juce::KeyPress::tabKey);
        EXPECT_EQ(focused(), &knob(layout::knobs[i].parameterId)) << i;
    }
    key(juce::KeyPress::tabKey);
    EXPECT_EQ(focused(), &depth) << "Tab stays among the editor's knobs";
    key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(focused(), &knob("output"));
    EXPECT_TRUE(knob("output").isFocusRingShown());
    EXPECT_FALSE(depth.isFocusRingShown());

    // A click on a knob focuses it without a ring; the ring comes back with the keyboard.
    auto& mix = knob("mix");
    click(mix.getBounds().getCentre());
    EXPECT_EQ(focused(), &mix);
    EXPECT_FALSE(mix.isFocusRingShown());
    key(juce::KeyPress::upKey);
    EXPECT_TRUE(mix.isFocusRingShown());
}

TEST_F(EditorWindowTest, ArrowKeysStepTheFocusedKnobAndTheEditorUndoes)
{
    key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier); // output, the last knob
    ASSERT_EQ(focused(), &knob("output"));
    key(juce::KeyPress::upKey);
    key(juce::KeyPress::upKey);
    key(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(value("output"), 0.9f, 1e-4f);

    // The knob leaves Ctrl+Z to the editor; quick steps of one knob undo together.
    EXPECT_TRUE(key('Z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_FLOAT_EQ(value("output"), 0.0f);
    EXPECT_TRUE(key('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z'));
    EXPECT_NEAR(value("output"), 0.9f, 1e-4f);
    EXPECT_EQ(focused(), &knob("output"));
}

TEST_F(EditorWindowTest, TypingIntoAKnobReturnAppliesEscapeCancels)
{
    key(juce::KeyPress::tabKey);
    key(juce::KeyPress::tabKey); // sensitivity
    auto& sensitivity = knob("sensitivity");
    ASSERT_EQ(focused(), &sensitivity);
    auto& field = orvaneEditor().getKnobValueEntry();

    key(juce::KeyPress::returnKey);
    ASSERT_TRUE(field.isOpen());
    EXPECT_EQ(focused(), &field);
    type("42 %"); // replaces the selected text
    key(juce::KeyPress::returnKey);
    ASSERT_TRUE(test::pumpMessagesUntil([&] { return !field.isOpen(); }));
    EXPECT_FLOAT_EQ(value("sensitivity"), 42.0f);
    EXPECT_EQ(focused(), &sensitivity) << "the keyboard goes back to the knob";

    // Alt-click, type, Escape: nothing changes.
    click(sensitivity.getBounds().getCentre(), juce::ModifierKeys::altModifier);
    ASSERT_TRUE(field.isOpen());
    type("90");
    key(juce::KeyPress::escapeKey);
    ASSERT_TRUE(test::pumpMessagesUntil([&] { return !field.isOpen(); }));
    EXPECT_FLOAT_EQ(value("sensitivity"), 42.0f);

    // A click elsewhere closes it without a change too.
    click(sensitivity.getBounds().getCentre(), juce::ModifierKeys::altModifier);
    type("10");
    click({20, 20});
    ASSERT_TRUE(test::pumpMessagesUntil([&] { return !field.isOpen(); }));
    EXPECT_FLOAT_EQ(value("sensitivity"), 42.0f);
}

TEST_F(EditorWindowTest, TheBandCardTakesTypedValuesAndEscapeClosesIt)
{
    auto& analyzer = *dynamic_cast<AnalyzerComponent*>(test::findChild(*editor, "analyzer"));
    const auto node = analyzer.guideNodePosition(2, analyzer.getLocalBounds().toFloat()).toInt();
    click(analyzer.getPosition() + node);
    ASSERT_EQ(analyzer.getSelectedBand(), 2);
    EXPECT_EQ(focused(), editor.get()) << "a click on the graph gives the editor the keyboard";

    auto& field = analyzer.getCardValueEntry();
    click(analyzer.getPosition() + analyzer.getCardValueCell(0).getCentre());
    ASSERT_TRUE(field.isOpen());
    EXPECT_EQ(focused(), &field);
    type("2.2k");
    key(juce::KeyPress::returnKey);
    ASSERT_TRUE(test::pumpMessagesUntil([&] { return !field.isOpen(); }));
    EXPECT_NEAR(value("guide_3_freq"), 2200.0f, 0.05f);
    EXPECT_EQ(analyzer.getSelectedBand(), 2);

    // Escape in the field closes only the field; the next Escape closes the card.
    click(analyzer.getPosition() + analyzer.getCardValueCell(1).getCentre());
    ASSERT_TRUE(field.isOpen());
    key(juce::KeyPress::escapeKey);
    ASSERT_TRUE(test::pumpMessagesUntil([&] { return !field.isOpen(); }));
    EXPECT_EQ(analyzer.getSelectedBand(), 2);
    editor->grabKeyboardFocus();
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_EQ(analyzer.getSelectedBand(), -1);
}

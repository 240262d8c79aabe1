// Typed values, the knob menu, wheel and arrow-key steps and undo in a headless editor. What the
// host hears is counted: each edit must be one complete gesture.

#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "editor/ValuePopupGeometry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace orvane;
using Knob = OrvaneAudioProcessorEditor::ParameterKnob;

namespace
{
// Keyed by parameter index. An entry appears only when a gesture callback arrives, so an empty map
// proves no gesture at all, and comparing the whole map also catches a gesture on a wrong
// parameter.
struct GestureCounts : juce::AudioProcessorListener
{
    std::map<int, int> begins, ends;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }
    void clear() { begins.clear(), ends.clear(); }
};

// The items of a menu by their text ("" for separators), and the item with a text.
std::vector<juce::String> itemTexts(const juce::PopupMenu& menu)
{
    std::vector<juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        texts.push_back(items.getItem().isSeparator ? juce::String() : items.getItem().text);
    return texts;
}

// Searches the top level only and returns a copy of the first match, or nullopt. To reach an item
// in a submenu, call it again with that item's subMenu.
std::optional<juce::PopupMenu::Item> itemWithText(const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        if (items.getItem().text == text)
            return items.getItem();
    return std::nullopt;
}

// Opens an editor on a real processor and drives it by calling the component handlers directly.
// Menus are caught in shownMenu instead of appearing, so a test picks an entry by calling its
// action.
class KnobEditingTest : public ::testing::Test
{
  protected:
    // Declared before the editor, so that it is destroyed after the editor that refers to it.
    OrvaneAudioProcessor processor;
    test::EditorPtr editor = test::openEditor(processor);
    GestureCounts host;
    std::optional<juce::PopupMenu> shownMenu;
    juce::Component* menuTarget = nullptr;

    void SetUp() override
    {
        // The editor is already open by now, so notifications sent while opening it are not
        // counted.
        processor.addListener(&host);
        // Keeps a copy of the menu, which stays usable after the handler that built it returns.
        // Each new menu replaces the last one, so a test opens the menu again before reading texts
        // that depend on the undo state.
        orvaneEditor().showContextMenu = [this](const juce::PopupMenu& menu, juce::Component& target)
        {
            shownMenu = menu;
            menuTarget = &target;
        };
    }
    // host is destroyed before the processor, as members go in reverse order of declaration, so
    // the processor must drop its pointer first.
    void TearDown() override { processor.removeListener(&host); }

    OrvaneAudioProcessorEditor& orvaneEditor() { return *dynamic_cast<OrvaneAudioProcessorEditor*>(editor.get()); }
    Knob& knob(const char* id) { return *dynamic_cast<Knob*>(test::findChild(*editor, id)); }
    // The plain value in the parameter's own unit, such as 35 for 35 %, not the normalised 0 to 1.
    float value(const char* id) { return processor.getParameterTree().getRawParameterValue(id)->load(); }
    int indexOf(const char* id) { return processor.getParameterTree().getParameter(id)->getParameterIndex(); }
    ValueEntryField& field() { return orvaneEditor().getKnobValueEntry(); }

    // A single click at the centre of the target. The press position and press time equal the
    // current ones, so the event describes no movement; a drag is made from it with
    // withNewPosition.
    juce::MouseEvent event(juce::Component& target, juce::ModifierKeys mods,
                           juce::Time when = juce::Time::getCurrentTime())
    {
        const auto at = target.getLocalBounds().getCentre().toFloat();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &target, &target, when, at, when, 1, false);
    }

    void wheel(Knob& k, float deltaY, juce::ModifierKeys mods = {})
    {
        // Two calls can fall within one millisecond, and JUCE's slider skips a wheel event whose
        // time equals the last one's. The counter is static, so the offset keeps growing from call
        // to call.
        static juce::int64 tick = 0; // every event its own time, as a real wheel's are
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        k.mouseWheelMove(event(k, mods, juce::Time(juce::Time::currentTimeMillis() + ++tick)), details);
    }

    // Types into the knob's field and presses Return.
    void typeInto(const char* id, const juce::String& text)
    {
        // The ASSERT below leaves only this helper, not the test that called it. setText sends no
        // change notification, so commit alone carries the typed text to the parameter.
        orvaneEditor().openKnobValueEntry(knob(id));
        ASSERT_TRUE(field().isOpen());
        field().setText(text, false);
        field().commit();
        EXPECT_FALSE(field().isOpen());
    }
};

// That is 0.1953, slightly under 0.2, so steps worked out for a delta of 0.2 come out a little
// smaller for a notch.
constexpr float notch = 50.0f / 256.0f; // one wheel notch as the framework reports it on Linux
} // namespace

TEST_F(KnobEditingTest, RightClickShowsTheKnobMenuAndTurnsNothing)
{
    auto& depth = knob("depth");
    const auto rightButton = juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier);
    // The whole press, drag and release is played. The drag goes far from the centre, so a right
    // press that had started a turn would show in the value.
    depth.mouseDown(event(depth, rightButton));
    depth.mouseDrag(event(depth, rightButton).withNewPosition(juce::Point<float>(0.0f, -200.0f)));
    depth.mouseUp(event(depth, {}));
    EXPECT_FLOAT_EQ(value("depth"), 35.0f);
    EXPECT_TRUE(host.begins.empty());

    ASSERT_TRUE(shownMenu.has_value());
    EXPECT_EQ(menuTarget, &depth);
    // No host context here (a host's own entries follow these in a plug-in window).
    EXPECT_EQ(itemTexts(*shownMenu), (std::vector<juce::String>{juce::String::fromUTF8("Enter value\xe2\x80\xa6"),
                                                                "Reset to default", "", "Undo", "Redo"}));
    // Nothing has been edited yet, so the entry is present but disabled and names no step.
    EXPECT_FALSE(itemWithText(*shownMenu, "Undo")->isEnabled);

    // Reset to default: one gesture back to 35 %.
    typeInto("depth", "70");
    // Drops the gesture that typing 70 made, so the maps below hold the reset alone.
    host.clear();
    depth.mouseDown(event(depth, rightButton));
    // The action is called as the menu would call it when the entry is chosen.
    itemWithText(*shownMenu, "Reset to default")->action();
    EXPECT_FLOAT_EQ(value("depth"), 35.0f);
    EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf("depth"), 1}}));
    EXPECT_EQ(host.ends, host.begins);

    // The menu's undo names the step; "Enter value…" opens the field.
    depth.mouseDown(event(depth, rightButton));
    // The reset was the last edit, so the entry now carries the parameter's name after "Undo". An
    // exact text match is needed, as the plain "Undo" is a different text.
    EXPECT_TRUE(itemWithText(*shownMenu, "Undo Depth").has_value());
    itemWithText(*shownMenu, juce::String::fromUTF8("Enter value\xe2\x80\xa6"))->action();
    EXPECT_TRUE(field().isOpen());
    // The field opens with the current value in the knob's own format, here the default the reset
    // restored.
    EXPECT_EQ(field().getText(), "35 %");
}

namespace
{
// A host that offers its own entries for a parameter, built the way the framework's VST3 client
// builds them: items with actions, one of them in a submenu.
struct FakeHostContext : juce::AudioProcessorEditorHostContext
{
    struct Menu : juce::HostProvidedContextMenu
    {
        FakeHostContext& host;
        explicit Menu(FakeHostContext& owner) : host(owner) {}
        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            // Like the framework's, the actions outlive this menu object.
            juce::PopupMenu menu, automation;
            // The capture binds to the FakeHostContext itself and not to this menu's this pointer,
            // so the action stays valid for as long as the context lives.
            menu.addItem("Show Automation", [&owner = host] { owner.chosen = "Show Automation"; });
            automation.addItem("Write", [&owner = host] { owner.chosen = "Write"; });
            menu.addSubMenu("Automation Mode", automation);
            return menu;
        }
        void showNativeMenu(juce::Point<int>) const override {}
    };

    std::unique_ptr<juce::HostProvidedContextMenu>
    getContextMenuForParameter(const juce::AudioProcessorParameter* parameter) const override
    {
        // Records which parameter the editor asked about. The function is const in the interface,
        // hence the mutable member and the const_cast that lets the menu's actions write to
        // chosen.
        asked = parameter;
        return std::make_unique<Menu>(const_cast<FakeHostContext&>(*this));
    }

    mutable const juce::AudioProcessorParameter* asked = nullptr;
    juce::String chosen;
};
} // namespace

TEST_F(KnobEditingTest, TheHostsOwnEntriesFollowAndCanBeChosen)
{
    FakeHostContext hostContext;
    // The editor keeps only a pointer, while hostContext is local to this test and the editor
    // belongs to the fixture. It is taken away again as soon as the menu is built.
    editor->setHostContext(&hostContext);
    auto& mix = knob("mix");
    mix.mouseDown(event(mix, juce::ModifierKeys::rightButtonModifier));
    editor->setHostContext(nullptr);
    ASSERT_TRUE(shownMenu.has_value());
    EXPECT_EQ(hostContext.asked, processor.getParameterTree().getParameter("mix"));

    const auto texts = itemTexts(*shownMenu);
    // Five entries of the knob's own (the separator counts as one), then a separator and the
    // host's two; a submenu counts as one entry. ASSERT, because the indexes below need all eight.
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[5], "");
    EXPECT_EQ(texts[6], "Show Automation");
    EXPECT_EQ(texts[7], "Automation Mode");

    // Chosen, they do what the host attached to them.
    itemWithText(*shownMenu, "Show Automation")->action();
    EXPECT_EQ(hostContext.chosen, "Show Automation");
    const auto mode = itemWithText(*shownMenu, "Automation Mode");
    // mode is kept in a variable because it owns the copied submenu that is searched next.
    ASSERT_TRUE(mode.has_value() && mode->subMenu != nullptr);
    itemWithText(*mode->subMenu, "Write")->action();
    EXPECT_EQ(hostContext.chosen, "Write");
}

TEST_F(KnobEditingTest, AltClickOpensAFieldInTheBubblesPlace)
{
    auto& release = knob("release");
    // The press alone must not start a turn or leave the value bubble showing, so the release
    // follows before anything is checked.
    release.mouseDown(event(release, juce::ModifierKeys::altModifier));
    release.mouseUp(event(release, {}));
    ASSERT_TRUE(field().isOpen());
    EXPECT_EQ(field().getText(), "160 ms");
    EXPECT_EQ(orvaneEditor().getValuePopupSlider(), nullptr) << "the field takes the bubble's place";
    // The smaller of the two ratios is the scale at which the whole design fits the window. The
    // expected box must use the same scale as the editor.
    const float s = juce::jmin((float) editor->getWidth() / (float) layout::designWidth,
                               (float) editor->getHeight() / (float) layout::designHeight);
    // Component bounds are whole pixels, so the computed box is rounded before comparing.
    EXPECT_EQ(field().getBounds(),
              valuePopupGeometry(release.getBounds(), 1.0e6f, editor->getWidth(), s, orvaneEditor().getCaptionAreas())
                  .box.toNearestInt());
    EXPECT_FLOAT_EQ(value("release"), 160.0f) << "an Alt-press turns nothing";

    // Escape closes it without a change.
    field().setText("300", false);
    // cancel must drop the typed 300: the value stays at 160 and the host hears no gesture.
    field().cancel();
    EXPECT_FALSE(field().isOpen());
    EXPECT_FLOAT_EQ(value("release"), 160.0f);
    EXPECT_TRUE(host.begins.empty());
}

TEST_F(KnobEditingTest, TypedValuesInEachKnobsUnitAreOneGestureEach)
{
    // A bare number is in the knob's unit, so 0.5 for attack is 0.5 ms, while "0.08 s" becomes 80
    // ms. Results past the range are held at its end: 2.5 s is 2500 ms and gives 700, 150 % gives
    // 100, and -30 dB gives -24. Keep the last case as it is, since the refused texts below expect
    // output still at -24.
    const struct
    {
        const char* id;
        const char* typed;
        float expected;
    } cases[] = {
        {"depth", "50", 50.0f},       {"sensitivity", "35 %", 35.0f}, {"sharpness", "12.5%", 12.5f},
        {"isolation", "150", 100.0f}, {"max_cut", "6 dB", 6.0f},      {"max_cut", "99", 48.0f},
        {"attack", "0.08 s", 80.0f},  {"attack", "0.5", 0.5f},        {"release", "2.5 s", 700.0f},
        {"release", "80 ms", 80.0f},  {"mix", "35 %", 35.0f},         {"output", "+3dB", 3.0f},
        {"output", "-3", -3.0f},      {"output", "-30 dB", -24.0f},
    };
    for (const auto& c : cases)
    {
        // Clearing for each case keeps the maps to the one edit just made.
        host.clear();
        typeInto(c.id, c.typed);
        EXPECT_NEAR(value(c.id), c.expected, 1e-4f) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf(c.id), 1}})) << c.id << " \"" << c.typed << "\"";
        EXPECT_EQ(host.ends, host.begins);
    }

    // Text that is no value in the unit changes nothing and tells the host nothing.
    for (const char* typed : {"abc", "", "3 kHz", "--2"})
    {
        host.clear();
        typeInto("output", typed);
        // -24 is what the last case above left behind, so an unchanged value here means that the
        // text was refused.
        EXPECT_FLOAT_EQ(value("output"), -24.0f) << typed;
        EXPECT_TRUE(host.begins.empty()) << typed;
    }
}

TEST_F(KnobEditingTest, WheelNotchesMoveHalfADecibelOrOnePercent)
{
    auto& output = knob("output");
    for (int i = 0; i < 3; ++i)
        wheel(output, notch);
    // Three notches of 0.5 dB from 0.
    EXPECT_NEAR(value("output"), 1.5f, 1e-4f);
    EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf("output"), 3}})) << "each notch is one gesture";
    EXPECT_EQ(host.ends, host.begins);

    wheel(output, -notch, juce::ModifierKeys::shiftModifier);
    // 1.5 - 0.1 = 1.4; with Shift a notch is a fifth of the plain step.
    EXPECT_NEAR(value("output"), 1.4f, 1e-4f) << "Shift: a tenth of a decibel";

    // A trackpad's small deltas add up instead of each moving a whole step.
    for (int i = 0; i < 10; ++i)
        wheel(output, notch / 10.0f);
    // Ten tenths of a notch make one full step: 1.4 + 0.5 = 1.9. Rounding each small delta to a
    // step would give 6.4, and dropping each would leave 1.4.
    EXPECT_NEAR(value("output"), 1.9f, 1e-4f);

    auto& depth = knob("depth");
    wheel(depth, notch);
    wheel(depth, notch);
    // 35 + 1 + 1 from the default.
    EXPECT_NEAR(value("depth"), 37.0f, 1e-4f);
    wheel(depth, notch, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(value("depth"), 37.1f, 1e-4f);

    // Times move by a hundredth of their (skewed) travel for a delta of 0.2.
    auto& attack = knob("attack");
    // 0.01 * 0.1953 / 0.2 is about 0.00977 of the travel. It is added to the proportion and not to
    // the time, so the same notch moves further in milliseconds where the scale is coarser.
    const double travel = 0.01 * notch / 0.2;
    const double expected = attack.proportionOfLengthToValue(attack.valueToProportionOfLength(8.0) + travel);
    wheel(attack, notch);
    // The value snaps to the knob's interval, so the tolerance is a little over half of 0.01 ms.
    EXPECT_NEAR(value("attack"), expected, 0.006);
    // expected comes from the knob's own mapping, so these fixed bounds also catch a mapping that
    // is itself off.
    EXPECT_GT(value("attack"), 8.3f);
    EXPECT_LT(value("attack"), 8.8f);
}

TEST_F(KnobEditingTest, ArrowKeysStepTheKnobAndLeaveShortcutsToTheEditor)
{
    auto& output = knob("output");
    // Up and right both raise by 0.5 dB, giving 1.0. Shift-down then takes 0.1 off and left takes
    // 0.5 off, which ends at 0.4.
    EXPECT_TRUE(output.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_TRUE(output.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_NEAR(value("output"), 1.0f, 1e-4f);
    EXPECT_TRUE(output.keyPressed(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR(value("output"), 0.9f, 1e-4f);
    EXPECT_TRUE(output.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_NEAR(value("output"), 0.4f, 1e-4f);
    // Four key presses, four gestures: holding or repeating a key does not merge them.
    EXPECT_EQ(host.begins[indexOf("output")], 4);
    EXPECT_EQ(host.ends, host.begins);

    // The smallest time step still moves a whole interval.
    auto& attack = knob("attack");
    // The synchronous notification brings the parameter to 0.01 before the key press reads it.
    attack.setValue(0.01, juce::sendNotificationSync);
    EXPECT_TRUE(attack.keyPressed(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    // So low in the range a Shift step may be less than one interval and would round back to 0.01,
    // leaving the knob stuck. The 1e-6 allows for float rounding.
    EXPECT_GE(value("attack"), 0.02f - 1e-6f);

    // false means not consumed, so JUCE offers the key to the parent components, where the editor
    // handles undo.
    EXPECT_FALSE(output.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 'z')));
    EXPECT_FALSE(output.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));

    // Return opens the field.
    EXPECT_TRUE(output.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(field().isOpen());
    EXPECT_EQ(field().getText(), "0.4 dB");
}

TEST_F(KnobEditingTest, UndoAndRedoFromTheKeyboardAndTheMenus)
{
    const auto undoKey = juce::KeyPress('z', juce::ModifierKeys::commandModifier, 'z');
    const auto redoKey =
        juce::KeyPress('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z');
    EXPECT_FALSE(editor->keyPressed(undoKey)) << "nothing to undo: the host may have the key";

    typeInto("depth", "80");
    typeInto("output", "-6 dB");
    // Each typed value is a step of its own, so one undo takes back output only and depth keeps
    // 80.
    EXPECT_TRUE(editor->keyPressed(undoKey));
    EXPECT_FLOAT_EQ(value("output"), 0.0f);
    EXPECT_FLOAT_EQ(value("depth"), 80.0f);
    EXPECT_NEAR(knob("output").getValue(), 0.0, 1e-6) << "the knob follows";
    EXPECT_TRUE(editor->keyPressed(redoKey));
    EXPECT_FLOAT_EQ(value("output"), -6.0f);
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('y', juce::ModifierKeys::commandModifier, 'y')))
        << "nothing left to redo";

    // The editor's own right-click menu carries both.
    editor->mouseDown(event(*editor, juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE(shownMenu.has_value());
    EXPECT_EQ(menuTarget, editor.get());
    // Undo from the menu and from the keyboard work on the same history: the step that the
    // keyboard redid is the one named here.
    itemWithText(*shownMenu, "Undo Output")->action();
    EXPECT_FLOAT_EQ(value("output"), 0.0f);
    editor->mouseDown(event(*editor, juce::ModifierKeys::rightButtonModifier));
    itemWithText(*shownMenu, "Redo Output")->action();
    EXPECT_FLOAT_EQ(value("output"), -6.0f);

    // A preset load is one step.
    std::vector<float> before;
    // Normalised values of every parameter, so that the comparison after the undo covers whatever
    // the preset touched.
    for (auto* p : processor.getParameters())
        before.push_back(p->getValue());
    dynamic_cast<juce::Button*>(test::findChild(*editor, "Preset Next"))->onClick();
    // Shows that the preset did change something; without it the equality below could hold
    // trivially.
    EXPECT_NEAR(value("depth"), 22.0f, 1e-3f);
    EXPECT_TRUE(editor->keyPressed(undoKey));
    std::vector<float> after;
    for (auto* p : processor.getParameters())
        after.push_back(p->getValue());
    // Exact equality: undo must bring back the stored values, not values rounded on the way.
    EXPECT_EQ(after, before);
}

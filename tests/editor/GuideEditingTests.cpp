// Editing the guide bands on the analyzer of a headless editor with synthetic mouse events: every
// edit must land in the guide parameters inside change gestures, as a host records automation.

#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <map>

using orvane::AnalyzerComponent;

namespace
{
// Counts what the host would hear: value changes and gesture brackets per parameter index.
struct HostRecorder : juce::AudioProcessorListener
{
    std::map<int, int> begins, ends, changes;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ends[index]; }

    int totalBegins() const { return sum(begins); }
    int totalEnds() const { return sum(ends); }
    void clear() { begins.clear(), ends.clear(), changes.clear(); }

    static int sum(const std::map<int, int>& counts)
    {
        int total = 0;
        for (const auto& entry : counts)
            total += entry.second;
        return total;
    }
};

class GuideEditingTest : public ::testing::Test
{
  protected:
    OrvaneAudioProcessor processor;
    orvane::test::EditorPtr editor = orvane::test::openEditor(processor);
    AnalyzerComponent& analyzer = *dynamic_cast<AnalyzerComponent*>(orvane::test::findChild(*editor, "analyzer"));
    HostRecorder host;

    void SetUp() override
    {
        editor->setSize(orvane::layout::maximumWidth, orvane::layout::maximumHeight); // analyzer 1411 x 759
        processor.addListener(&host);
    }
    void TearDown() override { processor.removeListener(&host); }

    juce::String id(int band, const char* field) const { return orvane::guideParameterId(band + 1, field); }
    float value(int band, const char* field)
    {
        return processor.getParameterTree().getRawParameterValue(id(band, field))->load();
    }
    void set(int band, const char* field, float v)
    {
        orvane::test::setParameter(processor, id(band, field).toRawUTF8(), v);
    }
    int indexOf(int band, const char* field)
    {
        return processor.getParameterTree().getParameter(id(band, field))->getParameterIndex();
    }

    juce::Rectangle<float> area() const { return analyzer.getLocalBounds().toFloat(); }
    juce::Point<float> node(int band) const { return analyzer.guideNodePosition(band, area()); }

    juce::MouseEvent event(juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1,
                           juce::Point<float> downAt = {}) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &analyzer, &analyzer, now, downAt, now, clicks, false);
    }

    void press(juce::Point<float> at, juce::ModifierKeys mods = {}) { analyzer.mouseDown(event(at, mods)); }
    void dragTo(juce::Point<float> at) { analyzer.mouseDrag(event(at, juce::ModifierKeys::leftButtonModifier)); }
    void release(juce::Point<float> at) { analyzer.mouseUp(event(at)); }
    void doubleClick(juce::Point<float> at) { analyzer.mouseDoubleClick(event(at, {}, 2)); }
    void wheel(juce::Point<float> at, float dx, float dy, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details{};
        details.deltaX = dx;
        details.deltaY = dy;
        analyzer.mouseWheelMove(event(at, mods), details);
    }
};
} // namespace

TEST_F(GuideEditingTest, ADragMovesFrequencyAndDepthInsideOneGesture)
{
    ASSERT_EQ(analyzer.getWidth(), 1411);
    const auto start = node(2).translated(10.0f, 0.0f); // a press off the centre still hits
    press(start);
    EXPECT_EQ(analyzer.getSelectedBand(), 2);
    EXPECT_EQ(host.totalBegins(), 0);

    // Steps towards the middle of the 1-2 kHz and 0 to -3 dB segments, and past the display's edges.
    const struct
    {
        juce::Point<float> to;
        float hz, db;
    } steps[] = {
        {{605.0f, 413.0f}, 1414.2f, -1.4789f},
        {{605.0f, 414.0f}, 1414.2f, -1.5211f},
        {{300.0f, 100.0f}, AnalyzerComponent::xToFrequency(300.0f, 1411.0f), AnalyzerComponent::yToDb(100.0f, 759.0f)},
        {{1600.0f, 900.0f}, 20000.0f, -15.0f},
        {{-50.0f, -40.0f}, 20.0f, 15.0f},
    };
    for (const auto& step : steps)
    {
        dragTo(step.to);
        EXPECT_NEAR(value(2, "freq"), step.hz, 0.06f + step.hz * 1e-5f) << step.to.toString();
        EXPECT_NEAR(value(2, "gain"), step.db, 0.051f) << step.to.toString();
    }
    release(steps[4].to);

    // Exactly one gesture on each of the two parameters, none on any other.
    EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf(2, "freq"), 1}, {indexOf(2, "gain"), 1}}));
    EXPECT_EQ(host.ends, host.begins);
    EXPECT_EQ(analyzer.getSelectedBand(), 2); // the selection stays

    // A second drag is a second pair of gestures.
    host.clear();
    press(node(2));
    dragTo(node(2).translated(0.0f, 30.0f));
    dragTo(node(2).translated(0.0f, 30.0f));
    release({});
    EXPECT_EQ(host.totalBegins(), 2);
    EXPECT_EQ(host.totalEnds(), 2);
}

TEST_F(GuideEditingTest, SmallJitterOfAClickChangesNothing)
{
    const auto centre = node(3);
    const float hz = value(3, "freq");
    press(centre);
    dragTo(centre.translated(3.0f, 0.0f)); // below the 4-pixel threshold
    dragTo(centre.translated(2.0f, 2.0f));
    release(centre);
    EXPECT_EQ(value(3, "freq"), hz);
    EXPECT_EQ(host.totalBegins() + host.totalEnds() + HostRecorder::sum(host.changes), 0);

    // Once past it, the node's centre jumps to the pointer.
    press(centre.translated(-10.0f, 0.0f));
    dragTo(centre.translated(-14.0f, 0.0f));
    EXPECT_NEAR(node(3).x, std::round(centre.x) - 14.0f, 0.1f);
    EXPECT_EQ(host.totalBegins(), 2);
    analyzer.mouseDown(event({5.0f, 5.0f})); // the next press closes the open gestures
    EXPECT_EQ(host.totalEnds(), 2);
}

TEST_F(GuideEditingTest, ADragFromAnOverRangeGainWritesTheDepthUnderThePointer)
{
    set(1, "gain", 20.0f);
    EXPECT_FLOAT_EQ(node(1).y, AnalyzerComponent::dbToY(15.0f, area()));
    press(node(1));
    dragTo(node(1).translated(6.0f, 0.0f));
    EXPECT_LE(value(1, "gain"), 15.0f);
}

TEST_F(GuideEditingTest, HitTestTakesTheNearestNodeWithin18Pixels)
{
    const auto centre = node(2);
    press(centre.translated(0.0f, 17.0f));
    EXPECT_EQ(analyzer.getSelectedBand(), 2);
    EXPECT_TRUE(analyzer.getShapeSelector().isVisible());
    press(centre.translated(0.0f, 18.0f));
    EXPECT_EQ(analyzer.getSelectedBand(), -1);
    EXPECT_FALSE(analyzer.getShapeSelector().isVisible());
    EXPECT_TRUE(analyzer.getInlineEditorBounds().isEmpty());

    // Two nodes on one point: the lower band wins presses and double-clicks.
    set(4, "freq", 1000.0f);
    set(3, "freq", 1000.0f);
    press(node(4));
    EXPECT_EQ(analyzer.getSelectedBand(), 3);
    doubleClick(node(4));
    EXPECT_LT(value(3, "active"), 0.5f);
    EXPECT_GE(value(4, "active"), 0.5f);

    // Outside the component: deselect.
    press({-1.0f, 10.0f});
    EXPECT_EQ(analyzer.getSelectedBand(), -1);
}

TEST_F(GuideEditingTest, TheWheelOverTheSelectedNodeScalesQ)
{
    const struct
    {
        float dx, dy;
        bool shift;
        float factor;
    } cases[] = {
        {0.0f, 1.0f, false, std::exp(0.85f)},  {0.0f, 1.0f, true, std::exp(0.2125f)},
        {1.0f, 0.5f, false, std::exp(-0.85f)}, {0.0f, -0.5f, false, std::exp(-0.425f)},
        {0.0f, 0.00005f, false, 1.0f}, // below the dead zone
    };
    press(node(2));
    release(node(2));
    for (const auto& c : cases)
    {
        set(2, "q", 1.0f);
        host.clear();
        wheel(node(2), c.dx, c.dy, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_NEAR(value(2, "q"), c.factor, 0.006f) << c.dx << ", " << c.dy << (c.shift ? " shift" : "");
        const int gestures = c.factor == 1.0f ? 0 : 1;
        EXPECT_EQ(host.begins[indexOf(2, "q")], gestures);
        EXPECT_EQ(host.totalEnds(), gestures);
    }

    // Held to 0.25..8.
    set(2, "q", 6.0f);
    wheel(node(2), 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(value(2, "q"), 8.0f);
    set(2, "q", 0.3f);
    wheel(node(2), 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(value(2, "q"), 0.25f);

    // Over another node or over empty display: nothing.
    set(2, "q", 1.0f);
    set(3, "q", 1.0f);
    host.clear();
    wheel(node(3), 0.0f, 1.0f);
    wheel({700.0f, 700.0f}, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(value(2, "q"), 1.0f);
    EXPECT_FLOAT_EQ(value(3, "q"), 1.0f);
    EXPECT_EQ(host.totalBegins(), 0);
}

TEST_F(GuideEditingTest, DoubleClickTogglesTheBandAndKeepsItSelected)
{
    for (float expected : {0.0f, 1.0f})
    {
        host.clear();
        doubleClick(node(4));
        EXPECT_EQ(value(4, "active"), expected);
        EXPECT_EQ(analyzer.getSelectedBand(), 4);
        EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf(4, "active"), 1}}));
        EXPECT_EQ(host.ends, host.begins);
    }
    host.clear();
    doubleClick({700.0f, 700.0f}); // no node there
    EXPECT_EQ(host.totalBegins(), 0);
}

TEST_F(GuideEditingTest, CommandPressRestoresTheBandDefaults)
{
    // An inactive Low Cut at 400 Hz, +6 dB, Q 2 on band 4.
    set(3, "active", 0.0f);
    set(3, "shape", 3.0f);
    set(3, "freq", 400.0f);
    set(3, "gain", 6.0f);
    set(3, "q", 2.0f);
    host.clear();

    press(node(3), juce::ModifierKeys::commandModifier);
    EXPECT_EQ(value(3, "active"), 1.0f);
    EXPECT_EQ(value(3, "shape"), 0.0f);
    EXPECT_NEAR(value(3, "freq"), 2200.0f, 0.05f);
    EXPECT_EQ(value(3, "gain"), 0.0f);
    EXPECT_NEAR(value(3, "q"), 1.1f, 1e-4f);
    EXPECT_EQ(analyzer.getSelectedBand(), 3);

    std::map<int, int> oneEach;
    for (const char* field : {"active", "shape", "freq", "gain", "q"})
        oneEach[indexOf(3, field)] = 1;
    EXPECT_EQ(host.begins, oneEach);
    EXPECT_EQ(host.ends, oneEach);

    // No drag follows a reset press.
    dragTo(node(3).translated(0.0f, 60.0f));
    EXPECT_EQ(value(3, "gain"), 0.0f);
}

TEST_F(GuideEditingTest, TheCardCarriesTheBandAndItsShape)
{
    set(2, "shape", 5.0f);
    press(node(2));
    EXPECT_EQ(analyzer.getBandLabel().getText(), "Band 3");
    auto& shapes = analyzer.getShapeSelector();
    ASSERT_EQ(shapes.getNumItems(), 8);
    EXPECT_EQ(shapes.getItemText(7), "Tilt");
    EXPECT_EQ(shapes.getSelectedId(), 6); // Band Pass
    EXPECT_TRUE(analyzer.getBandLabel().isVisible());

    // A choice in the box is one complete gesture on the band's shape.
    host.clear();
    shapes.setSelectedId(4, juce::sendNotificationSync); // Low Cut
    EXPECT_EQ(value(2, "shape"), 3.0f);
    EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf(2, "shape"), 1}}));
    EXPECT_EQ(host.ends, host.begins);

    // The box follows the parameter, and rebinds when another band is selected.
    set(2, "shape", 7.0f);
    EXPECT_EQ(shapes.getSelectedId(), 8);
    press(node(0));
    EXPECT_EQ(analyzer.getBandLabel().getText(), "Band 1");
    EXPECT_EQ(shapes.getSelectedId(), 1);
    shapes.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(value(0, "shape"), 2.0f);
    EXPECT_EQ(value(2, "shape"), 7.0f);
}

TEST_F(GuideEditingTest, TheCardSitsAboveTheCutsAndClearOfItsNode)
{
    const int w = analyzer.getWidth();
    const float zeroDbY = AnalyzerComponent::dbToY(0.0f, area());
    press(node(2));
    auto card = analyzer.getInlineEditorBounds();
    EXPECT_EQ(card.getWidth(), 270);
    EXPECT_EQ(card.getHeight(), 80);
    EXPECT_EQ(card.getBottom(), (int) std::nearbyint(node(2).y - 24.0f)); // above the node
    EXPECT_EQ(card.getX(), (int) std::nearbyint(node(2).x - 135.0f));
    EXPECT_EQ(analyzer.getShapeSelector().getBounds(), card.withTrimmedLeft(126).withTrimmedTop(9).withSize(126, 25));
    EXPECT_EQ(analyzer.getBandLabel().getBounds(), card.withTrimmedLeft(42).withTrimmedTop(10).withSize(76, 22));

    // Wherever the node is, the card stays inside the display, above the 0 dB line (every cut is
    // drawn below it) and off its node. The card follows the node when automation moves it, on
    // the next display tick.
    for (float hz : {20.0f, 70.0f, 300.0f, 850.0f, 3000.0f, 11000.0f, 20000.0f})
        for (float db : {-15.0f, -9.0f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 15.0f})
        {
            set(2, "freq", hz);
            set(2, "gain", db);
            analyzer.timerCallback();
            card = analyzer.getInlineEditorBounds();
            const auto p = node(2);
            const auto where = juce::String(hz) + " Hz, " + juce::String(db) + " dB";
            EXPECT_TRUE(analyzer.getLocalBounds().reduced(12).contains(card)) << where;
            EXPECT_LE((float) card.getBottom(), zeroDbY - 8.0f + 0.5f) << where;
            EXPECT_GE(card.toFloat().getConstrainedPoint(p).getDistanceFrom(p), 19.0f) << where;
        }

    // Where it goes: above a cutting node it keeps to above the 0 dB line, at the edges 12 pixels
    // inside, and for a node near the top beside the node at the top of the display.
    const struct
    {
        float hz, db;
        int x, y; // -1: not checked
    } cases[] = {{20.0f, -15.0f, 12, (int) std::nearbyint(zeroDbY - 88.0f)},
                 {1000.0f, -6.0f, -1, (int) std::nearbyint(zeroDbY - 88.0f)},
                 {20000.0f, 0.0f, w - 282, (int) std::nearbyint(zeroDbY - 104.0f)},
                 {1000.0f, 15.0f, (int) std::nearbyint(AnalyzerComponent::frequencyToX(1000.0f, area()) + 24.0f), 12},
                 {20000.0f, 15.0f, w - 13 - 24 - 270, 12}};
    for (const auto& c : cases)
    {
        set(2, "freq", c.hz);
        set(2, "gain", c.db);
        analyzer.timerCallback();
        card = analyzer.getInlineEditorBounds();
        if (c.x >= 0)
        {
            EXPECT_EQ(card.getX(), c.x) << c.hz << " Hz, " << c.db << " dB";
        }
        EXPECT_EQ(card.getY(), c.y) << c.hz << " Hz, " << c.db << " dB";
    }
}

TEST_F(GuideEditingTest, PressesInsideTheCardActOnItAndEscapeOrAPressElsewhereClosesIt)
{
    press(node(2));
    const auto card = analyzer.getInlineEditorBounds();

    // The card's own background, where a node of another band may lie: the card stays.
    set(0, "freq", AnalyzerComponent::xToFrequency((float) card.getRight() - 20.0f, area().getWidth()));
    set(0, "gain", AnalyzerComponent::yToDb((float) card.getBottom() - 6.0f, area().getHeight()));
    press(card.toFloat().getBottomRight().translated(-20.0f, -6.0f));
    EXPECT_EQ(analyzer.getSelectedBand(), 2);
    EXPECT_TRUE(analyzer.getBandLabel().isVisible());

    // Escape, through the editor that has the keyboard.
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(analyzer.getSelectedBand(), -1);
    EXPECT_FALSE(analyzer.getShapeSelector().isVisible());
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))) << "nothing left to close";

    // A press on empty display.
    press(node(2));
    press({700.0f, 740.0f});
    EXPECT_EQ(analyzer.getSelectedBand(), -1);
    EXPECT_TRUE(analyzer.getInlineEditorBounds().isEmpty());
}

TEST_F(GuideEditingTest, CardValuesAreTypedInPlace)
{
    press(node(2));
    release(node(2));
    auto& field = analyzer.getCardValueEntry();
    const auto typeInCell = [&](int cell, const juce::String& text)
    {
        host.clear();
        press(analyzer.getCardValueCell(cell).getCentre().toFloat());
        EXPECT_TRUE(field.isOpen()) << cell;
        EXPECT_TRUE(analyzer.getCardValueCell(cell).expanded(4, 8).contains(field.getBounds())) << cell;
        field.setText(text, false);
        field.commit();
        EXPECT_FALSE(field.isOpen());
        EXPECT_EQ(analyzer.getSelectedBand(), 2);
    };

    press(analyzer.getCardValueCell(0).getCentre().toFloat());
    EXPECT_EQ(field.getText(), "850 Hz") << "the cell's own text to edit";
    field.cancel();

    const struct
    {
        int cell;
        const char* field;
        const char* typed;
        float expected;
    } cases[] = {{0, "freq", "2.2k", 2200.0f},   {0, "freq", "440 Hz", 440.0f}, {0, "freq", "2.20 kHz", 2200.0f},
                 {0, "freq", "90000", 20000.0f}, {1, "gain", "-3 dB", -3.0f},   {1, "gain", "+6", 6.0f},
                 {1, "gain", "-40", -24.0f},     {2, "q", "0.75", 0.75f},       {2, "q", "12", 8.0f}};
    for (const auto& c : cases)
    {
        typeInCell(c.cell, c.typed);
        EXPECT_NEAR(value(2, c.field), c.expected, 1e-3f * std::max(1.0f, c.expected)) << c.typed;
        EXPECT_EQ(host.begins, (std::map<int, int>{{indexOf(2, c.field), 1}})) << c.typed;
        EXPECT_EQ(host.ends, host.begins);
    }

    // Not a value: nothing changes, and the host hears nothing.
    typeInCell(1, "deep");
    typeInCell(0, "2.2 dB");
    EXPECT_FLOAT_EQ(value(2, "gain"), -24.0f);
    EXPECT_NEAR(value(2, "freq"), 20000.0f, 0.1f);
    EXPECT_EQ(host.totalBegins(), 0);

    // Escape in the field closes the field only; choosing another band drops what was typed.
    press(analyzer.getCardValueCell(2).getCentre().toFloat());
    field.cancel();
    EXPECT_EQ(analyzer.getSelectedBand(), 2);
    press(analyzer.getCardValueCell(2).getCentre().toFloat());
    field.setText("3", false);
    press(node(4));
    EXPECT_FALSE(field.isOpen());
    EXPECT_FLOAT_EQ(value(2, "q"), 8.0f);
}

TEST_F(GuideEditingTest, ANodeAtTheCornerIsDrawnWhole)
{
    for (const auto size : {juce::Point<int>{orvane::layout::maximumWidth, orvane::layout::maximumHeight},
                            juce::Point<int>{orvane::layout::minimumWidth, orvane::layout::minimumHeight}})
    {
        editor->setSize(size.x, size.y);
        set(0, "freq", 20.0f);
        set(0, "gain", 15.0f);
        set(5, "freq", 20000.0f);
        set(5, "gain", -24.0f);
        press(node(0)); // selected: the larger node
        const auto corner = node(0);
        const auto otherCorner = node(5);
        EXPECT_TRUE(area().reduced(AnalyzerComponent::nodeFrameInset).contains(corner)) << corner.toString();
        EXPECT_FLOAT_EQ(corner.x, AnalyzerComponent::nodeFrameInset);
        EXPECT_FLOAT_EQ(otherCorner.x, area().getRight() - AnalyzerComponent::nodeFrameInset);
        EXPECT_LE(otherCorner.y, area().getBottom() - AnalyzerComponent::nodeFrameInset);

        // Drawn: the node's purple fill left and right of its centre, inside the frame.
        const auto image = analyzer.createComponentSnapshot(analyzer.getLocalBounds(), true, 1.0f);
        for (float dx : {-6.0f, 6.0f})
        {
            const auto pixel = image.getPixelAt((int) (corner.x + dx), (int) corner.y);
            EXPECT_GT(pixel.getBlue(), 150) << dx;
            EXPECT_GT(pixel.getRed(), 120) << dx;
            EXPECT_LT(pixel.getGreen(), 140) << dx;
        }
    }
}

TEST_F(GuideEditingTest, EditingCanBeSwitchedOff)
{
    analyzer.setEditingEnabled(false);
    const float hz = value(1, "freq");
    press(node(1)); // still selects
    EXPECT_EQ(analyzer.getSelectedBand(), 1);
    dragTo(node(1).translated(80.0f, 80.0f));
    doubleClick(node(1));
    wheel(node(1), 0.0f, 1.0f);
    press(node(1), juce::ModifierKeys::commandModifier);
    EXPECT_EQ(value(1, "freq"), hz);
    EXPECT_EQ(host.totalBegins(), 0);
}

TEST_F(GuideEditingTest, ClosingTheEditorMidDragClosesTheGestures)
{
    press(node(0));
    dragTo(node(0).translated(40.0f, 0.0f));
    EXPECT_EQ(host.totalBegins(), 2);
    editor.reset();
    EXPECT_EQ(host.totalEnds(), 2);
}

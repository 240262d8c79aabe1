// Meters, image buttons and the look-and-feel, each on its own, outside an editor.

#include "editor/CustomLookAndFeel.h"
#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using Editor = OrvaneAudioProcessorEditor;
using orvane::test::solidImage;

namespace
{
// Draws the component into an image at scale 1, so image pixels and component pixels coincide and
// the tests can probe by component coordinates. It needs a size first: an unsized component has
// empty local bounds.
juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Runs the meter's timer callback by hand, so no timer or message loop is involved. 400 ticks is
// ample even for the slowest smoothing tested here: a release of 0.16 per tick leaves 0.84 to the
// power 400 of the starting gap, far below the 1e-3 tolerances.
template <typename Meter> void settle(Meter& meter)
{
    for (int i = 0; i < 400; ++i)
        meter.timerCallback();
}

// A strip whose frame n is filled with red level 9 n, so a pixel tells which frame is shown.
juce::Image numberedFilmstrip()
{
    // The strip is 26 frames of 10 rows stacked downwards. The highest red level is 9 * 25 = 225,
    // which still fits in a byte, so no two frames share a colour.
    juce::Image strip(juce::Image::ARGB, 4, 26 * 10, true);
    for (int frame = 0; frame < 26; ++frame)
        strip.clear({0, frame * 10, 4, 10}, juce::Colour((juce::uint8)(9 * frame), 0, 0));
    return strip;
}

// Separates the lit part of a level bar from its unlit background at half brightness.
bool isLit(juce::Colour c)
{
    return c.getBrightness() > 0.5f;
}
} // namespace

TEST(ReductionMeter, ReductionChoosesTheFilmstripFrame)
{
    // The 26 frames span 18 dB, so neighbours lie 18 / 25 = 0.72 dB apart and the picture changes
    // at half a step: 0.35 dB stays on frame 0 and 0.37 dB gives frame 1. 9 dB is exactly 12.5
    // steps and is expected on the even frame, 12. Negative and NaN values give frame 0, and
    // values beyond 18 dB hold the last frame, so the index stays within the strip.
    const struct
    {
        float db;
        int frame;
    } cases[] = {{0.0f, 0},  {-3.0f, 0},  {0.35f, 0},  {0.37f, 1},  {1.08f, 2},        {9.0f, 12},
                 {9.4f, 13}, {17.9f, 25}, {18.0f, 25}, {30.0f, 25}, {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Editor::ReductionMeterComponent::frameIndexFor(c.db), c.frame) << c.db;
}

TEST(ReductionMeter, FollowsTheBridgeFastUpAndSlowlyDown)
{
    orvane::AnalyzerDataBridge bridge;
    Editor::ReductionMeterComponent meter(bridge);
    bridge.meters.gainReductionDb = 10.0f;
    meter.timerCallback();
    // A rising reduction closes 0.48 of the gap per tick, so the first tick from 0 towards 10
    // shows 4.8.
    EXPECT_NEAR(meter.getDisplayedReductionDb(), 4.8f, 1e-5f);

    // Settle at 10 dB first, so that the fall starts from a known value. One tick of release then
    // keeps 0.82 of it, 8.2 dB.
    settle(meter);
    bridge.meters.gainReductionDb = 0.0f;
    meter.timerCallback();
    EXPECT_NEAR(meter.getDisplayedReductionDb(), 10.0f * 0.82f, 1e-3f);

    bridge.meters.gainReductionDb = 40.0f; // beyond the strip: held at 18 dB
    settle(meter);
    EXPECT_NEAR(meter.getDisplayedReductionDb(), 18.0f, 1e-3f);
}

TEST(ReductionMeter, PaintsTheFrameOfTheSettledReduction)
{
    orvane::AnalyzerDataBridge bridge;
    Editor::ReductionMeterComponent meter(bridge);
    meter.setSize(46, 655);
    meter.setFilmstrip(numberedFilmstrip());

    // The order makes the meter rise, fall to zero and rise beyond its range on one instance, so a
    // frame left over from the previous case would show up. 9 dB must read red 108, and 25 dB is
    // held to frame 25, red 225.
    for (const auto& [db, frame] : {std::pair{9.0f, 12}, std::pair{0.0f, 0}, std::pair{25.0f, 25}})
    {
        bridge.meters.gainReductionDb = db;
        settle(meter);
        EXPECT_EQ(render(meter).getPixelAt(23, 300).getRed(), 9 * frame) << db;
    }
}

TEST(ReductionMeter, DrawsNothingWithoutItsFilmstrip)
{
    orvane::AnalyzerDataBridge bridge;
    Editor::ReductionMeterComponent meter(bridge);
    meter.setSize(46, 655);
    // Alpha 0 means that the meter paints nothing at all, not even a background, while it has no
    // strip.
    EXPECT_EQ(render(meter).getPixelAt(23, 300).getAlpha(), 0);
    // 25 rows divided among 26 frames leave a whole-number frame height of zero, so such a strip
    // has to count as absent.
    meter.setFilmstrip(solidImage(4, 25, juce::Colours::white)); // shorter than one pixel per frame
    EXPECT_EQ(render(meter).getPixelAt(23, 300).getAlpha(), 0);
}

TEST(LevelMeter, ReadoutShowsTheLouderChannel)
{
    // The text is the larger of the two channels with one decimal. The floor is inclusive: -90
    // reads -inf while -89.9 is still written as a number. Nothing is capped at the top of the
    // bar, so 12 dB reads 12.0, and 0.04 rounds to 0.0 without a sign.
    const struct
    {
        float left, right;
        const char* text;
    } cases[] = {{-3.46f, -10.0f, "-3.5"},  {-20.0f, 0.04f, "0.0"},     {-95.0f, -91.0f, "-inf"},
                 {-90.0f, -120.0f, "-inf"}, {-89.9f, -120.0f, "-89.9"}, {6.0f, 12.0f, "12.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(Editor::StereoLevelMeterComponent::readoutText(c.left, c.right), c.text) << c.left << ", " << c.right;
}

TEST(LevelMeter, EachMeterFollowsItsOwnSide)
{
    orvane::AnalyzerDataBridge bridge;
    // The flag picks the pair of peaks a meter reads from the shared bridge: false for input, true
    // for output. Different levels on the two sides would expose a mix-up.
    Editor::StereoLevelMeterComponent input(bridge, false), output(bridge, true);
    bridge.meters.inputPeakDb = {-6.0f, -12.0f};
    bridge.meters.outputPeakDb = {-30.0f, -40.0f};

    input.timerCallback();
    // The display starts at -120 dB and a rise covers 0.55 of the gap per tick: from -120 towards
    // -6 the gap is 114, so the first tick lands on -57.3.
    EXPECT_NEAR(input.getDisplayedDb()[0], -120.0f + 114.0f * 0.55f, 1e-3f);
    settle(input);
    settle(output);
    EXPECT_NEAR(input.getDisplayedDb()[1], -12.0f, 0.05f);
    EXPECT_NEAR(output.getDisplayedDb()[0], -30.0f, 0.05f);

    bridge.meters.inputPeakDb = {-120.0f, -120.0f};
    const float before = input.getDisplayedDb()[0];
    input.timerCallback();
    // A fall covers 0.16 of the gap per tick. From about -6 towards -120 that is 18.24 dB, giving
    // about -24.24.
    EXPECT_NEAR(input.getDisplayedDb()[0], before + (-120.0f - before) * 0.16f, 1e-3f);
}

TEST(LevelMeter, BarLengthFollowsTheLevelFromMinus60ToPlus6)
{
    orvane::AnalyzerDataBridge bridge;
    Editor::StereoLevelMeterComponent meter(bridge, false);
    meter.setSize(429, 26);
    // The scale is linear in dB over 66 dB: (-27 + 60) / 66 = 0.5, so the left bar should end near
    // 172 of its 344 pixels. The two probes on the top row sit on either side of that end. -60 is
    // the bottom of the scale and lights nothing.
    bridge.meters.inputPeakDb = {-27.0f, -60.0f}; // half the bar, and nothing
    settle(meter);

    const auto image = render(meter);
    const int top = 5, bottom = 20;                  // rows inside the left and the right bar
    EXPECT_TRUE(isLit(image.getPixelAt(160, top)));  // 0.47 of 344
    EXPECT_FALSE(isLit(image.getPixelAt(185, top))); // 0.54 of 344
    for (int x : {2, 100, 300})
        EXPECT_FALSE(isLit(image.getPixelAt(x, bottom))) << x;
}

TEST(ImageButtons, ToggleShowsThePictureOfItsState)
{
    Editor::ImageToggleButton button("Bypass");
    button.setSize(20, 10);
    button.setImages(solidImage(2, 2, juce::Colours::red), solidImage(2, 2, juce::Colours::lime));
    EXPECT_EQ(render(button).getPixelAt(10, 5), juce::Colours::red);
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(render(button).getPixelAt(10, 5), juce::Colours::lime);

    // The button is still switched on here, so the plate is checked in the on state.
    button.setImages({}, {});
    const auto fallback = render(button);
    EXPECT_GT(fallback.getPixelAt(1, 5).getAlpha(), 0) << "a dark plate stands in for the picture";
}

TEST(ImageButtons, MomentaryChoosesIdleHoverOrDownPicture)
{
    Editor::ImageMomentaryButton button("Preset Next");
    button.setSize(10, 10);
    // Calls paintButton directly because the highlighted and down flags otherwise come from the
    // mouse. The image starts fully transparent, so the alpha read back belongs to the button
    // alone.
    const auto paint = [&](bool highlighted, bool down)
    {
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        juce::Graphics g(image);
        button.paintButton(g, highlighted, down);
        return image.getPixelAt(5, 5);
    };
    const auto idle = juce::Colours::red, hover = juce::Colours::lime, down = juce::Colours::blue;
    button.setImages(solidImage(1, 1, idle), solidImage(1, 1, hover), solidImage(1, 1, down));
    EXPECT_EQ(paint(false, false), idle);
    EXPECT_EQ(paint(true, false), hover);
    EXPECT_EQ(paint(true, true), down);

    // Without a down picture a pressed button falls back to what it would show unpressed: hover
    // while highlighted, idle otherwise.
    button.setImages(solidImage(1, 1, idle), solidImage(1, 1, hover), {});
    EXPECT_EQ(paint(true, true), hover);
    EXPECT_EQ(paint(false, true), idle);

    button.setImages({}, {}, {});
    EXPECT_EQ(paint(false, false).getAlpha(), 0x1A) << "a faint disc";
}

TEST(ImageButtons, ModeButtonShowsThePictureOfItsMode)
{
    Editor::ProcessingModeButton button("Processing Mode");
    button.setSize(18, 4);
    button.setModeImages(solidImage(1, 1, juce::Colours::red), solidImage(1, 1, juce::Colours::lime));
    EXPECT_EQ(render(button).getPixelAt(9, 2), juce::Colours::red);
    button.setLiveMode(true);
    EXPECT_EQ(render(button).getPixelAt(9, 2), juce::Colours::lime);
}

TEST(ImageButtons, PresetNameStartsAsDefault)
{
    Editor::PresetNameButton button("Preset Name");
    EXPECT_EQ(button.getPresetName(), "Default");
    button.setPresetName("Vocal Air");
    EXPECT_EQ(button.getPresetName(), "Vocal Air");
}

TEST(LookAndFeel, FontsFollowTheirControls)
{
    orvane::CustomLookAndFeel lookAndFeel;
    juce::Label label;
    // The label asks for 12 point bold, and the look-and-feel must override both the height and
    // the weight.
    label.setFont(juce::Font(12.0f, juce::Font::bold));
    const auto labelFont = lookAndFeel.getLabelFont(label);
    EXPECT_FLOAT_EQ(labelFont.getHeight(), 11.0f);
    EXPECT_FALSE(labelFont.isBold());

    juce::ComboBox modeBox("Processing Mode"), shapeBox("Shape");
    modeBox.setSize(100, 40);
    shapeBox.setSize(100, 25);
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(modeBox).getHeight(), 18.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(shapeBox).getHeight(), 11.5f);
    EXPECT_EQ(lookAndFeel.getComboBoxFont(shapeBox).getTypefaceName(), "Inter");

    const auto inter = orvane::interRegularFont(14.0f);
    EXPECT_EQ(inter.getTypefaceName(), "Inter");
    EXPECT_EQ(inter.getTypefaceStyle(), "Regular");
}

TEST(LookAndFeel, ControlsOfNoSizeDrawWithoutFailing)
{
    orvane::CustomLookAndFeel lookAndFeel;
    juce::TextButton button("DELTA");
    juce::ToggleButton toggle("Guide");
    juce::ComboBox box("Processing Mode");
    juce::Slider rotary(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider linear(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // The casts give the braced list a single element type; a range-for cannot deduce one from
    // pointers to different classes.
    for (juce::Component* c : {(juce::Component*) &button, (juce::Component*) &toggle, (juce::Component*) &box,
                               (juce::Component*) &rotary, (juce::Component*) &linear})
    {
        c->setLookAndFeel(&lookAndFeel);
        // At 1 x 1 and 3 x 2, insets and radii can come out zero or negative, which the drawing
        // code has to survive. 120 x 120 covers the ordinary path.
        for (const auto size : {juce::Point<int>(1, 1), juce::Point<int>(3, 2), juce::Point<int>(120, 120)})
        {
            c->setSize(size.x, size.y);
            render(*c);
        }
        // Detach the look-and-feel before leaving, so no control still refers to it when it is
        // destroyed.
        c->setLookAndFeel(nullptr);
    }
    button.setToggleState(true, juce::dontSendNotification);
    SUCCEED();
}

TEST(ScaledArtwork, AreaFilterAveragesEverySourcePixel)
{
    // Alternate opaque white and transparent columns: a bilinear sample would pick one or the other.
    juce::Image stripes(juce::Image::ARGB, 6, 3, true);
    for (int x = 0; x < 6; x += 2)
        stripes.clear({x, 0, 1, 3}, juce::Colours::white);

    // Each target pixel covers two columns, one opaque and one clear, so alpha averages 127.5. Red
    // must stay 255: the average is weighted by alpha, otherwise the clear columns would darken
    // the white.
    const auto halved = orvane::areaResample(stripes, 3, 1);
    ASSERT_EQ(halved.getBounds(), juce::Rectangle<int>(3, 1));
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_NEAR(halved.getPixelAt(x, 0).getAlpha(), 128, 1) << x;
        EXPECT_EQ(halved.getPixelAt(x, 0).getRed(), 255) << x;
    }

    // Each destination pixel covers one and a half columns: whole and half shares both count.
    const auto narrowed = orvane::areaResample(stripes, 4, 3);
    // Pixel 0 covers column 0 and half of clear column 1: 1 / 1.5 of 255 is 170. Pixel 2 covers
    // clear column 3 and half of white column 4: 0.5 / 1.5 of 255 is 85.
    const int expectedAlpha[] = {170, 170, 85, 85};
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(narrowed.getPixelAt(x, 1).getAlpha(), expectedAlpha[x], 1) << x;

    // An invalid source or a zero target size yields an invalid image, which callers can test for.
    EXPECT_FALSE(orvane::areaResample({}, 3, 3).isValid());
    EXPECT_FALSE(orvane::areaResample(stripes, 0, 3).isValid());
}

TEST(LevelMeter, BothMetersWriteSilenceAsMinusInf)
{
    // Infinity and NaN matter because the display is smoothed from its own previous value. Taken
    // in unchecked, a NaN would stay there for good, and -inf would turn into NaN on the next tick
    // through -inf minus -inf.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        bool output;
        float left, right;
        const char* readout;
    } cases[] = {
        {false, -120.0f, -120.0f, "-inf"}, {true, -120.0f, -120.0f, "-inf"},     {false, -95.0f, -91.0f, "-inf"},
        {true, -95.0f, -91.0f, "-inf"},    {false, -inf, std::nanf(""), "-inf"}, {true, std::nanf(""), -inf, "-inf"},
        {false, -12.04f, -30.0f, "-12.0"}, {true, -30.0f, -12.04f, "-12.0"},
    };
    for (const auto& c : cases)
    {
        orvane::AnalyzerDataBridge bridge;
        Editor::StereoLevelMeterComponent meter(bridge, c.output);
        // A reference, so the assignments below reach the bridge that the meter reads.
        auto& peaks = c.output ? bridge.meters.outputPeakDb : bridge.meters.inputPeakDb;
        peaks = {-6.0f, -6.0f}; // from a signal down to the case's levels
        settle(meter);
        peaks = {c.left, c.right};
        settle(meter);
        EXPECT_EQ(meter.getReadout(), c.readout) << (c.output ? "output " : "input ") << c.left << ", " << c.right;
    }
}

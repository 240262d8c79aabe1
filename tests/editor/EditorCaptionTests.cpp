// The window's small captions: readable at every size, on surfaces they stand out from, drawn where
// they belong, and never covered by a knob's value bubble.

#include "editor/EditorCaptions.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "editor/EmbeddedUiResources.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;

namespace
{
struct WindowSize
{
    int width, height;
};

// All four keep nearly the same shape, about 1.26 wide to 1 high (850 / 674 = 1.261). The order
// matters: one test below picks entries 0 and 3 by index.
const WindowSize sizes[] = {{850, 674}, {783, 621}, {1200, 952}, {1739, 1379}};

double relativeLuminance(juce::Colour c)
{
    const auto channel = [](juce::uint8 value)
    {
        const double v = value / 255.0;
        // Undoes the sRGB curve, since luminance has to be summed in linear light. Bytes up to 10
        // take the straight part (10 / 255 = 0.0392); a mid grey of v = 0.5 comes out near 0.214.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

double contrastRatio(juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter colour goes on top, so argument order doesn't matter. Equal colours give 1, and
    // black on white gives 1.05 / 0.05 = 21.
    return (juce::jmax(la, lb) + 0.05) / (juce::jmin(la, lb) + 0.05);
}

// The lowest contrast between the caption's ink and any pixel of the surface under its area.
double worstContrast(const Caption& caption, const juce::Image& surface, juce::Point<int> surfaceOrigin)
{
    // Starts above any possible ratio, so the first pixel compared replaces it. It comes back
    // unchanged if the area has no pixel on the surface.
    double worst = 1.0e9;
    // Rounds outwards to take in partly covered edge pixels, then shifts into the image's own
    // coordinates: x = 300 over a surface that starts at 280 reads column 20.
    const auto area = caption.area.getSmallestIntegerContainer() - surfaceOrigin;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (surface.getBounds().contains(x, y))
                worst = juce::jmin(worst, contrastRatio(caption.colour, surface.getPixelAt(x, y)));
    return worst;
}

class EditorCaptionTest : public ::testing::Test
{
  protected:
    // Declared before the editor, which is opened on it: members are built in this order and
    // destroyed in reverse, so the processor outlives the editor.
    OrvaneAudioProcessor processor;
    test::EditorPtr editor = test::openEditor(processor);

    OrvaneAudioProcessorEditor& orvaneEditor() { return *dynamic_cast<OrvaneAudioProcessorEditor*>(editor.get()); }
};
} // namespace

// The floor applies to both the font and the laid-out bounds. At scale 1 the expected height is
// exact: a designHeight of 8 gives 10, while 14 stays 14.
TEST(EditorCaptions, EveryCaptionIsAtLeastTenPixelsHighAtEverySize)
{
    for (const auto& size : sizes)
        for (const auto& caption : editorCaptions())
        {
            const auto font = captionFont(caption, captionScale(size.width, size.height));
            EXPECT_GE(font.getHeight(), 10.0f) << caption.text << " at " << size.width;
            EXPECT_GE(captionTextBounds(caption, size.width, size.height).getHeight(), 10.0f) << caption.text;
        }
    // At the design size they keep the artwork's own proportions.
    for (const auto& caption : editorCaptions())
        EXPECT_FLOAT_EQ(captionFont(caption, 1.0f).getHeight(), juce::jmax(caption.designHeight, 10.0f))
            << caption.text;
}

TEST(EditorCaptions, EveryCaptionStandsOutFromItsSurface)
{
    const auto background = EmbeddedUiResources::loadImage("background_1739x1379.png");
    const auto deltaOff = EmbeddedUiResources::loadImage("delta_off.png");
    const auto deltaOn = EmbeddedUiResources::loadImage("delta_on.png");
    // Stops here on a failed load, because a null image has empty bounds and worstContrast would
    // then compare no pixels at all.
    ASSERT_TRUE(background.isValid() && deltaOff.isValid() && deltaOn.isValid());
    const juce::Point<int> deltaOrigin{layout::deltaButton.x, layout::deltaButton.y};

    for (const auto& caption : editorCaptions())
    {
        if (caption.surface == Caption::Surface::background)
        {
            EXPECT_GE(worstContrast(caption, background, {}), 4.5) << caption.text;
            continue;
        }
        // The caption has one ink for both button states, so it must pass against each image.
        EXPECT_GE(worstContrast(caption, deltaOff, deltaOrigin), 4.5) << caption.text << " (off)";
        EXPECT_GE(worstContrast(caption, deltaOn, deltaOrigin), 4.5) << caption.text << " (on)";
    }
}

TEST(EditorCaptions, NoTwoCaptionsOverlapAndEachStaysInTheWindow)
{
    for (const auto& size : sizes)
    {
        const auto& captions = editorCaptions();
        const juce::Rectangle<float> window{(float) size.width, (float) size.height};
        for (size_t i = 0; i < captions.size(); ++i)
        {
            // Measured again for each size, as the text bounds depend on the window and not only
            // on the caption's design area.
            const auto a = captionTextBounds(captions[i], size.width, size.height);
            EXPECT_TRUE(window.contains(a)) << captions[i].text << " at " << size.width;
            // Starting at i + 1 checks each pair once and never a caption against itself.
            for (size_t j = i + 1; j < captions.size(); ++j)
                EXPECT_FALSE(a.intersects(captionTextBounds(captions[j], size.width, size.height)))
                    << captions[i].text << " and " << captions[j].text << " at " << size.width;
        }
    }
}

TEST_F(EditorCaptionTest, TheWindowShowsEveryCaptionInItsInk)
{
    for (const auto& size : {sizes[0], sizes[3]})
    {
        editor->setSize(size.width, size.height);
        // At scale 1.0 one image pixel is one editor unit, so caption bounds index the picture
        // directly.
        const auto picture = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        for (const auto& caption : editorCaptions())
        {
            // Glyph stems reach the ink itself; anti-aliased edges blend it with the surface.
            const auto bounds = captionTextBounds(caption, size.width, size.height).getSmallestIntegerContainer();
            int inked = 0;
            for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
                for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                {
                    const auto pixel = picture.getPixelAt(x, y);
                    // Sum of the three channel differences, from 0 to 765. With the limit of 48, a
                    // pixel off by 15 in each channel (45) still counts as ink, and one off by 16
                    // (48) doesn't.
                    const int distance = std::abs(pixel.getRed() - caption.colour.getRed()) +
                                         std::abs(pixel.getGreen() - caption.colour.getGreen()) +
                                         std::abs(pixel.getBlue() - caption.colour.getBlue());
                    inked += distance < 48 ? 1 : 0;
                }
            EXPECT_GE(inked, 4) << caption.text << " at " << size.width;
        }
    }
}

TEST_F(EditorCaptionTest, AKnobsValueBubbleCoversNoCaptionAndNoOtherKnob)
{
    for (const auto& size : sizes)
    {
        editor->setSize(size.width, size.height);
        const auto& captions = orvaneEditor().getCaptionAreas();
        // The loop below uses one index for both lists, to name the covered caption, so their
        // lengths must agree.
        ASSERT_EQ(captions.size(), editorCaptions().size());
        for (const auto& placement : layout::knobs)
        {
            auto* knob = dynamic_cast<juce::Slider*>(test::findChild(*editor, placement.parameterId));
            ASSERT_NE(knob, nullptr) << placement.parameterId;
            // The shortest and the longest text the knob shows.
            for (const double value : {knob->getMinimum(), knob->getMaximum()})
            {
                // Synchronous notification runs the listeners before the call returns, so the
                // knob's value is settled before the bubble is read.
                knob->setValue(value, juce::sendNotificationSync);
                // Calls the drag callback directly in place of a real mouse drag. The bubble is
                // read while this drag is open.
                knob->onDragStart();
                const auto bubble = orvaneEditor().getValuePopupBubble();
                const auto what = juce::String(placement.parameterId) + " (" + orvaneEditor().getValuePopupText() +
                                  ") at " + juce::String(size.width);
                // An empty rectangle intersects nothing, so without this check the overlap tests
                // below would pass with no bubble shown.
                ASSERT_FALSE(bubble.isEmpty()) << what;
                EXPECT_TRUE(editor->getLocalBounds().toFloat().contains(bubble)) << what;
                for (size_t i = 0; i < captions.size(); ++i)
                    EXPECT_FALSE(bubble.intersects(captions[i])) << what << " covers " << editorCaptions()[i].text;
                for (const auto& other : layout::knobs)
                {
                    const auto otherKnob = test::findChild(*editor, other.parameterId)->getBounds().toFloat();
                    // Both loops refer to elements of the same array, so equal addresses mean the
                    // dragged knob itself, which its own bubble may overlap.
                    EXPECT_TRUE(&other == &placement || !bubble.intersects(otherKnob))
                        << what << " covers " << other.parameterId;
                }
                // Closes the drag so that the next value or knob starts a new one.
                knob->onDragEnd();
            }
        }
    }
}

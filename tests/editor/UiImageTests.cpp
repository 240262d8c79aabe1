/*
 * Checks the images compiled into the plug-in and the folders whose files may replace them. One
 * table of names and sizes is compared with the embedded images in both directions, and two tests
 * sample pixels to see that the artwork agrees with the analyzer axes and the meter's frame
 * layout. The override tests write small PNGs of telling sizes into two scratch folders, so the
 * size of a loaded image shows where it came from. Together they fix the lookup rules: exact names
 * only, earlier folders first, and the embedded image when a file cannot be used.
 */
#include "editor/AnalyzerAxes.h"
#include "editor/EmbeddedUiResources.h"

#include <gtest/gtest.h>

#include <cstdlib>

using orvane::EmbeddedUiResources;

namespace
{
struct ListedImage
{
    const char* name;
    int width, height;
};

// Used both for the size check and for the exact list of names, so adding, removing or resizing an
// image means changing its row here. The filmstrip's height of 17030 is 26 frames of 655 pixels.
const ListedImage listedImages[] = {
    {"background_1739x1379.png", 1739, 1379},
    {"Orvane_Analyzer_GraphGrid_1411x759.png", 1411, 759},
    {"bypass_message.png", 1646, 899},
    {"Reduction_Meter_filmstrip_26frame.png", 46, 17030},
    {"delta_off.png", 128, 94},
    {"delta_on.png", 128, 94},
    {"sidechain_off.png", 128, 51},
    {"sidechain_on.png", 128, 51},
    {"Bypass_off.png", 128, 51},
    {"Bypass_on.png", 128, 51},
    {"preset_prev_idle.png", 25, 25},
    {"preset_prev_hover.png", 25, 25},
    {"preset_prev_down.png", 25, 25},
    {"preset_next_idle.png", 25, 25},
    {"preset_next_hover.png", 25, 25},
    {"preset_next_down.png", 25, 25},
    {"preset_save_idle.png", 38, 38},
    {"preset_save_hover.png", 38, 38},
    {"preset_save_down.png", 38, 38},
    {"Precision_Mode.png", 180, 40},
    {"Live_Mode.png", 180, 40},
};

// Makes a valid PNG of one solid colour. The tests pick sizes unlike the embedded 128 x 94, so the
// bounds alone tell which image was loaded.
juce::MemoryBlock pngBytes(int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// A scratch folder with two override locations, removed afterwards.
class OverrideFolders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* scratch = std::getenv("ORVANE_TEST_TMP");
        const auto parent =
            scratch != nullptr ? juce::File(scratch) : juce::File::getSpecialLocation(juce::File::tempDirectory);
        // Picks a name not yet in use, so folders left by another run are not touched. If creating
        // the folders fails, the assert keeps the test body from running.
        root = parent.getNonexistentChildFile("ui-overrides", "", false);
        first = root.getChildFile("first");
        second = root.getChildFile("second");
        ASSERT_TRUE(first.createDirectory() && second.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // An assert needs a function that returns nothing, and it leaves only this helper when it
    // fails.
    static void write(const juce::File& file, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
    }

    // The order of the list is the order of the search: first is looked at before second.
    juce::Image load(const juce::String& name) { return EmbeddedUiResources::loadWithOverrides(name, {first, second}); }

    juce::File root;
    juce::File first, second;
};
} // namespace

TEST(EmbeddedUiResources, EveryListedImageDecodesAtItsSize)
{
    for (const auto& listed : listedImages)
    {
        const auto image = EmbeddedUiResources::loadImage(listed.name);
        ASSERT_TRUE(image.isValid()) << listed.name;
        EXPECT_EQ(image.getWidth(), listed.width) << listed.name;
        EXPECT_EQ(image.getHeight(), listed.height) << listed.name;
    }
}

TEST(EmbeddedUiResources, TableHoldsExactlyTheListedImages)
{
    juce::StringArray expected;
    for (const auto& listed : listedImages)
        expected.add(listed.name);
    // Both lists are sorted, so the order of the embedded table does not matter, but a missing,
    // extra or repeated name still fails.
    auto names = EmbeddedUiResources::imageNames();
    names.sort(false);
    expected.sort(false);
    EXPECT_EQ(names, expected);
}

TEST(UiArtwork, GridLinesSitOnTheAnalyzerAxes)
{
    namespace axes = orvane::analyzerAxes;
    const auto grid = EmbeddedUiResources::loadImage("Orvane_Analyzer_GraphGrid_1411x759.png");
    ASSERT_TRUE(grid.isValid());
    // Axis positions are fractional and are cut down to whole pixels, so each sample reads exactly
    // one pixel.
    const auto brightness = [&](float x, float y) { return grid.getPixelAt((int) x, (int) y).getBrightness(); };

    // Each labelled frequency has a line in its column, brighter than the field a few pixels away;
    // likewise each level has a line in its row. Sampled away from the legend and other lines.
    for (size_t k = 1; k + 1 < axes::x.size(); ++k)
        EXPECT_GT(brightness(axes::x[k], 420.0f), brightness(axes::x[k] + 4.0f, 420.0f) + 0.02f)
            << axes::frequencies[k];
    // Every level is checked, whereas the loop above leaves out the first and last frequency. A
    // row must be brighter than the field both above and below it; against a field of 0.30 the
    // line needs more than 0.32.
    for (size_t k = 0; k < axes::y.size(); ++k)
    {
        EXPECT_GT(brightness(300.0f, axes::y[k]), brightness(300.0f, axes::y[k] + 4.0f) + 0.02f) << axes::db[k];
        EXPECT_GT(brightness(300.0f, axes::y[k]), brightness(300.0f, axes::y[k] - 4.0f) + 0.02f) << axes::db[k];
    }
}

TEST(UiArtwork, FilmstripFrameNLightsItsTopNSegments)
{
    const auto strip = EmbeddedUiResources::loadImage("Reduction_Meter_filmstrip_26frame.png");
    ASSERT_EQ(strip.getHeight(), 26 * 655);
    // Frame 0 has no segment lit and frame 25 has all 25, so both ends are covered along with
    // frames in between.
    for (int frame : {0, 1, 12, 24, 25})
        for (int segment = 0; segment < 25; ++segment)
        {
            // Samples the middle of a segment, each being 655 / 25 = 26.2 pixels high. For frame
            // 12 and segment 3 that is 7860 + 91 = 7951, and it must be lit because 3 is less than
            // 12. Column 23 is the middle of the 46 pixel wide strip.
            const int y = frame * 655 + (int) ((static_cast<float>(segment) + 0.5f) * 655.0f / 25.0f);
            const bool lit = strip.getPixelAt(23, y).getBrightness() > 0.5f;
            EXPECT_EQ(lit, segment < frame) << "frame " << frame << ", segment " << segment;
        }
}

TEST(EmbeddedUiResources, LookupIsByExactName)
{
    // Mostly near misses of real names: other letter case, no extension, a trailing space, a path
    // in front. None may be matched loosely.
    for (const char* name : {"Delta_on.png", "DELTA_ON.PNG", "bypass_on.png", "delta_on", "delta_on.png ", "",
                             "../delta_on.png", "missing.png"})
        EXPECT_FALSE(EmbeddedUiResources::loadImage(name).isValid()) << '"' << name << '"';
}

TEST(EmbeddedUiResources, OverrideFoldersAreTheBundleWorkingDirectoryAndProjectFolders)
{
    const auto folders = EmbeddedUiResources::overrideFolders();
    ASSERT_EQ(folders.size(), 6);
    // Three of the folders hang on the working directory, so they are worked out from it here and
    // not written as fixed paths.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    EXPECT_EQ(folders[2], cwd.getChildFile("Assets").getChildFile("UI"));
    EXPECT_EQ(folders[3], cwd.getChildFile("Orvane").getChildFile("Assets").getChildFile("UI"));
    EXPECT_EQ(folders[4], cwd.getParentDirectory().getChildFile("Assets").getChildFile("UI"));
    // The first two are checked by their last part only, and the sixth only through the count.
    EXPECT_EQ(folders[0].getFileName(), "Resources");
    EXPECT_EQ(folders[1].getFileName(), "Resources");
}

TEST_F(OverrideFolders, WithoutOverridesTheCompiledInImageIsUsed)
{
    EXPECT_EQ(load("delta_on.png").getBounds(), EmbeddedUiResources::loadImage("delta_on.png").getBounds());
}

TEST_F(OverrideFolders, AValidFileWinsOverTheCompiledInImage)
{
    write(second.getChildFile("delta_on.png"), pngBytes(3, 2));
    const auto replaced = load("delta_on.png");
    EXPECT_EQ(replaced.getBounds(), juce::Rectangle<int>(3, 2));
    // The pixel lies in the last row of the 3 x 2 image, so the content is compared and not just
    // the size.
    EXPECT_EQ(replaced.getPixelAt(1, 1), juce::Colours::red);

    // Both folders now hold the file. The new size also shows that each load looks in the folders
    // again and does not reuse the earlier result.
    write(first.getChildFile("delta_on.png"), pngBytes(5, 4));
    EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(5, 4)) << "earlier folders come first";
}

TEST_F(OverrideFolders, BrokenFilesFallBackToTheCompiledInImage)
{
    // A good file waits in the second folder during the whole test. The 128 x 94 results below
    // show that a broken file in an earlier folder ends the search with the embedded image, and
    // the second folder is not used.
    write(second.getChildFile("delta_on.png"), pngBytes(3, 2));

    const auto empty = first.getChildFile("delta_on.png");
    ASSERT_TRUE(empty.create());
    EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(128, 94)) << "zero-byte file";

    // Some of these begin like a real image, so a matching start must not be enough. They are
    // strings with a length, so exactly their own bytes are written, without a terminator.
    const std::string garbageFiles[] = {"\x89PNG\r\n\x1a\n but not an image", "\x89PNG not even the signature",
                                        "GIF89a and nothing else", "\xff\xd8\xff\xe0 a JPEG start"};
    for (const auto& garbage : garbageFiles)
    {
        write(empty, juce::MemoryBlock(garbage.data(), garbage.size()));
        EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(128, 94)) << "corrupt file " << garbage;
    }

    auto truncated = pngBytes(64, 64);
    // Keeps the leading half, so the file starts as a proper PNG and only ends too early.
    truncated.setSize(truncated.getSize() / 2);
    write(empty, truncated);
    EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(128, 94)) << "truncated file";
}

TEST_F(OverrideFolders, AFolderNamedLikeTheImageIsPassedOver)
{
    // Unlike a broken file, a folder of that name does not end the search, so the good file in the
    // second folder is found.
    ASSERT_TRUE(first.getChildFile("delta_on.png").createDirectory());
    write(second.getChildFile("delta_on.png"), pngBytes(3, 2));
    EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(3, 2));
}

TEST_F(OverrideFolders, OnlyNamesOfCompiledInImagesAreLookedFor)
{
    write(first.getChildFile("extra.png"), pngBytes(3, 2));
    EXPECT_FALSE(load("extra.png").isValid());

    // Placed exactly where "../delta_on.png" would lead from the first folder, so the load would
    // succeed if the name were used as a path.
    write(root.getChildFile("delta_on.png"), pngBytes(7, 7));
    EXPECT_EQ(load("../delta_on.png").isValid(), false) << "a name cannot leave its folder";
    EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(128, 94));
}

TEST_F(OverrideFolders, LinksAreNotFollowed)
{
    const auto outside = root.getChildFile("elsewhere.png");
    write(outside, pngBytes(3, 2));
    // The link sits in the first folder and points to a valid 3 x 2 image. The second folder is
    // empty, so the 128 x 94 below can only be the embedded image.
    ASSERT_TRUE(outside.createSymbolicLink(first.getChildFile("delta_on.png"), true));
    EXPECT_EQ(load("delta_on.png").getBounds(), juce::Rectangle<int>(128, 94));
}

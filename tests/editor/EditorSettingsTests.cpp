// The editor settings file: the width it opens at, what it stores when it closes, and where.

#include "editor/PresetPanelTestSupport.h"
#include "presets/PresetFiles.h"
#include "support/DeclaringXml.h"

using namespace orvane;
using namespace orvane::test;

namespace
{
class EditorSettingsTest : public ::testing::Test
{
  protected:
    ScratchFolder scratch;
    OrvaneAudioProcessor processor;

    juce::File settingsFile() const { return scratch.folder.getChildFile("EditorSettings.xml"); }

    juce::Point<int> openedSize()
    {
        auto editor = openEditorWithUserData(processor, scratch.folder);
        return {editor->getWidth(), editor->getHeight()};
    }
};

struct StoredSettings
{
    const char* name;
    const char* content; // nullptr: no file
    int width, height;
};

const StoredSettings storedSettings[] = {
    {"NoFile", nullptr, 850, 674},
    {"WidestAllowed", R"(<OrvaneEditorSettings width="2000" height="1379"/>)", 1739, 1379},
    {"NarrowestAllowed", R"(<OrvaneEditorSettings width="500" height="400"/>)", 783, 621},
    {"LowerCaseRoot", R"(<orvaneeditorsettings width="1000"/>)", 1000, 793},
    {"HeightFollowsTheWidth", R"(<OrvaneEditorSettings width="1000" height="1300"/>)", 1000, 793},
    {"MissingWidth", R"(<OrvaneEditorSettings height="900"/>)", 850, 674},
    {"WidthNotANumber", R"(<OrvaneEditorSettings width="wide"/>)", 783, 621},
    {"ForeignRoot", R"(<OrvaneState width="1200"/>)", 850, 674},
    {"NotXml", "width=1200", 850, 674},
    {"EmptyFile", "", 850, 674},
    {"DeclaresEntities", R"(<!DOCTYPE x [<!ENTITY a "&&a;">]><OrvaneEditorSettings width="&a;"/>)", 850, 674},
};

class StoredWidth : public EditorSettingsTest, public ::testing::WithParamInterface<StoredSettings>
{
};
} // namespace

TEST_P(StoredWidth, OpensAtTheStoredWidthWithTheHeightFromTheAspectRatio)
{
    const auto& stored = GetParam();
    if (stored.content != nullptr)
    {
        ASSERT_TRUE(settingsFile().replaceWithText(stored.content));
    }
    EXPECT_EQ(openedSize(), juce::Point<int>(stored.width, stored.height));
}

INSTANTIATE_TEST_SUITE_P(EditorSettings, StoredWidth, ::testing::ValuesIn(storedSettings),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The file is read only when it is valid UTF-8 (or UTF-16 with a byte-order mark; JUCE's parser
// otherwise reads past the end of the text), has no processing instruction after its declaration
// (JUCE's parser never returns from one followed by text inside an element) and declares no
// document type or entities (JUCE's parser expands nested entities until the stack overflows).
// All found by fuzzing. A file that is not read gives the default width and stays as it was.
TEST_F(EditorSettingsTest, OnlyValidTextWithoutDeclarationsOrLaterProcessingInstructionsIsRead)
{
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string("<OrvaneEditorSettings width=\"1000\"/>"))
        utf16 += std::string{c, '\0'};
    const struct
    {
        const char* what;
        std::string bytes;
        int width;
    } cases[] = {
        {"ends inside a 4-byte sequence in a quote", "<OrvaneEditorSettings width=\"1000\" note=\"\xf0", 850},
        {"3-byte lead without continuation", "<OrvaneEditorSettings width=\"1000\" note=\"\xe2\x07\"/>", 850},
        {"stray continuation byte", "<OrvaneEditorSettings \x80 width=\"1000\"/>", 850},
        {"processing instruction and text inside the root",
         "<OrvaneEditorSettings width=\"1000\"><?pi?>text</OrvaneEditorSettings>", 850},
        {"declaration first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OrvaneEditorSettings width=\"1000\"/>",
         1000},
        {"valid non-ASCII text", "<OrvaneEditorSettings note=\"W\xc3\xa4rme\" width=\"1000\"/>", 1000},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf<OrvaneEditorSettings width=\"1000\"/>", 1000},
        {"UTF-16 with byte-order mark", utf16, 1000},
        {"the 64-byte crash", "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneEditorSettings width=\"&a;\"/>", 850},
    };
    const auto check = [this](const char* what, const std::string& bytes, int width)
    {
        ASSERT_TRUE(settingsFile().replaceWithData(bytes.data(), bytes.size()));
        EXPECT_EQ(storedEditorWidth(settingsFile()), width) << what;
        juce::MemoryBlock after;
        ASSERT_TRUE(settingsFile().loadFileAsData(after)) << what;
        EXPECT_EQ(after, juce::MemoryBlock(bytes.data(), bytes.size())) << what;
    };
    for (const auto& c : cases)
        check(c.what, c.bytes, c.width);
    // Each of these would open at 1000 (or crash the host) if its declaration were read.
    for (const auto& c : declaringXmlAround("OrvaneEditorSettings", "width=\"1000\"", ""))
        check(c.what, c.bytes, 850);
}

TEST_F(EditorSettingsTest, ClosingStoresTheSizeForTheNextEditor)
{
    {
        auto editor = openEditorWithUserData(processor, scratch.folder);
        editor->setSize(1000, 793);
    }
    const auto xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "OrvaneEditorSettings");
    EXPECT_EQ(xml->getIntAttribute("width"), 1000);
    EXPECT_EQ(xml->getIntAttribute("height"), 793);
    EXPECT_EQ(xml->getNumChildElements(), 0);

    // The framework's default text format: XML header, CR LF line ends, width before height.
    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_LT(text.indexOf("width="), text.indexOf("height="));

    EXPECT_EQ(openedSize(), juce::Point<int>(1000, 793));

    // Only the settings file is left in the folder: no temporary file, no preset folder.
    EXPECT_EQ(
        scratch.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ(scratch.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F(EditorSettingsTest, StoredSizesStayWithinTheLimitsAndReplaceTheOldFile)
{
    ASSERT_TRUE(settingsFile().replaceWithText(R"(<OrvaneEditorSettings width="900" extra="kept?"/>)"));
    struct Case
    {
        int width, height, storedWidth, storedHeight;
    };
    const Case cases[] = {{2400, 1900, 1739, 1379}, {300, 200, 783, 621}, {1200, 952, 1200, 952}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(storeEditorSize(settingsFile(), c.width, c.height));
        const auto xml = juce::parseXML(settingsFile());
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getIntAttribute("width"), c.storedWidth);
        EXPECT_EQ(xml->getIntAttribute("height"), c.storedHeight);
        EXPECT_FALSE(xml->hasAttribute("extra"));
    }
}

TEST_F(EditorSettingsTest, AFolderThatCannotTakeTheFileLeavesEverythingAsItWas)
{
    // A directory where the file should be: the write must fail without harming it.
    ASSERT_TRUE(settingsFile().getChildFile("keep").createDirectory());
    EXPECT_EQ(openedSize(), juce::Point<int>(850, 674));
    EXPECT_TRUE(settingsFile().getChildFile("keep").isDirectory());
    EXPECT_FALSE(storeEditorSize(settingsFile(), 1000, 793));
    EXPECT_EQ(scratch.folder.getNumberOfChildFiles(juce::File::findFiles, "*"), 0) << "no temporary file left";

    // A missing folder is created.
    const auto nested = scratch.folder.getChildFile("a/b/EditorSettings.xml");
    EXPECT_TRUE(storeEditorSize(nested, 1000, 793));
    EXPECT_EQ(storedEditorWidth(nested), 1000);
}

TEST(EditorSettingsLocation, TheDefaultFolderIsOrvaneInTheApplicationDataFolder)
{
    const auto appData = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    EXPECT_EQ(defaultUserDataFolder(), appData.getChildFile("Orvane"));
    EXPECT_EQ(userPresetFolderIn(defaultUserDataFolder()), defaultUserPresetDirectory());

    // The test main moved the home folder, so this editor keeps to scratch space too.
    OrvaneAudioProcessor processor;
    auto editor = openEditor(processor);
    auto& orvaneEditor = *dynamic_cast<OrvaneAudioProcessorEditor*>(editor.get());
    EXPECT_EQ(orvaneEditor.getEditorSettingsFile(), appData.getChildFile("Orvane/EditorSettings.xml"));
    EXPECT_EQ(orvaneEditor.getUserPresetDirectory(), defaultUserPresetDirectory());
    const juce::File home(std::getenv("HOME"));
    EXPECT_TRUE(orvaneEditor.getEditorSettingsFile().isAChildOf(home));
    EXPECT_TRUE(home.getFileName().startsWith("home-")) << "tests must never use the real home folder";
}

// The analyzer's spectrum view is kept beside the size; files from before it existed, or with a
// value this version does not know, open with the input spectrum.
TEST_F(EditorSettingsTest, TheSpectrumViewIsKeptAndOlderFilesOpenWithTheDefault)
{
    const struct
    {
        const char* content;
        SpectrumView view;
    } stored[] = {
        {R"(<OrvaneEditorSettings width="1000" height="793"/>)", SpectrumView::input},
        {R"(<OrvaneEditorSettings width="1000" spectrum="off"/>)", SpectrumView::off},
        {R"(<OrvaneEditorSettings width="1000" spectrum="inputOutput"/>)", SpectrumView::inputAndOutput},
        {R"(<OrvaneEditorSettings width="1000" spectrum="key"/>)", SpectrumView::key},
        {R"(<OrvaneEditorSettings width="1000" spectrum="waterfall"/>)", SpectrumView::input},
        {R"(<OrvaneState spectrum="off"/>)", SpectrumView::input},
    };
    for (const auto& s : stored)
    {
        ASSERT_TRUE(settingsFile().replaceWithText(s.content));
        EXPECT_EQ(storedSpectrumView(settingsFile()), s.view) << s.content;
        auto editor = openEditorWithUserData(processor, scratch.folder);
        auto* analyzer = dynamic_cast<AnalyzerComponent*>(findChild(*editor, "analyzer"));
        ASSERT_NE(analyzer, nullptr);
        EXPECT_EQ(analyzer->getSpectrumView(), s.view) << s.content;
    }
    EXPECT_EQ(storedSpectrumView(scratch.folder.getChildFile("missing.xml")), SpectrumView::input);

    // Each choice survives closing and reopening, together with the width.
    for (const auto view : {SpectrumView::off, SpectrumView::inputAndOutput, SpectrumView::key, SpectrumView::input})
    {
        {
            auto editor = openEditorWithUserData(processor, scratch.folder);
            editor->setSize(1000, 793);
            dynamic_cast<AnalyzerComponent*>(findChild(*editor, "analyzer"))->setSpectrumView(view);
        }
        const auto xml = juce::parseXML(settingsFile());
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("spectrum"), spectrumViewText(view));
        EXPECT_EQ(xml->getIntAttribute("width"), 1000);
        EXPECT_EQ(storedSpectrumView(settingsFile()), view);
    }
}

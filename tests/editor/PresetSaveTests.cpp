// The save panel inside a headless editor: what it offers when opened, its field limits, the
// "New Category..." flow, and what SAVE, Return and CANCEL do.

#include "editor/PresetPanelTestSupport.h"

using namespace orvane;
using namespace orvane::test;

namespace
{
// Adds the save panel's own fields to the shared fixture. The accessors look their child up in the
// open editor on each call, so open() has to run before any of them is used.
class PresetSaveTest : public PresetEditorTest
{
  protected:
    juce::TextEditor& field(const char* id) { return *dynamic_cast<juce::TextEditor*>(findChild(savePanel(), id)); }
    juce::TextEditor& nameField() { return field("presetName"); }
    juce::TextEditor& newCategoryField() { return field("newCategory"); }
    juce::ComboBox& categoryBox() { return *dynamic_cast<juce::ComboBox*>(findChild(savePanel(), "presetCategory")); }

    // A failed assert leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    void openPanel()
    {
        clickButton(*editor, "Preset Save");
        ASSERT_TRUE(savePanel().isVisible());
    }

    // Keeps the order of the box, so the comparisons below check the order of the categories as
    // well as their presence.
    juce::StringArray offeredItems()
    {
        juce::StringArray items;
        for (int i = 0; i < categoryBox().getNumItems(); ++i)
            items.add(categoryBox().getItemText(i));
        return items;
    }

    // Finds the item by its text but selects it by its id, since ids need not match positions. The
    // synchronous notification lets the panel react, for instance by showing the new category
    // field, before this returns.
    void chooseCategory(const juce::String& text)
    {
        for (int i = 0; i < categoryBox().getNumItems(); ++i)
            if (categoryBox().getItemText(i) == text)
            {
                categoryBox().setSelectedId(categoryBox().getItemId(i), juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << text << " is not offered";
    }

    void type(juce::TextEditor& editorField, const juce::String& text)
    {
        // Typed, not set: the length limits apply to typing and pasting.
        editorField.clear();
        // The clear above makes this replace the text the panel filled in instead of adding to it.
        // An empty text leaves the field blank.
        editorField.insertTextAtCaret(text);
    }
};
} // namespace

TEST_F(PresetSaveTest, WithOnlyFactoryPresetsItOffersUserAndANewCategory)
{
    open();
    // The browser is opened first so that opening the save panel has something to close.
    clickButton(*editor, "Preset Name");
    openPanel();
    EXPECT_FALSE(browser().isVisible()) << "the save panel closes the browser";
    // Children with a higher index are drawn later, so the panel lies above the browser.
    EXPECT_GT(editor->getIndexOfChildComponent(&savePanel()), editor->getIndexOfChildComponent(&browser()))
        << "brought to the front";

    EXPECT_EQ(offeredItems(), juce::StringArray({"User", "New Category..."}));
    EXPECT_EQ(categoryBox().getText(), "User");
    EXPECT_FALSE(newCategoryField().isVisible());
    EXPECT_EQ(nameField().getText(), "My Preset") << "instead of \"Default\"";
    EXPECT_EQ(savePanel().selectedCategory(), "User");
}

TEST_F(PresetSaveTest, OffersTheUserCategoriesAndStartsFromTheCurrentPreset)
{
    // The one-letter file stems fix the order of the files, and the offered categories follow it:
    // "a" gives Strings, "b" gives Brass without its outer spaces, "c" repeats Strings and adds
    // nothing, and "d" is dropped because Vocals is a factory category.
    writeUserPreset("Strings", "Cello", 70.0f, "a");
    writeUserPreset(" Brass ", "Horn", 60.0f, "b");
    writeUserPreset("Strings", "Violin", 50.0f, "c");
    writeUserPreset("Vocals", "Mine", 40.0f, "d"); // a factory category is never offered
    open();

    openPanel();
    EXPECT_EQ(offeredItems(), juce::StringArray({"Strings", "Brass", "New Category..."}));
    EXPECT_EQ(categoryBox().getText(), "Strings") << "current preset is a factory one: the first is chosen";

    // After loading a user preset, the panel starts from its category and name.
    for (int i = 0; i < 73; ++i)
        clickButton(*editor, "Preset Next"); // from Utility/Default past the factory rows and "a" to "b"
    // The number of clicks depends on how many factory presets lie on the way, so a change to the
    // factory list can move this target. The assert stops the test there, before the panel is
    // compared with the wrong preset.
    ASSERT_EQ(shownPresetName(), "Horn");
    // This second opening has to take its category and name from the preset that is current now,
    // not keep what the first one offered.
    openPanel();
    EXPECT_EQ(categoryBox().getText(), "Brass");
    EXPECT_EQ(nameField().getText(), "Horn");
}

TEST_F(PresetSaveTest, FieldsTakeAtMost48And32Characters)
{
    open();
    openPanel();
    // 60 characters exceed both limits. The 48 that fit the name are eight whole groups of six,
    // while the 32 that fit the category are five groups and "ab".
    const auto sixty = juce::String::repeatedString("abcdef", 10);
    type(nameField(), sixty);
    EXPECT_EQ(nameField().getText(), sixty.substring(0, 48));
    // The category field is shown only while this item is selected, so it is chosen before typing.
    chooseCategory("New Category...");
    type(newCategoryField(), sixty);
    EXPECT_EQ(newCategoryField().getText(), sixty.substring(0, 32));
}

TEST_F(PresetSaveTest, SavingWritesTheFileClosesThePanelAndMakesItCurrent)
{
    open();
    openPanel();
    type(nameField(), "Warm Vox");
    clickButton(savePanel(), "save");
    EXPECT_FALSE(savePanel().isVisible());
    // The file name is made of category and preset name, joined by " - ".
    EXPECT_EQ(presetFileNames(), juce::StringArray("User - Warm Vox.orvanepreset"));
    EXPECT_EQ(shownPresetName(), "Warm Vox");

    // Return in the name field saves too; the same name again asks before anything is written.
    openPanel();
    // The panel now offers the name just saved, so pressing Return without typing runs into the
    // existing file.
    EXPECT_EQ(nameField().getText(), "Warm Vox");
    pressReturn(nameField());
    EXPECT_TRUE(dialog().isVisible());
    answerDialog("KEEP BOTH");
    EXPECT_FALSE(savePanel().isVisible());
    // The numbered file comes first because the names are sorted and a space sorts before a dot.
    EXPECT_EQ(presetFileNames(), juce::StringArray({"User - Warm Vox 2.orvanepreset", "User - Warm Vox.orvanepreset"}));
}

// Saving under a name the category already has asks: Cancel writes nothing and keeps the panel,
// Keep both gives the new preset a numbered name (so no two rows look alike), Replace rewrites the
// old preset's file in place.
TEST_F(PresetSaveTest, ATakenNameAsksToReplaceOrKeepBoth)
{
    open();
    openPanel();
    type(nameField(), "Once Only");
    clickButton(savePanel(), "save");
    ASSERT_EQ(presetFileNames(), juce::StringArray("User - Once Only.orvanepreset"));
    const auto original = presetFolder().getChildFile("User - Once Only.orvanepreset");
    // Kept to show later that KEEP BOTH leaves the first file's text as it was.
    const auto originalText = original.loadFileAsString();

    // Moves a parameter away from the saved state, so the preset bar has a change to mark and the
    // next saves hold something other than the first file.
    setParameter(processor, "depth", 80.0f);
    // Goes through the panel up to the open question and leaves it unanswered, so each caller must
    // follow with answerDialog. The index check makes sure the question lies above the panel,
    // where it can be clicked.
    const auto saveOnceOnlyAgain = [this]
    {
        openPanel();
        type(nameField(), "Once Only");
        clickButton(savePanel(), "save");
        ASSERT_TRUE(dialog().isVisible());
        EXPECT_EQ(dialog().getQuestion().title, "Preset Exists");
        EXPECT_GT(editor->getIndexOfChildComponent(&dialog()), editor->getIndexOfChildComponent(&savePanel()));
        for (const char* button : {"CANCEL", "REPLACE", "KEEP BOTH"})
            EXPECT_NE(findChild(dialog(), button), nullptr) << button;
    };

    saveOnceOnlyAgain();
    answerDialog("CANCEL");
    EXPECT_TRUE(savePanel().isVisible()) << "back to the panel with what was typed";
    EXPECT_EQ(nameField().getText(), "Once Only");
    EXPECT_EQ(presetFileNames(), juce::StringArray("User - Once Only.orvanepreset"));
    // The star marks the depth change, which is still unsaved after CANCEL. shownPresetText runs
    // the display timer's callback itself, so nothing here waits for the timer.
    EXPECT_EQ(shownPresetText(), "Once Only *");

    saveOnceOnlyAgain();
    answerDialog("KEEP BOTH");
    EXPECT_FALSE(savePanel().isVisible());
    EXPECT_EQ(presetFileNames(),
              juce::StringArray({"User - Once Only 2.orvanepreset", "User - Once Only.orvanepreset"}));
    EXPECT_EQ(original.loadFileAsString(), originalText);
    // The star is gone because KEEP BOTH has saved the changed state, and the numbered copy is now
    // the current preset.
    EXPECT_EQ(shownPresetText(), "Once Only 2");
    clickButton(*editor, "Preset Name");
    // Only the User rows are collected, as the browser lists the factory presets too. Here the
    // plain name comes before the numbered one, the reverse of the sorted file names above.
    std::vector<juce::String> rows;
    for (const auto& entry : browser().getEntries())
        if (entry.category == "User")
            rows.push_back(entry.name);
    EXPECT_EQ(rows, (std::vector<juce::String>{"Once Only", "Once Only 2"})) << "two rows that can be told apart";
    clickButton(*editor, "Preset Name");

    // A third value, unlike the 80 in the numbered copy, so the number read back below can only
    // come from the REPLACE save.
    setParameter(processor, "depth", 90.0f);
    saveOnceOnlyAgain();
    answerDialog("REPLACE");
    EXPECT_FALSE(savePanel().isVisible());
    // Still two files: replacing adds none and leaves the numbered copy in place.
    EXPECT_EQ(presetFileNames(),
              juce::StringArray({"User - Once Only 2.orvanepreset", "User - Once Only.orvanepreset"}));
    // Reads the file from disk, because the name in the preset bar alone would not show that the
    // new depth was written. The preset name is an attribute of the root, and each parameter is a
    // child with an id and a value.
    const auto replaced = juce::parseXML(original);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getStringAttribute("presetName"), "Once Only");
    EXPECT_EQ(replaced->getChildByAttribute("id", "depth")->getDoubleAttribute("value"), 90.0);
    EXPECT_EQ(shownPresetText(), "Once Only");
}

TEST_F(PresetSaveTest, TheNewCategoryFieldAppearsOnlyForNewCategory)
{
    writeUserPreset("Strings", "Cello", 70.0f);
    open();
    openPanel();
    chooseCategory("New Category...");
    EXPECT_TRUE(newCategoryField().isVisible());
    chooseCategory("Strings");
    EXPECT_FALSE(newCategoryField().isVisible());
    EXPECT_EQ(savePanel().selectedCategory(), "Strings");

    // The cases build on each other, so their order matters. The second saves "User - Keys"; the
    // third is sent from Drums to User, finds that name taken and ends up as "Keys 2".
    struct Case
    {
        const char* typedCategory;
        const char* savedFile;
        bool nameTaken;
    };
    // Blank means "User"; a factory name is never created, it saves into "User" as well.
    const Case cases[] = {{"  Pads ", "Pads - Keys.orvanepreset", false},
                          {"", "User - Keys.orvanepreset", false},
                          {"Drums", "User - Keys 2.orvanepreset", true}};
    for (const auto& c : cases)
    {
        // Every save closes the panel, so each case has to open it and choose the new category
        // item again.
        openPanel();
        chooseCategory("New Category...");
        EXPECT_TRUE(newCategoryField().isVisible());
        type(nameField(), "Keys");
        type(newCategoryField(), c.typedCategory);
        // Return in the category field saves just as it does in the name field.
        pressReturn(newCategoryField());
        EXPECT_EQ(dialog().isVisible(), c.nameTaken) << c.typedCategory;
        if (c.nameTaken)
            answerDialog("KEEP BOTH");
        EXPECT_FALSE(savePanel().isVisible()) << c.typedCategory;
        EXPECT_TRUE(presetFolder().getChildFile(c.savedFile).existsAsFile()) << c.savedFile;
    }
    openPanel();
    // The files are now Pads - Keys, Strings - Cello, User - Keys and User - Keys 2, which gives
    // three categories with User listed once. Drums is absent because nothing was saved under it.
    EXPECT_EQ(offeredItems(), juce::StringArray({"Pads", "Strings", "User", "New Category..."}))
        << "in the order of the files' names";
    EXPECT_EQ(categoryBox().getText(), "User") << "the category of the last save";
}

TEST_F(PresetSaveTest, ABlankNameSavesNothingAndCancelCloses)
{
    open();
    openPanel();
    // Spaces only, so the name is not empty as typed but counts as blank.
    type(nameField(), "   ");
    clickButton(savePanel(), "save");
    EXPECT_TRUE(savePanel().isVisible());
    EXPECT_TRUE(presetFileNames().isEmpty());

    clickButton(savePanel(), "cancel");
    EXPECT_FALSE(savePanel().isVisible());
    EXPECT_TRUE(presetFileNames().isEmpty());
}

namespace
{
// Pixels of the failure line's red in the panel's free space under the fields.
int redPixelsUnderTheFields(SavePanel& panel)
{
    // At scale 1 one image pixel is one panel unit, so the scaled design coordinates below can be
    // used as pixel positions.
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    // The area is given in the 995 x 425 design space and scaled to the panel's real size. In a
    // panel 255 high the factor is 0.6, and design rows 214 to 244 become pixel rows 128 up to but
    // not including 146.
    const auto sx = (float) panel.getWidth() / 995.0f;
    const auto sy = (float) panel.getHeight() / 425.0f;
    int count = 0;
    for (int y = (int) (214.0f * sy); y < (int) (244.0f * sy); ++y)
        for (int x = (int) (44.0f * sx); x < (int) (955.0f * sx); ++x)
        {
            // Red must be strong and also well above green, so grey and white do not count: 200,
            // 200, 200 is skipped, while 200, 80, 80 is counted.
            const auto pixel = image.getPixelAt(x, y);
            count += pixel.getRed() > 120 && pixel.getRed() > pixel.getGreen() + 60 ? 1 : 0;
        }
    return count;
}
} // namespace

// A save that cannot be written keeps the panel open with what was typed and says why, in one
// line under the fields; opening the panel again starts without it.
TEST_F(PresetSaveTest, AFailedSaveSaysWhyAndKeepsThePanelOpen)
{
    // Each case puts an obstacle on disk with block and takes it away with unblock. The reason is
    // only the start of the message, since the second one goes on after its opening bracket.
    struct Case
    {
        const char* what;
        std::function<void()> block, unblock;
        const char* reason;
    };
    // The very path the save will write to. The lambdas below hold this and the parent folder by
    // reference, so both must outlive the loop.
    const auto blocker = presetFolder().getChildFile("User - Warm Vox.orvanepreset");
    const auto presetsParent = presetFolder().getParentDirectory();
    const Case cases[] = {
        {"a folder where the file must go", [&] { blocker.createDirectory(); }, [&] { blocker.deleteRecursively(); },
         "Could not save the preset: \"User - Warm Vox.orvanepreset\" already exists"},
        {"a file where the preset folder must go",
         [&]
         {
             // The case before has left a real preset folder behind. It has to go before a plain
             // file can take its parent's place and keep the folder from being created.
             presetsParent.deleteRecursively();
             presetsParent.replaceWithText("in the way");
         },
         [&] { presetsParent.deleteFile(); }, "Could not create the preset folder ("},
    };
    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.block();
        openPanel();
        type(nameField(), "Warm Vox");
        clickButton(savePanel(), "save");
        EXPECT_TRUE(savePanel().isVisible());
        EXPECT_EQ(nameField().getText(), "Warm Vox");
        EXPECT_TRUE(savePanel().getFailure().startsWith(c.reason)) << savePanel().getFailure();
        EXPECT_FALSE(savePanel().getFailure().containsAnyOf("\r\n"));
        // Shows that the message is really drawn and not just stored in the panel.
        EXPECT_GT(redPixelsUnderTheFields(savePanel()), 20);
        // Only files are listed, so the folder blocking the path in the first case does not count.
        EXPECT_TRUE(presetFileNames().isEmpty());

        clickButton(savePanel(), "cancel");
        // The obstacle is still in place here, so the message disappears because the panel was
        // opened anew, not because the cause has gone.
        openPanel();
        EXPECT_TRUE(savePanel().getFailure().isEmpty());
        EXPECT_EQ(redPixelsUnderTheFields(savePanel()), 0);
        c.unblock();
        type(nameField(), "Warm Vox");
        // The same save now succeeds, which shows that the failed attempt left nothing behind that
        // blocks a second one.
        clickButton(savePanel(), "save");
        EXPECT_FALSE(savePanel().isVisible());
        EXPECT_EQ(presetFileNames(), juce::StringArray("User - Warm Vox.orvanepreset"));
        presetFolder().getChildFile("User - Warm Vox.orvanepreset").deleteFile();
    }
}

TEST(PresetSaveComponent, ChildrenScaleFromTheDesignSpace)
{
    SavePanel panel;
    // The panel stands alone here, without an editor. Setting the size lays out the children at
    // once, so their bounds can be read without running messages.
    panel.setSize(597, 255); // 0.6 of 995 x 425
    const struct
    {
        const char* child;
        juce::Rectangle<int> bounds;
    } placements[] = {{"presetName", {26, 86, 252, 32}},
                      {"presetCategory", {302, 86, 126, 32}},
                      {"newCategory", {443, 86, 128, 32}},
                      {"cancel", {439, 199, 62, 25}},
                      {"save", {513, 199, 65, 25}}};
    for (const auto& placement : placements)
    {
        auto* child = findChild(panel, placement.child);
        ASSERT_NE(child, nullptr) << placement.child;
        EXPECT_EQ(child->getBounds(), placement.bounds) << placement.child;
    }
}

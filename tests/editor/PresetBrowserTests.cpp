// The preset browser inside a headless editor: opening, the category column, choosing rows with
// synthetic clicks, the context menus of user rows and the rename dialogs they lead to.

#include "editor/PresetPanelTestSupport.h"

using namespace orvane;
using namespace orvane::test;

namespace
{
// Drives the preset browser inside a headless editor with synthetic clicks, then checks the shown
// names, the parameters and the preset files on disk. The fixture replaces the hooks that would
// show a popup menu or a rename prompt with lambdas that record the request and its callback; a
// test plays the user by calling that callback through answerMenu or answerPrompt. Delete
// confirmations are not recorded: they appear in the editor's own dialog and are answered there.
// open() has to run before any click, because it creates the editor and installs the hooks. The
// PresetBrowserComponent tests at the end use a bare Browser with no editor around it.
class PresetBrowserTest : public PresetEditorTest
{
  protected:
    // One request to show a context menu. The items are read out when the menu is shown, because
    // the hook receives the menu by reference and the tests look at it later.
    struct ShownMenu
    {
        std::vector<MenuItemText> items;
        juce::PopupMenu::Options options;
        // Takes the id of the chosen item: 1 renames, 2 deletes, and 0 stands for a menu dismissed
        // without a choice.
        std::function<void(int)> answer;
    };
    // Grows by one for each menu shown and is not cleared during a test, so menus[1] is the second
    // menu since open().
    std::vector<ShownMenu> menus;

    struct ShownPrompt
    {
        OrvaneAudioProcessorEditor::TextPrompt prompt;
        OrvaneAudioProcessorEditor::TextPromptCallback answer;
    };
    // Collected like the menus. A rename that fails adds a second prompt, so the size also tells
    // whether the editor asked again.
    std::vector<ShownPrompt> prompts;

    // Hides the base fixture's open() and calls it first, since both hooks belong to objects that
    // exist once the editor is open. The lambdas write into the fixture, which outlives the
    // editor, so recorded callbacks can still be called after the editor is destroyed.
    void open()
    {
        PresetEditorTest::open();
        browser().showMenu = [this](const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                    std::function<void(int)> answer) {
            menus.push_back({itemsOf(menu), options, std::move(answer)});
        };
        orvaneEditor().showTextPrompt = [this](const OrvaneAudioProcessorEditor::TextPrompt& prompt,
                                               OrvaneAudioProcessorEditor::TextPromptCallback answer) {
            prompts.push_back({prompt, std::move(answer)});
        };
    }

    // Answers the last menu or dialog shown, as the user would.
    void answerMenu(int result)
    {
        // Calling back() on an empty vector is undefined, so a missing menu is reported as a test
        // failure and the helper returns.
        if (menus.empty())
            return ADD_FAILURE() << "no menu was shown";
        const auto answer = menus.back().answer;
        answer(result);
    }

    void answerPrompt(int result, const juce::String& text)
    {
        if (prompts.empty())
            return ADD_FAILURE() << "no dialog was shown";
        // Copied before the call because the callback may itself show a prompt. When renaming to
        // "Viola" fails, a second prompt is pushed while the first callback is still running; the
        // vector may reallocate then and destroy the function being executed.
        const auto answer = prompts.back().answer;
        answer(result, text);
    }

    void openBrowser()
    {
        // The name button toggles, so clicking it while the browser is visible would close it.
        if (!browser().isVisible())
            clickButton(*editor, "Preset Name");
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(browser().isVisible());
    }

    void clickCategory(const juce::String& category)
    {
        leftClick(browser(), browser().categoryRowArea(categoryRow(category)));
    }
    // The click lands on a row number in the list on screen, so the category has to be the shown
    // one first, through clickCategory or a right click on its row.
    void clickPreset(const juce::String& category, const juce::String& name)
    {
        leftClick(browser(), browser().presetRowArea(presetRow(category, name)));
    }
};

// Gives the index into factoryPresetSpecs(), not a row on screen, or -1 when no factory preset has
// that category and name.
int factoryRowOf(const juce::String& category, const juce::String& name)
{
    const auto& specs = factoryPresetSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
        if (category == specs[i].category && name == specs[i].name)
            return (int) i;
    return -1;
}
} // namespace

TEST_F(PresetBrowserTest, TheNameButtonOpensAndClosesTheBrowserOverTheControls)
{
    open();
    EXPECT_FALSE(browser().isVisible());
    clickButton(*editor, "Preset Save");
    ASSERT_TRUE(savePanel().isVisible());

    clickButton(*editor, "Preset Name");
    EXPECT_TRUE(browser().isVisible());
    EXPECT_FALSE(savePanel().isVisible()) << "opening the browser closes the save panel";
    // JUCE paints children with a higher index over those with a lower one, so a greater index
    // means the browser covers the other component.
    EXPECT_GT(editor->getIndexOfChildComponent(&browser()), editor->getIndexOfChildComponent(&savePanel()))
        << "brought to the front";
    EXPECT_GT(editor->getIndexOfChildComponent(&browser()),
              editor->getIndexOfChildComponent(findChild(*editor, "Processing Mode")));

    clickButton(*editor, "Preset Name");
    EXPECT_FALSE(browser().isVisible());

    // The second click on the name button closed the browser, so it is opened again to try its own
    // close button.
    openBrowser();
    leftClick(browser(), browser().closeButtonArea());
    EXPECT_FALSE(browser().isVisible());
}

TEST_F(PresetBrowserTest, CategoriesAreTheFactoryOnesInOrderThenUserOnesInFileOrder)
{
    open();
    const auto& factoryOrder = factoryCategoryOrder();
    EXPECT_EQ(browser().getCategories(), std::vector<juce::String>(factoryOrder.begin(), factoryOrder.end()));

    // Ordered by file name, not by category name; a user preset in a factory category adds none.
    writeUserPreset("Zed", "One", 10.0f, "a first");
    writeUserPreset("Alpha", "Two", 20.0f, "b second");
    writeUserPreset("Zed", "Three", 30.0f, "c third");
    writeUserPreset("Vocals", "Mine", 40.0f, "d fourth");
    // The four files were written after the editor opened, so the list has to pick them up by the
    // time the browser is shown.
    openBrowser();

    // "Zed" comes before "Alpha" because its file "a first" sorts ahead of "b second". "c third"
    // names Zed again and adds no second row, and "Vocals" is already among the factory
    // categories.
    auto expected = std::vector<juce::String>(factoryOrder.begin(), factoryOrder.end());
    expected.push_back("Zed");
    expected.push_back("Alpha");
    EXPECT_EQ(browser().getCategories(), expected);
    EXPECT_EQ(browser().getShownCategory(), "Utility");
}

TEST_F(PresetBrowserTest, ChoosingACategoryThenARowLoadsThePresetAndClosesTheBrowser)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();

    const auto& specs = factoryPresetSpecs();
    const int row = factoryRowOf("Drums", "Tom Resonance");
    // Stops the test before row is used as an index: -1 cast to size_t would read far outside the
    // specs.
    ASSERT_GE(row, 0);
    openBrowser();
    clickCategory("Drums");
    EXPECT_EQ(browser().getShownCategory(), "Drums");
    clickPreset("Drums", "Tom Resonance");
    EXPECT_FALSE(browser().isVisible());
    EXPECT_EQ(shownPresetName(), "Tom Resonance");
    // The expected values come from the factory table itself, so retuning a preset there does not
    // break this test.
    EXPECT_NEAR(plainValue(processor, "depth"), specs[(size_t) row].depth, 0.05f);
    EXPECT_NEAR(plainValue(processor, "release"), specs[(size_t) row].releaseMs, 0.5f);

    // Reopened, the browser shows the loaded preset's category.
    openBrowser();
    EXPECT_EQ(browser().getShownCategory(), "Drums");
    clickCategory("Strings");
    clickPreset("Strings", "Warm Cello");
    EXPECT_EQ(shownPresetName(), "Warm Cello");
    EXPECT_NEAR(plainValue(processor, "depth"), 77.0f, 0.05f);
}

// The same right click that opens a menu on a user row must select a factory category or load a
// factory preset, and the empty list of menus proves none was requested.
TEST_F(PresetBrowserTest, RightClicksOnFactoryRowsActLikeLeftClicks)
{
    open();
    openBrowser();
    rightClick(browser(), browser().categoryRowArea(categoryRow("Vocals")));
    EXPECT_EQ(browser().getShownCategory(), "Vocals");
    EXPECT_TRUE(browser().isVisible());

    rightClick(browser(), browser().presetRowArea(presetRow("Vocals", "Nasal Control")));
    EXPECT_TRUE(menus.empty()) << "factory rows have no menu";
    EXPECT_EQ(shownPresetName(), "Nasal Control");
    EXPECT_FALSE(browser().isVisible());
}

TEST_F(PresetBrowserTest, UserRowsOfferRenameAndDelete)
{
    // The menus are first checked without an editor, because the other tests answer by number:
    // answerMenu(1) means rename and answerMenu(2) means delete only while these ids hold.
    const struct
    {
        juce::PopupMenu menu;
        const char* renameText;
        const char* deleteText;
    } menusToCheck[] = {{Browser::categoryMenu(), "Rename Category", "Delete Category"},
                        {Browser::presetMenu(), "Rename Preset", "Delete Preset"}};
    for (const auto& check : menusToCheck)
    {
        const auto items = itemsOf(check.menu);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].id, 1);
        EXPECT_EQ(items[0].text, check.renameText);
        EXPECT_EQ(items[1].id, 2);
        EXPECT_EQ(items[1].text, check.deleteText);
    }

    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();
    openBrowser();
    rightClick(browser(), browser().categoryRowArea(categoryRow("Strings")));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items[0].text, "Rename Category");
    EXPECT_EQ(browser().getShownCategory(), "Strings");

    // The right click on "Strings" also made it the shown category, so its preset row can be
    // clicked without choosing the category first.
    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Warm Cello")));
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[1].items[0].text, "Rename Preset");
    EXPECT_EQ(shownPresetName(), "Default") << "a menu click loads nothing";
    EXPECT_TRUE(browser().isVisible());

    // Dismissing either menu changes nothing.
    for (const auto& menu : std::vector<ShownMenu>(menus))
        menu.answer(0);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Warm Cello.orvanepreset"));
}

// Deleting asks first, in the editor's own dialog; cancelling (the button or Escape) keeps the
// file, and the browser stays in the category it was showing.
TEST_F(PresetBrowserTest, DeletingFromTheMenusAsksThenRemovesTheFiles)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    writeUserPreset("Strings", "Bright Violin", 60.0f);
    writeUserPreset("Brass", "Horn", 50.0f);
    writeUserPreset("Brass", "Tuba", 40.0f);
    open();
    openBrowser();
    const auto all = presetFileNames();

    clickCategory("Strings");
    // Both ways of cancelling run through the same checks. The lambdas are wrapped in
    // std::function because the elements of an initializer list need one common type. Each pass
    // must leave the browser open on "Strings", or the next right click would miss the row.
    for (const auto& cancel :
         {std::function<void()>([this] { answerDialog("CANCEL"); }),
          std::function<void()>([this] { dialog().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); })})
    {
        rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Warm Cello")));
        answerMenu(2);
        ASSERT_TRUE(dialog().isVisible());
        EXPECT_EQ(dialog().getQuestion().title, "Delete Preset");
        EXPECT_TRUE(dialog().getQuestion().message.contains("\"Warm Cello\"")) << dialog().getQuestion().message;
        EXPECT_GT(editor->getIndexOfChildComponent(&dialog()), editor->getIndexOfChildComponent(&browser()));
        EXPECT_EQ(browser().getShownCategory(), "Strings") << "asking moves the browser nowhere";
        cancel();
        EXPECT_FALSE(dialog().isVisible());
        EXPECT_EQ(presetFileNames(), all);
    }

    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Warm Cello")));
    answerMenu(2);
    answerDialog("DELETE");
    // The names are compared in sorted order, so the Brass files come first although the Strings
    // ones were written before them.
    EXPECT_EQ(presetFileNames(), juce::StringArray({"Brass - Horn.orvanepreset", "Brass - Tuba.orvanepreset",
                                                    "Strings - Bright Violin.orvanepreset"}));
    // 35 is the depth of the untouched default settings. The deleted preset held 77, so a load
    // along the way would show here.
    EXPECT_NEAR(plainValue(processor, "depth"), 35.0f, 0.05f) << "deleting changes no parameter";
    EXPECT_TRUE(browser().isVisible());
    EXPECT_EQ(browser().getShownCategory(), "Strings") << "the browser stays where it was";

    rightClick(browser(), browser().categoryRowArea(categoryRow("Brass")));
    answerMenu(2);
    EXPECT_EQ(dialog().getQuestion().title, "Delete Category");
    // The count in the question covers the category's own files, here Horn and Tuba.
    EXPECT_TRUE(dialog().getQuestion().message.contains("its 2 presets")) << dialog().getQuestion().message;
    answerDialog("CANCEL");
    // Horn, Tuba and the remaining Bright Violin: cancelling removed none of them.
    EXPECT_EQ(presetFileNames().size(), 3);
    rightClick(browser(), browser().categoryRowArea(categoryRow("Brass")));
    answerMenu(2);
    answerDialog("DELETE");
    EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Bright Violin.orvanepreset"));
    const auto& categories = browser().getCategories();
    EXPECT_EQ(std::count(categories.begin(), categories.end(), juce::String("Brass")), 0);
}

// A context menu opens where the user clicked, not at the browser's edge.
TEST_F(PresetBrowserTest, ContextMenusOpenAtThePointer)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();
    openBrowser();
    const auto categoryArea = browser().categoryRowArea(categoryRow("Strings"));
    rightClick(browser(), categoryArea);
    // Taken after the first right click, which put "Strings" on show, so that the row belongs to
    // the list being displayed.
    const auto presetArea = browser().presetRowArea(presetRow("Strings", "Warm Cello"));
    rightClick(browser(), presetArea);
    ASSERT_EQ(menus.size(), 2u);
    for (const auto& [menu, area] : {std::pair{menus[0], categoryArea}, std::pair{menus[1], presetArea}})
    {
        // The synthetic click goes to the centre of the area, so that point in screen coordinates
        // is where the menu has to open.
        const auto pointer = browser().localPointToGlobal(area.getCentre());
        EXPECT_EQ(menu.options.getTargetScreenArea().getPosition(), pointer);
        EXPECT_TRUE(menu.options.getTargetScreenArea().isEmpty()) << "placed at the point, not beside an area";
        EXPECT_EQ(menu.options.getTargetComponent(), &browser());
    }
}

// The rename dialogs are the editor's own, in the save panel's place and look.
TEST_F(PresetBrowserTest, RenameDialogsAreTheEditorsOwn)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();
    // Removes the recording hook that open() installed, so the editor falls back to its own
    // dialog. The browser's menu hook stays, which is why answerMenu still works below.
    orvaneEditor().showTextPrompt = nullptr;
    openBrowser();
    clickCategory("Strings");
    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Warm Cello")));
    answerMenu(1);
    ASSERT_TRUE(dialog().isVisible());
    EXPECT_EQ(dialog().getBounds(), savePanel().getBounds());
    EXPECT_EQ(dialog().getQuestion().title, "Rename Preset");
    // Its card is drawn like the save panel's.
    const auto image = dialog().createComponentSnapshot(dialog().getLocalBounds(), false, 1.0f);
    const auto panel = juce::Colour(0xFFEEE8E3);
    const auto pixel = image.getPixelAt(dialog().getWidth() / 2, dialog().getHeight() - 8);
    // The red and blue differences are added together and may come to 2 at most, which leaves room
    // for rounding in the drawing.
    EXPECT_LE(std::abs(pixel.getRed() - panel.getRed()) + std::abs(pixel.getBlue() - panel.getBlue()), 2);

    auto* field = dynamic_cast<juce::TextEditor*>(findChild(dialog(), "dialogField"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->getText(), "Warm Cello");
    field->clear();
    // insertTextAtCaret passes through the field's input filter as typing does, whereas setText
    // bypasses it. Sixty characters go in and the field must keep just maximumNameLength of them.
    field->insertTextAtCaret(juce::String::repeatedString("x", 60));
    EXPECT_EQ(field->getText().length(), SavePanel::maximumNameLength);
    field->setText("Dark Cello", false);
    pressReturn(*field);
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Dark Cello.orvanepreset"));
}

TEST_F(PresetBrowserTest, RenamingAPresetMovesItsFileAndMakesItCurrent)
{
    writeUserPreset("Strings", "Warm Cello", 77.0f);
    open();
    openBrowser();
    clickCategory("Strings");
    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Warm Cello")));
    answerMenu(1);

    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].prompt.title, "Rename Preset");
    EXPECT_EQ(prompts[0].prompt.message, "Enter a new preset name.");
    EXPECT_EQ(prompts[0].prompt.fieldName, "name");
    EXPECT_EQ(prompts[0].prompt.initialText, "Warm Cello");

    // The spaces around the name must be trimmed, both in the file name and in the attributes
    // stored inside the file.
    prompts[0].answer(1, "  Dark Cello ");
    EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Dark Cello.orvanepreset"));
    // "Default" was loaded until now, so the rename also made this preset the current one.
    EXPECT_EQ(shownPresetName(), "Dark Cello");
    const auto xml = juce::parseXML(presetFolder().getChildFile("Strings - Dark Cello.orvanepreset"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Dark Cello");
    EXPECT_EQ(xml->getStringAttribute("presetCategory"), "Strings");

    // The same name again moves the file to the next free number; a cancelled or blank answer
    // changes nothing.
    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Dark Cello")));
    answerMenu(1);
    answerPrompt(1, "Dark Cello");
    EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Dark Cello 2.orvanepreset"));
    for (const auto& [result, text] : {std::pair{0, juce::String("Other")}, std::pair{1, juce::String("   ")}})
    {
        // The row is still found as "Dark Cello": the added 2 belongs to the file name, not to the
        // preset's name. The two answers are a cancel that carries text and a confirmation of
        // blanks alone.
        rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Dark Cello")));
        answerMenu(1);
        answerPrompt(result, text);
        EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Dark Cello 2.orvanepreset"));
    }
}

TEST_F(PresetBrowserTest, RenamingACategoryMovesItsFilesAndTheBrowserFollows)
{
    writeUserPreset("Strings", "Cello", 77.0f);
    writeUserPreset("Strings", "Violin", 60.0f);
    writeUserPreset("Bowed", "Cello", 50.0f);
    open();
    openBrowser();

    // The cases run in order on the same files. The two refused names must leave "Strings" in
    // place, because the third case looks up that row again before merging it into "Bowed".
    struct Case
    {
        const char* newName;
        juce::StringArray filesAfter;
    };
    // A factory name or a blank one is refused; renaming into an existing category merges,
    // numbering the names that collide.
    const Case cases[] = {
        {"Drums", {"Bowed - Cello.orvanepreset", "Strings - Cello.orvanepreset", "Strings - Violin.orvanepreset"}},
        {"  ", {"Bowed - Cello.orvanepreset", "Strings - Cello.orvanepreset", "Strings - Violin.orvanepreset"}},
        {"Bowed", {"Bowed - Cello 2.orvanepreset", "Bowed - Cello.orvanepreset", "Bowed - Violin.orvanepreset"}},
    };
    for (const auto& c : cases)
    {
        rightClick(browser(), browser().categoryRowArea(categoryRow("Strings")));
        answerMenu(1);
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back().prompt.title, "Rename Category");
        EXPECT_EQ(prompts.back().prompt.fieldName, "category");
        EXPECT_EQ(prompts.back().prompt.initialText, "Strings");
        answerPrompt(1, c.newName);
        // "Bowed - Cello 2" is listed before "Bowed - Cello" because the space after "Cello" sorts
        // ahead of the full stop. Violin has no namesake in Bowed and keeps its name without a
        // number.
        EXPECT_EQ(presetFileNames(), c.filesAfter) << c.newName;
    }
    EXPECT_EQ(browser().getShownCategory(), "Bowed");
    const auto& categories = browser().getCategories();
    EXPECT_EQ(std::count(categories.begin(), categories.end(), juce::String("Strings")), 0);
}

// A rename that cannot be written asks again with what was typed and, as its message, why in one
// line; cancelling that leaves everything as it was, answering once the way is clear renames.
TEST_F(PresetBrowserTest, AFailedRenameAsksAgainWithTheReason)
{
    writeUserPreset("Strings", "Cello", 77.0f);
    writeUserPreset("Strings", "Violin", 60.0f);
    const juce::StringArray before{"Strings - Cello.orvanepreset", "Strings - Violin.orvanepreset"};
    open();
    openBrowser();
    clickCategory("Strings");

    // Folders standing where the renamed files must go.
    const auto presetBlocker = presetFolder().getChildFile("Strings - Viola.orvanepreset");
    const auto categoryBlocker = presetFolder().getChildFile("Bowed - Cello.orvanepreset");
    // A preset file in the way would be avoided with a number, as the rename tests above show. A
    // folder of that name makes the rename itself fail, which is what this test needs.
    presetBlocker.createDirectory();
    categoryBlocker.createDirectory();

    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Cello")));
    answerMenu(1);
    answerPrompt(1, "Viola");
    // The first prompt plus the one asked again after the failure.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].prompt.title, "Rename Preset");
    EXPECT_EQ(prompts[1].prompt.initialText, "Viola");
    EXPECT_EQ(prompts[1].prompt.message,
              "Could not rename the preset: \"Strings - Viola.orvanepreset\" already exists");
    answerPrompt(0, "Viola");
    EXPECT_EQ(prompts.size(), 2u) << "cancelling asks nothing more";
    // The two blocking folders end in the preset extension too, yet they are absent here, so
    // presetFileNames lists files alone.
    EXPECT_EQ(presetFileNames(), before);

    rightClick(browser(), browser().categoryRowArea(categoryRow("Strings")));
    answerMenu(1);
    answerPrompt(1, "Bowed");
    // Two prompts from the preset rename, one from this menu and one asked again after the
    // failure.
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[3].prompt.title, "Rename Category");
    EXPECT_EQ(prompts[3].prompt.initialText, "Bowed");
    EXPECT_EQ(prompts[3].prompt.message,
              "Could not rename the category: \"Bowed - Cello.orvanepreset\" already exists");
    // Nothing blocks Violin's move, yet it must stay in "Strings" as well: a category rename that
    // fails on one file leaves no half-moved category behind.
    EXPECT_EQ(presetFileNames(), before);

    categoryBlocker.deleteRecursively();
    // Answers the fourth prompt, which is still pending. With the folder gone the same name
    // succeeds, and the count stays at four.
    answerPrompt(1, "Bowed");
    EXPECT_EQ(prompts.size(), 4u);
    EXPECT_EQ(presetFileNames(), juce::StringArray({"Bowed - Cello.orvanepreset", "Bowed - Violin.orvanepreset"}));
    EXPECT_EQ(browser().getShownCategory(), "Bowed");
}

// A prompt can be answered after its editor has been destroyed. The callback has to notice that
// and do nothing: "Viola" is a valid name with a free file name, so a live editor would have
// renamed the file.
TEST_F(PresetBrowserTest, AnswersArrivingAfterTheEditorClosedChangeNothing)
{
    writeUserPreset("Strings", "Cello", 77.0f);
    open();
    openBrowser();
    clickCategory("Strings");
    rightClick(browser(), browser().presetRowArea(presetRow("Strings", "Cello")));
    ASSERT_EQ(menus.size(), 1u);
    answerMenu(1);
    ASSERT_EQ(prompts.size(), 1u);
    auto lateAnswer = prompts.back().answer;
    editor.reset();
    lateAnswer(1, "Viola");
    EXPECT_EQ(presetFileNames(), juce::StringArray("Strings - Cello.orvanepreset"));
}

TEST(PresetBrowserComponent, MenuAnswersAfterTheBrowserIsGoneDoNothing)
{
    auto browser = std::make_unique<Browser>();
    browser->setSize(995, 838);
    // The -1 and false describe a user preset, which is what gives the row a context menu. The
    // file need not exist, because the browser hands deletion to its callback instead of touching
    // the disk.
    browser->setEntries({{"Strings", "Cello", juce::File("/nonexistent/Strings - Cello.orvanepreset"), -1, false}},
                        "Strings", "Default");
    std::function<void(int)> answer;
    browser->showMenu = [&answer](const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void(int)> a)
    { answer = std::move(a); };
    int deletes = 0;
    browser->onDeletePreset = [&deletes](int) { ++deletes; };

    rightClick(*browser, browser->presetRowArea(0));
    // Calling an empty std::function throws, so the test stops here if the right click requested
    // no menu.
    ASSERT_TRUE(answer);
    browser.reset();
    // 2 is the delete item, which would reach onDeletePreset if the browser still existed. The
    // counter belongs to the test, so it can be read after the browser is gone.
    answer(2);
    EXPECT_EQ(deletes, 0);
}

TEST(PresetBrowserComponent, HitRectanglesScaleEachValueOnItsOwn)
{
    Browser browser;
    // About 0.6 of the 995 by 838 used in the other component tests: 995 gives exactly 597, while
    // 838 gives 502.8, rounded to 503. Fractions like that are what make the rounding of the
    // rectangles visible.
    browser.setSize(597, 503);
    EXPECT_EQ(browser.closeButtonArea(), juce::Rectangle<int>(562, 16, 20, 20));
    EXPECT_EQ(browser.categoryRowArea(1), juce::Rectangle<int>(20, 98, 157, 25));
    EXPECT_EQ(browser.presetRowArea(2), juce::Rectangle<int>(208, 125, 365, 24));

    // Left and top edges are inside, right and bottom edges are not.
    int closes = 0;
    browser.onClose = [&closes] { ++closes; };
    // closesAfter is a running total, so a miss repeats the number before it. The button spans x
    // from 562 up to 582 and y from 16 up to 36: 581.9 hits, while 582.0, 36.0 and 561.9 miss.
    // Rounding the pointer to whole pixels would break this, turning 581.9 into a miss and 561.9
    // into a hit.
    const struct
    {
        float x, y;
        int closesAfter;
    } clicks[] = {{562.0f, 16.0f, 1}, {581.9f, 35.9f, 2}, {582.0f, 20.0f, 2}, {570.0f, 36.0f, 2}, {561.9f, 20.0f, 2}};
    for (const auto& click : clicks)
    {
        browser.mouseDown(mouseEventAt(browser, {click.x, click.y}));
        EXPECT_EQ(closes, click.closesAfter) << click.x << ", " << click.y;
    }
}

TEST(PresetBrowserComponent, KeepsTheShownCategoryOnlyWhileItExists)
{
    Browser browser;
    const PresetEntry gone{"Gone", "X", {}, -1, false};
    browser.setEntries({gone}, "Gone", "X");
    EXPECT_EQ(browser.getCategories(), std::vector<juce::String>{"Gone"});
    EXPECT_EQ(browser.getShownCategory(), "Gone");

    // "Gone" is still requested but no entry has it now, so the browser must fall back to
    // "Utility" instead of keeping a category that is no longer listed.
    browser.setEntries({}, "Gone", "X");
    EXPECT_EQ(browser.getCategories(), std::vector<juce::String>{"Utility"}) << "never an empty column";
    EXPECT_EQ(browser.getShownCategory(), "Utility");
}

TEST(PresetBrowserComponent, HighlightsTheShownCategoryAndTheCurrentPreset)
{
    Browser browser;
    browser.setSize(995, 838);
    // Two presets in the shown category allow a current row to be compared with another one, and
    // the Vocals entry supplies a category row that is not selected.
    browser.setEntries({{"Utility", "Default", {}, 0, true},
                        {"Utility", "Gentle Control", {}, 1, true},
                        {"Vocals", "Nasal Control", {}, 9, true}},
                       "Utility", "Gentle Control");
    // Taken at scale 1, so the pixel coordinates below are the component's own.
    const auto image = browser.createComponentSnapshot(browser.getLocalBounds(), false, 1.0f);
    const auto panel = juce::Colour(0xFFEEE8E3);
    // Blending rounds differently from Colour::overlaidWith by a step at most.
    const auto near = [&image](int x, int y, juce::Colour expected)
    {
        const auto actual = image.getPixelAt(x, y);
        return std::abs(actual.getRed() - expected.getRed()) <= 1 &&
               std::abs(actual.getGreen() - expected.getGreen()) <= 1 &&
               std::abs(actual.getBlue() - expected.getBlue()) <= 1;
    };

    EXPECT_TRUE(near(500, 60, panel));
    // The first byte of a JUCE colour is its alpha: 0x2E is 46 of 255, so the expected pixel is
    // the panel with about 18 percent of the tint over it. The other overlays below work the same
    // way.
    EXPECT_TRUE(near(40, 120, panel.overlaidWith(juce::Colour(0x2EF6B915)))) << "shown category row";
    EXPECT_TRUE(near(40, 172, panel)) << "other category row";
    // The preset column is sampled at y 120, 168 and 216, in steps of 48: Default, then Gentle
    // Control, then the place below the last listed row.
    EXPECT_TRUE(near(352, 120, panel)) << "a preset that is not current";
    EXPECT_TRUE(near(352, 168, panel.overlaidWith(juce::Colour(0x122F2F30)))) << "the current preset";
    EXPECT_TRUE(near(934, 132, panel.overlaidWith(juce::Colour(0xD9F6B915)))) << "factory marker dot";
    EXPECT_TRUE(near(352, 216, panel)) << "only the shown category's presets are listed";
}

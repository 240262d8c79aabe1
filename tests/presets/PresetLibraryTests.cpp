/*
 * Runs PresetLibrary, and the file functions it is tested alongside, against a real processor and
 * a temporary user folder. The library lists the 72 factory rows first and the user files after
 * them; the tests save, load, step, rename and delete through it, then look at the entry list, the
 * parameter values and the bytes on disk. The fixture and its library share one processor, so a
 * value set by a test is what a save writes and what isModified judges. Since a refresh can move
 * rows, indexOf and userEntries refresh before they look.
 */
#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"
#include "processor/PluginProcessor.h"
#include "support/DeclaringXml.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#if JUCE_LINUX || JUCE_MAC
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using orvane::PresetEntry;
using orvane::PresetLibrary;

namespace
{
using FolderSnapshot = std::map<juce::String, std::string>;

// Every file in a folder (hidden ones included) with its bytes, to prove nothing changed.
FolderSnapshot snapshotOf(const juce::File& folder)
{
    // Looks at direct children only. A directory is recorded under its name with empty bytes, so a
    // directory that appears or disappears changes the snapshot too.
    FolderSnapshot snapshot;
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
    {
        // Kept as std::string: copying an empty juce::MemoryBlock hands memcpy a null pointer.
        juce::MemoryBlock data;
        std::string bytes;
        // A directory, an unreadable file and an empty file all end up with empty bytes; the name
        // is recorded either way.
        if (file.existsAsFile() && file.loadFileAsData(data) && data.getSize() > 0)
            bytes.assign(static_cast<const char*>(data.getData()), data.getSize());
        snapshot[file.getFileName()] = bytes;
    }
    return snapshot;
}

// Builds a small state document with a single parameter, depth 12. The attributes go into the root
// as given, without escaping, so callers must pass valid XML. The declaration and the CRLF after
// it match what a save writes.
juce::String presetXml(const juce::String& rootAttributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OrvaneState " + rootAttributes +
           "><PARAM id=\"depth\" value=\"12\"/></OrvaneState>\r\n";
}

// Counts host notifications by parameter index. Reading a map entry that does not exist creates it
// as 0, so a parameter that was never reported compares as zero.
struct ParameterCounts : juce::AudioProcessorListener
{
    std::map<int, int> changes, gestureBegins, gestureEnds;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    // Must be overridden because it is pure virtual in the listener; changes that are not about
    // one parameter are not counted.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++gestureBegins[index];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++gestureEnds[index]; }
};

// Every test works in its own temporary user folder, never the real one.
class PresetLibraryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The variable chooses where the sandboxes go; without it they go into the system's
        // temporary folder.
        const auto base = juce::SystemStats::getEnvironmentVariable("ORVANE_TEST_TMP", {});
        const auto root =
            base.isNotEmpty() ? juce::File(base) : juce::File::getSpecialLocation(juce::File::tempDirectory);
        // Adds a number to the name if it is already taken, so a folder left by an earlier run is
        // not reused.
        sandbox = root.getNonexistentChildFile("PresetLibraryTests", {}, false);
        ASSERT_TRUE(sandbox.createDirectory().wasOk());
        // This only names the path. The folder is not created here, because some tests need to
        // start without one.
        folder = sandbox.getChildFile("Orvane").getChildFile("Presets").getChildFile("User");
        // Comes after folder has been set, since the library receives the folder in its
        // constructor.
        library = std::make_unique<PresetLibrary>(processor.getParameterTree(), folder);
    }

    void TearDown() override
    {
#if JUCE_LINUX || JUCE_MAC
        // The read-only test takes away write permission, and without it the files inside could
        // not be deleted. This also runs after a skipped or failed test. If the folder was never
        // created the call just fails, and its result is not used.
        chmod(folder.getFullPathName().toRawUTF8(), 0755);
#endif
        sandbox.deleteRecursively();
    }

    // Writes around the library, which learns of the file at its next refresh. The folder is
    // created first because it may not exist before the first save, and a file of the same name is
    // overwritten.
    juce::File writeUserFile(const juce::String& fileName, const juce::String& content)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile(fileName);
        file.replaceWithText(content);
        return file;
    }

    // Refreshes and returns the position of the first entry whose category and name both match
    // exactly, or -1. The index fits the list as it is now; a later save, rename or delete can
    // shift it, so look it up again after one.
    int indexOf(const juce::String& category, const juce::String& name)
    {
        library->refreshPresetEntries();
        const auto& entries = library->getEntries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].category == category && entries[i].name == name)
                return static_cast<int>(i);
        return -1;
    }

    // Refreshes and returns copies of the user entries in list order, so the result can still be
    // used after the library rebuilds its own list.
    std::vector<PresetEntry> userEntries()
    {
        library->refreshPresetEntries();
        std::vector<PresetEntry> result;
        for (const auto& entry : library->getEntries())
            if (!entry.isFactory)
                result.push_back(entry);
        return result;
    }

    // Takes the value in the parameter's own units and converts it to the 0 to 1 form that
    // setValueNotifyingHost expects. The id must belong to an existing parameter.
    void setParameter(const char* id, float value)
    {
        auto* parameter = processor.getParameterTree().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    // Reads the current value in the parameter's own units, the counterpart of setParameter.
    float valueOf(const char* id)
    {
        return processor.getParameterTree().getRawParameterValue(id)->load();
    }

    juce::File sandbox, folder;
    OrvaneAudioProcessor processor;
    // Declared after processor and therefore destroyed before it, while the parameter tree it was
    // given still exists.
    std::unique_ptr<PresetLibrary> library;
};
} // namespace

TEST_F(PresetLibraryTest, MissingOrEmptyFolderListsExactlyTheFactoryRows)
{
    // The first pass has no folder at all, the second an empty one; both must give the same list.
    for (bool create : {false, true})
    {
        if (create)
            folder.createDirectory();
        library->refreshPresetEntries();
        const auto& entries = library->getEntries();
        ASSERT_EQ(entries.size(), 72u);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_TRUE(entries[i].isFactory);
            // A factory entry's factoryIndex equals its position in the list, because the factory
            // rows come first. It has no file.
            EXPECT_EQ(entries[i].factoryIndex, static_cast<int>(i));
            EXPECT_EQ(entries[i].file, juce::File());
            EXPECT_EQ(entries[i].name, orvane::factoryPresetSpecs()[i].name);
        }
        EXPECT_EQ(library->getSelectedIndex(), 0);
        EXPECT_EQ(folder.isDirectory(), create) << "reading never creates the folder";
    }
    EXPECT_EQ(library->getCurrentCategory(), "Utility");
    EXPECT_EQ(library->getCurrentName(), "Default");
}

TEST_F(PresetLibraryTest, UserFilesFollowTheFactoryRowsSortedIgnoringCaseWithFallbacks)
{
    // The order comes from the file names, ignoring case: "A" comes before "b", although by
    // category Alpha would come before Zed.
    writeUserFile("b.orvanepreset", presetXml("presetName=\"Bee\" presetCategory=\"Alpha\""));
    writeUserFile("A.orvanepreset", presetXml("presetName=\"  Ay  \" presetCategory=\"  Zed \""));
    // A name of nothing but spaces falls back to the file name without its extension. A factory
    // category such as Vocals is kept when it comes from a file, unlike when saving.
    writeUserFile("c blank name.orvanepreset", presetXml("presetName=\"   \" presetCategory=\"Vocals\""));
    // Without readable XML the entry still appears, under its file name and in the category User.
    writeUserFile("d broken.orvanepreset", "not XML at all");
    // A foreign root element still supplies its presetName to the list; loading such a file is
    // refused in a later test.
    writeUserFile("e foreign.orvanepreset", "<Other presetName=\"Foreign\"/>");
    writeUserFile("f bare.orvanepreset", presetXml(""));
    // Neither of the next two presets may be listed: one has the wrong extension, the other lies
    // in a subfolder, which is not searched.
    writeUserFile("notes.txt", presetXml("presetName=\"Text\""));
    folder.getChildFile("Sub").createDirectory();
    folder.getChildFile("Sub").getChildFile("deep.orvanepreset").replaceWithText(presetXml("presetName=\"Deep\""));

    const std::vector<std::pair<juce::String, juce::String>> expected{
        {"Zed", "Ay"},        {"Alpha", "Bee"},    {"Vocals", "c blank name"},
        {"User", "d broken"}, {"User", "Foreign"}, {"User", "f bare"},
    };
    const auto users = userEntries();
    ASSERT_EQ(users.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(users[i].category, expected[i].first) << i;
        EXPECT_EQ(users[i].name, expected[i].second) << i;
        EXPECT_EQ(users[i].factoryIndex, -1);
        EXPECT_EQ(users[i].file.getParentDirectory(), folder);
    }
    EXPECT_EQ(library->getEntries().size(), 72u + expected.size());
}

TEST_F(PresetLibraryTest, UniqueFileNamesAreNumberedLegalAndStayInTheFolder)
{
    folder.createDirectory();
    // The file name is "category - name" without the characters that file names may not hold.
    // Removing the slashes from "../../../etc/passwd" leaves six dots in a row, which shrink to
    // one: ".etcpasswd". A typed extension is dropped in either case, so it is not doubled.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases{
        {"User", "Warm Vox", "User - Warm Vox.orvanepreset"},
        {"User", "Mix: Final?", "User - Mix Final.orvanepreset"},
        {"User", "Take.orvanepreset", "User - Take.orvanepreset"},
        {"User", "Take.ORVANEPRESET", "User - Take.orvanepreset"},
        {"User", "../../../etc/passwd", "User - .etcpasswd.orvanepreset"},
        {"..", "..", "-.orvanepreset"},
        {"User", "a\\..\\b", "User - a.b.orvanepreset"},
        {"User", "line\nbreak", "User - linebreak.orvanepreset"},
        {"User", "ends with dots...", "User - ends with dots.orvanepreset"},
    };
    for (const auto& [category, name, fileName] : cases)
    {
        const auto file = orvane::uniquePresetFileFor(folder, category, name);
        EXPECT_EQ(file.getFileName(), juce::String(fileName)) << name;
        EXPECT_EQ(file.getParentDirectory(), folder) << name;
        EXPECT_FALSE(file.getFileName().contains("..")) << name;
    }

    // The first file has no number and counting starts at 2. The function only picks a name, so
    // the test creates each file itself to make that name taken.
    auto first = orvane::uniquePresetFileFor(folder, "User", "Warm Vox");
    first.create();
    EXPECT_EQ(orvane::uniquePresetFileFor(folder, "User", "Warm Vox").getFileName(), "User - Warm Vox 2.orvanepreset");
    folder.getChildFile("User - Warm Vox 2.orvanepreset").create();
    EXPECT_EQ(orvane::uniquePresetFileFor(folder, "User", "Warm Vox").getFileName(), "User - Warm Vox 3.orvanepreset");
    // A directory of the candidate's name is not a preset and does not count as taken.
    folder.getChildFile("User - Dir.orvanepreset").createDirectory();
    EXPECT_EQ(orvane::uniquePresetFileFor(folder, "User", "Dir").getFileName(), "User - Dir.orvanepreset");

    // Both parts are 180 bytes long, 20 times nine letters and 60 times three bytes, so together
    // they exceed the 255 bytes that common file systems allow. The limit counts bytes, not
    // characters.
    const auto longName = orvane::uniquePresetFileFor(folder, juce::String::repeatedString("Kategorie", 20),
                                                      juce::String::repeatedString("\xe6\x97\xa5", 60));
    EXPECT_LE(longName.getFileName().getNumBytesAsUTF8(), 255u);
}

namespace
{
// Every path below folder (files and folders, recursively), sorted: proof that nothing appeared
// anywhere else.
juce::StringArray treeBelow(const juce::File& folder)
{
    // Paths are relative to the folder, so two lists can be compared whatever the sandbox is
    // called.
    juce::StringArray paths;
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        paths.add(file.getRelativePathFrom(folder));
    // Case-sensitive order. A list compared with this one must be sorted with the same flag.
    paths.sort(false);
    return paths;
}

struct TypedNameCase
{
    const char* what;
    juce::String typed;
    juce::String asCategory; // the file's stem when typed as the category of the preset "Name"
    juce::String asName;     // the file's stem when typed as the name of a preset in "Cat"
};

std::vector<TypedNameCase> typedNameCases()
{
    // Repeats a character that takes three bytes in UTF-8, to tell a limit in bytes from a limit
    // in characters.
    const auto japanese = [](int count) { return juce::String::repeatedString("\xe6\x97\xa5", count); };
    const auto letters = [](int count) { return juce::String::repeatedString("K", count); };
    // The last two rows show two limits on the stem. Plain letters stop at 128 characters: "Cat -
    // " takes 6 and leaves 122. Three-byte characters stop at 198 bytes, 66 * 3 or 6 + 64 * 3, as
    // one more would make 201. A long category pushes the preset's name out of the file name
    // altogether, so the list must take the name from inside the file.
    return {
        {"leading tilde (JUCE reads it as a home folder)", "~Cat", "~Cat - Name", "Cat - ~Cat"},
        {"tilde alone", "~", "~ - Name", "Cat - ~"},
        {"tilde and slash", "~/Documents", "~Documents - Name", "Cat - ~Documents"},
        {"another user's home", "~root", "~root - Name", "Cat - ~root"},
        {"absolute path", "/etc/passwd", "etcpasswd - Name", "Cat - etcpasswd"},
        {"network path", "\\\\server\\share", "servershare - Name", "Cat - servershare"},
        {"parent folders", "../..", "- Name", "Cat -"},
        {"drive letter", "C:", "C - Name", "Cat - C"},
        {"drive path", "C:\\Windows", "CWindows - Name", "Cat - CWindows"},
        {"control characters", "Tab\tCR\rBell\aDel\x7f", "TabCRBellDel - Name", "Cat - TabCRBellDel"},
        {"markup and an entity", "<!DOCTYPE x [&a;]>", "!DOCTYPE x [&a] - Name", "Cat - !DOCTYPE x [&a]"},
        {"leading dot", ".hidden", "hidden - Name", "Cat - .hidden"},
        {"the extension", "x.orvanepreset", "x.orvanepreset - Name", "Cat - x"},
        {"spaces around", "  ~ padded  ", "~ padded - Name", "Cat - ~ padded"},
        {"device name", "CON", "CON - Name", "Cat - CON"},
        {"very long", letters(300), letters(128), "Cat - " + letters(122)},
        {"very long in three-byte characters", japanese(100), japanese(66), "Cat - " + japanese(64)},
    };
}
} // namespace

// Whatever a user types as a category or a preset name, its file goes directly into the user
// folder under a name made from it, and the browser shows what was typed (trimmed), which lives in
// the file. Saving, listing, loading, renaming and deleting all work with such names.
TEST_F(PresetLibraryTest, TypedNamesNeverLeaveTheFolderAndShowAsTyped)
{
    // The home folder is listed once before all cases and once after them, because a leading tilde
    // could turn a typed name into a path there.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto homeBefore = treeBelow(home);
    const auto folderPath = folder.getRelativePathFrom(sandbox);
    for (const auto& c : typedNameCases())
    {
        SCOPED_TRACE(c.what);
        // Each case starts without a user folder, so files of the previous case cannot be mistaken
        // for its own.
        folder.deleteRecursively();
        const auto shown = c.typed.trim();
        // Exactly these preset files, and nothing else anywhere below the sandbox.
        const auto expectFiles = [&](juce::StringArray stems)
        {
            // The three folders on the way down also appear in the listing: Orvane, Orvane/Presets
            // and Orvane/Presets/User, cut at the first slash, at the last slash and not at all.
            juce::StringArray expected{folderPath.upToFirstOccurrenceOf("/", false, false),
                                       folderPath.upToLastOccurrenceOf("/", false, false), folderPath};
            for (const auto& stem : stems)
                expected.add(folderPath + "/" + stem + ".orvanepreset");
            expected.sort(false);
            EXPECT_EQ(treeBelow(sandbox), expected);
        };
        // Finds an entry by the names shown and reports a failure if it is missing. Callers look
        // it up again after each change, since the change can move the rows.
        const auto entryFor = [this](const juce::String& category, const juce::String& name)
        {
            const int index = indexOf(category, name);
            EXPECT_GE(index, 0) << category << " / " << name << " is not listed";
            return index;
        };

        // Both presets are saved with depth 61. It is set to 10 before each load, so reading 61
        // again proves that the file was applied.
        setParameter("depth", 61.0f);
        ASSERT_TRUE(library->saveUserPreset("Name", c.typed)) << library->getLastFailure();
        // The same text is used once as a category and once as a name, because the two ends of a
        // file name are cleaned differently: ".hidden" loses its dot at the front but keeps it
        // after "Cat - ".
        ASSERT_TRUE(library->saveUserPreset(c.typed, "Cat")) << library->getLastFailure();
        expectFiles({c.asCategory, c.asName});
        EXPECT_EQ(library->getEntries()[(size_t) entryFor(shown, "Name")].file.getFileNameWithoutExtension(),
                  c.asCategory);
        EXPECT_EQ(library->getEntries()[(size_t) entryFor("Cat", shown)].file.getFileNameWithoutExtension(), c.asName);

        for (const auto& [category, name] :
             {std::pair{shown, juce::String("Name")}, std::pair{juce::String("Cat"), shown}})
        {
            setParameter("depth", 10.0f);
            EXPECT_TRUE(library->choosePresetAtIndex(entryFor(category, name)));
            EXPECT_EQ(valueOf("depth"), 61.0f);
            EXPECT_EQ(library->getCurrentCategory(), category);
            EXPECT_EQ(library->getCurrentName(), name);
        }

        // Away from the typed name and back, for the preset and for the category.
        ASSERT_TRUE(library->renameUserPresetAtIndex(entryFor("Cat", shown), "Plain"));
        expectFiles({c.asCategory, "Cat - Plain"});
        // The untrimmed text is passed again and must lead back to the same file name as the first
        // save.
        ASSERT_TRUE(library->renameUserPresetAtIndex(entryFor("Cat", "Plain"), c.typed));
        expectFiles({c.asCategory, c.asName});
        // The old category is also given as typed, with any spaces around it, so it has to be
        // trimmed before it is matched.
        ASSERT_TRUE(library->renameUserCategory(c.typed, "Other"));
        expectFiles({"Other - Name", c.asName});
        ASSERT_TRUE(library->renameUserCategory("Other", c.typed));
        expectFiles({c.asCategory, c.asName});
        EXPECT_GE(entryFor(shown, "Name"), 0);

        ASSERT_TRUE(library->deleteUserPresetAtIndex(entryFor("Cat", shown)));
        expectFiles({c.asCategory});
        ASSERT_TRUE(library->deleteUserCategory(c.typed));
        // The empty list still expects the three folders: deleting the last preset leaves the user
        // folder in place.
        expectFiles({});
        EXPECT_TRUE(library->getLastFailure().isEmpty()) << library->getLastFailure();
    }
    EXPECT_EQ(treeBelow(home), homeBefore) << "nothing is ever written into the home folder";
}

TEST_F(PresetLibraryTest, DefaultUserFolderIsOrvanePresetsUserInApplicationData)
{
    const auto expected =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("Orvane/Presets/User");
    EXPECT_EQ(orvane::defaultUserPresetDirectory(), expected);
    // Built without a folder, the library uses the default one. This test only asks for the path
    // and writes nothing there.
    EXPECT_EQ(PresetLibrary(processor.getParameterTree()).getUserPresetDirectory(), expected);
    EXPECT_EQ(library->getUserPresetDirectory(), folder);
}

TEST_F(PresetLibraryTest, SavingTrimsNamesAndKeepsFactoryCategoriesOut)
{
    int changes = 0;
    // Counts the library's change notices. A refused save must not send one, while the successful
    // saves further down must.
    library->onChanged = [&changes] { ++changes; };

    EXPECT_FALSE(library->saveUserPreset("   ", "Alpha"));
    EXPECT_FALSE(folder.exists()) << "a blank name saves nothing";
    EXPECT_EQ(changes, 0);

    // A factory category or a blank one is stored as User. The name in the file keeps characters
    // such as the colon and the question mark; they are missing from the file name alone.
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> cases{
        // typed name, typed category, stored category, file name
        {"  Warm Vox ", "  Alpha ", "Alpha", "Alpha - Warm Vox.orvanepreset"},
        {"Master", "Mastering", "User", "User - Master.orvanepreset"},
        {"Blank", "   ", "User", "User - Blank.orvanepreset"},
        {"Mix: Final?", "User", "User", "User - Mix Final.orvanepreset"},
    };
    for (const auto& [name, category, storedCategory, fileName] : cases)
    {
        ASSERT_TRUE(library->saveUserPreset(name, category)) << name;
        const auto file = folder.getChildFile(fileName);
        ASSERT_TRUE(file.existsAsFile()) << fileName;
        const auto xml = juce::parseXML(file);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getTagName(), "OrvaneState");
        EXPECT_EQ(xml->getStringAttribute("presetName"), juce::String(name).trim());
        EXPECT_EQ(xml->getStringAttribute("presetCategory"), juce::String(storedCategory));
        // One child element for each parameter: a user preset stores the full set, not just the 39
        // values a factory row covers.
        EXPECT_EQ(xml->getNumChildElements(), orvane::numParameters);
        EXPECT_EQ(library->getCurrentCategory(), juce::String(storedCategory));
        EXPECT_EQ(library->getCurrentName(), juce::String(name).trim());
        // A save also selects the new preset, so its index must point at the file just written.
        const auto& selected = library->getEntries()[static_cast<size_t>(library->getSelectedIndex())];
        EXPECT_EQ(selected.file, file);
    }
    EXPECT_GT(changes, 0);
    const auto text = folder.getChildFile("User - Master.orvanepreset").loadFileAsString();
    // The encoding line and its CRLF ending are checked as text, because a parsed document would
    // not show them.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
}

// Keeping both numbers the new preset's name as well as its file, so the list never shows two rows
// that cannot be told apart.
TEST_F(PresetLibraryTest, SavingATakenNameKeepsBothUnderDistinctNames)
{
    ASSERT_TRUE(library->saveUserPreset("Warm Vox", "User"));
    const auto first = folder.getChildFile("User - Warm Vox.orvanepreset");
    const auto firstText = first.loadFileAsString();
    EXPECT_FALSE(library->findUserPreset("Warm Vox", "Alpha").has_value()) << "another category";
    // The search treats the category as a save does: Mastering is a factory category, so it looks
    // in User. The name is trimmed as well.
    ASSERT_TRUE(library->findUserPreset("  Warm Vox ", "Mastering").has_value()) << "saved as User";

    // With another depth, a save that wrote over the first file would change its text and be
    // noticed below.
    setParameter("depth", 80.0f);
    // Without a third argument a taken name behaves as with keepBoth: the first repeat becomes
    // "Warm Vox 2" and the next one "Warm Vox 3".
    ASSERT_TRUE(library->saveUserPreset("Warm Vox", "User"));
    EXPECT_EQ(library->getCurrentName(), "Warm Vox 2");
    ASSERT_TRUE(library->saveUserPreset("Warm Vox", "User", PresetLibrary::NameTaken::keepBoth));
    EXPECT_EQ(library->getCurrentName(), "Warm Vox 3");
    EXPECT_EQ(first.loadFileAsString(), firstText);

    std::vector<juce::String> rows;
    for (const auto& entry : userEntries())
        rows.push_back(entry.name + " in " + entry.file.getFileName());
    // The file without a number comes first. A space sorts before a full stop, so comparing the
    // whole file names character by character would put "Warm Vox 2" ahead of it.
    EXPECT_EQ(rows, (std::vector<juce::String>{"Warm Vox in User - Warm Vox.orvanepreset",
                                               "Warm Vox 2 in User - Warm Vox 2.orvanepreset",
                                               "Warm Vox 3 in User - Warm Vox 3.orvanepreset"}));
    EXPECT_EQ(snapshotOf(folder).size(), 3u) << "no temporary file is left behind";
}

TEST_F(PresetLibraryTest, ReplacingRewritesTheExistingFileInPlace)
{
    // An older library kept a second file of the same name; a replace rewrites the first one listed.
    ASSERT_TRUE(library->saveUserPreset("Once Only", "User"));
    // Written directly because saving the name again would number it; this way two files show the
    // same name in the same category.
    writeUserFile("User - Once Only 2.orvanepreset", presetXml("presetName=\"Once Only\" presetCategory=\"User\""));
    const auto original = folder.getChildFile("User - Once Only.orvanepreset");

    setParameter("depth", 80.0f);
    ASSERT_TRUE(library->saveUserPreset("Once Only", "User", PresetLibrary::NameTaken::replace));
    EXPECT_EQ(library->getCurrentName(), "Once Only");
    // The selection must also be on the first of the two files, not merely on an entry with the
    // right name.
    EXPECT_EQ(library->getEntries()[static_cast<size_t>(library->getSelectedIndex())].file, original);
    const auto xml = juce::parseXML(original);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getChildByAttribute("id", "depth")->getDoubleAttribute("value"), 80.0);
    EXPECT_EQ(snapshotOf(folder).size(), 2u) << "the file is replaced, no other is added or left";
    // The file now holds the current settings, so nothing differs from the chosen preset.
    EXPECT_FALSE(library->isModified());

    // A name that is free is simply saved.
    ASSERT_TRUE(library->saveUserPreset("Fresh", "User", PresetLibrary::NameTaken::replace));
    EXPECT_TRUE(folder.getChildFile("User - Fresh.orvanepreset").existsAsFile());
}

#if JUCE_LINUX || JUCE_MAC
// A replacement that cannot be written in full (here the file-size limit cuts it short, which
// stops root as well as anyone) leaves the old preset exactly as it was, and nothing beside it.
TEST_F(PresetLibraryTest, AReplaceCutShortKeepsTheOldFile)
{
    ASSERT_TRUE(library->saveUserPreset("Once Only", "User"));
    const auto before = snapshotOf(folder);
    setParameter("depth", 80.0f);

    // Going over the limit raises SIGXFSZ, which ends the process by default. It is ignored before
    // the limit is lowered, so that the write returns an error to the library instead.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    // Starts from the old limits and lowers the soft one alone. Lowering the hard limit could not
    // be undone without special rights.
    rlimit tight = previousLimit;
    // Less than a full preset needs, so the write starts and then stops partway.
    tight.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked later. An assertion here could leave the test before the old
    // limit and signal handler are restored, which would affect the tests after it.
    const bool saved = library->saveUserPreset("Once Only", "User", PresetLibrary::NameTaken::replace);
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(library->getLastFailure().startsWith("Could not save the preset: ")) << library->getLastFailure();
    EXPECT_EQ(snapshotOf(folder), before);
    EXPECT_TRUE(library->isModified()) << "the settings were not saved";

    // The same call succeeds once the limit is back, so it was the limit that stopped it. One file
    // remains, with new content.
    ASSERT_TRUE(library->saveUserPreset("Once Only", "User", PresetLibrary::NameTaken::replace));
    EXPECT_NE(snapshotOf(folder), before);
    EXPECT_EQ(snapshotOf(folder).size(), 1u);
}
#endif

TEST_F(PresetLibraryTest, UserPresetRoundTripsEveryParameterAndTheAttributes)
{
    // Every parameter away from its default (bools flipped, the shapes moved).
    auto& tree = processor.getParameterTree();
    const auto& ids = orvane::parameterIdsInOrder();
    std::vector<float> saved;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* parameter = tree.getParameter(ids[i]);
        // Gives each parameter a different position, so two values stored under each other's id
        // would be noticed. Index 0 goes to 0.8 and index 40 to 0.6, still above one half, so a
        // switch that is off by default turns on.
        const float offset = 0.005f * static_cast<float>(i);
        parameter->setValueNotifyingHost(parameter->getDefaultValue() < 0.5f ? 0.8f - offset : 0.2f + offset);
        // Reads the value back instead of keeping the one requested, because a parameter may round
        // to its own steps.
        saved.push_back(valueOf(ids[i]));
        EXPECT_NE(saved.back(), parameter->convertFrom0to1(parameter->getDefaultValue())) << ids[i];
    }
    ASSERT_TRUE(library->saveUserPreset("Everything", "Round Trip"));

    // Loads Default in between. Otherwise the saved values would still be in place, and a load
    // that did nothing would pass.
    ASSERT_TRUE(library->loadPreset(library->getEntries().front()));
    EXPECT_EQ(valueOf("depth"), 35.0f);

    const int index = indexOf("Round Trip", "Everything");
    // User entries start at index 72, after the factory rows.
    ASSERT_GE(index, 72);
    ASSERT_TRUE(library->loadPreset(library->getEntries()[static_cast<size_t>(index)]));
    // The tolerance grows with the value: 0.0001 up to a value of 1, and 1 for a value of 10000.
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(valueOf(ids[i]), saved[i], 1.0e-4f * std::max(1.0f, std::abs(saved[i]))) << ids[i];

    // The name and category are properties of the parameter tree's own state, which is why they
    // are saved with a project without help from the library.
    const auto& state = processor.getParameterTree().state;
    EXPECT_EQ(state.getType().toString(), "OrvaneState");
    EXPECT_EQ(state.getProperty("presetName").toString(), "Everything");
    EXPECT_EQ(state.getProperty("presetCategory").toString(), "Round Trip");
    EXPECT_EQ(library->getCurrentCategory(), "Round Trip");
    EXPECT_EQ(library->getCurrentName(), "Everything");

    // The attributes travel with the plug-in state into another instance.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    // A separate processor with no library attached, so the name can only have come from the saved
    // block.
    OrvaneAudioProcessor restored;
    restored.setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_EQ(restored.getParameterTree().state.getProperty("presetName").toString(), "Everything");
}

TEST_F(PresetLibraryTest, UserFilesThatAreNotAStateLoadNothing)
{
    writeUserFile("a foreign.orvanepreset", "<Other><PARAM id=\"depth\" value=\"90\"/></Other>");
    writeUserFile("b broken.orvanepreset", "not XML at all");
    // The root's case does not matter when loading. Afterwards the state must carry the usual
    // spelling again, as the last line of the test checks.
    writeUserFile("c lower case.orvanepreset", "<orvanestate><PARAM id=\"depth\" value=\"77\"/></orvanestate>");
    setParameter("depth", 50.0f);

    const auto users = userEntries();
    ASSERT_EQ(users.size(), 3u);
    EXPECT_FALSE(library->loadPreset(users[0]));
    EXPECT_FALSE(library->loadPreset(users[1]));
    EXPECT_EQ(valueOf("depth"), 50.0f);
    // The file loaded last becomes the current preset even though both loads failed, while the
    // parameters keep their values.
    EXPECT_EQ(library->getCurrentName(), "b broken") << "current even when it could not be applied";

    // A copied entry that points to a file which does not exist, as when a preset disappears after
    // it was listed.
    auto missing = users[0];
    missing.file = folder.getChildFile("gone.orvanepreset");
    EXPECT_FALSE(library->loadPreset(missing));

    EXPECT_TRUE(library->loadPreset(users[2]));
    EXPECT_EQ(valueOf("depth"), 77.0f);
    EXPECT_EQ(processor.getParameterTree().state.getType().toString(), "OrvaneState");
}

// A file is read only when it is valid UTF-8 (or UTF-16 with a byte-order mark; JUCE's parser
// otherwise reads past the end of the text) and has no processing instruction after its
// declaration (JUCE's parser never returns from one followed by text inside an element).
// Both found by fuzzing.
TEST_F(PresetLibraryTest, OnlyValidTextFilesWithoutLaterProcessingInstructionsAreRead)
{
    // The root element is left open on purpose. Each case adds its own ending, so the cases differ
    // only in what follows the depth value.
    const std::string state =
        "<OrvaneState presetName=\"Name\" presetCategory=\"Cat\"><PARAM id=\"depth\" value=\"72\"/>";
    // The two bytes are the little-endian byte-order mark. After it each character is followed by
    // a zero byte, which is correct UTF-16 because the text is pure ASCII.
    std::string utf16 = "\xff\xfe";
    for (const char c : state + "</OrvaneState>")
        utf16 += std::string{c, '\0'};
    const struct
    {
        const char* what;
        std::string bytes;
        bool read;
    } cases[] = {
        {"ends inside a 4-byte sequence in a quote", state + "<X a=\"\xf0", false},
        {"3-byte lead without continuation", state + "<X a=\"\xe2\x07\"/></OrvaneState>", false},
        {"stray continuation byte", state + "<X \x80/></OrvaneState>", false},
        {"processing instruction and text inside the root", state + "<?pi?>text</OrvaneState>", false},
        {"valid non-ASCII text", state + "<X a=\"W\xc3\xa4rme \xe2\x82\xac\"/></OrvaneState>", true},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf" + state + "</OrvaneState>", true},
        {"UTF-16 with byte-order mark", utf16, true},
    };
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        const auto file = folder.getChildFile("file.orvanepreset");
        // Written as raw bytes, because the bytes themselves are under test and text functions
        // could convert them.
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        // The file holds 72 and the parameter 30, so the value afterwards tells whether the file
        // was applied.
        setParameter("depth", 30.0f);

        const auto users = userEntries();
        // An unreadable file is still listed; it only loses the name and category it holds and
        // falls back to its file name.
        ASSERT_EQ(users.size(), 1u) << c.what;
        EXPECT_EQ(users[0].name, c.read ? "Name" : "file") << c.what << ": unread files list under their file name";
        EXPECT_EQ(library->loadPreset(users[0]), c.read) << c.what;
        EXPECT_EQ(valueOf("depth"), c.read ? 72.0f : 30.0f) << c.what;
    }
}

// A file that declares a document type or entities is never parsed (JUCE's parser expands nested
// entities until the stack overflows; found by fuzzing) and is left out of the list: it was made
// to attack the reader, not damaged. Nothing deletes or changes it.
TEST_F(PresetLibraryTest, FilesDeclaringADocumentTypeOrEntitiesAreLeftOutUnreadAndKept)
{
    // The support function supplies further documents with declarations around the same root,
    // attributes and parameter. The case built by hand goes in front of them.
    auto cases = orvane::test::declaringXmlAround("OrvaneState", "presetName=\"Name\" presetCategory=\"Cat\"",
                                                  "<PARAM id=\"depth\" value=\"72\"/>");
    cases.insert(cases.begin(),
                 {"the 64-byte crash", "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneState presetName=\"&a;\"/>"});
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        const auto file = folder.getChildFile("Cat - Name.orvanepreset");
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        setParameter("depth", 30.0f);

        // Starts with the opposite result, so the test notices if the function leaves the verdict
        // unset.
        auto verdict = orvane::XmlVerdict::parsed;
        EXPECT_EQ(orvane::readPresetXml(file, &verdict), nullptr) << c.what;
        EXPECT_EQ(verdict, orvane::XmlVerdict::refusedDeclarations) << c.what;
        // This differs from a damaged file, which stays in the list under its file name.
        EXPECT_TRUE(userEntries().empty()) << c.what;
        // The entry is built by hand because the list no longer offers one: loading must refuse
        // the file by itself, not depend on it being hidden.
        EXPECT_FALSE(library->loadPreset({"Cat", "Name", file, -1, false})) << c.what;
        EXPECT_EQ(valueOf("depth"), 30.0f) << c.what;

        // Saving, stepping and deleting the category beside it never touch it.
        ASSERT_TRUE(library->saveUserPreset("Other", "Cat")) << c.what;
        EXPECT_EQ(userEntries().size(), 1u) << c.what;
        library->loadNextPreset();
        EXPECT_TRUE(library->deleteUserCategory("Cat")) << c.what;
        // The folder still holds exactly the hidden file, with the same name and bytes; the preset
        // saved beside it is gone.
        const auto left = snapshotOf(folder);
        ASSERT_EQ(left.size(), 1u) << c.what;
        EXPECT_EQ(left.begin()->first, file.getFileName()) << c.what;
        EXPECT_EQ(left.begin()->second, c.bytes) << c.what;
    }
}

TEST_F(PresetLibraryTest, NonFiniteValuesInAFileNeverReachTheParameters)
{
    // Four values that cannot be used and one normal one, so the test also shows that a bad value
    // does not stop the rest of the file.
    const auto file = writeUserFile("odd.orvanepreset", "<OrvaneState><PARAM id=\"depth\" value=\"nan\"/>"
                                                        "<PARAM id=\"max_cut\" value=\"inf\"/>"
                                                        "<PARAM id=\"output\" value=\"-inf\"/>"
                                                        "<PARAM id=\"release\" value=\"3e4294967297\"/>"
                                                        "<PARAM id=\"mix\" value=\"40\"/></OrvaneState>");
    // Moved away from their defaults of 35 and 14. That way, falling back to the default can be
    // told apart from keeping the old value.
    setParameter("depth", 50.0f);
    setParameter("max_cut", 20.0f);
    // The load as a whole succeeds; an unusable value sends its own parameter to the default.
    ASSERT_TRUE(library->loadPreset(userEntries().at(0)));
    for (const char* id : orvane::parameterIdsInOrder())
        EXPECT_TRUE(std::isfinite(valueOf(id))) << id;
    EXPECT_EQ(valueOf("depth"), 35.0f);
    EXPECT_EQ(valueOf("max_cut"), 14.0f);
    EXPECT_EQ(valueOf("output"), 0.0f);
    EXPECT_EQ(valueOf("mix"), 40.0f);
    // An exponent JUCE's number parser would overflow on (undefined behaviour) counts as no value.
    auto* release = processor.getParameterTree().getParameter("release");
    EXPECT_EQ(valueOf("release"), release->convertFrom0to1(release->getDefaultValue()));
}

TEST_F(PresetLibraryTest, LoadingAFactoryRowReportsCoveredParametersTwiceAndOthersOnce)
{
    // The first three are not part of a factory row. Moving them shows that loading a row still
    // brings them back, to 0, 0 and 80 as checked at the end.
    setParameter("live_mode", 1.0f);
    setParameter("bypass", 1.0f);
    setParameter("sidechain_hpf", 500.0f);
    setParameter("depth", 3.0f);

    ParameterCounts counts;
    // Added after the values above were set, so the counts cover the load alone. It is removed
    // before counts goes out of scope, since the processor keeps a pointer to it.
    processor.addListener(&counts);
    library->refreshPresetEntries();
    ASSERT_TRUE(library->loadPreset(library->getEntries()[71]));
    processor.removeListener(&counts);

    for (int index = 0; index < orvane::numParameters; ++index)
    {
        // The same host indices that a factory row assigns: 0 to 8 and 12 to 41. The counts fit a
        // reset of all parameters followed by the row's own values, so hosts see two changes for
        // these and one for the others.
        const bool covered = index < 9 || (index >= 12 && index < 42);
        const int expected = covered ? 2 : 1;
        const char* id = orvane::parameterIdsInOrder()[static_cast<size_t>(index)];
        EXPECT_EQ(counts.changes[index], expected) << id;
        // Each change must come with its own begin and end of a gesture, so the three counts have
        // to agree.
        EXPECT_EQ(counts.gestureBegins[index], expected) << id;
        EXPECT_EQ(counts.gestureEnds[index], expected) << id;
    }

    const std::vector<std::pair<const char*, float>> values{
        {"depth", 72.0f},        {"max_cut", 32.0f},       {"attack", 0.4f},         {"output", -0.8f},
        {"guide_1_shape", 6.0f}, {"guide_3_freq", 980.0f}, {"guide_6_gain", 3.6f},   {"guide_6_q", 4.8f},
        {"live_mode", 0.0f},     {"bypass", 0.0f},         {"sidechain_hpf", 80.0f}, {"guide_2_active", 1.0f},
    };
    for (const auto& [id, value] : values)
        EXPECT_NEAR(valueOf(id), value, 0.051f) << id;
    EXPECT_EQ(library->getCurrentCategory(), "Sound Design");
    EXPECT_EQ(library->getCurrentName(), "Extreme Notch Field");
}

TEST_F(PresetLibraryTest, DeletingRemovesOnlyUserFiles)
{
    ASSERT_TRUE(library->saveUserPreset("One", "Alpha"));
    ASSERT_TRUE(library->saveUserPreset("Two", "Alpha"));
    ASSERT_TRUE(library->saveUserPreset("Three", "Beta"));
    // The spaces around the category are trimmed when it is read, so this file counts as Alpha and
    // is deleted with the others.
    writeUserFile("Alpha - padded.orvanepreset", presetXml("presetName=\"Padded\" presetCategory=\"  Alpha \""));
    // Mentions Alpha in its text but cannot be parsed, so it is listed under User.
    writeUserFile("Alpha - broken.orvanepreset", "presetCategory=\"Alpha\" but not XML");
    writeUserFile("Vocals - mine.orvanepreset", presetXml("presetName=\"Mine\" presetCategory=\"Vocals\""));

    // Index 0 is a factory row, and the next two are outside the list. Deleting refuses such an
    // index, whereas choosePresetAtIndex moves it to the nearest row.
    EXPECT_FALSE(library->deleteUserPresetAtIndex(0));
    EXPECT_FALSE(library->deleteUserPresetAtIndex(-1));
    EXPECT_FALSE(library->deleteUserPresetAtIndex(1000));
    // A factory category cannot be deleted, even though a user file here belongs to it.
    EXPECT_FALSE(library->deleteUserCategory("Vocals"));
    EXPECT_FALSE(library->deleteUserCategory("  "));
    EXPECT_EQ(userEntries().size(), 6u);

    // The current preset's settings stay, so its name does too, marked: never "Default".
    ASSERT_FALSE(library->isModified());
    // Three was saved last and is therefore the current preset.
    ASSERT_TRUE(library->deleteUserPresetAtIndex(indexOf("Beta", "Three")));
    EXPECT_EQ(library->getCurrentCategory(), "Beta");
    EXPECT_EQ(library->getCurrentName(), "Three");
    EXPECT_TRUE(library->isModified());
    EXPECT_EQ(indexOf("Beta", "Three"), -1);

    // The category is trimmed before matching. One, Two and Padded go; the file that cannot be
    // parsed and the one in Vocals stay.
    ASSERT_TRUE(library->deleteUserCategory(" Alpha "));
    std::vector<juce::String> remaining;
    for (const auto& entry : userEntries())
        remaining.push_back(entry.category + "/" + entry.name);
    // The broken file stays (it cannot be read, so it is never deleted on a guess).
    EXPECT_EQ(remaining, (std::vector<juce::String>{"User/Alpha - broken", "Vocals/Mine"}));
}

TEST_F(PresetLibraryTest, SteppingWrapsAroundInBothDirections)
{
    library->refreshPresetEntries();
    // Nothing has been loaded yet, so stepping begins at row 0, and one step back wraps to row 71.
    ASSERT_TRUE(library->loadPreviousPreset());
    EXPECT_EQ(library->getCurrentName(), "Extreme Notch Field") << "previous from the first row, no user presets";
    ASSERT_TRUE(library->loadNextPreset());
    EXPECT_EQ(library->getCurrentName(), "Default");
    ASSERT_TRUE(library->loadNextPreset());
    EXPECT_EQ(library->getCurrentName(), "Gentle Control");
    EXPECT_EQ(library->getSelectedIndex(), 1);

    // User presets follow in file-name order; the save made "Alpha" (index 72) current.
    ASSERT_TRUE(library->saveUserPreset("Zulu", "Mine"));
    ASSERT_TRUE(library->saveUserPreset("Alpha", "Mine"));
    EXPECT_EQ(library->getSelectedIndex(), 72);
    ASSERT_TRUE(library->loadNextPreset());
    EXPECT_EQ(library->getCurrentName(), "Zulu");
    ASSERT_TRUE(library->loadNextPreset());
    EXPECT_EQ(library->getCurrentName(), "Default") << "next from the last user preset";
    ASSERT_TRUE(library->loadPreviousPreset());
    EXPECT_EQ(library->getCurrentName(), "Zulu") << "previous from the first row";
    // Two user presets follow the 72 factory rows, so the last index is 73.
    EXPECT_EQ(library->getSelectedIndex(), 73);
    ASSERT_TRUE(library->loadPreviousPreset());
    EXPECT_EQ(library->getCurrentName(), "Alpha");
    ASSERT_TRUE(library->loadPreviousPreset());
    EXPECT_EQ(library->getCurrentName(), "Extreme Notch Field");

    // When the current preset is gone, stepping starts from the first row.
    ASSERT_TRUE(library->choosePresetAtIndex(72));
    folder.getChildFile("Mine - Zulu.orvanepreset").deleteFile();
    folder.getChildFile("Mine - Alpha.orvanepreset").deleteFile();
    ASSERT_TRUE(library->loadNextPreset());
    // Counting from row 0, the next row is index 1, Gentle Control, not Default.
    EXPECT_EQ(library->getCurrentName(), "Gentle Control");
}

TEST_F(PresetLibraryTest, ChoosingARowLimitsTheIndex)
{
    // Without user presets the last index is 71, so 500 ends there and -3 becomes 0. Both calls
    // still load a preset and return true.
    ASSERT_TRUE(library->choosePresetAtIndex(500));
    EXPECT_EQ(library->getSelectedIndex(), 71);
    EXPECT_EQ(library->getCurrentName(), "Extreme Notch Field");
    ASSERT_TRUE(library->choosePresetAtIndex(-3));
    EXPECT_EQ(library->getSelectedIndex(), 0);
    EXPECT_EQ(library->getCurrentName(), "Default");
}

TEST_F(PresetLibraryTest, RenamingAPresetRewritesItUnderANewFileName)
{
    ASSERT_TRUE(library->saveUserPreset("Warm Vox", "Alpha"));
    const auto original = folder.getChildFile("Alpha - Warm Vox.orvanepreset");

    // The same name again moves the file to the next number, as a save would.
    ASSERT_TRUE(library->renameUserPresetAtIndex(indexOf("Alpha", "Warm Vox"), "  Warm Vox "));
    EXPECT_FALSE(original.exists());
    const auto numbered = folder.getChildFile("Alpha - Warm Vox 2.orvanepreset");
    ASSERT_TRUE(numbered.existsAsFile());

    // The number went into the file name alone: the preset is still listed as "Warm Vox" and is
    // found under that name. This differs from a repeated save, which numbers the name too.
    ASSERT_TRUE(library->renameUserPresetAtIndex(indexOf("Alpha", "Warm Vox"), "Cold: Vox"));
    EXPECT_FALSE(numbered.exists());
    const auto renamed = folder.getChildFile("Alpha - Cold Vox.orvanepreset");
    const auto xml = juce::parseXML(renamed);
    ASSERT_NE(xml, nullptr);
    // The colon stays in the stored name and is missing only from the file name.
    EXPECT_EQ(xml->getStringAttribute("presetName"), "Cold: Vox");
    EXPECT_EQ(xml->getStringAttribute("presetCategory"), "Alpha");
    EXPECT_EQ(library->getCurrentName(), "Cold: Vox");
    // The old file is gone after each rename, so one file remains.
    EXPECT_EQ(snapshotOf(folder).size(), 1u);

    // A blank name and a factory row are both refused, and the existing file stays where it is.
    EXPECT_FALSE(library->renameUserPresetAtIndex(indexOf("Alpha", "Cold: Vox"), "   "));
    EXPECT_FALSE(library->renameUserPresetAtIndex(0, "Factory"));
    EXPECT_TRUE(renamed.existsAsFile());

    // A file that does not parse keeps its bytes and only changes its name.
    const auto broken = writeUserFile("broken.orvanepreset", "not XML at all");
    // The unreadable file is listed under User, so that category goes into its new file name.
    ASSERT_TRUE(library->renameUserPresetAtIndex(indexOf("User", "broken"), "Fixed"));
    EXPECT_FALSE(broken.exists());
    EXPECT_EQ(folder.getChildFile("User - Fixed.orvanepreset").loadFileAsString(), "not XML at all");
}

TEST_F(PresetLibraryTest, RenamingACategoryMergesAndRenumbers)
{
    ASSERT_TRUE(library->saveUserPreset("Shared", "Alpha"));
    ASSERT_TRUE(library->saveUserPreset("Only A", "Alpha"));
    ASSERT_TRUE(library->saveUserPreset("Shared", "Beta"));
    // Has no name of its own, so its file name without the extension, "Alpha - nameless", serves
    // as one. After the rename it becomes "Beta - Alpha - nameless".
    writeUserFile("Alpha - nameless.orvanepreset", presetXml("presetCategory=\"Alpha\""));
    ASSERT_TRUE(library->saveUserPreset("Stays", "Gamma"));

    // Refused in turn: a factory category as the target, a blank target, and a factory category as
    // the source. The current preset must not change.
    EXPECT_FALSE(library->renameUserCategory("Alpha", "Drums"));
    EXPECT_FALSE(library->renameUserCategory("Alpha", "  "));
    EXPECT_FALSE(library->renameUserCategory("Vocals", "Mine"));
    EXPECT_EQ(library->getCurrentCategory(), "Gamma");

    // Beta already exists, so the two categories merge, and both names are trimmed first.
    ASSERT_TRUE(library->renameUserCategory(" Alpha ", " Beta "));
    EXPECT_EQ(library->getCurrentCategory(), "Gamma") << "the current preset was not in Alpha";

    // Read straight from the files, to show that the new category was written into them and not
    // only into their names.
    std::map<juce::String, juce::String> categoryByFile;
    for (const auto& file : orvane::findPresetFiles(folder))
        categoryByFile[file.getFileName()] = juce::parseXML(file)->getStringAttribute("presetCategory");
    // Both categories held a preset called Shared. The one already in Beta keeps its file name,
    // and the one that moves in gets the number 2.
    const std::map<juce::String, juce::String> expected{
        {"Beta - Shared.orvanepreset", "Beta"},  {"Beta - Shared 2.orvanepreset", "Beta"},
        {"Beta - Only A.orvanepreset", "Beta"},  {"Beta - Alpha - nameless.orvanepreset", "Beta"},
        {"Gamma - Stays.orvanepreset", "Gamma"},
    };
    EXPECT_EQ(categoryByFile, expected);
    EXPECT_EQ(snapshotOf(folder).size(), expected.size());

    // Both are still listed as Shared: merging numbers the file, not the preset's name.
    int shared = 0;
    for (const auto& entry : userEntries())
        shared += entry.category == "Beta" && entry.name == "Shared" ? 1 : 0;
    EXPECT_EQ(shared, 2);

    // The current preset's own category takes it along.
    ASSERT_TRUE(library->renameUserCategory("Gamma", "Delta"));
    EXPECT_EQ(library->getCurrentCategory(), "Delta");
    EXPECT_EQ(library->getCurrentName(), "Stays");
    EXPECT_EQ(library->getEntries()[static_cast<size_t>(library->getSelectedIndex())].name, "Stays");
    // Changing the category does not touch the settings, so the preset is not marked as changed.
    EXPECT_FALSE(library->isModified());
}

TEST_F(PresetLibraryTest, FailedWritesLeaveEverythingAsItWas)
{
    ASSERT_TRUE(library->saveUserPreset("Keep", "Alpha"));
    ASSERT_TRUE(library->saveUserPreset("Second", "Alpha"));
    const auto before = snapshotOf(folder);

    // A directory standing where a new file must go makes the write fail at its last step; the
    // user is told why in one line.
    const auto failsWhileBlocked = [this, &before](const char* blockerName, const std::function<bool()>& operation)
    {
        const auto blocker = folder.getChildFile(blockerName);
        // A directory does not count as a taken name, so the library picks exactly this path and
        // fails when it writes, instead of moving on to number 2.
        blocker.createDirectory();
        // Taken with the blocker in place, so a leftover temporary file, a changed preset or a
        // removed blocker would all show. After the blocker is deleted the folder must match its
        // first state again.
        const auto blocked = snapshotOf(folder);
        EXPECT_FALSE(operation()) << blockerName;
        const auto& reason = library->getLastFailure();
        EXPECT_TRUE(reason.startsWith("Could not ") && reason.contains(blockerName)) << reason;
        EXPECT_FALSE(reason.containsAnyOf("\r\n")) << reason;
        EXPECT_EQ(snapshotOf(folder), blocked) << blockerName;
        blocker.deleteRecursively();
        EXPECT_EQ(snapshotOf(folder), before) << blockerName;
    };
    failsWhileBlocked("User - Blocked.orvanepreset", [this] { return library->saveUserPreset("Blocked", "User"); });
    // The failed save must not become the current preset; Second was the last one that was saved.
    EXPECT_EQ(library->getCurrentName(), "Second");
    failsWhileBlocked("Alpha - Moved.orvanepreset",
                      [this] { return library->renameUserPresetAtIndex(indexOf("Alpha", "Keep"), "Moved"); });
    // Blocking each file in turn: whichever is written first must be taken back.
    for (const char* blocker : {"Omega - Keep.orvanepreset", "Omega - Second.orvanepreset"})
        failsWhileBlocked(blocker, [this] { return library->renameUserCategory("Alpha", "Omega"); });
    EXPECT_EQ(library->getCurrentCategory(), "Alpha");
    EXPECT_EQ(library->getCurrentName(), "Second");

    // A user folder that cannot be created.
    const auto fileInTheWay = sandbox.getChildFile("NotAFolder");
    fileInTheWay.replaceWithText("x");
    PresetLibrary nowhere(processor.getParameterTree(), fileInTheWay.getChildFile("User"));
    EXPECT_FALSE(nowhere.saveUserPreset("Lost", "User"));
    EXPECT_TRUE(nowhere.getLastFailure().startsWith("Could not create the preset folder ("))
        << nowhere.getLastFailure();
    // This library keeps its own current preset. It starts at Default, and the failed save leaves
    // it there.
    EXPECT_EQ(nowhere.getCurrentName(), "Default");
    // Ignoring a blank name also clears the message left by the failed save before it.
    EXPECT_FALSE(nowhere.saveUserPreset("  ", "User"));
    EXPECT_TRUE(nowhere.getLastFailure().isEmpty()) << "a blank name is ignored, not a failure";
}

TEST_F(PresetLibraryTest, ReadOnlyFolderRefusesWritesAndKeepsFiles)
{
#if JUCE_LINUX || JUCE_MAC
    ASSERT_TRUE(library->saveUserPreset("Keep", "Alpha"));
    const auto before = snapshotOf(folder);
    // Read and search permission stay, so listing and loading still work, but creating, renaming
    // or deleting anything in the folder fails.
    ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
    const auto probe = folder.getChildFile("probe");
    // Root may write in spite of the permissions. Creating a probe file finds that out, and the
    // test is then skipped because its failures would not occur.
    if (probe.create().wasOk())
    {
        probe.deleteFile();
        GTEST_SKIP() << "permissions do not stop writes for this user (root)";
    }

    EXPECT_FALSE(library->saveUserPreset("New", "Alpha"));
    EXPECT_EQ(library->getLastFailure(), "Could not save the preset: Permission denied");
    // The lookup still finds the preset, since refreshing only reads the folder. The failure must
    // come from writing.
    EXPECT_FALSE(library->renameUserPresetAtIndex(indexOf("Alpha", "Keep"), "Moved"));
    EXPECT_EQ(library->getLastFailure(), "Could not rename the preset: Permission denied");
    EXPECT_FALSE(library->renameUserCategory("Alpha", "Omega"));
    // On POSIX systems, deleting a file needs write permission on its folder, not on the file, so
    // this is refused as well.
    EXPECT_FALSE(library->deleteUserPresetAtIndex(indexOf("Alpha", "Keep")));
    EXPECT_EQ(snapshotOf(folder), before);
#else
    GTEST_SKIP() << "POSIX permissions only";
#endif
}

TEST_F(PresetLibraryTest, FileWritesNeverReplaceAnExistingFile)
{
    folder.createDirectory();
    const auto existing = writeUserFile("taken.orvanepreset", "original");
    const auto source = writeUserFile("source.orvanepreset", "incoming");
    // An empty state is enough here, because the write has to be refused whatever the document
    // holds.
    juce::XmlElement document("OrvaneState");

    EXPECT_FALSE(orvane::writeNewPresetFile(document, existing));
    // When a move is refused both files stay: the target keeps its content, and the source is not
    // lost.
    EXPECT_FALSE(orvane::moveFileWithoutReplacing(source, existing));
    EXPECT_EQ(existing.loadFileAsString(), "original");
    EXPECT_EQ(source.loadFileAsString(), "incoming");

    const auto fresh = folder.getChildFile("fresh.orvanepreset");
    EXPECT_TRUE(orvane::moveFileWithoutReplacing(source, fresh));
    EXPECT_FALSE(source.exists());
    EXPECT_EQ(fresh.loadFileAsString(), "incoming");
    // Only the taken file and the moved one remain, so neither of the refused calls left anything
    // behind.
    EXPECT_EQ(snapshotOf(folder).size(), 2u);
}

TEST_F(PresetLibraryTest, AWriteSweepsTemporaryFilesAbandonedLongAgoButNotFreshOnes)
{
    folder.createDirectory();
    // Two files with the same name pattern that differ in age, and a third with a different
    // pattern. Both age and pattern must decide what is swept.
    const auto abandoned = writeUserFile(".orvane-0123456789abcdef.tmp", "<OrvaneState");
    const auto inProgress = writeUserFile(".orvane-fedcba9876543210.tmp", "<OrvaneState");
    const auto unrelated = writeUserFile(".other.tmp", "keep");
    // Moved two hours into the past. The file in progress keeps the current time and so counts as
    // fresh.
    abandoned.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(2));
    unrelated.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(2));

    // The sweep happens as part of writing a new file into the same folder; the test does not call
    // it separately.
    EXPECT_TRUE(orvane::writeNewPresetFile(juce::XmlElement("OrvaneState"), folder.getChildFile("new.orvanepreset")));
    EXPECT_FALSE(abandoned.exists());
    EXPECT_TRUE(inProgress.exists()); // another instance may be writing it right now
    EXPECT_TRUE(unrelated.exists());
    // Just the new preset has this extension, so the temporary files that stay cannot be mistaken
    // for presets.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.orvanepreset").size(), 1);
}

// What the marker compares with is the same whether it was read back after loading or worked out
// from the preset itself (as for a reopened project): for every factory row and a user file
// holding every parameter away from its default.
TEST_F(PresetLibraryTest, APresetsStoredValuesAreExactlyWhatLoadingItGives)
{
    const auto& ids = orvane::parameterIdsInOrder();
    // Moves each parameter to its own position on the other side of its range, so the saved file
    // differs from Default everywhere.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        auto* parameter = processor.getParameterTree().getParameter(ids[i]);
        parameter->setValueNotifyingHost(parameter->getDefaultValue() < 0.5f ? 0.77f - 0.004f * (float) i
                                                                             : 0.13f + 0.004f * (float) i);
    }
    ASSERT_TRUE(library->saveUserPreset("Everything", "Round Trip"));

    library->refreshPresetEntries();
    // A copy, because the loop calls into the library that owns the list, and a refresh there
    // could change it during the loop.
    const auto entries = library->getEntries();
    for (const auto& entry : entries)
    {
        SCOPED_TRACE((entry.category + " / " + entry.name).toStdString());
        ASSERT_TRUE(library->loadPreset(entry));
        EXPECT_FALSE(library->isModified()) << "right after loading";
        // Makes the preset current by name without loading it, so isModified now compares with
        // values worked out from the preset. The parameters have not moved since the load, so both
        // ways must give the same numbers.
        library->adoptPreset(entry.category, entry.name);
        EXPECT_FALSE(library->isModified()) << "compared with the preset's own values";
    }
}

TEST_F(PresetLibraryTest, TheMarkerFollowsTheSettingsButNotTheMonitoringSwitches)
{
    library->refreshPresetEntries();
    EXPECT_FALSE(library->isModified()) << "fresh settings are Default's";

    // A parameter, a value that differs from Default's, and whether that difference should mark
    // the preset as changed.
    struct Case
    {
        const char* id;
        float value;
        bool marks;
    };
    // The numeric changes are small on purpose, such as depth from 35 to 35.1 and sidechain_hpf
    // from 80 to 81, to show that a slight difference already counts. The last three change what
    // is heard but are not treated as part of a preset.
    const Case cases[] = {{"depth", 35.1f, true},
                          {"guide_4_shape", 3.0f, true},
                          {"live_mode", 1.0f, true},
                          {"sidechain_hpf", 81.0f, true},
                          {"bypass", 1.0f, false},
                          {"delta", 1.0f, false},
                          {"sidechain_monitor", 1.0f, false}};
    for (const auto& c : cases)
    {
        // Keeps the exact value and puts it back, so each case starts from unchanged settings and
        // the mark must disappear again.
        const float before = valueOf(c.id);
        setParameter(c.id, c.value);
        EXPECT_EQ(library->isModified(), c.marks) << c.id;
        setParameter(c.id, before);
        EXPECT_FALSE(library->isModified()) << c.id << " back to the exact value";
    }

    // A file that cannot be applied leaves nothing to compare with.
    writeUserFile("broken.orvanepreset", "not XML at all");
    EXPECT_FALSE(library->loadPreset(userEntries().front()));
    EXPECT_TRUE(library->isModified());
    // The name is taken over although no such preset exists. There are no values to compare with,
    // so it counts as changed.
    library->adoptPreset("Nowhere", "Gone");
    EXPECT_EQ(library->getCurrentName(), "Gone");
    EXPECT_TRUE(library->isModified());
}

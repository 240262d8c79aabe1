// orvane-render's preset options: listing the library, starting a render from a factory or user
// preset (or a preset file) exactly as the editor loads it, and refusing unknown names.

#include "RendererHarness.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <functional>

namespace
{
using namespace renderer_tests;

// Writes a user preset the way the editor's save panel does: the whole parameter state plus the
// preset's name and category; `depth` marks it.
juce::File writeUserPreset(const juce::File& folder, const juce::String& category, const juce::String& name,
                           float depth, const juce::String& fileStem = {})
{
    // A new processor supplies the state, so each parameter except `depth` has the value the
    // plug-in starts with.
    OrvaneAudioProcessor source;
    auto* parameter = source.getParameterTree().getParameter("depth");
    // The host-facing setter takes a normalised value from 0 to 1, so the depth must be converted
    // from its own range first.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(depth));
    auto state = source.getParameterTree().copyState();
    state.setProperty("presetName", name, nullptr);
    state.setProperty("presetCategory", category, nullptr);
    folder.createDirectory();
    // Without a stem the file is named after the preset, as in "Strings - Warm
    // Cello.orvanepreset". A stem lets a test choose the file order, or store two presets of one
    // name.
    const auto file = folder.getChildFile((fileStem.isEmpty() ? category + " - " + name : fileStem) + ".orvanepreset");
    // Not an ASSERT, because those can only be used in functions that return void.
    EXPECT_TRUE(state.createXml()->writeTo(file));
    return file;
}

juce::StringArray linesOf(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text);
    // Drops blank lines, so a trailing newline does not count as an entry.
    lines.removeEmptyStrings();
    return lines;
}

// Built from the table compiled into this test, so a preset added there is expected in the listing
// without a change here.
juce::StringArray factoryLines()
{
    juce::StringArray lines;
    for (const auto& spec : orvane::factoryPresetSpecs())
        lines.add(juce::String(spec.category) + "/" + spec.name);
    return lines;
}

// The render summary's list of settings for a processor prepared in this process: every
// parameter away from its default, in host order, as the renderer words it.
juce::String settingsSummaryFor(const std::function<void(OrvaneAudioProcessor&)>& prepare)
{
    // The processor lives in this process and never renders; it only shows which values the given
    // preparation leaves behind.
    OrvaneAudioProcessor processor;
    prepare(processor);
    juce::StringArray changed;
    for (const char* id : orvane::parameterIdsInOrder())
    {
        const auto* parameter = processor.getParameterTree().getParameter(id);
        // Compares normalised values, so one tolerance suits parameters of any range and ignores
        // the rounding of conversions.
        if (std::abs(parameter->getValue() - parameter->getDefaultValue()) > 1.0e-6f)
            changed.add(juce::String(id) + " " + parameter->getCurrentValueAsText());
    }
    // The leading " with " and the closing ". " make a text search cover the whole list: if the
    // values read 12 and 300, " with depth 12. " is not found in " with depth 12, release 300. ",
    // so one extra changed setting fails the test.
    return changed.isEmpty() ? " with default settings. " : " with " + changed.joinIntoString(", ") + ". ";
}

// What the editor does when the user picks this preset in the browser, then any --set values.
std::function<void(OrvaneAudioProcessor&)> loadedLikeTheEditor(const juce::File& userFolder,
                                                               const juce::String& category, const juce::String& name,
                                                               std::vector<std::pair<const char*, float>> sets = {})
{
    // Captures by value, because the function is called after these arguments, often temporaries,
    // are gone.
    return [=](OrvaneAudioProcessor& processor)
    {
        // Goes through the plug-in's own library class, so the expectation follows the editor's
        // loading code instead of repeating it. The entries are refreshed first so that presets
        // the test has just written are found.
        orvane::PresetLibrary library(processor.getParameterTree(), userFolder);
        library.refreshPresetEntries();
        const auto& entries = library.getEntries();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const orvane::PresetEntry& entry)
                                        { return entry.category == category && entry.name == name; });
        // Must be fatal, since the next line dereferences the iterator.
        ASSERT_NE(found, entries.end()) << category << "/" << name;
        ASSERT_TRUE(library.loadPreset(*found));
        // Applied after the preset has been loaded; in the other order the preset would overwrite
        // them.
        for (const auto& [id, value] : sets)
        {
            auto* parameter = processor.getParameterTree().getParameter(id);
            parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        }
    };
}

// Adds a folder for user presets and a short stereo input to the scratch folder. The presets
// folder starts empty, and each test writes what it needs.
class RendererPresets : public RendererTest
{
  protected:
    void SetUp() override
    {
        // Must come first: it creates the work folder that the next lines build on.
        RendererTest::SetUp();
        presets = work.getChildFile("presets");
        ASSERT_TRUE(presets.createDirectory());
        writeAudio(file("in.wav"), noiseAndSine(2, 8820, 44100.0, 3), 44100.0);
    }

    // Renders with the arguments; the summary on stderr tells which settings the render used.
    RunResult render(const juce::StringArray& arguments) const
    {
        // The renderer runs in the work folder, so the bare "presets" names the folder made in
        // SetUp. The test's own arguments follow these.
        juce::StringArray all{"in.wav", "-o", "out.wav", "--user-presets", "presets"};
        all.addArray(arguments);
        return run(all);
    }

    // Inside the work folder, so that tests can pass relative paths to it.
    juce::File presets;
};
} // namespace

// Lists twice: first with an empty user folder, which must add nothing to the factory table, then
// with files in it. The two runs also cover both ways of writing the option, with a space and with
// an equals sign.
TEST_F(RendererPresets, ListsTheFactoryPresetsInTableOrderThenTheUserPresetsByFileName)
{
    auto result = run({"--list-presets", "--user-presets", "presets"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesOf(result.out), factoryLines());

    // Written in the order b, A but expected as A, b, so the listing cannot simply follow the
    // order of creation. The stems differ from the preset names, which must come from inside the
    // files.
    writeUserPreset(presets, "Zed", "Two", 20.0f, "b");
    writeUserPreset(presets, "Alpha", "One", 10.0f, "A");
    ASSERT_TRUE(presets.getChildFile("c.orvanepreset").replaceWithText("not xml")); // listed as User/c
    // Has another extension, so it must not be listed at all.
    ASSERT_TRUE(presets.getChildFile("notes.txt").replaceWithText("not a preset"));
    result = run({"--list-presets", "--user-presets=presets"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto expected = factoryLines();
    expected.addArray({"Alpha/One", "Zed/Two", "User/c"});
    EXPECT_EQ(linesOf(result.out), expected);
}

// Covers the folder used when --user-presets is not given. The renderer inherits HOME from this
// process, so both sides work out the same path.
TEST_F(RendererPresets, WithoutAFolderItUsesTheEditorsUserFolder)
{
    // The test main gave this process (and so the renderer it starts) a scratch home folder.
    const juce::File home(std::getenv("HOME"));
    // Checked before anything is written, because this test creates files under HOME and later
    // deletes a whole folder tree there.
    ASSERT_TRUE(home.getFileName().startsWith("home-")) << "refusing to write into a real home folder";
    const auto userFolder = orvane::defaultUserPresetDirectory();
    ASSERT_TRUE(userFolder.isAChildOf(home));
    writeUserPreset(userFolder, "Strings", "Warm Cello", 77.0f);

    const auto result = run({"--list-presets"});
    // Removes the tree from two levels above the preset folder. This comes before the assertions,
    // since a failing ASSERT returns at once and would leave the preset in a home folder that
    // later tests share.
    userFolder.getParentDirectory().getParentDirectory().deleteRecursively();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesOf(result.out).joinIntoString("\n"), factoryLines().joinIntoString("\n") + "\nStrings/Warm Cello");
}

namespace
{
// A way of asking for a preset, and the preset and overrides it must amount to.
struct PresetCase
{
    const char* name;
    // Added after the input, output and preset folder that render() supplies.
    juce::StringArray arguments;
    const char* category; // the preset the render must start from
    const char* presetName;
    // The same values as any --set options in `arguments`, applied to the in-process processor for
    // comparison. Both must be changed together.
    std::vector<std::pair<const char*, float>> sets;
};

void PrintTo(const PresetCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

// The first base brings the preset folder and render(), the second GetParam(), which TEST_P needs.
class RendererPresetChoice : public RendererPresets, public ::testing::WithParamInterface<PresetCase>
{
};
} // namespace

// Compares two routes to the same settings: the renderer's, read from its summary on stderr, and
// the editor's, replayed here with the plug-in's own classes. No settings are spelled out by hand.
TEST_P(RendererPresetChoice, StartsFromThePresetAsTheEditorLoadsIt)
{
    const auto& testCase = GetParam();
    // The two user presets have different depths, 77 and 64, so starting from the wrong one
    // changes the summary.
    writeUserPreset(presets, "Strings", "Warm Cello", 77.0f);
    writeUserPreset(presets, "Strings", "Bright Violin", 64.0f);

    const auto result = render(testCase.arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(file("out.wav").existsAsFile());
    const auto expected =
        settingsSummaryFor(loadedLikeTheEditor(presets, testCase.category, testCase.presetName, testCase.sets));
    EXPECT_TRUE(result.err.contains(expected)) << "expected" << expected << "\nin: " << result.err;
    // The preset must be reported by its full stored name whatever was typed: "--preset=Tom
    // Resonance" and "drums/tom resonance" both give Drums/Tom Resonance.
    EXPECT_TRUE(result.err.contains(juce::String("Preset: ") + testCase.category + "/" + testCase.presetName))
        << result.err;
}

// A --set value beats the preset even when it stands before it: depth=12 followed by Strings/Warm
// Cello, which stores 77, must still end at 12.
INSTANTIATE_TEST_SUITE_P(
    Renders, RendererPresetChoice,
    ::testing::Values(
        PresetCase{"FactoryByCategoryAndName", {"--preset", "Drums/Tom Resonance"}, "Drums", "Tom Resonance", {}},
        PresetCase{"FactoryByNameAlone", {"--preset=Tom Resonance"}, "Drums", "Tom Resonance", {}},
        PresetCase{"IgnoringCase", {"--preset", "drums/tom resonance"}, "Drums", "Tom Resonance", {}},
        PresetCase{"DefaultPresetResetsEverything", {"--preset", "Utility/Default"}, "Utility", "Default", {}},
        PresetCase{"UserByCategoryAndName", {"--preset", "Strings/Warm Cello"}, "Strings", "Warm Cello", {}},
        PresetCase{"UserByNameAlone", {"--preset", "Bright Violin"}, "Strings", "Bright Violin", {}},
        PresetCase{
            "PresetFile", {"--preset-file", "presets/Strings - Warm Cello.orvanepreset"}, "Strings", "Warm Cello", {}},
        PresetCase{"SetOverridesThePreset",
                   {"--preset", "Drums/Tom Resonance", "--set", "depth=12", "--set", "release=300"},
                   "Drums",
                   "Tom Resonance",
                   {{"depth", 12.0f}, {"release", 300.0f}}},
        PresetCase{"SetWinsWhereverItIsWritten",
                   {"--set", "depth=12", "--preset", "Strings/Warm Cello"},
                   "Strings",
                   "Warm Cello",
                   {{"depth", 12.0f}}}),
    caseName<PresetCase>);

namespace
{
// A preset choice that must fail, with the exit code and what the error has to tell the user.
struct RefusedCase
{
    const char* name;
    juce::StringArray arguments;
    // 2 when the options or the preset name are at fault, 1 when a preset file is missing or
    // cannot be used.
    int exitCode;
    juce::StringArray mentioned; // each must appear in the error
};

void PrintTo(const RefusedCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class RendererPresetRefused : public RendererPresets, public ::testing::WithParamInterface<RefusedCase>
{
};
} // namespace

// All the files are set up for each row, though a row needs only some of them, so each name is
// looked up among the same presets.
TEST_P(RendererPresetRefused, ExitsWithTheReasonAndWritesNothing)
{
    const auto& testCase = GetParam();
    writeUserPreset(presets, "Strings", "Warm Cello", 77.0f);
    writeUserPreset(presets, "Mine", "Smooth Top", 50.0f); // also a factory name
    // Same category and name in two files, which only the explicit stems make possible. The name
    // cannot tell them apart, so the error must list both files and point to --preset-file.
    writeUserPreset(presets, "Twice", "Same", 40.0f, "Twice - Same");
    writeUserPreset(presets, "Twice", "Same", 41.0f, "Twice - Same 2");
    // One file that is not XML and one that is well-formed XML with a foreign root element, to
    // reach two different errors. Both lie outside the presets folder, so they are reached by path
    // alone.
    ASSERT_TRUE(file("broken.orvanepreset").replaceWithText("presetName=Broken"));
    ASSERT_TRUE(file("foreign.orvanepreset").replaceWithText("<Other/>"));

    const auto result = render(testCase.arguments);
    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    for (const auto& text : testCase.mentioned)
        EXPECT_TRUE(result.err.contains(text)) << text << " in: " << result.err;
    // The work folder is new for each test, so an out.wav here could only come from this run.
    EXPECT_FALSE(file("out.wav").exists());
}

// A near miss must be answered with suggestions: a misspelt name brings up the right one, and part
// of a name the presets that contain it. When nothing is close, the error points to --list-presets
// instead. A bare name shared by a user and a factory preset is refused, not settled in favour of
// either.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RendererPresetRefused,
    ::testing::Values(
        RefusedCase{"MisspeltName", {"--preset", "Tom Resonanse"}, 2, {"unknown preset", "Drums/Tom Resonance"}},
        RefusedCase{"PartOfAName",
                    {"--preset", "harshness"},
                    2,
                    {"Vocals/Vocal Harshness", "Drums/Cymbal Harshness", "Mastering/Master Harshness"}},
        RefusedCase{"NothingClose", {"--preset", "Zzzzzzzzzzzz"}, 2, {"unknown preset", "--list-presets"}},
        RefusedCase{"NameInTwoCategories",
                    {"--preset", "Smooth Top"},
                    2,
                    {"ambiguous", "Mastering/Smooth Top", "Mine/Smooth Top"}},
        RefusedCase{"TwoFilesWithOneName",
                    {"--preset", "Twice/Same"},
                    2,
                    {"ambiguous", "Twice - Same.orvanepreset", "Twice - Same 2.orvanepreset", "--preset-file"}},
        RefusedCase{"PresetAndPresetFile",
                    {"--preset", "Strings/Warm Cello", "--preset-file", "presets/Strings - Warm Cello.orvanepreset"},
                    2,
                    {"--preset-file"}},
        RefusedCase{"MissingPresetFile", {"--preset-file", "nowhere.orvanepreset"}, 1, {"nowhere.orvanepreset"}},
        RefusedCase{"PresetFileNotXml", {"--preset-file", "broken.orvanepreset"}, 1, {"broken.orvanepreset"}},
        RefusedCase{"PresetFileNotAState", {"--preset-file", "foreign.orvanepreset"}, 1, {"not an Orvane preset"}}),
    caseName<RefusedCase>);

// A preset file that declares a document type or entities is never parsed: JUCE's parser expands
// nested entities until the stack overflows, and this 64-byte file crashed the renderer (and the
// plug-in whenever it built its list).
TEST_F(RendererPresets, AFileDeclaringEntitiesIsLeftOutOfTheListAndRefusedInOneLine)
{
    // An ordinary preset beside the odd one shows that a single bad file does not stop the rest
    // from being listed.
    writeUserPreset(presets, "Strings", "Warm Cello", 77.0f);
    const juce::String crash = "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneState presetName=\"&a;\"/>";
    const auto hostile = presets.getChildFile("Hostile.orvanepreset");
    ASSERT_TRUE(hostile.replaceWithText(crash));

    auto result = run({"--list-presets", "--user-presets", "presets"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // No User/Hostile is expected, unlike the plain non-XML file in the listing test, which does
    // appear under User with its file name.
    auto expected = factoryLines();
    expected.add("Strings/Warm Cello");
    EXPECT_EQ(linesOf(result.out), expected);

    // Naming the file directly skips the list, so this path needs its own check. It must end with
    // exit code 1 and a single line that names the file and the declaration found in it.
    result = render({"--preset-file", "presets/Hostile.orvanepreset"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(linesOf(result.err).size(), 1) << result.err;
    EXPECT_TRUE(result.err.contains("Hostile.orvanepreset")) << result.err;
    EXPECT_TRUE(result.err.contains("<!DOCTYPE")) << result.err;

    // Left out of the list, the file cannot be chosen by name either, so this counts as an unknown
    // name with code 2 and not as an unreadable file.
    result = render({"--preset", "User/Hostile"});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(result.err.contains("unknown preset")) << result.err;
    EXPECT_FALSE(file("out.wav").exists());
    EXPECT_EQ(hostile.loadFileAsString(), crash) << "nothing changes the file";
}

// The preset line and the summary both go to stderr in a normal render, so --quiet has to silence
// both while the render still succeeds.
TEST_F(RendererPresets, QuietRendersSayNothingAboutThePreset)
{
    const auto result = render({"--preset", "Drums/Tom Resonance", "--quiet"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.isEmpty()) << result.err;
    EXPECT_TRUE(result.out.isEmpty()) << result.out;
}

// A folder given on the command line is an error if it is missing, for listing and for rendering
// alike. Stdout must stay empty, so the factory presets are not printed before the failure.
TEST_F(RendererPresets, ANamedUserFolderMustExist)
{
    // Calls run() and not render(), which would add its own --user-presets and an existing folder.
    for (const auto& arguments :
         {juce::StringArray{"--list-presets", "--user-presets", "elsewhere"},
          juce::StringArray{"in.wav", "-o", "out.wav", "--preset", "Warm Cello", "--user-presets", "elsewhere"}})
    {
        const auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_TRUE(result.err.contains("elsewhere")) << result.err;
        EXPECT_TRUE(result.out.isEmpty()) << result.out;
    }
    EXPECT_FALSE(file("out.wav").exists());
}

// Looks for each option together with its placeholder, so help that names an option but not its
// argument fails.
TEST_F(RendererPresets, HelpDescribesThePresetOptions)
{
    const auto result = run({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    for (const char* option : {"--preset NAME", "--preset-file FILE", "--list-presets", "--user-presets DIR"})
        EXPECT_TRUE(result.out.contains(option)) << option;
}

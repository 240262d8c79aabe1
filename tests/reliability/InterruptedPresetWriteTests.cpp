#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#if JUCE_LINUX || JUCE_MAC
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

// A preset write that is cut short (the host crashes, the user kills it) must never leave a
// broken preset behind, nor lose one that was there. A child process saves, replaces and renames big
// presets in a loop and is killed with SIGKILL at a random moment; the folder must then hold
// only complete presets, and the one that was being moved around must still be there.
namespace
{
constexpr const char* writerVariable = "ORVANE_PRESET_WRITER_FOLDER";
constexpr const char* category = "Stress";
constexpr int paddingCharacters = 1 << 20; // makes every write take long enough to be interrupted

juce::String padding()
{
    return "begin" + juce::String::repeatedString("x", paddingCharacters) + "end";
}

// A preset file written in full: it parses, carries every parameter and the whole padding.
bool isCompletePreset(const juce::File& file)
{
    const auto xml = orvane::readPresetXml(file);
    if (xml == nullptr || xml->getNumChildElements() != orvane::numParameters)
        return false;
    const auto text = xml->getStringAttribute("padding");
    return text.length() == paddingCharacters + 8 && text.endsWith("end") &&
           xml->getStringAttribute("presetCategory") == category;
}

juce::File sandboxRoot()
{
    const auto base = juce::SystemStats::getEnvironmentVariable("ORVANE_TEST_TMP", {});
    return base.isNotEmpty() ? juce::File(base) : juce::File::getSpecialLocation(juce::File::tempDirectory);
}
} // namespace

// Runs only in the child process started by the test below.
TEST(InterruptedPresetWrite, WriterChild)
{
    const auto folderPath = juce::SystemStats::getEnvironmentVariable(writerVariable, {});
    if (folderPath.isEmpty())
        GTEST_SKIP() << "the writer runs only in the child process";

    const juce::File folder(folderPath);
    OrvaneAudioProcessor processor;
    processor.getParameterTree().state.setProperty("padding", padding(), nullptr);
    orvane::PresetLibrary library(processor.getParameterTree(), folder);
    ASSERT_TRUE(library.saveUserPreset("Seed", category));
    folder.getSiblingFile(folder.getFileName() + ".ready").create();

    for (int i = 0;; ++i)
    {
        // Rewrites the seed in its own file (written in full beside it, then renamed over it) ...
        library.saveUserPreset("Seed", category, orvane::PresetLibrary::NameTaken::replace);
        // ... moves it to a new file (written in full, then the old one removed) ...
        for (const auto& entry : library.getEntries())
            if (!entry.isFactory && entry.name == "Seed")
            {
                library.renameUserPreset(entry, "Seed");
                break;
            }
        // ... and churns other presets through the folder, keeping two of them.
        library.saveUserPreset("Churn " + juce::String(i % 3), category);
        for (const auto& entry : library.getEntries())
            if (!entry.isFactory && entry.name == "Churn " + juce::String((i + 1) % 3))
                entry.file.deleteFile();
        library.refreshPresetEntries();
    }
}

TEST(InterruptedPresetWrite, KilledWriterLeavesOnlyCompletePresetsAndLosesNone)
{
#if JUCE_LINUX || JUCE_MAC
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    const auto sandbox = sandboxRoot().getNonexistentChildFile("InterruptedPresetWrite", {}, false);
    ASSERT_TRUE(sandbox.createDirectory().wasOk());

    std::mt19937 random(5);
    int roundsCutMidWrite = 0, presetsChecked = 0;
    constexpr int rounds = 12;
    for (int round = 0; round < rounds; ++round)
    {
        const auto folder = sandbox.getChildFile("User" + juce::String(round));
        const auto ready = folder.getSiblingFile(folder.getFileName() + ".ready");

        const juce::String filterArgument = "--gtest_filter=InterruptedPresetWrite.WriterChild";
        std::vector<char*> argv{const_cast<char*>(self.toRawUTF8()), const_cast<char*>(filterArgument.toRawUTF8()),
                                nullptr};
        setenv(writerVariable, folder.getFullPathName().toRawUTF8(), 1);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        unsetenv(writerVariable);
        ASSERT_EQ(spawned, 0);

        for (int waited = 0; waited < 20000 && !ready.exists(); waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(ready.exists()) << "the writer did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + (int) (random() % 200)));
        // On an idle machine a write is over in a few milliseconds, so a kill at a random moment
        // mostly lands between writes: wait (briefly) until one is under way, then kill.
        for (int looked = 0; looked < 20000; ++looked)
        {
            if (!folder.findChildFiles(juce::File::findFiles, false, orvane::temporaryFileWildcard).isEmpty())
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself";

        int seeds = 0;
        for (const auto& file : orvane::findPresetFiles(folder))
        {
            EXPECT_TRUE(isCompletePreset(file)) << "round " << round << ": " << file.getFileName();
            seeds += file.getFileName().startsWith(juce::String(category) + " - Seed") ? 1 : 0;
            ++presetsChecked;
        }
        EXPECT_GE(seeds, 1) << "round " << round << ": the preset being moved was lost";

        // What a cut-short write leaves is a hidden temporary file the preset list never shows.
        const auto leftovers = folder.findChildFiles(juce::File::findFiles, false, orvane::temporaryFileWildcard);
        roundsCutMidWrite += leftovers.isEmpty() ? 0 : 1;
        OrvaneAudioProcessor processor;
        orvane::PresetLibrary library(processor.getParameterTree(), folder);
        for (const auto& entry : library.getEntries())
            EXPECT_FALSE(entry.file.getFileName().endsWith(".tmp")) << entry.file.getFileName();
    }
    std::printf("%d of %d kills landed mid-write; %d presets checked complete\n", roundsCutMidWrite, rounds,
                presetsChecked);
    EXPECT_GT(roundsCutMidWrite, 0) << "no kill interrupted a write: the test proved nothing";
    sandbox.deleteRecursively();
#else
    GTEST_SKIP() << "POSIX processes only";
#endif
}

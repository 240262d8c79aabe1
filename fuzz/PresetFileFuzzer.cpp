// Arbitrary bytes as a user preset file, and arbitrary text as its file name and as the names and
// categories a user types: listing, loading, stepping, saving and renaming must never crash, never
// leave the preset folder (nor leave temporary files in it), and keep every parameter finite and
// inside its range.
//
// Input: file bytes [SEP file-name stem [SEP typed name [SEP typed category]]], SEP as below.
#include "FuzzSupport.h"

#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
constexpr const char* separator = "\n=====\n";

// One processor for the run; every input starts from its default state.
struct Host
{
    Host() { processor.getStateInformation(defaultState); }

    OrvaneAudioProcessor processor;
    juce::MemoryBlock defaultState;
};

Host& host()
{
    static auto* instance = new Host(); // lives until the process ends
    return *instance;
}

juce::String textOf(const juce::MemoryBlock& bytes)
{
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
}

// A name a file on disk can really have: no separator, no NUL, not empty, within the usual limit.
// A leading '~' would make juce::File read it as another user's home, which no listing produces.
juce::String onDiskStem(const juce::String& text)
{
    auto stem = text.removeCharacters(juce::String::charToString(juce::juce_wchar('/'))).replaceCharacter('\0', '_');
    if (stem.startsWithChar('~'))
        stem = "_" + stem.substring(1);
    while (stem.getNumBytesAsUTF8() > 200)
        stem = stem.dropLastCharacters(1);
    return stem.isEmpty() ? juce::String("Fuzz") : stem;
}

void checkValues(juce::AudioProcessorValueTreeState& tree, const char* when)
{
    for (const char* id : orvane::parameterIdsInOrder())
    {
        const float value = tree.getRawParameterValue(id)->load();
        const auto range = tree.getParameterRange(id);
        if (!std::isfinite(value) || value < range.start || value > range.end)
            orvane::fuzz::fail(when, juce::String(id) + " = " + juce::String(value, 9));
    }
}

// Nothing outside the user folder, nothing but preset files inside it, and the list shows only them.
void checkFolder(const juce::File& sandbox, const juce::File& folder, const orvane::PresetLibrary& library,
                 const char* when)
{
    for (auto level = folder; level != sandbox; level = level.getParentDirectory())
    {
        const auto siblings =
            level.getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false, "*");
        for (const auto& sibling : siblings)
            if (sibling != level)
                orvane::fuzz::fail(when, "a file outside the user folder: " + sibling.getFullPathName());
    }
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (!file.existsAsFile() || !file.hasFileExtension(orvane::presetFileExtension))
            orvane::fuzz::fail(when, "not a preset file in the user folder: " + file.getFileName());
    for (const auto& entry : library.getEntries())
        if (!entry.isFactory && entry.file.getParentDirectory() != folder)
            orvane::fuzz::fail(when, "a listed file outside the user folder: " + entry.file.getFullPathName());
}

juce::File freshSandbox(const juce::File& home)
{
    auto sandbox = home.getChildFile("sandbox");
    sandbox.deleteRecursively();
    sandbox.createDirectory();
    return sandbox;
}

int indexOfFile(const orvane::PresetLibrary& library, const juce::File& file)
{
    const auto& entries = library.getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].file == file)
            return static_cast<int>(i);
    return -1;
}

void writeSeeds(const juce::File& seeds)
{
    Host& h = host();
    const auto sandbox = freshSandbox(orvane::fuzz::initialise());
    const auto folder = sandbox.getChildFile("User");
    orvane::PresetLibrary library(h.processor.getParameterTree(), folder);
    library.refreshPresetEntries();

    // Each factory preset saved by the library as a user preset (the file as users have it).
    int row = 0;
    for (const auto& entry : std::vector<orvane::PresetEntry>(library.getEntries()))
    {
        if (!entry.isFactory)
            continue;
        library.loadPreset(entry);
        if (!library.saveUserPreset(entry.name, "Mine " + entry.category))
            orvane::fuzz::fail("cannot save a seed preset", entry.name);
    }
    for (const auto& file : orvane::findPresetFiles(folder))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        const auto plain = bytes;
        bytes.append(separator, std::strlen(separator));
        const auto stem = file.getFileNameWithoutExtension();
        bytes.append(stem.toRawUTF8(), stem.getNumBytesAsUTF8());
        bytes.append(separator, std::strlen(separator));
        bytes.append("Renamed", 7);
        bytes.append(separator, std::strlen(separator));
        bytes.append("Drums", 5);
        const auto name = "preset-" + juce::String(row++).paddedLeft('0', 2);
        orvane::fuzz::writeSeed(seeds, name, bytes);
        orvane::fuzz::writeSeed(seeds, name + "-file-only", plain);
    }
    sandbox.deleteRecursively();

    // A file that declares a recursive entity (it overflowed JUCE's parser), saved again by a user
    // typing a category that starts with "~" (JUCE reads such a file name as a home folder).
    const std::string declaring = "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneState presetName=\"&a;\"/>";
    const std::string input = declaring + separator + "Hostile" + separator + "Name" + separator + "~Cat";
    orvane::fuzz::writeSeed(seeds, "declares-entities", juce::MemoryBlock(input.data(), input.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvane::fuzz::initialise();
    host();
    orvane::fuzz::writeSeedsIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return -1;
    Host& h = host();
    auto& tree = h.processor.getParameterTree();
    h.processor.setStateInformation(h.defaultState.getData(), static_cast<int>(h.defaultState.getSize()));

    const auto parts = orvane::fuzz::splitInput(data, size, separator);
    const auto sandbox = freshSandbox(orvane::fuzz::initialise());
    const auto folder = sandbox.getChildFile("Orvane").getChildFile("Presets").getChildFile("User");
    folder.createDirectory();
    const auto file = folder.getChildFile(onDiskStem(parts.size() > 1 ? textOf(parts[1]) : juce::String()) +
                                          orvane::presetFileExtension);
    // replaceWithData deletes the file for no bytes; an empty preset file is an input too.
    if (!(parts[0].isEmpty() ? file.create().wasOk() : file.replaceWithData(parts[0].getData(), parts[0].getSize())))
        orvane::fuzz::fail("cannot write the input file", file.getFullPathName());

    orvane::PresetLibrary library(tree, folder);
    library.refreshPresetEntries();
    checkFolder(sandbox, folder, library, "listing:");
    // Every file is listed except one that declares a document type or entities, which is never parsed.
    auto verdict = orvane::XmlVerdict::unreadable;
    orvane::readPresetXml(file, &verdict);
    const bool refused = verdict == orvane::XmlVerdict::refusedDeclarations;
    const int index = indexOfFile(library, file);
    if (index < 0 && !refused)
        orvane::fuzz::fail("the preset file is not listed", file.getFileName());
    if (index >= 0 && refused)
        orvane::fuzz::fail("a file declaring a document type or entities is listed", file.getFileName());

    if (index >= 0)
    {
        library.choosePresetAtIndex(index);
        checkValues(tree, "loading the file left a value outside its range:");
        library.loadNextPreset();     // wraps to the first factory row
        library.loadPreviousPreset(); // back to the file
        checkValues(tree, "stepping left a value outside its range:");
        // The list re-finds the current preset by category and name: the first row showing the same.
        const auto& shown = library.getEntries()[static_cast<size_t>(index)];
        int expected = 0;
        while (library.getEntries()[static_cast<size_t>(expected)].category != shown.category ||
               library.getEntries()[static_cast<size_t>(expected)].name != shown.name)
            ++expected;
        if (library.getSelectedIndex() != expected)
            orvane::fuzz::fail("stepping forward and back did not return to the file");
        library.userPresetAt(index);
    }

    if (parts.size() > 2)
    {
        const auto name = textOf(parts[2]);
        const auto category = parts.size() > 3 ? textOf(parts[3]) : juce::String("User");
        // A name that is not blank is always saved, whatever the characters.
        if (library.saveUserPreset(name, category) != name.trim().isNotEmpty())
            orvane::fuzz::fail("saving a preset failed", "name '" + name + "' category '" + category + "'");
        checkFolder(sandbox, folder, library, "saving:");

        const int again = indexOfFile(library, file);
        if (again >= 0)
        {
            const auto oldCategory = library.getEntries()[static_cast<size_t>(again)].category;
            library.renameUserPresetAtIndex(again, name);
            checkFolder(sandbox, folder, library, "renaming a preset:");
            if (orvane::PresetLibrary::isUserCategoryName(oldCategory) &&
                orvane::PresetLibrary::isUserCategoryName(category))
            {
                if (!library.renameUserCategory(oldCategory, category))
                    orvane::fuzz::fail("renaming a category failed", oldCategory + " -> " + category);
                checkFolder(sandbox, folder, library, "renaming a category:");
            }
        }
        library.deleteUserCategory(category);
        checkFolder(sandbox, folder, library, "deleting a category:");
    }
    sandbox.deleteRecursively();
    return 0;
}

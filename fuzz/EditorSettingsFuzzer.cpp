// Arbitrary bytes as the editor settings file: reading must never crash and always give a width
// within the editor's limits; storing that width must replace the file and read back the same.
#include "FuzzSupport.h"

#include "editor/EditorLayout.h"
#include "presets/EditorSettings.h"

#include <cstdint>
#include <string>

namespace
{
juce::File settingsFile()
{
    return orvane::editorSettingsFileIn(orvane::defaultUserDataFolder());
}

void writeSeeds(const juce::File& seeds)
{
    const auto file = settingsFile();
    const std::pair<int, int> sizes[] = {{orvane::layout::defaultWidth, 0},
                                         {orvane::layout::minimumWidth, orvane::layout::minimumHeight},
                                         {orvane::layout::maximumWidth, orvane::layout::maximumHeight},
                                         {1000, 793}};
    int count = 0;
    for (const auto& [width, height] : sizes)
    {
        if (!orvane::storeEditorSize(file, width, height))
            orvane::fuzz::fail("cannot store a seed settings file");
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        orvane::fuzz::writeSeed(seeds, "settings-" + juce::String(count++), bytes);
    }
    file.deleteFile();

    // A settings file that declares a recursive entity (it overflowed JUCE's parser).
    const std::string declaring = "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneEditorSettings width=\"&a;\"/>";
    orvane::fuzz::writeSeed(seeds, "declares-entities", juce::MemoryBlock(declaring.data(), declaring.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The settings live in the (scratch) home's application-data folder, as for a real editor.
    orvane::fuzz::initialise();
    orvane::fuzz::writeSeedsIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return -1;
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    // replaceWithData deletes the file for no bytes; an empty settings file is an input too.
    if (!(size == 0 ? file.create().wasOk() : file.replaceWithData(data, size)))
        orvane::fuzz::fail("cannot write the input file", file.getFullPathName());

    const int width = orvane::storedEditorWidth(file);
    if (width < orvane::layout::minimumWidth || width > orvane::layout::maximumWidth)
        orvane::fuzz::fail("stored width outside the limits", juce::String(width));

    const auto view = orvane::storedSpectrumView(file);

    if (!orvane::storeEditorSize(file, width, orvane::layout::editorSizeForWidth(width).y, view))
        orvane::fuzz::fail("cannot replace the settings file");
    if (orvane::storedEditorWidth(file) != width)
        orvane::fuzz::fail("the stored width did not read back", juce::String(width));
    if (orvane::storedSpectrumView(file) != view)
        orvane::fuzz::fail("the stored spectrum view did not read back", orvane::spectrumViewText(view));
    const auto folder = file.getParentDirectory();
    if (folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories) != 1)
        orvane::fuzz::fail("storing left other files beside the settings file");
    file.deleteFile();
    return 0;
}

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"

namespace orvane
{
namespace
{
// The old file goes only after its replacement is safely in place; if it cannot go, the
// replacement is removed again so the preset is not doubled.
bool retireReplacedFile(const juce::File& original, const juce::File& replacement)
{
    if (original.deleteFile())
        return true;
    replacement.deleteFile();
    return false;
}

// The one-line reason a user sees; always false, for returning straight from a failed operation.
bool fail(juce::String& lastFailure, const char* operation, const juce::String& reason)
{
    lastFailure = juce::String("Could not ") + operation + ": " + reason;
    return false;
}

bool folderNotCreated(juce::String& lastFailure, const juce::Result& result)
{
    lastFailure = "Could not create the preset folder (" + result.getErrorMessage() + ")";
    return false;
}

constexpr const char* oldFileKept = "the old file could not be removed";
} // namespace

bool PresetLibrary::saveUserPreset(const juce::String& name, const juce::String& category)
{
    lastFailure.clear();
    const auto presetName = name.trim();
    auto presetCategory = category.trim();
    if (presetCategory.isEmpty() || isFactoryCategoryName(presetCategory))
        presetCategory = "User";
    if (presetName.isEmpty())
        return false;
    constexpr auto operation = "save the preset";
    if (const auto created = userFolder.createDirectory(); created.failed())
        return folderNotCreated(lastFailure, created);

    auto state = parameters.copyState();
    state.setProperty("presetName", presetName, nullptr);
    state.setProperty("presetCategory", presetCategory, nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr)
        return fail(lastFailure, operation, "the settings could not be put into a document");
    const auto written = writeNewPresetFile(*xml, uniquePresetFileFor(userFolder, presetCategory, presetName));
    if (written.failed())
        return fail(lastFailure, operation, written.getErrorMessage());

    setCurrent(presetCategory, presetName);
    refreshPresetEntries();
    return true;
}

bool PresetLibrary::deleteUserPresetAtIndex(int index)
{
    refreshPresetEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return false;
    const auto entry = entries[static_cast<size_t>(index)];
    if (entry.isFactory || !entry.file.existsAsFile() || entry.file.getParentDirectory() != userFolder)
        return false;
    if (!entry.file.deleteFile())
        return false;

    setCurrent("Utility", "Default");
    refreshPresetEntries();
    return true;
}

bool PresetLibrary::deleteUserCategory(const juce::String& category)
{
    const auto doomed = category.trim();
    if (!isUserCategoryName(doomed))
        return false;

    // Only files that parse and name the category themselves; a damaged file is never deleted
    // on the strength of a guess.
    bool allDeleted = true;
    for (const auto& file : findPresetFiles(userFolder))
        if (const auto xml = readPresetXml(file))
            if (xml->getStringAttribute("presetCategory").trim() == doomed)
                allDeleted = file.deleteFile() && allDeleted;

    setCurrent("Utility", "Default");
    refreshPresetEntries();
    return allDeleted;
}

std::optional<PresetEntry> PresetLibrary::userPresetAt(int index)
{
    refreshPresetEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return std::nullopt;
    const auto& entry = entries[static_cast<size_t>(index)];
    if (entry.isFactory || !entry.file.existsAsFile())
        return std::nullopt;
    return entry;
}

bool PresetLibrary::renameUserPresetAtIndex(int index, const juce::String& newName)
{
    const auto entry = userPresetAt(index);
    return entry.has_value() && renameUserPreset(*entry, newName);
}

bool PresetLibrary::renameUserPreset(const PresetEntry& entry, const juce::String& newName)
{
    lastFailure.clear();
    const auto name = newName.trim();
    if (name.isEmpty() || entry.isFactory || !entry.file.existsAsFile()
        || entry.file.getParentDirectory() != userFolder)
        return false;
    constexpr auto operation = "rename the preset";
    if (const auto created = userFolder.createDirectory(); created.failed())
        return folderNotCreated(lastFailure, created);

    // Chosen while the old file still exists, so the same name again gets the next number.
    const auto target = uniquePresetFileFor(userFolder, entry.category, name);
    if (auto xml = readPresetXml(entry.file))
    {
        xml->setAttribute("presetName", name);
        xml->setAttribute("presetCategory", entry.category);
        if (const auto written = writeNewPresetFile(*xml, target); written.failed())
            return fail(lastFailure, operation, written.getErrorMessage());
        if (!retireReplacedFile(entry.file, target))
            return fail(lastFailure, operation, oldFileKept);
    }
    else if (const auto moved = moveFileWithoutReplacing(entry.file, target); moved.failed())
    {
        // A file that does not parse keeps its bytes and only changes its name.
        return fail(lastFailure, operation, moved.getErrorMessage());
    }

    setCurrent(entry.category, name);
    refreshPresetEntries();
    return true;
}

bool PresetLibrary::renameUserCategory(const juce::String& oldCategory, const juce::String& newCategory)
{
    lastFailure.clear();
    const auto from = oldCategory.trim();
    const auto to = newCategory.trim();
    if (!isUserCategoryName(from) || !isUserCategoryName(to))
        return false;
    constexpr auto operation = "rename the category";

    struct Move
    {
        juce::File original;
        juce::File replacement;
    };
    std::vector<Move> moves;

    // First every replacement is written beside the originals; only when all exist are the
    // originals removed, so a failure part-way leaves the folder exactly as it was.
    for (const auto& file : findPresetFiles(userFolder))
    {
        auto xml = readPresetXml(file);
        if (xml == nullptr || xml->getStringAttribute("presetCategory").trim() != from)
            continue;
        const auto name = (xml->hasAttribute("presetName") ? xml->getStringAttribute("presetName")
                                                             : file.getFileNameWithoutExtension())
                              .trim();
        xml->setAttribute("presetCategory", to);
        const auto target = uniquePresetFileFor(userFolder, to, name);
        if (const auto written = writeNewPresetFile(*xml, target); written.failed())
        {
            for (const auto& move : moves)
                move.replacement.deleteFile();
            return fail(lastFailure, operation, written.getErrorMessage());
        }
        moves.push_back({ file, target });
    }

    bool allMoved = true;
    for (const auto& move : moves)
        allMoved = retireReplacedFile(move.original, move.replacement) && allMoved;
    if (!allMoved)
        fail(lastFailure, operation, "some old files could not be removed");

    currentCategory = to;
    refreshPresetEntries();
    return allMoved;
}
} // namespace orvane

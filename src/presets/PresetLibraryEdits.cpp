#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"
#include "presets/PresetLibrary.h"

#include <algorithm>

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

namespace
{
// The category a save stores: a blank or factory one becomes "User".
juce::String savedCategoryFor(const juce::String& category)
{
    const auto trimmed = category.trim();
    return trimmed.isEmpty() || isFactoryCategoryName(trimmed) ? juce::String("User") : trimmed;
}
} // namespace

std::optional<PresetEntry> PresetLibrary::findUserPreset(const juce::String& name, const juce::String& category)
{
    const auto presetName = name.trim();
    const auto presetCategory = savedCategoryFor(category);
    refreshPresetEntries();
    for (const auto& entry : entries)
        if (!entry.isFactory && entry.category == presetCategory && entry.name == presetName)
            return entry;
    return std::nullopt;
}

juce::String PresetLibrary::distinctUserPresetName(const juce::String& name, const juce::String& category) const
{
    const auto taken = [this, &category](const juce::String& candidate)
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const PresetEntry& entry)
                           { return !entry.isFactory && entry.category == category && entry.name == candidate; });
    };
    auto candidate = name;
    for (int number = 2; taken(candidate); ++number)
        candidate = name + " " + juce::String(number);
    return candidate;
}

bool PresetLibrary::saveUserPreset(const juce::String& name, const juce::String& category, NameTaken whenNameTaken)
{
    lastFailure.clear();
    auto presetName = name.trim();
    const auto presetCategory = savedCategoryFor(category);
    if (presetName.isEmpty())
        return false;
    constexpr auto operation = "save the preset";
    if (const auto created = userFolder.createDirectory(); created.failed())
        return folderNotCreated(lastFailure, created);

    // Two rows of one name in one category could not be told apart, so a kept-both preset is
    // numbered in its name as well as its file.
    const auto existing = findUserPreset(presetName, presetCategory);
    const bool replacing = existing.has_value() && whenNameTaken == NameTaken::replace;
    if (existing.has_value() && !replacing)
        presetName = distinctUserPresetName(presetName, presetCategory);

    auto state = parameters.copyState();
    state.setProperty("presetName", presetName, nullptr);
    state.setProperty("presetCategory", presetCategory, nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr)
        return fail(lastFailure, operation, "the settings could not be put into a document");
    const auto target = replacing ? existing->file : uniquePresetFileFor(userFolder, presetCategory, presetName);
    const auto written = replacing ? writePresetFileReplacing(*xml, target) : writeNewPresetFile(*xml, target);
    if (written.failed())
        return fail(lastFailure, operation, written.getErrorMessage());

    setCurrent(presetCategory, presetName, target);
    currentPresetValues = currentHeldValues();
    refreshPresetEntries();
    return true;
}

bool PresetLibrary::deleteUserPresetAtIndex(int index)
{
    refreshPresetEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return false;
    return deleteUserPreset(entries[static_cast<size_t>(index)]);
}

bool PresetLibrary::deleteUserPreset(const PresetEntry& chosen)
{
    const auto entry = chosen; // may be a row of the list that the rebuild below replaces
    if (entry.isFactory || !entry.file.existsAsFile() || entry.file.getParentDirectory() != userFolder)
        return false;
    if (!entry.file.deleteFile())
        return false;

    // The settings are still the deleted preset's: its name stays, marked, never "Default".
    if (isCurrent(entry))
    {
        currentFile = juce::File();
        currentPresetValues.reset();
    }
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
            {
                const bool deleted = file.deleteFile();
                allDeleted = deleted && allDeleted;
                if (deleted && (file == currentFile || (currentFile == juce::File() && currentCategory == doomed)))
                {
                    currentFile = juce::File();
                    currentPresetValues.reset();
                }
            }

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
    if (name.isEmpty() || entry.isFactory || !entry.file.existsAsFile() ||
        entry.file.getParentDirectory() != userFolder)
        return false;
    constexpr auto operation = "rename the preset";
    if (const auto created = userFolder.createDirectory(); created.failed())
        return folderNotCreated(lastFailure, created);

    // Chosen while the old file still exists, so the same name again gets the next number.
    const auto target = uniquePresetFileFor(userFolder, entry.category, name);
    const bool wasCurrent = isCurrent(entry);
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

    // The renamed preset becomes current; unless it already was, the marker compares with its values.
    setCurrent(entry.category, name, target);
    if (!wasCurrent)
        currentPresetValues = storedValuesOf({entry.category, name, target, -1, false});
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
        moves.push_back({file, target});
    }

    bool allMoved = true;
    for (const auto& move : moves)
    {
        const bool moved = retireReplacedFile(move.original, move.replacement);
        allMoved = moved && allMoved;
        if (moved && move.original == currentFile)
            currentFile = move.replacement;
    }
    if (!allMoved)
        fail(lastFailure, operation, "some old files could not be removed");

    // The current preset follows its category; one elsewhere keeps its name, so the bar (and the
    // state that names it) still finds it.
    if (currentCategory == from)
        currentCategory = to;
    refreshPresetEntries();
    return allMoved;
}
} // namespace orvane

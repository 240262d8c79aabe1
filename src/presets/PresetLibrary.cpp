#include "presets/PresetLibrary.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <cmath>

namespace orvane
{
namespace
{
// A user file as the list shows it: its own category and name when it has them, otherwise
// "User" and the file name, so a damaged file still appears and can be deleted. A file that
// declares a document type or entities was made to attack the parser, not damaged: it is left out.
std::optional<PresetEntry> userEntryFor(const juce::File& file)
{
    PresetEntry entry{"User", file.getFileNameWithoutExtension(), file, -1, false};
    auto verdict = XmlVerdict::unreadable;
    if (const auto xml = readPresetXml(file, &verdict))
    {
        const auto category = xml->getStringAttribute("presetCategory").trim();
        const auto name = xml->getStringAttribute("presetName").trim();
        if (category.isNotEmpty())
            entry.category = category;
        if (name.isNotEmpty())
            entry.name = name;
    }
    if (verdict == XmlVerdict::refusedDeclarations)
        return std::nullopt;
    return entry;
}

void setWithGesture(juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalisedValue);
    parameter.endChangeGesture();
}
} // namespace

PresetLibrary::PresetLibrary(juce::AudioProcessorValueTreeState& parameterTree, const juce::File& folder)
    : parameters(parameterTree), userFolder(folder == juce::File() ? defaultUserPresetDirectory() : folder)
{
    prepareMarker();
}

void PresetLibrary::refreshPresetEntries()
{
    entries.clear();
    const auto& specs = factoryPresetSpecs();
    for (size_t row = 0; row < specs.size(); ++row)
        entries.push_back({specs[row].category, specs[row].name, {}, static_cast<int>(row), true});

    auto files = findPresetFiles(userFolder);
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFileNameWithoutExtension().compareIgnoreCase(b.getFileNameWithoutExtension()) < 0; });
    for (const auto& file : files)
        if (auto entry = userEntryFor(file))
            entries.push_back(std::move(*entry));

    selectedIndex = 0;
    const auto match = std::find_if(entries.begin(), entries.end(),
                                    [this](const PresetEntry& entry)
                                    { return entry.category == currentCategory && entry.name == currentName; });
    if (match != entries.end())
        selectedIndex = static_cast<int>(std::distance(entries.begin(), match));

    notifyChanged();
}

bool PresetLibrary::loadPreset(const PresetEntry& entry)
{
    const ParameterUndoHistory::ScopedStep undoStep(undoHistory, "Load Preset");
    bool applied = true;
    if (entry.isFactory)
        loadFactoryRow(entry.factoryIndex);
    else
        applied = loadUserFile(entry.file);

    // The entry becomes current even when its file could not be applied, so stepping moves on
    // past a damaged file instead of returning to it; its name is then marked as modified.
    setCurrent(entry.category, entry.name, entry.isFactory ? juce::File() : entry.file);
    currentPresetValues.reset();
    if (applied)
        currentPresetValues = currentHeldValues();
    notifyChanged();
    return applied;
}

void PresetLibrary::loadFactoryRow(int factoryIndex)
{
    // Everything back to its default first, so a row leaves no trace of the previous settings;
    // each change is its own gesture so hosts record it as a discrete edit.
    for (auto* parameter : parameters.processor.getParameters())
        setWithGesture(*parameter, parameter->getDefaultValue());

    const auto& specs = factoryPresetSpecs();
    const auto& spec = specs[static_cast<size_t>(juce::jlimit(0, static_cast<int>(specs.size()) - 1, factoryIndex))];
    for (const auto& assignment : factoryPresetAssignments(spec))
        if (auto* parameter = parameters.getParameter(assignment.parameterId))
            setWithGesture(*parameter, parameter->convertTo0to1(assignment.value));
}

// A user file's parameter state as loading applies it; none when it is missing, does not parse
// or is not a plug-in state.
std::optional<juce::ValueTree> PresetLibrary::presetStateFrom(const juce::File& file) const
{
    auto xml = readPresetXml(file);
    const auto stateType = parameters.state.getType();
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(stateType.toString()))
        return std::nullopt;
    // A root written in other letter case still becomes the tree's own type.
    xml->setTagName(stateType);
    auto state = juce::ValueTree::fromXml(*xml);
    // A file is outside input: a value that is not a finite number ("nan", "inf") is dropped, so
    // that parameter takes its default instead of carrying it into the engine.
    for (auto child : state)
        if (child.hasProperty("value") && (!hasReadableExponent(child.getProperty("value").toString()) ||
                                           !std::isfinite(static_cast<double>(child.getProperty("value")))))
            child.removeProperty("value", nullptr);
    return state;
}

bool PresetLibrary::loadUserFile(const juce::File& file)
{
    auto state = presetStateFrom(file);
    if (!state.has_value())
        return false;
    parameters.replaceState(*state);
    return true;
}

bool PresetLibrary::loadPreviousPreset()
{
    return step(-1);
}

bool PresetLibrary::loadNextPreset()
{
    return step(1);
}

bool PresetLibrary::step(int direction)
{
    // The rebuild re-finds the current preset by name, so stepping follows what the user sees
    // even after files changed underneath.
    refreshPresetEntries();
    if (entries.empty())
        return false;
    const int count = static_cast<int>(entries.size());
    selectedIndex = ((selectedIndex + direction) % count + count) % count;
    return loadPreset(entries[static_cast<size_t>(selectedIndex)]);
}

bool PresetLibrary::choosePresetAtIndex(int index)
{
    refreshPresetEntries();
    if (entries.empty())
        return false;
    selectedIndex = juce::jlimit(0, static_cast<int>(entries.size()) - 1, index);
    return loadPreset(entries[static_cast<size_t>(selectedIndex)]);
}

void PresetLibrary::setCurrent(const juce::String& category, const juce::String& name, const juce::File& file)
{
    currentCategory = category;
    currentName = name;
    currentFile = file;
}

bool PresetLibrary::isCurrent(const PresetEntry& entry) const
{
    if (!entry.isFactory && currentFile != juce::File())
        return entry.file == currentFile;
    return entry.category == currentCategory && entry.name == currentName;
}

void PresetLibrary::notifyChanged()
{
    if (onChanged)
        onChanged();
}

bool PresetLibrary::isUserCategoryName(const juce::String& category)
{
    const auto trimmed = category.trim();
    return trimmed.isNotEmpty() && !isFactoryCategoryName(trimmed);
}
} // namespace orvane

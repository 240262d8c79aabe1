// The modified marker: what the current preset's values are (read back after a load or a save,
// or worked out from the preset itself when it is only named), and whether the parameters still
// hold them.

#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "processor/ParameterTable.h"

namespace orvane
{
namespace
{
// A normalised value as the parameter would hold it: in its own units and snapped to its steps, so
// that values reached by different roads (a file, a knob, a factory row) compare exactly.
float heldValue(const juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter))
        return ranged->convertFrom0to1(normalisedValue);
    return normalisedValue;
}

// A plain value as the parameter would hold it once set to it.
float heldPlainValue(const juce::RangedAudioParameter& parameter, float plainValue)
{
    return parameter.convertFrom0to1(parameter.convertTo0to1(plainValue));
}
} // namespace

void PresetLibrary::prepareMarker()
{
    for (const auto* parameter : parameters.processor.getParameters())
        comparedParameters.push_back(!isMonitoringSwitch(parameter->getParameterIndex()));
    currentPresetValues = storedValuesOf({"Utility", "Default", {}, 0, true});
}

void PresetLibrary::adoptPreset(const juce::String& category, const juce::String& name)
{
    setCurrent(category, name);
    currentPresetValues.reset();
    refreshPresetEntries();
    if (entries.empty())
        return;
    const auto& entry = entries[static_cast<size_t>(selectedIndex)];
    if (entry.category == category && entry.name == name)
    {
        currentFile = entry.isFactory ? juce::File() : entry.file;
        currentPresetValues = storedValuesOf(entry);
    }
    notifyChanged();
}

bool PresetLibrary::isModified() const
{
    if (!currentPresetValues.has_value())
        return true;
    const auto& all = parameters.processor.getParameters();
    const auto& stored = *currentPresetValues;
    for (int i = 0; i < all.size() && static_cast<size_t>(i) < stored.size(); ++i)
    {
        const auto index = static_cast<size_t>(i);
        if (comparedParameters[index] && heldValue(*all[i], all[i]->getValue()) != stored[index])
            return true;
    }
    return false;
}

PresetLibrary::HeldValues PresetLibrary::currentHeldValues() const
{
    HeldValues values;
    for (const auto* parameter : parameters.processor.getParameters())
        values.push_back(heldValue(*parameter, parameter->getValue()));
    return values;
}

// The values loading the entry would give, without loading it: a factory row over the defaults,
// or a user file's state (a parameter it lacks, or holds no usable number for, takes its default).
std::optional<PresetLibrary::HeldValues> PresetLibrary::storedValuesOf(const PresetEntry& entry) const
{
    const auto& all = parameters.processor.getParameters();
    HeldValues values;
    for (const auto* parameter : all)
        values.push_back(heldValue(*parameter, parameter->getDefaultValue()));
    const auto setPlain = [&values](juce::RangedAudioParameter& parameter, float plainValue)
    {
        const auto index = static_cast<size_t>(parameter.getParameterIndex());
        if (index < values.size())
            values[index] = heldPlainValue(parameter, plainValue);
    };

    if (entry.isFactory)
    {
        const auto& specs = factoryPresetSpecs();
        const auto row = juce::jlimit(0, static_cast<int>(specs.size()) - 1, entry.factoryIndex);
        for (const auto& assignment : factoryPresetAssignments(specs[static_cast<size_t>(row)]))
            if (auto* parameter = parameters.getParameter(assignment.parameterId))
                setPlain(*parameter, assignment.value);
        return values;
    }

    const auto state = presetStateFrom(entry.file);
    if (!state.has_value())
        return std::nullopt;
    for (auto* parameter : all)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            const auto child = state->getChildWithProperty("id", ranged->getParameterID());
            if (child.isValid() && child.hasProperty("value"))
                setPlain(*ranged, static_cast<float>(child.getProperty("value")));
        }
    return values;
}
} // namespace orvane

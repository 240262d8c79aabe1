/*
 * Holds the factory category names and turns a preset row into a flat list of parameter ids and
 * values. The lambda in factoryPresetAssignments looks up each parameter's table row, so the id
 * and the limits come from one place and a preset needs neither.
 */
#include "presets/FactoryPresets.h"

#include "processor/ParameterTable.h"

namespace orvane
{
const std::array<juce::String, numFactoryCategories>& factoryCategoryOrder()
{
    // Built once on the first call and handed out by reference, so callers may keep references to
    // the names.
    static const std::array<juce::String, numFactoryCategories> order{
        "Utility", "Vocals", "Drums", "Bass", "Guitar", "Keys", "Synth", "Mix Bus", "Mastering", "Sound Design"};
    return order;
}

bool isFactoryCategoryName(const juce::String& name)
{
    // Outer spaces are ignored but case counts: " Bass " matches, "bass" does not. The preset
    // browser relies on this to withhold its category menu from factory categories.
    const auto trimmed = name.trim();
    for (const auto& category : factoryCategoryOrder())
        if (trimmed == category)
            return true;
    return false;
}

std::vector<FactoryPresetAssignment> factoryPresetAssignments(const FactoryPresetSpec& spec)
{
    // Each value is limited to its parameter's range first, so a row can never push a
    // parameter outside what the host was told.
    std::vector<FactoryPresetAssignment> assignments;
    const auto assign = [&assignments](ParameterIndex index, float value)
    {
        const auto& row = parameterRow(index);
        assignments.push_back({row.id, row.range.clamp(value)});
    };
    assign(ParameterIndex::depth, spec.depth);
    assign(ParameterIndex::sensitivity, spec.sensitivity);
    assign(ParameterIndex::sharpness, spec.sharpness);
    assign(ParameterIndex::isolation, spec.isolation);
    assign(ParameterIndex::maxCut, spec.maxCutDb);
    assign(ParameterIndex::attack, spec.attackMs);
    assign(ParameterIndex::release, spec.releaseMs);
    assign(ParameterIndex::mix, spec.mixPercent);
    assign(ParameterIndex::output, spec.outputGainDb);
    for (int band = 0; band < numGuideBands; ++band)
    {
        const auto& guide = spec.guides[static_cast<size_t>(band)];
        // Parameters carry only floats, so the switch becomes 1 or 0 and the shape its enum
        // number; reordering the shape enum would change what existing rows send.
        assign(guideParameterIndex(band, GuideField::active), guide.active ? 1.0f : 0.0f);
        assign(guideParameterIndex(band, GuideField::shape), static_cast<float>(guide.shape));
        assign(guideParameterIndex(band, GuideField::freq), guide.frequencyHz);
        assign(guideParameterIndex(band, GuideField::gain), guide.gainDb);
        assign(guideParameterIndex(band, GuideField::q), guide.q);
    }
    return assignments;
}
} // namespace orvane

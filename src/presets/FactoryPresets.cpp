#include "presets/FactoryPresets.h"

#include "processor/Parameters.h"

namespace orvane
{
const std::array<juce::String, numFactoryCategories>& factoryCategoryOrder()
{
    static const std::array<juce::String, numFactoryCategories> order {
        "Utility", "Vocals", "Drums", "Bass", "Guitar", "Keys", "Synth", "Mix Bus", "Mastering", "Sound Design"
    };
    return order;
}

bool isFactoryCategoryName(const juce::String& name)
{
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
    std::vector<FactoryPresetAssignment> assignments {
        { "depth", juce::jlimit(0.0f, 100.0f, spec.depth) },
        { "sensitivity", juce::jlimit(0.0f, 100.0f, spec.sensitivity) },
        { "sharpness", juce::jlimit(0.0f, 100.0f, spec.sharpness) },
        { "isolation", juce::jlimit(0.0f, 100.0f, spec.isolation) },
        { "max_cut", juce::jlimit(1.0f, 48.0f, spec.maxCutDb) },
        { "attack", juce::jlimit(0.01f, 80.0f, spec.attackMs) },
        { "release", juce::jlimit(1.0f, 700.0f, spec.releaseMs) },
        { "mix", juce::jlimit(0.0f, 100.0f, spec.mixPercent) },
        { "output", juce::jlimit(-24.0f, 24.0f, spec.outputGainDb) },
    };
    for (int band = 1; band <= numGuideBands; ++band)
    {
        const auto& guide = spec.guides[static_cast<size_t>(band - 1)];
        assignments.push_back({ guideParameterId(band, "active"), guide.active ? 1.0f : 0.0f });
        assignments.push_back({ guideParameterId(band, "shape"), static_cast<float>(juce::jlimit(0, 7, guide.shape)) });
        assignments.push_back({ guideParameterId(band, "freq"), juce::jlimit(20.0f, 20000.0f, guide.frequencyHz) });
        assignments.push_back({ guideParameterId(band, "gain"), juce::jlimit(-24.0f, 24.0f, guide.gainDb) });
        assignments.push_back({ guideParameterId(band, "q"), juce::jlimit(0.25f, 8.0f, guide.q) });
    }
    return assignments;
}
} // namespace orvane

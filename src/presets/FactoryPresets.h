#pragma once

#include "processor/SuppressorSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace orvane
{
constexpr int numFactoryCategories = 10;

// One factory preset: the values it sets, in the units of the parameters they feed.
// Everything it does not name (sidechain, bypass, delta, live mode) stays at its default.
struct FactoryPresetSpec
{
    const char* category;
    const char* name;
    float depth;
    float sensitivity;
    float sharpness;
    float isolation;
    float maxCutDb;
    float attackMs;
    float releaseMs;
    float mixPercent;
    float outputGainDb;
    std::array<GuideBandSettings, numGuideBands> guides;
};

// The 72 factory rows; a row's position is its factory index. Message thread only.
const std::vector<FactoryPresetSpec>& factoryPresetSpecs();

// The ten factory categories in display order.
const std::array<juce::String, numFactoryCategories>& factoryCategoryOrder();

// True when the name, trimmed, is exactly (case-sensitive) one of the factory categories.
bool isFactoryCategoryName(const juce::String& name);

struct FactoryPresetAssignment
{
    juce::String parameterId;
    float value;
};

// The 39 parameter values a row sets, in the order they are applied (the nine main controls, then
// guide bands 1 to 6 as active, shape, freq, gain, q), each limited to its parameter's range.
std::vector<FactoryPresetAssignment> factoryPresetAssignments(const FactoryPresetSpec& spec);
} // namespace orvane

#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvane::render
{
// Applies each `--set` in order through the host-facing parameter interface, so the processor
// sees exactly what a host automation write would give it. Throws a usage RenderError naming the
// identifier for an unknown id or a value that is malformed or out of range.
void applyAssignments(juce::AudioProcessorValueTreeState& parameters,
                      const std::vector<ParameterAssignment>& assignments);

bool isAssigned(const std::vector<ParameterAssignment>& assignments, const juce::String& id);

// "depth 60.0 %", "live_mode On", ... for every parameter away from its default, in host order.
juce::StringArray describeChangedParameters(juce::AudioProcessorValueTreeState& parameters);
} // namespace orvane::render

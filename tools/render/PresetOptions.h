#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The preset options of orvane-render: --list-presets, --preset, --preset-file, --user-presets.
// Presets go through the same library as the editor's browser, so a render starts from exactly
// the parameters the plug-in would have after choosing that preset.
namespace orvane::render
{
// Throws a usage RenderError for preset options that cannot be combined.
void checkPresetOptions(const RenderOptions& options);

// Prints the whole list, one "Category/Name" a line: the factory presets in table order, then the
// user presets sorted by file name. Returns the exit status.
int listPresets(const RenderOptions& options);

// Applies --preset or --preset-file (when given) to the parameters, before any --set. An unknown
// or ambiguous name is a usage error that lists the near matches; a preset file that cannot be
// read or is not a plug-in state is a processing error.
void applyPresetOptions(juce::AudioProcessorValueTreeState& parameters, const RenderOptions& options);
} // namespace orvane::render

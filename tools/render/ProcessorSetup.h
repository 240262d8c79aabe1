#pragma once

#include "AudioFiles.h"

#include "processor/PluginProcessor.h"

namespace orvane::render
{
// Sets a fresh processor up from the command line, in the order every render uses: the preset,
// then the --set values, then 'sidechain' switched on when a key is given and --set does not
// name it. Both forms go through here, so a file of a batch is rendered exactly as it is alone.
void configureProcessor(OrvaneAudioProcessor& processor, const RenderOptions& options, bool hasKey);

// True when the configured processor listens to its sidechain (for the warning that no key was given).
bool sidechainSwitchedOn(OrvaneAudioProcessor& processor);

// Throws when a key's sample rate differs from the input's.
void checkKeyRate(const InputFile* key, double inputSampleRate);

// The pre-roll in samples of a file at `sampleRate`.
juce::int64 preRollSamples(const RenderOptions& options, double sampleRate);
} // namespace orvane::render

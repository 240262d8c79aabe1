/*
 * Prepares a processor from the command-line options and answers small questions about the key and
 * pre-roll for the render code.
 */
#include "ProcessorSetup.h"

#include "ParameterAssignments.h"
#include "PresetOptions.h"

#include <cmath>

namespace orvane::render
{
void configureProcessor(OrvaneAudioProcessor& processor, const RenderOptions& options, bool hasKey)
{
    auto& parameters = processor.getParameterTree();
    applyPresetOptions(parameters, options); // --set values go on top of the preset
    applyAssignments(parameters, options.assignments);
    // An explicit --set of sidechain wins, even "off" with a key present.
    if (hasKey && !isAssigned(options.assignments, "sidechain"))
        applyAssignments(parameters, {{"sidechain", "on"}});
}

bool sidechainSwitchedOn(OrvaneAudioProcessor& processor)
{
    // getValue is JUCE's normalised 0 to 1 value, so 0.5 separates off from on.
    return processor.getParameterTree().getParameter("sidechain")->getValue() >= 0.5f;
}

void checkKeyRate(const InputFile* key, double inputSampleRate)
{
    // Compared exactly, as nothing here resamples; a null key passes.
    if (key != nullptr && key->sampleRate() != inputSampleRate)
        throw processingError("sidechain key " + key->file.getFullPathName() + " is at " +
                              juce::String(key->sampleRate()) + " Hz but the input is at " +
                              juce::String(inputSampleRate) + " Hz; resample the key to match");
}

juce::int64 preRollSamples(const RenderOptions& options, double sampleRate)
{
    // Rounds to the nearest sample: 0.0001 s at 48000 Hz is 4.8, giving 5.
    return static_cast<juce::int64>(std::llround(options.preRollSeconds * sampleRate));
}
} // namespace orvane::render

#pragma once

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace orvane
{
constexpr int latencyPrecisionSamples = 2048;

// The 47 identifiers in host index order.
const std::array<const char*, numParameters>& parameterIdsInOrder();

const juce::StringArray& guideShapeNames();

const std::array<GuideBandDefaults, numGuideBands>& guideBandDefaults();

// Identifier of one field of guide band N (1..6): field is one of "active", "shape", "freq", "gain",
// "q". Empty for a band or field that does not exist.
juce::String guideParameterId(int bandNumber, const char* field);

juce::String gainText(float value, int maximumLength = 0);
juce::String msText(float value, int maximumLength = 0);
juce::String percentText(float value, int maximumLength = 0);
juce::String frequencyText(float value, int maximumLength = 0);
juce::String qText(float value, int maximumLength = 0);

// Typed text back to a plain value: the inverse of the text functions above, plus what people
// type ("2.2k", "2200 Hz", "-3", "+3dB", "0.08 s", "35%"; case and spaces do not matter, a comma
// may stand for the decimal point). Empty when the text is not a number in the parameter's unit.
// Values are not limited here; the parameters clamp them to their ranges.
std::optional<float> gainFromText(const juce::String& text);
std::optional<float> msFromText(const juce::String& text);
std::optional<float> percentFromText(const juce::String& text);
std::optional<float> frequencyFromText(const juce::String& text);
std::optional<float> qFromText(const juce::String& text);
std::optional<int> shapeFromText(const juce::String& text);   // a shape name, as listed or run together
std::optional<bool> switchFromText(const juce::String& text); // "On"/"Off", also yes/no, true/false, 1/0

// The 47 host parameters, one per row of parameterTable.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace orvane

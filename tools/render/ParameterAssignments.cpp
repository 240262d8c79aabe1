/*
 * Applies textual parameter assignments to the processor's parameter tree and lists the parameters
 * that differ from their defaults. Each assignment is looked up by id, parsed according to the
 * parameter's type into a plain value, and converted to the 0..1 scale the host interface uses.
 * The parsers either return a valid value or throw a usage error, so a bad text never reaches its
 * parameter, though assignments earlier in the list have already taken effect.
 */
#include "ParameterAssignments.h"

#include "processor/Parameters.h"

#include <cmath>
#include <cstdlib>

namespace orvane::render
{
namespace
{
juce::String validIdList()
{
    juce::StringArray ids;
    for (const char* id : orvane::parameterIdsInOrder())
        ids.add(id);
    return ids.joinIntoString(", ");
}

juce::String plainNumber(float value)
{
    // Short, exact enough for a message: 0.01 steps are the finest any parameter has.
    auto text = juce::String(static_cast<double>(value), 2);
    // The check for a point protects whole numbers, where trimming zeros would turn 100 into 1.
    return text.contains(".") ? text.trimCharactersAtEnd("0").trimCharactersAtEnd(".") : text;
}

// Whole-text number parse: "60", "-3.5", "1e3"; no trailing junk, nothing non-finite.
bool parseNumber(const juce::String& text, float& result)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    // Parsing must have used up the whole text, so "12abc" fails at the a; the finite check turns
    // away "inf", "nan" and overflows such as "1e999". The result is written only on success.
    if (end != utf8.c_str() + utf8.size() || !std::isfinite(value))
        return false;
    result = static_cast<float>(value);
    return true;
}

float parseSwitch(const juce::String& id, const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "1" || word == "on" || word == "true")
        return 1.0f;
    if (word == "0" || word == "off" || word == "false")
        return 0.0f;
    throw usageError("bad value '" + text + "' for " + id + ": expected 0/1, on/off or true/false");
}

// Names are tried before indices, so a choice whose name is itself a number wins over the index of
// the same value.
float parseChoice(const juce::AudioParameterChoice& parameter, const juce::String& id, const juce::String& text)
{
    const auto trimmed = text.trim();
    for (int index = 0; index < parameter.choices.size(); ++index)
        if (parameter.choices[index].equalsIgnoreCase(trimmed))
            return static_cast<float>(index);
    const int last = parameter.choices.size() - 1;
    // The empty check is needed because containsOnly accepts empty text; digits only rules out a
    // minus sign, and three digits at most keep getIntValue from overflowing.
    if (trimmed.isNotEmpty() && trimmed.containsOnly("0123456789") && trimmed.length() <= 3 &&
        trimmed.getIntValue() <= last)
        return static_cast<float>(trimmed.getIntValue());
    throw usageError("bad value '" + text + "' for " + id + ": expected one of " +
                     parameter.choices.joinIntoString(", ") + " (or an index 0 to " + juce::String(last) + ")");
}

float parseRanged(const juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& text)
{
    // The parameter's own unit may follow the number ("60%", "-3 dB", "120ms").
    auto number = text.trim();
    const auto unit = parameter.getLabel();
    // The unit is optional, and a space before it is left for parseNumber to trim: "-3 dB" becomes
    // "-3 " and then -3.
    if (unit.isNotEmpty() && number.endsWithIgnoreCase(unit))
        number = number.dropLastCharacters(unit.length());

    const auto& range = parameter.getNormalisableRange();
    const auto rangeText =
        plainNumber(range.start) + " to " + plainNumber(range.end) + (unit.isNotEmpty() ? " " + unit : juce::String());
    float value = 0.0f;
    if (!parseNumber(number, value))
        throw usageError("bad value '" + text + "' for " + id + ": expected a number from " + rangeText);
    // Both limits are allowed; a value beyond them is refused, not moved to the nearest limit.
    if (value < range.start || value > range.end)
        throw usageError("value " + text.trim() + " for " + id + " is out of range " + rangeText);
    return value;
}

// Switches and choices are ranged parameters too, so they must be recognised before the numeric
// fallback.
float parsePlainValue(const juce::RangedAudioParameter& parameter, const juce::String& id, const juce::String& text)
{
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return parseSwitch(id, text);
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
        return parseChoice(*choice, id, text);
    return parseRanged(parameter, id, text);
}
} // namespace

// Works in list order, so when an id appears twice the later value stands.
void applyAssignments(juce::AudioProcessorValueTreeState& parameters,
                      const std::vector<ParameterAssignment>& assignments)
{
    for (const auto& assignment : assignments)
    {
        auto* parameter = parameters.getParameter(assignment.id);
        if (parameter == nullptr)
            throw usageError("unknown parameter '" + assignment.id + "'; valid ids: " + validIdList());

        const float plainValue = parsePlainValue(*parameter, assignment.id, assignment.value);
        parameter->beginChangeGesture();
        // The host call takes a normalised value: in a linear range of 0 to 200, a plain 50 is
        // passed as 0.25.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
        parameter->endChangeGesture();
    }
}

// The comparison is exact, including upper and lower case.
bool isAssigned(const std::vector<ParameterAssignment>& assignments, const juce::String& id)
{
    for (const auto& assignment : assignments)
        if (assignment.id == id)
            return true;
    return false;
}

juce::StringArray describeChangedParameters(juce::AudioProcessorValueTreeState& parameters)
{
    juce::StringArray changed;
    for (const char* id : orvane::parameterIdsInOrder())
    {
        const auto* parameter = parameters.getParameter(id);
        // Compares normalised values with a small tolerance, since converting a plain value to
        // 0..1 can round and make a default look changed.
        if (parameter != nullptr && std::abs(parameter->getValue() - parameter->getDefaultValue()) > 1.0e-6f)
            changed.add(juce::String(id) + " " + parameter->getCurrentValueAsText());
    }
    return changed;
}
} // namespace orvane::render

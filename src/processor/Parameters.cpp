/*
 * Builds the host parameters from parameterTable and converts their values to and from display
 * text. createParameterLayout walks the table in order and createParameter picks a class by row
 * kind, taking a float's label, formatter and parser from floatUnits. The text functions serve the
 * way out to the host. On the way back, the three parameter classes override getValueForText, so
 * typed text goes through the matching FromText parser and returns as a normalised value.
 */
#include "processor/Parameters.h"

#include <cmath>
#include <cstring>

namespace orvane
{
namespace
{
juce::String withDecimals(float value, int decimals)
{
    return juce::String(static_cast<double>(value), decimals);
}

// The framework reads only the leading number of a typed text ("2.20 kHz" would become 2.2 Hz) and
// turns text that is no number into the range's start. These parameters read their own text back
// instead, and text that is not a value in their unit leaves them where they are: the host
// conversion must answer with some value, and the current one changes nothing.
class TypedFloatParameter : public juce::AudioParameterFloat
{
  public:
    using Parse = std::optional<float> (*)(const juce::String&);

    // parseText must not be null: getValueForText calls it unchecked.
    TypedFloatParameter(const char* id, const juce::String& parameterName,
                        const juce::NormalisableRange<float>& valueRange, float defaultValue,
                        const juce::AudioParameterFloatAttributes& attributes, Parse parseText)
        : juce::AudioParameterFloat(juce::ParameterID{id, 1}, parameterName, valueRange, defaultValue, attributes),
          parse(parseText)
    {
    }

  private:
    float getValueForText(const juce::String& text) const override
    {
        // The limit applies in plain units, before normalising: in a range ending at 100, a typed
        // 150 becomes 100 and so returns 1.
        const auto typed = parse(text);
        return convertTo0to1(typed.has_value() ? juce::jlimit(range.start, range.end, *typed) : get());
    }

    Parse parse;
};

class TypedBoolParameter : public juce::AudioParameterBool
{
  public:
    using juce::AudioParameterBool::AudioParameterBool;

  private:
    // Unreadable text keeps the switch where it is, as for the float parameters.
    float getValueForText(const juce::String& text) const override
    {
        return switchFromText(text).value_or(get()) ? 1.0f : 0.0f;
    }
};

class ShapeParameter : public juce::AudioParameterChoice
{
  public:
    using juce::AudioParameterChoice::AudioParameterChoice;

  private:
    // Works on the index into guideShapeNames(): of the eight names "Low Cut" is index 3, so it
    // returns 3/7, about 0.43. Text that names no shape gives the current index.
    float getValueForText(const juce::String& text) const override
    {
        return convertTo0to1((float) shapeFromText(text).value_or(getIndex()));
    }
};

// Label, text and typed-text reading of each float unit, in ParameterUnit order.
struct FloatUnit
{
    ParameterUnit unit;
    const char* label;
    juce::String (*text)(float, int);
    TypedFloatParameter::Parse parse;
};

constexpr FloatUnit floatUnits[] = {
    {ParameterUnit::percent, "%", percentText, percentFromText},
    {ParameterUnit::decibels, "dB", gainText, gainFromText},
    {ParameterUnit::milliseconds, "ms", msText, msFromText},
    {ParameterUnit::hertz, "Hz", frequencyText, frequencyFromText},
    {ParameterUnit::plain, "", qText, qFromText},
};

// The unit's enum value is the array index, so a new unit needs its row at the same position. A
// mismatch stops only debug builds.
const FloatUnit& floatUnitOf(ParameterUnit unit)
{
    const auto& format = floatUnits[(size_t) unit];
    jassert(format.unit == unit);
    return format;
}

std::unique_ptr<juce::RangedAudioParameter> createParameter(const ParameterRow& row,
                                                            const juce::AudioParameterBoolAttributes& boolAttributes)
{
    const juce::ParameterID id{row.id, 1};
    switch (row.kind)
    {
    case ParameterKind::toggle:
        return std::make_unique<TypedBoolParameter>(id, row.name, row.defaultValue >= 0.5f, boolAttributes);
    case ParameterKind::choice:
        // The choice takes its range from the names while readSettings clamps to the row's range,
        // so both must agree: eight names need 0 to 7.
        jassert(row.range.start == 0.0f && row.range.end == (float) (guideShapeNames().size() - 1));
        return std::make_unique<ShapeParameter>(id, row.name, guideShapeNames(), (int) row.defaultValue);
    case ParameterKind::floating:
        break;
    }
    const auto& unit = floatUnitOf(row.unit);
    // The lambda copies just this function pointer, so it refers to no local variable later.
    const auto text = unit.text;
    const auto attributes =
        juce::AudioParameterFloatAttributes()
            .withLabel(unit.label)
            .withStringFromValueFunction([text](float v, int maximumLength) { return text(v, maximumLength); });
    // The final false applies the skew from the range's start instead of symmetrically about its
    // centre.
    const juce::NormalisableRange<float> range(row.range.start, row.range.end, row.range.interval, row.range.skew,
                                               false);
    return std::make_unique<TypedFloatParameter>(row.id, row.name, range, row.defaultValue, attributes, unit.parse);
}
} // namespace

const std::array<const char*, numParameters>& parameterIdsInOrder()
{
    static constexpr auto ids = []
    {
        std::array<const char*, numParameters> inOrder{};
        for (size_t k = 0; k < inOrder.size(); ++k)
            inOrder[k] = parameterTable[k].id;
        return inOrder;
    }();
    return ids;
}

// The position of a name is the parameter's value, so inserting or reordering names changes what
// saved states select.
const juce::StringArray& guideShapeNames()
{
    static const juce::StringArray names{"Bell",     "Low Shelf", "High Shelf",  "Low Cut",
                                         "High Cut", "Band Pass", "Band Reject", "Tilt"};
    return names;
}

const std::array<GuideBandDefaults, numGuideBands>& guideBandDefaults()
{
    return guideDefaultsTable;
}

// Bands count from 1 here but from 0 in guideParameterIndex, hence the subtraction. The field must
// match exactly, including case.
juce::String guideParameterId(int bandNumber, const char* field)
{
    if (bandNumber < 1 || bandNumber > numGuideBands)
        return {};
    for (const auto& row : parameter_table_detail::guideFieldRows)
        if (std::strcmp(row.idField, field) == 0)
            return parameterId(guideParameterIndex(bandNumber - 1, row.field));
    return {};
}

// The unnamed argument is the length limit passed by the host; it is ignored, but gives the
// formatters the one signature FloatUnit::text needs.
juce::String gainText(float value, int)
{
    return withDecimals(value, 1) + " dB";
}

// The decimals are chosen before rounding: 0.08 gives "0.08 ms" and 9.96 gives "10.0 ms".
juce::String msText(float value, int)
{
    const int decimals = value < 0.1f ? 2 : (value < 10.0f ? 1 : 0);
    return withDecimals(value, decimals) + " ms";
}

juce::String percentText(float value, int)
{
    return withDecimals(value, value < 10.0f ? 1 : 0) + " %";
}

juce::String frequencyText(float value, int)
{
    if (value >= 1000.0f)
        return withDecimals(value / 1000.0f, value < 10000.0f ? 2 : 1) + " kHz";
    // Rounded first because JUCE does not round to a whole number when asked for 0 decimals: 440.4
    // gives "440 Hz". The kHz test came earlier, so 999.6 reads "1000 Hz".
    return withDecimals(std::nearbyint(value), 0) + " Hz";
}

juce::String qText(float value, int)
{
    return withDecimals(value, 2);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto boolAttributes = juce::AudioParameterBoolAttributes().withStringFromValueFunction(
        [](bool value, int) { return juce::String(value ? "On" : "Off"); });
    // The order of adding sets the host's parameter indices, so it must stay the table's order.
    for (const auto& row : parameterTable)
        layout.add(createParameter(row, boolAttributes));
    return layout;
}
} // namespace orvane

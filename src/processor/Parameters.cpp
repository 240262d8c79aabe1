#include "processor/Parameters.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr std::array<GuideBandDefaults, 6> guideDefaultsTable {{
    { 120.0f, 0.8f },
    { 320.0f, 0.9f },
    { 850.0f, 1.0f },
    { 2200.0f, 1.1f },
    { 5600.0f, 1.25f },
    { 12000.0f, 1.1f },
}};

// Fixed identifier tables, one per guide field, so no identifier is ever built at run time.
constexpr std::array<const char*, 6> guideActiveIds { "guide_1_active", "guide_2_active", "guide_3_active",
                                                      "guide_4_active", "guide_5_active", "guide_6_active" };
constexpr std::array<const char*, 6> guideShapeIds { "guide_1_shape", "guide_2_shape", "guide_3_shape",
                                                     "guide_4_shape", "guide_5_shape", "guide_6_shape" };
constexpr std::array<const char*, 6> guideFreqIds { "guide_1_freq", "guide_2_freq", "guide_3_freq",
                                                    "guide_4_freq", "guide_5_freq", "guide_6_freq" };
constexpr std::array<const char*, 6> guideGainIds { "guide_1_gain", "guide_2_gain", "guide_3_gain",
                                                    "guide_4_gain", "guide_5_gain", "guide_6_gain" };
constexpr std::array<const char*, 6> guideQIds { "guide_1_q", "guide_2_q", "guide_3_q",
                                                 "guide_4_q", "guide_5_q", "guide_6_q" };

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

    TypedFloatParameter(const char* id, const juce::String& parameterName, juce::NormalisableRange<float> valueRange,
                        float defaultValue, const juce::AudioParameterFloatAttributes& attributes, Parse parseText)
        : juce::AudioParameterFloat(juce::ParameterID { id, 1 }, parameterName, valueRange, defaultValue, attributes),
          parse(parseText)
    {
    }

private:
    float getValueForText(const juce::String& text) const override
    {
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
    float getValueForText(const juce::String& text) const override
    {
        return convertTo0to1((float) shapeFromText(text).value_or(getIndex()));
    }
};

std::unique_ptr<juce::AudioParameterFloat> floatParam(const char* id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      const juce::String& label, juce::String (*text)(float, int),
                                                      TypedFloatParameter::Parse parse)
{
    auto attributes = juce::AudioParameterFloatAttributes().withLabel(label).withStringFromValueFunction(
        [text](float v, int maximumLength) { return text(v, maximumLength); });
    return std::make_unique<TypedFloatParameter>(id, name, range, defaultValue, attributes, parse);
}

juce::NormalisableRange<float> rangeOf(float start, float end, float interval, float skew)
{
    return juce::NormalisableRange<float>(start, end, interval, skew, false);
}
} // namespace

const std::array<const char*, numParameters>& parameterIdsInOrder()
{
    static const std::array<const char*, numParameters> ids {
        "depth", "sensitivity", "sharpness", "isolation", "max_cut", "attack", "release", "mix", "output",
        "sidechain_hpf", "sidechain_lpf", "sidechain_amount",
        "guide_1_active", "guide_1_shape", "guide_1_freq", "guide_1_gain", "guide_1_q",
        "guide_2_active", "guide_2_shape", "guide_2_freq", "guide_2_gain", "guide_2_q",
        "guide_3_active", "guide_3_shape", "guide_3_freq", "guide_3_gain", "guide_3_q",
        "guide_4_active", "guide_4_shape", "guide_4_freq", "guide_4_gain", "guide_4_q",
        "guide_5_active", "guide_5_shape", "guide_5_freq", "guide_5_gain", "guide_5_q",
        "guide_6_active", "guide_6_shape", "guide_6_freq", "guide_6_gain", "guide_6_q",
        "bypass", "delta", "sidechain", "live_mode", "sidechain_monitor"
    };
    return ids;
}

const juce::StringArray& guideShapeNames()
{
    static const juce::StringArray names { "Bell", "Low Shelf", "High Shelf", "Low Cut",
                                           "High Cut", "Band Pass", "Band Reject", "Tilt" };
    return names;
}

const std::array<GuideBandDefaults, 6>& guideBandDefaults()
{
    return guideDefaultsTable;
}

juce::String guideParameterId(int bandNumber, const char* field)
{
    return "guide_" + juce::String(bandNumber) + "_" + field;
}

juce::String gainText(float value, int)
{
    return withDecimals(value, 1) + " dB";
}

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
    return withDecimals(std::nearbyint(value), 0) + " Hz";
}

juce::String qText(float value, int)
{
    return withDecimals(value, 2);
}

std::unique_ptr<juce::AudioParameterFloat> percentParam(const char* id, const juce::String& name, float defaultValue)
{
    return floatParam(id, name, rangeOf(0.0f, 100.0f, 0.1f, 1.0f), defaultValue, "%", percentText, percentFromText);
}

std::unique_ptr<juce::AudioParameterFloat> msParam(const char* id, const juce::String& name, float min, float max,
                                                   float defaultValue, float skew)
{
    return floatParam(id, name, rangeOf(min, max, 0.01f, skew), defaultValue, "ms", msText, msFromText);
}

std::unique_ptr<juce::AudioParameterFloat> frequencyParam(const char* id, const juce::String& name, float defaultValue)
{
    return floatParam(id, name, rangeOf(20.0f, 20000.0f, 0.1f, 0.28f), defaultValue, "Hz", frequencyText,
                      frequencyFromText);
}

std::unique_ptr<juce::AudioParameterFloat> qParam(const char* id, const juce::String& name, float defaultValue)
{
    return floatParam(id, name, rangeOf(0.25f, 8.0f, 0.01f, 0.45f), defaultValue, {}, qText, qFromText);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto boolAttributes = juce::AudioParameterBoolAttributes().withStringFromValueFunction(
        [](bool value, int) { return juce::String(value ? "On" : "Off"); });
    auto boolParam = [&boolAttributes](const char* id, const juce::String& name, bool defaultValue) {
        return std::make_unique<TypedBoolParameter>(juce::ParameterID { id, 1 }, name, defaultValue, boolAttributes);
    };

    layout.add(percentParam("depth", "Depth", 35.0f));
    layout.add(percentParam("sensitivity", "Sensitivity", 55.0f));
    layout.add(percentParam("sharpness", "Sharpness", 55.0f));
    layout.add(percentParam("isolation", "Isolation", 58.0f));
    layout.add(
        floatParam("max_cut", "Max Cut", rangeOf(1.0f, 48.0f, 0.1f, 0.58f), 14.0f, "dB", gainText, gainFromText));
    layout.add(msParam("attack", "Attack", 0.01f, 80.0f, 8.0f, 0.34f));
    layout.add(msParam("release", "Release", 1.0f, 700.0f, 160.0f, 0.4f));
    layout.add(percentParam("mix", "Mix", 100.0f));
    layout.add(
        floatParam("output", "Output", rangeOf(-24.0f, 24.0f, 0.1f, 1.0f), 0.0f, "dB", gainText, gainFromText));
    layout.add(frequencyParam("sidechain_hpf", "Sidechain HPF", 80.0f));
    layout.add(frequencyParam("sidechain_lpf", "Sidechain LPF", 20000.0f));
    layout.add(percentParam("sidechain_amount", "Sidechain Amount", 100.0f));

    for (int k = 0; k < 6; ++k)
    {
        const auto prefix = "Guide " + juce::String(k + 1);
        layout.add(boolParam(guideActiveIds[(size_t) k], prefix + " Active", true));
        layout.add(std::make_unique<ShapeParameter>(juce::ParameterID { guideShapeIds[(size_t) k], 1 },
                                                    prefix + " Shape", guideShapeNames(), 0));
        layout.add(frequencyParam(guideFreqIds[(size_t) k], prefix + " Freq", guideDefaultsTable[(size_t) k].frequencyHz));
        layout.add(floatParam(guideGainIds[(size_t) k], prefix + " Depth", rangeOf(-24.0f, 24.0f, 0.1f, 1.0f), 0.0f,
                              "dB", gainText, gainFromText));
        layout.add(qParam(guideQIds[(size_t) k], prefix + " Q", guideDefaultsTable[(size_t) k].q));
    }

    layout.add(boolParam("bypass", "Bypass", false));
    layout.add(boolParam("delta", "Delta", false));
    layout.add(boolParam("sidechain", "Sidechain", false));
    layout.add(boolParam("live_mode", "Live", false));
    layout.add(boolParam("sidechain_monitor", "Sidechain Monitor", false));
    return layout;
}
} // namespace orvane

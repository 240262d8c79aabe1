/*
 * Checks the parameters from the host's side against literals written out here instead of the
 * plug-in's own table, so a wrong table entry cannot confirm itself. One part compares ids, names,
 * ranges and defaults in index order, and another pins the functions that turn a value into text.
 * The rest sends values through the parameters: normalised writes that must settle on a step and
 * survive a saved state, and text that is read back into a value. A test that needs a processor
 * builds its own, so the tests share no state and can run in any order.
 */
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <cmath>

namespace
{
// Selects the type-specific checks in HostSeesTheTableInIndexOrder.
enum class Kind
{
    floating,
    boolean,
    choice
};

struct ParameterRow
{
    std::string id;
    std::string name;
    Kind kind;
    // In plain units, not normalised. interval and skew are compared for floating rows only; in
    // switch and shape rows they just fill the place.
    float start, end, interval, skew, defaultValue;
    std::string label;
};

// The whole host-facing table, in index order.
std::vector<ParameterRow> expectedParameters()
{
    std::vector<ParameterRow> rows{
        {"depth", "Depth", Kind::floating, 0, 100, 0.1f, 1.0f, 35, "%"},
        {"sensitivity", "Sensitivity", Kind::floating, 0, 100, 0.1f, 1.0f, 55, "%"},
        {"sharpness", "Sharpness", Kind::floating, 0, 100, 0.1f, 1.0f, 55, "%"},
        {"isolation", "Isolation", Kind::floating, 0, 100, 0.1f, 1.0f, 58, "%"},
        {"max_cut", "Max Cut", Kind::floating, 1, 48, 0.1f, 0.58f, 14, "dB"},
        {"attack", "Attack", Kind::floating, 0.01f, 80, 0.01f, 0.34f, 8, "ms"},
        {"release", "Release", Kind::floating, 1, 700, 0.01f, 0.4f, 160, "ms"},
        {"mix", "Mix", Kind::floating, 0, 100, 0.1f, 1.0f, 100, "%"},
        {"output", "Output", Kind::floating, -24, 24, 0.1f, 1.0f, 0, "dB"},
        {"sidechain_hpf", "Sidechain HPF", Kind::floating, 20, 20000, 0.1f, 0.28f, 80, "Hz"},
        {"sidechain_lpf", "Sidechain LPF", Kind::floating, 20, 20000, 0.1f, 0.28f, 20000, "Hz"},
        {"sidechain_amount", "Sidechain Amount", Kind::floating, 0, 100, 0.1f, 1.0f, 100, "%"},
    };
    // Defaults for each band, read with n - 1 because the ids count from 1.
    const float freqs[] = {120, 320, 850, 2200, 5600, 12000};
    const float qs[] = {0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.1f};
    for (int n = 1; n <= 6; ++n)
    {
        const auto id = [n](const char* field) { return "guide_" + std::to_string(n) + "_" + field; };
        const auto name = [n](const char* field) { return "Guide " + std::to_string(n) + " " + field; };
        rows.push_back({id("active"), name("Active"), Kind::boolean, 0, 1, 1, 1, 1, ""});
        // Eight shapes give the range 0 to 7, and the default 0 is Bell.
        rows.push_back({id("shape"), name("Shape"), Kind::choice, 0, 7, 1, 1, 0, ""});
        rows.push_back({id("freq"), name("Freq"), Kind::floating, 20, 20000, 0.1f, 0.28f, freqs[n - 1], "Hz"});
        // The host shows this one as Depth although its id ends in gain. The id is what lookups
        // use, so the two must not be brought into line by changing it.
        rows.push_back({id("gain"), name("Depth"), Kind::floating, -24, 24, 0.1f, 1.0f, 0, "dB"});
        rows.push_back({id("q"), name("Q"), Kind::floating, 0.25f, 8, 0.01f, 0.45f, qs[n - 1], ""});
    }
    // The first entry is spelled as std::pair to fix the element type, which the bare braces after
    // it then take. These switches start off, unlike the guides' own active switches, and sit
    // behind the guides at indexes 42 to 46.
    for (const auto& [id, name] : {std::pair{"bypass", "Bypass"},
                                   {"delta", "Delta"},
                                   {"sidechain", "Sidechain"},
                                   {"live_mode", "Live"},
                                   {"sidechain_monitor", "Sidechain Monitor"}})
        rows.push_back({id, name, Kind::boolean, 0, 1, 1, 1, 0, ""});
    return rows;
}
} // namespace

TEST(Parameters, HostSeesTheTableInIndexOrder)
{
    OrvaneAudioProcessor processor;
    const auto& params = processor.getParameters();
    const auto rows = expectedParameters();
    // 12 leading parameters, 6 bands of 5 and 5 switches. A plain number does not follow
    // numParameters, so adding a parameter has to be acknowledged here.
    ASSERT_EQ(params.size(), 47);
    ASSERT_EQ(rows.size(), 47u);

    for (int i = 0; i < 47; ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE(row.id);
        const juce::String id(row.id), name(row.name), label(row.label);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), id);
        EXPECT_EQ(withId->getVersionHint(), 1);
        EXPECT_EQ(withId->getName(100), name);
        EXPECT_EQ(withId->getLabel(), label);
        EXPECT_EQ(juce::String(orvane::parameterIdsInOrder()[(size_t) i]), id);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.start);
        EXPECT_FLOAT_EQ(range.end, row.end);
        // getDefaultValue() is normalised, so it is turned back first: Max Cut must read 14, not
        // its position near 0.47.
        EXPECT_FLOAT_EQ(range.convertFrom0to1(ranged->getDefaultValue()), row.defaultValue);

        switch (row.kind)
        {
        case Kind::floating:
            ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(params[i]), nullptr);
            EXPECT_FLOAT_EQ(range.interval, row.interval);
            EXPECT_FLOAT_EQ(range.skew, row.skew);
            EXPECT_FALSE(range.symmetricSkew);
            break;
        case Kind::boolean:
            ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(params[i]), nullptr);
            // getText takes a normalised position, so 1 and 0 are the two ends of the switch.
            EXPECT_EQ(ranged->getText(1.0f, 10), "On");
            EXPECT_EQ(ranged->getText(0.0f, 10), "Off");
            break;
        case Kind::choice:
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(params[i]);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->choices, orvane::guideShapeNames());
            // Index 3 lies at position 3/7 and is the fourth name in the list.
            EXPECT_EQ(ranged->getText(ranged->convertTo0to1(3.0f), 20), "Low Cut");
            break;
        }
        }
    }
    // Compares addresses: the bypass handed to the host must be the very parameter in the tree, or
    // the two could hold different values.
    EXPECT_EQ(processor.getBypassParameter(), processor.getParameterTree().getParameter("bypass"));
}

// A shape is held as an index into this list, so moving a name would change which shape an
// existing index means.
TEST(Parameters, ShapeNamesInStoredOrder)
{
    const juce::StringArray expected{"Bell",     "Low Shelf", "High Shelf",  "Low Cut",
                                     "High Cut", "Band Pass", "Band Reject", "Tilt"};
    EXPECT_EQ(orvane::guideShapeNames(), expected);
}

struct TextCase
{
    juce::String (*function)(float, int);
    float value;
    const char* expected;
};

TEST(Parameters, ValueToTextFunctions)
{
    // The cases sit on the points where the format changes. The value picks the format before it
    // is rounded: 999.6 is below 1000 and shows "1000 Hz", not "1.00 kHz"; 9999 keeps two decimals
    // and shows "10.00 kHz", while 10000 drops to one. In the same way 9.99 ms shows "10.0 ms",
    // but 10 ms shows "10 ms".
    const TextCase cases[] = {
        {orvane::frequencyText, 999.6f, "1000 Hz"},
        {orvane::frequencyText, 1000.0f, "1.00 kHz"},
        {orvane::frequencyText, 9999.0f, "10.00 kHz"},
        {orvane::frequencyText, 10000.0f, "10.0 kHz"},
        {orvane::frequencyText, 120.0f, "120 Hz"},
        {orvane::frequencyText, 20.0f, "20 Hz"},
        {orvane::frequencyText, 2200.0f, "2.20 kHz"},
        {orvane::frequencyText, 12000.0f, "12.0 kHz"},
        {orvane::frequencyText, 120.5f, "120 Hz"}, // halves to even
        {orvane::frequencyText, 121.5f, "122 Hz"},
        {orvane::msText, 0.05f, "0.05 ms"},
        {orvane::msText, 0.1f, "0.1 ms"},
        {orvane::msText, 9.99f, "10.0 ms"},
        {orvane::msText, 10.0f, "10 ms"},
        {orvane::msText, 8.0f, "8.0 ms"},
        {orvane::msText, 160.0f, "160 ms"},
        {orvane::percentText, 9.5f, "9.5 %"},
        {orvane::percentText, 10.0f, "10 %"},
        {orvane::percentText, 35.0f, "35 %"},
        {orvane::percentText, 5.5f, "5.5 %"},
        {orvane::gainText, -3.5f, "-3.5 dB"},
        {orvane::gainText, 14.0f, "14.0 dB"},
        {orvane::qText, 0.8f, "0.80"},
        {orvane::qText, 8.0f, "8.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function(c.value, 0), c.expected) << "value " << c.value;
}

// The functions are pinned on their own above; this checks that the parameters are wired to them.
TEST(Parameters, HostTextGoesThroughTheTextFunctions)
{
    OrvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const auto textOf = [&tree](const char* id, float value)
    {
        auto* p = tree.getParameter(id);
        // Goes over the normalised scale as a host does, so the value passes the range's
        // conversion before it becomes text.
        return p->getText(p->convertTo0to1(value), 0);
    };
    EXPECT_EQ(textOf("max_cut", 14.0f), "14.0 dB");
    EXPECT_EQ(textOf("attack", 0.01f), "0.01 ms");
    EXPECT_EQ(textOf("guide_3_freq", 850.0f), "850 Hz");
    EXPECT_EQ(textOf("guide_5_q", 1.25f), "1.25");
    EXPECT_EQ(textOf("live_mode", 1.0f), "On");
}

// A host may write any normalised value to a switch or a choice. The parameter keeps the step it
// stands for, which is also what the saved state holds, so a restored instance reads the same.
TEST(Parameters, SwitchesAndChoicesHoldTheStepAHostWrote)
{
    struct Case
    {
        const char* id;
        // Both normalised: what the host sends, and the nearest step the parameter must report
        // afterwards.
        float written, held;
    };
    // A switch turns on from 0.5 upwards, so 0.4989 is off and 0.5 is on. A shape has 7 intervals:
    // 0.5 is 3.5 of them and goes to step 4, 0.07 is 0.49 and goes to 0, 0.93 is 6.51 and goes to
    // 7, which is position 1.
    const Case cases[] = {
        {"bypass", 0.4989f, 0.0f},
        {"delta", 0.5f, 1.0f},
        {"sidechain", 0.73f, 1.0f},
        {"live_mode", 0.4989f, 0.0f},
        {"sidechain_monitor", 0.99f, 1.0f},
        {"guide_1_active", 0.25f, 0.0f},
        {"guide_2_active", 0.5001f, 1.0f},
        {"guide_3_active", 0.0001f, 0.0f},
        {"guide_4_active", 0.4989f, 0.0f},
        {"guide_5_active", 0.6f, 1.0f},
        {"guide_6_active", 0.3f, 0.0f},
        {"guide_1_shape", 0.5f, 4.0f / 7.0f},
        {"guide_2_shape", 0.07f, 0.0f},
        {"guide_3_shape", 0.93f, 1.0f},
        {"guide_4_shape", 0.2f, 1.0f / 7.0f},
        {"guide_6_shape", 0.64f, 4.0f / 7.0f},
    };

    OrvaneAudioProcessor source;
    auto& tree = source.getParameterTree();
    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter(c.id);
        // What a format wrapper does with a host's value, then once more from another thread.
        parameter->setValueNotifyingHost(c.written);
        EXPECT_FLOAT_EQ(parameter->getValue(), c.held) << c.id;
        // Joined at once, so the two threads never write at the same time. The mirrored value can
        // land on another step: 0.25 becomes 0.75, which is On.
        std::thread([&] { parameter->setValueNotifyingHost(1.0f - c.written); }).join();
        // held belongs to c.written, so the step for the mirrored value is worked out with the
        // parameter's own conversions.
        EXPECT_FLOAT_EQ(parameter->getValue(), parameter->convertTo0to1(parameter->convertFrom0to1(1.0f - c.written)))
            << c.id << " written from another thread";
        // Puts the case's value back, because the state saved below has to hold it.
        parameter->setValueNotifyingHost(c.written);
    }

    juce::MemoryBlock state;
    source.getStateInformation(state);
    // A second instance starts from the defaults, so guide_1_shape at 4/7 can only have come from
    // the state.
    OrvaneAudioProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(restored.getParameterTree().getParameter(c.id)->getValue(), c.held) << c.id;
        EXPECT_FLOAT_EQ(tree.getParameter(c.id)->getValue(), c.held) << c.id;
    }
    // The same steps as the settings give them: 0.4989 is off, 0.5 is on, and the shape written as
    // 0.5 is index 4.
    const auto settings = restored.readSettings();
    EXPECT_FALSE(settings.liveMode);
    EXPECT_TRUE(settings.delta);
    EXPECT_EQ(settings.guides[0].shape, 4);
}

namespace
{
// The step a display text resolves: one unit of its last printed digit, in the parameter's unit
// ("2.20 kHz" resolves 10 Hz, "160 ms" 1 ms, "0.80" 0.01).
double displayStep(const juce::String& text)
{
    // A text without a space, such as "0.80", is taken whole.
    const auto number = text.upToFirstOccurrenceOf(" ", false, false);
    // Two digits after the point for "0.80", none for "160", whose step is then 1.
    const int decimals = number.containsChar('.') ? number.fromFirstOccurrenceOf(".", false, false).length() : 0;
    return std::pow(10.0, -decimals) * (text.endsWith("kHz") ? 1000.0 : 1.0);
}
} // namespace

// Every parameter reads its own text back: a host's generic editor shows the text, the user edits
// it, and what comes back must be the value shown, for all 47 parameters across their ranges.
TEST(Parameters, EveryParameterReadsItsOwnTextBack)
{
    OrvaneAudioProcessor processor;
    int checked = 0;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        // A discrete parameter is tried at each of its steps: k runs over 0 and 1 for a switch and
        // 0 to 7 for a shape. A continuous one is sampled at 1001 evenly spaced positions.
        const int positions = parameter->isDiscrete() ? parameter->getNumSteps() - 1 : 1000;
        for (int k = 0; k <= positions; ++k)
        {
            const float value = ranged->convertFrom0to1((float) k / (float) positions);
            const auto text = ranged->getText(ranged->convertTo0to1(value), 0);
            // Start from another value, so that a text read as "no value" cannot pass by accident.
            parameter->setValueNotifyingHost(k * 2 < positions ? 1.0f : 0.0f);
            const float back = ranged->convertFrom0to1(ranged->getValueForText(text));
            // A switch or shape must come back as the same step, so it gets no rounding allowance.
            const double step = parameter->isDiscrete() ? 0.0 : displayStep(text);
            // Rounding to the last printed digit moves a value by at most half a step: 2203 Hz
            // shows "2.20 kHz" and comes back as 2200, off by 3 where 5 is allowed. The two small
            // terms cover float error in the conversions.
            EXPECT_LE(std::abs((double) back - (double) value), 0.5 * step + 1e-5 * std::abs(value) + 1e-6)
                << ranged->getParameterID() << ": " << value << " shows \"" << text << "\", reads back " << back;
            // Rounded text must not carry a value past the ends of its range.
            EXPECT_GE(back, range.start);
            EXPECT_LE(back, range.end);
            ++checked;
        }
    }
    // Guards against a loop that checks too little: 30 float parameters give 30030 values, 11
    // switches 22 and 6 shapes 48, together 30100.
    EXPECT_GT(checked, 30 * 1000);
}

// What people type, in every parameter's unit. Out of range clamps; text that is no value in the
// unit leaves the parameter where it is.
TEST(Parameters, TypedValuesInTheirUnits)
{
    OrvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    // expected is in plain units. "0.08 s" is 80 ms, "2 s" is 2000 ms and clamps to 700, "50k"
    // clamps to 20000. Shape names match in either case and without their space, but a bare number
    // is not taken as a shape.
    const struct
    {
        const char* id;
        const char* typed;
        float expected; // NAN: unchanged
    } cases[] = {
        {"guide_4_freq", "2.2k", 2200.0f},
        {"guide_4_freq", "2.2 kHz", 2200.0f},
        {"guide_4_freq", "2200", 2200.0f},
        {"guide_4_freq", "2200 Hz", 2200.0f},
        {"guide_4_freq", "2.20 kHz", 2200.0f},
        {"guide_4_freq", " 2,2 KHZ ", 2200.0f},
        {"sidechain_hpf", "80", 80.0f},
        {"sidechain_hpf", "12.0 kHz", 12000.0f},
        {"sidechain_hpf", "50k", 20000.0f},
        {"sidechain_hpf", "0 Hz", 20.0f},
        {"guide_1_gain", "-3", -3.0f},
        {"guide_1_gain", "-3 dB", -3.0f},
        {"guide_1_gain", "+3dB", 3.0f},
        {"guide_1_gain",
         "\xe2\x88\x92"
         "4.5 dB",
         -4.5f},
        {"output", "30 dB", 24.0f},
        {"max_cut", "-3", 1.0f},
        {"attack", "80", 80.0f},
        {"attack", "80 ms", 80.0f},
        {"attack", "0.08 s", 80.0f},
        {"release", "0.5s", 500.0f},
        {"release", "2 s", 700.0f},
        {"attack", "0.05 ms", 0.05f},
        {"depth", "35", 35.0f},
        {"depth", "35 %", 35.0f},
        {"depth", "35%", 35.0f},
        {"mix", "150 %", 100.0f},
        {"mix", "-5", 0.0f},
        {"guide_2_q", "0.75", 0.75f},
        {"guide_2_q", "20", 8.0f},
        {"guide_3_shape", "Low Cut", 3.0f},
        {"guide_3_shape", "band reject", 6.0f},
        {"guide_3_shape", "HIGHSHELF", 2.0f},
        {"bypass", "On", 1.0f},
        {"delta", "off", 0.0f},
        // Not a value in the unit: unchanged.
        {"guide_4_freq", "abc", NAN},
        {"guide_4_freq", "", NAN},
        {"guide_4_freq", "2.2 dB", NAN},
        {"guide_4_freq", "kHz", NAN},
        {"guide_1_gain", "--3", NAN},
        {"guide_1_gain", "1.2.3", NAN},
        {"attack", "80 parsecs", NAN},
        {"depth", "35 dB", NAN},
        {"guide_2_q", "nan", NAN},
        {"output", "inf", NAN},
        {"guide_3_shape", "Round", NAN},
        {"guide_3_shape", "3", NAN},
        {"bypass", "maybe", NAN},
    };
    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter(c.id);
        ASSERT_NE(parameter, nullptr) << c.id;
        // A start value that the case does not expect, so "unchanged" is seen as such.
        float startNormalised = 0.37f;
        // A switch starts on the side the case does not expect. For text that is no value it
        // starts on, so a fall back to the bypass default, off, would be seen. Shapes start at 5,
        // which no case expects.
        if (parameter->isBoolean())
            startNormalised = std::isnan(c.expected) ? 1.0f : 1.0f - c.expected;
        else if (parameter->isDiscrete())
            startNormalised = parameter->convertTo0to1(5.0f); // Band Pass
        parameter->setValueNotifyingHost(startNormalised);
        // Only converts the text and sets nothing. The string is read as UTF-8 because one case
        // holds bytes outside ASCII.
        const float normalised = parameter->getValueForText(juce::CharPointer_UTF8(c.typed));
        // NAN compares unequal even to itself, so it has to be detected with isnan.
        if (std::isnan(c.expected))
        {
            // Text that is no value must give back the position the parameter already has,
            // exactly.
            EXPECT_EQ(normalised, parameter->getValue()) << c.id << " \"" << c.typed << "\"";
        }
        else
        {
            // Relative above 1 and fixed below it: 2 Hz at 20000 Hz, but 0.0001 at 0.05 ms.
            const float tolerance = 1e-4f * std::max(1.0f, std::abs(c.expected));
            EXPECT_NEAR(parameter->convertFrom0to1(normalised), c.expected, tolerance)
                << c.id << " \"" << c.typed << "\"";
        }
    }
}

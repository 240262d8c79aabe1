// The parameter table against what a host sees. Saved projects and automation address parameters
// by identifier and index, so the table, its index enumeration and the host list must agree row for
// row, and the order is pinned by a literal list that only changes on purpose.

#include "processor/ParameterTable.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using orvane::GuideField;
using orvane::ParameterIndex;
using orvane::ParameterKind;
using orvane::ParameterUnit;

namespace
{
// Host index order, written out: reordering or renaming a row fails here.
const char* const pinnedIdsInHostOrder[orvane::numParameters] = {
    "depth",
    "sensitivity",
    "sharpness",
    "isolation",
    "max_cut",
    "attack",
    "release",
    "mix",
    "output",
    "sidechain_hpf",
    "sidechain_lpf",
    "sidechain_amount",
    "guide_1_active",
    "guide_1_shape",
    "guide_1_freq",
    "guide_1_gain",
    "guide_1_q",
    "guide_2_active",
    "guide_2_shape",
    "guide_2_freq",
    "guide_2_gain",
    "guide_2_q",
    "guide_3_active",
    "guide_3_shape",
    "guide_3_freq",
    "guide_3_gain",
    "guide_3_q",
    "guide_4_active",
    "guide_4_shape",
    "guide_4_freq",
    "guide_4_gain",
    "guide_4_q",
    "guide_5_active",
    "guide_5_shape",
    "guide_5_freq",
    "guide_5_gain",
    "guide_5_q",
    "guide_6_active",
    "guide_6_shape",
    "guide_6_freq",
    "guide_6_gain",
    "guide_6_q",
    "bypass",
    "delta",
    "sidechain",
    "live_mode",
    "sidechain_monitor",
};

// The text a float parameter of each unit must show, and the label beside it.
struct UnitText
{
    // onOff and shapeName, the units of switches and of the shape, have no entry in the table
    // below.
    ParameterUnit unit;
    // Takes the plain value, such as 14 for 14 dB, not the normalised position.
    juce::String (*text)(float, int);
    // Checked apart from the text: the functions write the unit into the text as well, so the two
    // could drift apart.
    const char* label;
};

constexpr UnitText unitTexts[] = {
    {ParameterUnit::percent, orvane::percentText, "%"},  {ParameterUnit::decibels, orvane::gainText, "dB"},
    {ParameterUnit::milliseconds, orvane::msText, "ms"}, {ParameterUnit::hertz, orvane::frequencyText, "Hz"},
    {ParameterUnit::plain, orvane::qText, ""},
};

// Points into the static table above, so the result stays valid. Null means the unit has no text
// for a float parameter, and the caller must check for it.
const UnitText* unitTextOf(ParameterUnit unit)
{
    // By reference, because the entry's address is returned; a copy would be gone when the
    // function ends.
    for (const auto& entry : unitTexts)
        if (entry.unit == unit)
            return &entry;
    return nullptr;
}
} // namespace

// Takes each row to the host parameter at the row's own index and compares identity and name, then
// range and default, then the displayed text at five positions. The ASSERT checks guard the
// pointers used after them and end the whole test at the first failure, while the EXPECT checks
// let the remaining rows report.
TEST(ParameterTable, EveryRowIsTheParameterTheHostSees)
{
    OrvaneAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // The loop below walks the table, so a host parameter without a row would go unnoticed if the
    // sizes were not compared.
    ASSERT_EQ(hostParameters.size(), orvane::numParameters);

    for (const auto& row : orvane::parameterTable)
    {
        SCOPED_TRACE(row.id);
        const int index = static_cast<int>(row.index);
        // juce::Array gives null for an index out of range and the cast gives null for another
        // type, so the one check below covers both.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(hostParameters[index]);
        ASSERT_NE(ranged, nullptr);
        // Compares addresses: the lookup by id and the one by index must reach the same object,
        // not two with equal properties.
        EXPECT_EQ(ranged, processor.getParameterTree().getParameter(row.id)) << "found by id at its index";
        EXPECT_EQ(ranged->getParameterIndex(), index);
        EXPECT_EQ(ranged->getParameterID(), juce::String(row.id));
        EXPECT_EQ(ranged->getVersionHint(), 1);
        EXPECT_EQ(ranged->getName(100), juce::String(row.name));

        const auto& range = ranged->getNormalisableRange();
        // The range figures must arrive unchanged, so they are compared exactly. The default is
        // converted from the normalised scale through the skew, so it gets a float tolerance.
        EXPECT_EQ(range.start, row.range.start);
        EXPECT_EQ(range.end, row.range.end);
        EXPECT_EQ(range.interval, row.range.interval);
        EXPECT_EQ(range.skew, row.range.skew);
        EXPECT_FALSE(range.symmetricSkew);
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), row.defaultValue);
        // getDefaultValue() is what a reset goes to and getValue() what the instance holds now;
        // this fails if construction leaves a parameter off its default.
        EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getValue()), row.defaultValue) << "a fresh instance";

        // Both ends, the middle and two uneven points. A switch shows Off, Off, On, On, On. For
        // the shape, over 0 to 7, 0.2 becomes 1.4 and so index 1, 0.5 becomes 3.5 and so 4, and
        // 0.77 becomes 5.39 and so 5.
        for (const float position : {0.0f, 0.2f, 0.5f, 0.77f, 1.0f})
        {
            // Already snapped to the range's interval, so the expected text is built from what the
            // parameter would hold, not from the raw position.
            const float value = ranged->convertFrom0to1(position);
            juce::String expected;
            switch (row.kind)
            {
            case ParameterKind::floating:
            {
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr);
                const auto* unit = unitTextOf(row.unit);
                ASSERT_NE(unit, nullptr) << "a float parameter has a unit with a text";
                EXPECT_EQ(ranged->getLabel(), juce::String(unit->label));
                expected = unit->text(value, 0);
                break;
            }
            case ParameterKind::toggle:
                ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(ranged), nullptr);
                EXPECT_EQ(row.unit, ParameterUnit::onOff);
                expected = value >= 0.5f ? "On" : "Off";
                break;
            case ParameterKind::choice:
                ASSERT_NE(dynamic_cast<juce::AudioParameterChoice*>(ranged), nullptr);
                EXPECT_EQ(row.unit, ParameterUnit::shapeName);
                // value is a whole index by now, so the cast drops nothing.
                expected = orvane::guideShapeNames()[(int) value];
                break;
            }
            EXPECT_EQ(ranged->getText(position, 0), expected) << "at " << position;
        }
    }
}

// Holds the host's list, the table and the ordered id list against the same literals. The test
// above follows each row's own index, so a table and an enumeration reordered together would pass
// there; here a row's position counts too.
TEST(ParameterTable, HostOrderIsPinned)
{
    OrvaneAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ(hostParameters.size(), orvane::numParameters);
    for (int index = 0; index < orvane::numParameters; ++index)
    {
        // Were the literal list shorter than numParameters, the array would end in null pointers,
        // which juce::String turns into empty ids.
        const juce::String pinned(pinnedIdsInHostOrder[index]);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(hostParameters[index]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), pinned) << "host index " << index;
        EXPECT_EQ(juce::String(orvane::parameterTable[(size_t) index].id), pinned) << "table row " << index;
        EXPECT_EQ(juce::String(orvane::parameterIdsInOrder()[(size_t) index]), pinned) << "ordered list " << index;
    }
}

// Every name the code uses for an index is the parameter of that id at that host index.
TEST(ParameterTable, IndexNamesFollowTheHostOrder)
{
    // firstGuide is the only guide parameter in this list; the band loop below covers the whole
    // block.
    const std::pair<ParameterIndex, const char*> named[] = {
        {ParameterIndex::depth, "depth"},
        {ParameterIndex::sensitivity, "sensitivity"},
        {ParameterIndex::sharpness, "sharpness"},
        {ParameterIndex::isolation, "isolation"},
        {ParameterIndex::maxCut, "max_cut"},
        {ParameterIndex::attack, "attack"},
        {ParameterIndex::release, "release"},
        {ParameterIndex::mix, "mix"},
        {ParameterIndex::output, "output"},
        {ParameterIndex::sidechainHpf, "sidechain_hpf"},
        {ParameterIndex::sidechainLpf, "sidechain_lpf"},
        {ParameterIndex::sidechainAmount, "sidechain_amount"},
        {ParameterIndex::firstGuide, "guide_1_active"},
        {ParameterIndex::bypass, "bypass"},
        {ParameterIndex::delta, "delta"},
        {ParameterIndex::sidechain, "sidechain"},
        {ParameterIndex::liveMode, "live_mode"},
        {ParameterIndex::sidechainMonitor, "sidechain_monitor"},
    };
    OrvaneAudioProcessor processor;
    const auto& hostParameters = processor.getParameters();
    // Reads the id by position in the host's own list, so a wrong enumerator cannot be hidden by a
    // table that is wrong in the same way.
    const auto hostIdAt = [&hostParameters](ParameterIndex index)
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*>(hostParameters[static_cast<int>(index)])
            ->getParameterID();
    };
    for (const auto& [index, id] : named)
    {
        EXPECT_EQ(hostIdAt(index), juce::String(id));
        EXPECT_EQ(juce::String(orvane::parameterId(index)), juce::String(id));
    }

    const std::pair<GuideField, const char*> fields[] = {
        {GuideField::active, "active"}, {GuideField::shape, "shape"}, {GuideField::freq, "freq"},
        {GuideField::gain, "gain"},     {GuideField::q, "q"},
    };
    // guideParameterIndex counts bands from 0 and guideParameterId from 1. Band 2 with freq must
    // give guide_3_freq at host index 24: 12 parameters before the guides, 2 bands of 5, then 2
    // fields.
    for (int band = 0; band < orvane::numGuideBands; ++band)
        for (const auto& [field, fieldId] : fields)
        {
            const auto expected = "guide_" + juce::String(band + 1) + "_" + fieldId;
            EXPECT_EQ(hostIdAt(orvane::guideParameterIndex(band, field)), expected);
            EXPECT_EQ(orvane::guideParameterId(band + 1, fieldId), expected);
        }
    // A band outside 1 to 6 or an unknown field gives an empty id instead of one that no parameter
    // has.
    EXPECT_TRUE(orvane::guideParameterId(0, "freq").isEmpty());
    EXPECT_TRUE(orvane::guideParameterId(7, "freq").isEmpty());
    EXPECT_TRUE(orvane::guideParameterId(1, "width").isEmpty());
}

namespace
{
using Settings = orvane::SuppressorSettings;

// Ties a parameter to the code that picks its value out of a snapshot, so the test can walk
// differently named members as one list.
struct SettingsField
{
    ParameterIndex index;
    std::function<float(const Settings&)> read; // switches as 0 or 1, the shape as its index
};

// Lists 17 parameters outside the guides and 5 for each of 6 bands, 47 in all. A new parameter
// needs a reader here, or the size check in the test fails.
std::vector<SettingsField> settingsFields()
{
    const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    std::vector<SettingsField> fields{
        {ParameterIndex::depth, [](const Settings& s) { return s.depth; }},
        {ParameterIndex::sensitivity, [](const Settings& s) { return s.sensitivity; }},
        {ParameterIndex::sharpness, [](const Settings& s) { return s.sharpness; }},
        {ParameterIndex::isolation, [](const Settings& s) { return s.isolation; }},
        {ParameterIndex::maxCut, [](const Settings& s) { return s.maxCutDb; }},
        {ParameterIndex::attack, [](const Settings& s) { return s.attackMs; }},
        {ParameterIndex::release, [](const Settings& s) { return s.releaseMs; }},
        {ParameterIndex::mix, [](const Settings& s) { return s.mixPercent; }},
        {ParameterIndex::output, [](const Settings& s) { return s.outputGainDb; }},
        {ParameterIndex::sidechainHpf, [](const Settings& s) { return s.sidechainHighPassHz; }},
        {ParameterIndex::sidechainLpf, [](const Settings& s) { return s.sidechainLowPassHz; }},
        {ParameterIndex::sidechainAmount, [](const Settings& s) { return s.sidechainAmount; }},
        {ParameterIndex::bypass, [flag](const Settings& s) { return flag(s.bypass); }},
        {ParameterIndex::delta, [flag](const Settings& s) { return flag(s.delta); }},
        {ParameterIndex::sidechain, [flag](const Settings& s) { return flag(s.sidechainEnabled); }},
        {ParameterIndex::liveMode, [flag](const Settings& s) { return flag(s.liveMode); }},
        {ParameterIndex::sidechainMonitor, [flag](const Settings& s) { return flag(s.sidechainMonitor); }},
    };
    for (size_t b = 0; b < (size_t) orvane::numGuideBands; ++b)
    {
        // Called at once, so an index is stored. The readers run later and hold b and flag by
        // value, because both are gone by then.
        const auto at = [b](GuideField field) { return orvane::guideParameterIndex((int) b, field); };
        fields.push_back({at(GuideField::active), [b, flag](const Settings& s) { return flag(s.guides[b].active); }});
        fields.push_back({at(GuideField::shape), [b](const Settings& s) { return (float) s.guides[b].shape; }});
        fields.push_back({at(GuideField::freq), [b](const Settings& s) { return s.guides[b].frequencyHz; }});
        fields.push_back({at(GuideField::gain), [b](const Settings& s) { return s.guides[b].gainDb; }});
        fields.push_back({at(GuideField::q), [b](const Settings& s) { return s.guides[b].q; }});
    }
    return fields;
}
} // namespace

// Each snapshot field reads its own parameter and no other: a fresh instance gives the table's
// defaults (Max Cut 14 dB, not the snapshot type's own 8), and moving one parameter at a time
// changes exactly its own field.
TEST(ParameterTable, EachSettingsFieldReadsItsOwnParameter)
{
    const auto fields = settingsFields();
    ASSERT_EQ(fields.size(), (size_t) orvane::numParameters);
    std::array<bool, orvane::numParameters> seen{};
    for (const auto& field : fields)
        seen[(size_t) field.index] = true;
    // 47 entries that mark 47 different indexes leave no room for a parameter listed twice or left
    // out.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), orvane::numParameters) << "every parameter once";

    OrvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const auto fresh = processor.readSettings();
    for (const auto& field : fields)
        EXPECT_FLOAT_EQ(field.read(fresh), orvane::parameterRow(field.index).defaultValue)
            << orvane::parameterId(field.index);
    EXPECT_EQ(fresh.maxCutDb, 14.0f);
    EXPECT_EQ(Settings{}.maxCutDb, 8.0f);

    // Moves one parameter, compares each field with the snapshot taken just before, then moves it
    // back. A field wired to the wrong parameter fails twice: it stays still in its own pass and
    // moves in another's.
    for (const auto& moved : fields)
    {
        const auto& row = orvane::parameterRow(moved.index);
        SCOPED_TRACE(row.id);
        auto* parameter = tree.getParameter(row.id);
        const float defaultPosition = parameter->getDefaultValue();
        const auto before = processor.readSettings();
        // The new position must be clearly off the default. A switch flips; the others go to 0.77,
        // or to 0.23 if the default lies within 0.2 of 0.77. Output rests at 0.5, which is 0.27
        // away, and goes to 0.77; guide_5_freq, 5600 Hz in a skewed range, rests near 0.70 and
        // goes to 0.23.
        const float movedPosition = parameter->isBoolean()                     ? 1.0f - defaultPosition
                                    : std::abs(defaultPosition - 0.77f) > 0.2f ? 0.77f
                                                                               : 0.23f;
        parameter->setValueNotifyingHost(movedPosition);
        // The plain value as the tree holds it. The snapshot must pass it on unconverted, hence
        // the exact comparison below.
        const float rawValue = tree.getRawParameterValue(row.id)->load();
        const auto s = processor.readSettings();
        for (const auto& field : fields)
        {
            if (field.index == moved.index)
            {
                EXPECT_NE(field.read(s), field.read(before)) << "the moved parameter changes its field";
                EXPECT_EQ(field.read(s), rawValue);
            }
            else
                EXPECT_EQ(field.read(s), field.read(before)) << orvane::parameterId(field.index) << " must not move";
        }
        // Without this the next pass would start from a parameter that is still moved.
        parameter->setValueNotifyingHost(defaultPosition);
    }
}

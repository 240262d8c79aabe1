/*
 * Checks the built-in preset table against nine hand-typed rows and against the plug-in's
 * parameters. Rows come from factoryPresetSpecs, and factoryPresetAssignments turns one row into
 * 39 pairs of parameter id and value; the tests compare those pairs with the row itself, with the
 * ranges and defaults in a real processor's parameter tree, and with the host order of the ids.
 * ExpectedRow and mainValuesOf share one column order, so the nine main values can be compared by
 * index. Values are compared exactly, except for the defaults, which go through a conversion
 * first.
 */
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using orvane::factoryCategoryOrder;
using orvane::FactoryPresetSpec;
using orvane::factoryPresetSpecs;
using orvane::GuideBandSettings;

namespace
{
// These numbers are what a guide's shape field holds, and they become the value of the shape
// parameter as a float. A row with any other number, such as 3, fails the range test below.
constexpr int bell = 0, lowShelf = 1, highShelf = 2, bandReject = 6;

// One hand-typed row. The values repeat what the table should hold instead of being computed from
// it, so an edit to one of these rows in the table has to be made here as well.
struct ExpectedRow
{
    int number; // 1-based, as the rows are numbered in the table
    const char* category;
    const char* name;
    // Index i means the same column here, in mainValuesOf and in the first nine assignments.
    // Reordering one of them makes the comparisons report the wrong columns.
    std::array<float, 9> main; // depth, sensitivity, sharpness, isolation, max cut, attack, release, mix, output
    // In band order: entry 0 is reported as band 1 in failure messages.
    std::array<GuideBandSettings, 6> guides;
};

// Builds a band that is switched on, so a spot row also demands that its bands are active. The
// braces pass the values in the order active, shape, frequency, gain, q.
GuideBandSettings band(int shape, float frequencyHz, float gainDb, float q)
{
    return {true, shape, frequencyHz, gainDb, q};
}

// Rows from the start, the middle and the end of the table, and every shape that occurs, typed in
// by hand so that a slip in the table shows up here.
const std::vector<ExpectedRow>& spotRows()
{
    // Built once, on the first call, and kept for the rest of the run, so the returned reference
    // stays valid while a test loops over it.
    static const std::vector<ExpectedRow> rows{
        {2,
         "Utility",
         "Gentle Control",
         {22, 46, 40, 72, 5.2f, 16, 240, 100, 0},
         {band(bell, 110, 0.5f, 0.7f), band(bell, 260, 0.8f, 0.85f), band(bell, 720, 1, 0.9f),
          band(bell, 2100, 1.2f, 1), band(bell, 5200, 1, 1.05f), band(bell, 10500, 0.5f, 0.9f)}},
        {5,
         "Utility",
         "Smooth Wide",
         {32, 51, 32, 70, 9, 21, 330, 96, 0},
         {band(lowShelf, 140, 0.9f, 0.6f), band(bell, 360, 1.2f, 0.7f), band(bell, 1000, 1, 0.8f),
          band(bell, 2600, 1.4f, 0.85f), band(bell, 6800, 1.2f, 0.8f), band(highShelf, 13500, -0.6f, 0.75f)}},
        {26,
         "Bass",
         "808 Resonance",
         {54, 70, 58, 48, 22, 18, 470, 100, -0.2f},
         {band(lowShelf, 35, 3.5f, 1.7f), band(bell, 52, 5.2f, 2.4f), band(bell, 75, 5.4f, 2.5f),
          band(bell, 105, 4.6f, 2.1f), band(bell, 160, 2.4f, 1.4f), band(highShelf, 900, -1.6f, 0.9f)}},
        {36,
         "Guitar",
         "Clean Guitar Smooth",
         {34, 55, 42, 72, 10, 5, 200, 96, 0},
         {band(bell, 160, -0.6f, 0.8f), band(bell, 760, 0.7f, 1), band(bell, 2500, 1.6f, 1.1f),
          band(bell, 4200, 2, 1.2f), band(bell, 6000, 1.5f, 1.05f), band(highShelf, 10000, 0.2f, 0.85f)}},
        {37,
         "Guitar",
         "Guitar Bus Control",
         {36, 57, 46, 67, 11, 15, 270, 94, 0},
         {band(bell, 140, -0.7f, 0.75f), band(bell, 300, 1.8f, 0.95f), band(bell, 800, 1.6f, 1.05f),
          band(bell, 2500, 2.1f, 1.15f), band(bell, 5000, 2.3f, 1.2f), band(highShelf, 9000, 0.4f, 0.85f)}},
        {43,
         "Keys",
         "Pluck Softener",
         {44, 68, 72, 66, 15, 0.25f, 55, 100, 0},
         {band(bell, 320, -0.8f, 0.85f), band(bell, 1800, 2.8f, 1.8f), band(bell, 3600, 4, 2.2f),
          band(bell, 7200, 4.3f, 2), band(highShelf, 11000, 2.8f, 1.5f), band(highShelf, 15500, 0.7f, 0.9f)}},
        {65,
         "Mastering",
         "Safe Mastering",
         {9, 36, 26, 88, 2.4f, 55, 600, 70, 0},
         {band(bell, 120, 0.1f, 0.55f), band(bell, 300, 0.3f, 0.6f), band(bell, 1100, 0.2f, 0.6f),
          band(bell, 3600, 0.3f, 0.65f), band(bell, 8500, 0.3f, 0.6f), band(highShelf, 14500, 0, 0.55f)}},
        {71,
         "Sound Design",
         "Lo-Fi Cleanup",
         {48, 66, 56, 58, 18, 10, 260, 100, -0.2f},
         {band(bell, 160, 0.8f, 0.9f), band(bell, 300, 2.8f, 1.1f), band(bell, 900, 3.5f, 1.3f),
          band(bell, 2200, 3.6f, 1.5f), band(bell, 4000, 2.8f, 1.3f), band(highShelf, 8500, -1, 0.8f)}},
        {72,
         "Sound Design",
         "Extreme Notch Field",
         {72, 84, 92, 42, 32, 0.4f, 140, 100, -0.8f},
         {band(bandReject, 180, 5, 7.2f), band(bandReject, 430, 6, 7.8f), band(bandReject, 980, 6.4f, 8),
          band(bandReject, 2400, 6.8f, 7.6f), band(bandReject, 5600, 6, 6.8f), band(bandReject, 11800, 3.6f, 4.8f)}},
    };
    return rows;
}

// Flattens the named fields of a row into the column order of ExpectedRow::main, so that a loop
// can compare them by index.
std::array<float, 9> mainValuesOf(const FactoryPresetSpec& spec)
{
    return {spec.depth,    spec.sensitivity, spec.sharpness,  spec.isolation,   spec.maxCutDb,
            spec.attackMs, spec.releaseMs,   spec.mixPercent, spec.outputGainDb};
}
} // namespace

TEST(FactoryPresetTable, CategoriesHoldTheirCountsInDisplayOrder)
{
    const auto& specs = factoryPresetSpecs();
    // An assertion, not an expectation: the loop at the end indexes specs up to row 71, which
    // would run past a shorter table. The counts below add up to the same 72.
    ASSERT_EQ(specs.size(), 72u);

    const std::vector<std::pair<const char*, int>> expected{
        {"Utility", 7}, {"Vocals", 8}, {"Drums", 8},   {"Bass", 7},      {"Guitar", 7},
        {"Keys", 7},    {"Synth", 8},  {"Mix Bus", 6}, {"Mastering", 7}, {"Sound Design", 7},
    };
    const auto& order = factoryCategoryOrder();
    ASSERT_EQ(order.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(order[i], expected[i].first);

    // The table runs category by category in display order.
    size_t row = 0;
    // The row counter runs on across the categories: Utility takes rows 0 to 6, Vocals 7 to 14,
    // and Sound Design ends at 71. A row filed under the wrong category shows up at its own
    // position.
    for (const auto& [category, count] : expected)
        for (int i = 0; i < count; ++i, ++row)
            EXPECT_STREQ(specs[row].category, category) << "row " << row + 1 << " " << specs[row].name;
}

TEST(FactoryPresetTable, NamesAreUniqueAndEveryRowStaysInsideTheParameterRanges)
{
    std::set<std::string> names;
    OrvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto& spec : factoryPresetSpecs())
    {
        // insert reports false in second when the name is already in the set, so a duplicate is
        // reported at its later row.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        for (const auto& guide : spec.guides)
        {
            EXPECT_TRUE(guide.active) << spec.name;
            EXPECT_TRUE(guide.shape == bell || guide.shape == lowShelf || guide.shape == highShelf ||
                        guide.shape == bandReject)
                << spec.name;
        }
        // Limiting a value to its range must never be what gives a row its value.
        const auto assignments = orvane::factoryPresetAssignments(spec);
        // Nine main values plus six bands of five fields make 39. The index arithmetic below
        // relies on this layout, so a different size ends the test here.
        ASSERT_EQ(assignments.size(), 39u);
        const auto main = mainValuesOf(spec);
        for (size_t i = 0; i < main.size(); ++i)
            EXPECT_EQ(assignments[i].value, main[i]) << spec.name << " " << assignments[i].parameterId;
        for (size_t band = 0; band < 6; ++band)
        {
            const auto& guide = spec.guides[band];
            // The five fields in the order in which a band is assigned. Active is expected as 1
            // and the shape as its number in float form, since parameters hold floats.
            const float expected[] = {1.0f, static_cast<float>(guide.shape), guide.frequencyHz, guide.gainDb, guide.q};
            for (size_t field = 0; field < 5; ++field)
            {
                // Skips the nine main values and then five fields for each earlier band. The gain
                // (field 3) of the third band (band 2) is at 9 + 2 * 5 + 3 = 22.
                const auto& assignment = assignments[9 + band * 5 + field];
                EXPECT_EQ(assignment.value, expected[field]) << spec.name << " " << assignment.parameterId;
                const auto* parameter = tree.getParameter(assignment.parameterId);
                ASSERT_NE(parameter, nullptr) << assignment.parameterId;
                // The assigned values are in the parameter's own units, so they are compared with
                // the range's start and end and not with 0 and 1.
                const auto& range = parameter->getNormalisableRange();
                EXPECT_GE(assignment.value, range.start) << spec.name << " " << assignment.parameterId;
                EXPECT_LE(assignment.value, range.end) << spec.name << " " << assignment.parameterId;
            }
        }
    }
}

TEST(FactoryPresetTable, AssignmentsFollowTheHostOrderOfTheCoveredParameters)
{
    const auto assignments = orvane::factoryPresetAssignments(factoryPresetSpecs().front());
    std::vector<juce::String> expected;
    // The expected ids are host indices 0 to 8 and then 12 to 41. That gives 9 + 30 = 39 ids;
    // indices 9, 10 and 11 lie between the two blocks and get no assignment from a factory row.
    for (int index = 0; index < 9; ++index)
        expected.push_back(orvane::parameterIdsInOrder()[static_cast<size_t>(index)]);
    for (int index = 12; index < 42; ++index)
        expected.push_back(orvane::parameterIdsInOrder()[static_cast<size_t>(index)]);
    ASSERT_EQ(assignments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(assignments[i].parameterId, expected[i]);
}

TEST(FactoryPresetTable, DefaultRowCarriesTheParameterDefaults)
{
    const auto& first = factoryPresetSpecs().front();
    EXPECT_STREQ(first.category, "Utility");
    EXPECT_STREQ(first.name, "Default");

    OrvaneAudioProcessor processor;
    auto& tree = processor.getParameterTree();
    for (const auto& assignment : orvane::factoryPresetAssignments(first))
    {
        const auto* parameter = tree.getParameter(assignment.parameterId);
        ASSERT_NE(parameter, nullptr);
        // getDefaultValue returns a normalised value from 0 to 1, so it is converted to the
        // parameter's units first. That conversion can round, which is why this comparison has a
        // tolerance.
        EXPECT_NEAR(parameter->convertFrom0to1(parameter->getDefaultValue()), assignment.value, 1.0e-3f)
            << assignment.parameterId;
    }
}

TEST(FactoryPresetTable, SpotRowsMatchTheTable)
{
    const auto& specs = factoryPresetSpecs();
    for (const auto& expected : spotRows())
    {
        // Row numbers start at 1 and the table at 0, so row 72 is specs[71].
        const auto& spec = specs[static_cast<size_t>(expected.number - 1)];
        // Adds the row number to each failure reported in this pass of the loop; the messages
        // below name just the column or band.
        SCOPED_TRACE(testing::Message() << "row " << expected.number);
        EXPECT_STREQ(spec.category, expected.category);
        EXPECT_STREQ(spec.name, expected.name);
        const auto main = mainValuesOf(spec);
        for (size_t i = 0; i < main.size(); ++i)
            EXPECT_EQ(main[i], expected.main[i]) << "column " << i;
        for (size_t band = 0; band < 6; ++band)
        {
            const auto& guide = spec.guides[band];
            const auto& want = expected.guides[band];
            EXPECT_EQ(guide.active, want.active) << "band " << band + 1;
            EXPECT_EQ(guide.shape, want.shape) << "band " << band + 1;
            EXPECT_EQ(guide.frequencyHz, want.frequencyHz) << "band " << band + 1;
            EXPECT_EQ(guide.gainDb, want.gainDb) << "band " << band + 1;
            EXPECT_EQ(guide.q, want.q) << "band " << band + 1;
        }
    }
}

TEST(FactoryPresetTable, FactoryCategoryNamesMatchTrimmedAndCaseSensitive)
{
    // Whitespace is dropped at the ends and nowhere else: "  Mix Bus  " matches, while two spaces
    // inside the name do not. Case counts, a part such as "Drum" or a longer name such as
    // "Utility2" does not match, and "User" is not a factory category.
    const std::vector<std::pair<const char*, bool>> cases{
        {"Mix Bus", true},  {"  Mix Bus  ", true}, {"\tVocals\n", true}, {"Sound Design", true},
        {"Mix bus", false}, {"mix bus", false},    {"", false},          {"   ", false},
        {"User", false},    {"Mix  Bus", false},   {"Drum", false},      {"Utility2", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(orvane::isFactoryCategoryName(name), expected) << "'" << name << "'";
    for (const auto& category : factoryCategoryOrder())
        EXPECT_TRUE(orvane::isFactoryCategoryName(category)) << category;
}

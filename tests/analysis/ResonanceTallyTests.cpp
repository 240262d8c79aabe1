/*
 * Pins down how cuts reported frame by frame are gathered into one row per resonance, and how
 * those rows are ranked and printed as CSV, tab-separated text and JSON. Tests feed short lists of
 * bands to a tally, then compare its rows with figures worked out by hand. A frame counts towards
 * the time base even when it cuts nothing, so percentages depend on the frames fed, not only on
 * the bands accepted.
 */
#include "analysis/ResonanceTally.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <vector>

using orvane::ResonanceRow;
using orvane::ResonanceTally;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Band
{
    float frequencyHz, q, gainDb;
};

// Splits the bands into the three parallel arrays the tally takes. An empty list passes a count of
// 0, with pointers that may be null, and still has to register as a frame.
void addFrame(ResonanceTally& tally, const std::vector<Band>& bands)
{
    std::vector<float> f, q, g;
    for (const auto& band : bands)
    {
        f.push_back(band.frequencyHz);
        q.push_back(band.q);
        g.push_back(band.gainDb);
    }
    tally.addFrame(f.data(), q.data(), g.data(), static_cast<int>(bands.size()));
}

juce::StringArray linesOf(const juce::String& text)
{
    return juce::StringArray::fromLines(text.trimEnd());
}

// A decimal comma everywhere a locale can set one, to show the tables do not follow it.
struct DecimalComma : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};
} // namespace

TEST(ResonanceTally, NothingCutGivesHeadersAndAnEmptyArray)
{
    ResonanceTally tally;
    EXPECT_TRUE(tally.rows().empty());
    // Neither band passes the half-decibel threshold, so no row appears, yet the frame itself is
    // counted.
    addFrame(tally, {{1000.0f, 10.0f, 0.0f}, {2000.0f, 10.0f, -0.4f}});
    EXPECT_TRUE(tally.rows().empty());
    EXPECT_TRUE(tally.deepestFirst(3).empty());
    EXPECT_EQ(tally.frameCount(), 1);

    EXPECT_EQ(orvane::resonanceTableCsv({}), "frequency_hz,q,average_cut_db,deepest_cut_db,time_cut_percent\n");
    EXPECT_EQ(orvane::resonanceTableText({}), "Frequency (Hz)\tQ\tAverage cut (dB)\tDeepest cut (dB)\tTime cut (%)\n");
    const auto json = juce::JSON::parse(orvane::resonanceTableJson({}));
    ASSERT_TRUE(json.isObject());
    ASSERT_TRUE(json["resonances"].isArray());
    EXPECT_EQ(json["resonances"].size(), 0);
    EXPECT_FALSE(json.hasProperty("file")) << "no source given, none written";
}

TEST(ResonanceTally, CellFiguresWeightEachBandByItsCut)
{
    ResonanceTally tally;
    // Two bands in one sixth-octave cell (1016 Hz to 1140 Hz) in the first frame, one in the third;
    // the second and fourth frames cut nothing.
    addFrame(tally, {{1030.0f, 10.0f, -3.0f}, {1120.0f, 40.0f, -1.0f}});
    addFrame(tally, {{1030.0f, 10.0f, 0.0f}});
    addFrame(tally, {{1080.0f, 20.0f, -6.0f}});
    addFrame(tally, {});
    const auto rows = tally.rows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    // Frequencies are averaged on a log scale with each cut as weight: 3, 1 and 6, total 10. The Q
    // below uses the same weights and comes to 190 / 10 = 19.
    const double expectedLog2 = (3.0 * std::log2(1030.0) + 1.0 * std::log2(1120.0) + 6.0 * std::log2(1080.0)) / 10.0;
    EXPECT_NEAR(row.frequencyHz, std::exp2(expectedLog2), 1e-6);
    EXPECT_NEAR(row.q, (3.0 * 10.0 + 1.0 * 40.0 + 6.0 * 20.0) / 10.0, 1e-9);
    // Averages over the two frames that cut, not over the three bands or the four frames: (-3 - 6)
    // / 2 = -4.5. Two of four frames is 50 %, and -4.5 times that share gives the total of -2.25.
    EXPECT_NEAR(row.averageCutDb, (-3.0 - 6.0) / 2.0, 1e-9) << "a frame's cut is its deepest band there";
    EXPECT_NEAR(row.deepestCutDb, -6.0, 1e-9);
    EXPECT_NEAR(row.timeCutPercent, 50.0, 1e-9);
    EXPECT_NEAR(row.totalCutDb(), -2.25, 1e-9);

    tally.reset();
    EXPECT_TRUE(tally.rows().empty());
    EXPECT_EQ(tally.frameCount(), 0);
}

TEST(ResonanceTally, RowsRankTheTotalCutAndTheSummaryTheDeepest)
{
    // 200 Hz: -12 dB once in 10 frames (total -1.2); 3 kHz: -2 dB throughout (total -2);
    // 8 kHz: -1 dB in half the frames (total -0.5); 50 Hz and 500 Hz: -1 dB throughout, a tie.
    ResonanceTally tally;
    for (int frame = 0; frame < 10; ++frame)
        addFrame(tally, {{200.0f, 8.0f, frame == 3 ? -12.0f : 0.0f},
                         {3000.0f, 8.0f, -2.0f},
                         {8000.0f, 8.0f, frame % 2 == 0 ? -1.0f : 0.0f},
                         {500.0f, 8.0f, -1.0f},
                         {50.0f, 8.0f, -1.0f}});
    std::vector<double> ranked, deepest;
    for (const auto& row : tally.rows())
        ranked.push_back(std::round(row.frequencyHz));
    for (const auto& row : tally.deepestFirst(2))
        deepest.push_back(std::round(row.frequencyHz));
    // 500 Hz is fed before 50 Hz but ranks after it: equal totals are ordered by rising frequency.
    // The 200 Hz row is second here and first below because its single -12 dB frame is deep but
    // rare.
    EXPECT_EQ(ranked, (std::vector<double>{3000.0, 200.0, 50.0, 500.0, 8000.0}));
    EXPECT_EQ(deepest, (std::vector<double>{200.0, 3000.0}));
}

TEST(ResonanceTally, ImplausibleBandsAreIgnored)
{
    struct Case
    {
        const char* name;
        Band band;
        bool counted;
    };
    // Cases near a limit come in pairs: 20 passes and 19.9 fails, 20000 passes and 20001 fails,
    // -0.51 passes while exactly -0.5 fails, so a cut must be deeper than half a decibel.
    const Case cases[] = {
        {"plain cut", {1000.0f, 10.0f, -3.0f}, true},
        {"lowest frequency", {20.0f, 10.0f, -3.0f}, true},
        {"highest frequency", {20000.0f, 10.0f, -3.0f}, true},
        {"just noticeable", {1000.0f, 10.0f, -0.51f}, true},
        {"too slight", {1000.0f, 10.0f, -0.5f}, false},
        {"boost", {1000.0f, 10.0f, 3.0f}, false},
        {"frequency NaN", {notANumber, 10.0f, -3.0f}, false},
        {"Q NaN", {1000.0f, notANumber, -3.0f}, false},
        {"gain NaN", {1000.0f, 10.0f, notANumber}, false},
        {"gain minus infinity", {1000.0f, 10.0f, -infinity}, false},
        {"gain beyond 200 dB", {1000.0f, 10.0f, -300.0f}, false},
        {"below 20 Hz", {19.9f, 10.0f, -3.0f}, false},
        {"above 20 kHz", {20001.0f, 10.0f, -3.0f}, false},
        {"frequency infinite", {infinity, 10.0f, -3.0f}, false},
        {"Q zero", {1000.0f, 0.0f, -3.0f}, false},
        {"Q negative", {1000.0f, -5.0f, -3.0f}, false},
        {"Q beyond 1000", {1000.0f, 5000.0f, -3.0f}, false},
    };
    for (const auto& c : cases)
    {
        ResonanceTally tally;
        // A garbage band beside a good one must not disturb the good one's figures either.
        addFrame(tally, {c.band, {5000.0f, 4.0f, -2.0f}});
        const auto rows = tally.rows();
        ASSERT_EQ(rows.size(), c.counted ? 2u : 1u) << c.name;
        // Found by frequency rather than position, because a counted -3 dB band ranks above this
        // -2 dB one.
        const auto good = std::find_if(
            rows.begin(), rows.end(), [](const ResonanceRow& row) { return std::abs(row.frequencyHz - 5000.0) < 1.0; });
        ASSERT_NE(good, rows.end()) << c.name;
        EXPECT_DOUBLE_EQ(good->q, 4.0) << c.name;
        EXPECT_DOUBLE_EQ(good->averageCutDb, -2.0) << c.name;
        for (const auto& row : rows)
            EXPECT_TRUE(std::isfinite(row.frequencyHz) && std::isfinite(row.q) && std::isfinite(row.averageCutDb))
                << c.name;
    }
}

TEST(ResonanceTally, TextFormsHaveFixedDecimalsAndAPointWhateverTheLocale)
{
    // The locale takes ownership of the facet. Having no name, the combined locale cannot be
    // relied on to switch the C locale too, so setlocale is called separately.
    const auto previousLocale = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    const std::string previousCLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed; the C++ locale above is always there

    ResonanceTally tally;
    addFrame(tally, {{1000.0f, 12.345f, -3.0f}});
    addFrame(tally, {{1000.0f, 12.345f, -3.456f}});
    addFrame(tally, {});
    const auto rows = tally.rows();
    const auto csv = linesOf(orvane::resonanceTableCsv(rows));
    const auto text = linesOf(orvane::resonanceTableText(rows));
    const auto json = orvane::resonanceTableJson(rows, {"take \"1\".wav", 2.5, 3});

    // Both locales are restored before the first assertion; a failing ASSERT leaves the test at
    // once and would pass the decimal comma on to later tests.
    std::setlocale(LC_ALL, previousCLocale.c_str());
    std::locale::global(previousLocale);

    ASSERT_EQ(csv.size(), 2);
    // The average is (-3 - 3.456) / 2 = -3.228, printed as -3.23; two cut frames out of three give
    // 66.7 %.
    EXPECT_EQ(csv[1], "1000.0,12.35,-3.23,-3.46,66.7");
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[1], "1000.0\t12.35\t-3.23\t-3.46\t66.7");

    const auto parsed = juce::JSON::parse(json);
    ASSERT_TRUE(parsed.isObject()) << json;
    EXPECT_EQ(parsed["file"].toString(), "take \"1\".wav");
    EXPECT_DOUBLE_EQ(static_cast<double>(parsed["duration_s"]), 2.5);
    EXPECT_EQ(static_cast<int>(parsed["analysis_frames"]), 3);
    ASSERT_EQ(parsed["resonances"].size(), 1);
    const auto& row = parsed["resonances"][0];
    struct Field
    {
        const char* key;
        double value;
    };
    for (const auto& field : {Field{"frequency_hz", 1000.0}, Field{"q", 12.35}, Field{"average_cut_db", -3.23},
                              Field{"deepest_cut_db", -3.46}, Field{"time_cut_percent", 66.7}})
        EXPECT_DOUBLE_EQ(static_cast<double>(row[field.key]), field.value) << field.key << "\n" << json;
    // Parsing would hide surplus digits such as 12.350000, so the raw text is checked as well.
    EXPECT_TRUE(json.contains("\"q\": 12.35,")) << json;
}

TEST(ResonanceTally, FixedDecimalsRoundsHalfAwayAndNeverWritesMinusZero)
{
    struct Case
    {
        double value;
        int decimals;
        const char* expected;
    };
    // Values rounding to zero lose their sign, -0.004 among them, while -0.006 keeps it. 29.999
    // and 19999.96 carry into the whole part, and 0.05 is padded to three places.
    for (const auto& c :
         {Case{0.0, 2, "0.00"}, Case{-0.004, 2, "0.00"}, Case{0.004, 2, "0.00"}, Case{-0.006, 2, "-0.01"},
          Case{1234.56, 1, "1234.6"}, Case{29.999, 2, "30.00"}, Case{-3.5, 0, "-4"}, Case{100.0, 1, "100.0"},
          Case{0.05, 3, "0.050"}, Case{19999.96, 1, "20000.0"}})
        EXPECT_EQ(orvane::fixedDecimals(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

TEST(ResonanceTally, TakesFewerBandsThanTheEngineHas)
{
    // The editor feeds what the analyzer published, which may be fewer than 48 bands.
    ResonanceTally tally;
    const float f[] = {400.0f, 4000.0f}, q[] = {6.0f, 6.0f}, g[] = {-2.0f, -4.0f};
    // The count, not the array length, decides what is read: 400 Hz is cut in two of three frames,
    // 4000 Hz in one.
    tally.addFrame(f, q, g, 1);
    tally.addFrame(f, q, g, 2);
    tally.addFrame(f, q, g, 0);
    const auto rows = tally.rows();
    ASSERT_EQ(rows.size(), 2u);
    // Both totals come to -4/3 dB (-2 times 2/3, -4 times 1/3), so the tie rule puts the lower
    // frequency first.
    EXPECT_NEAR(rows[0].frequencyHz, 400.0, 1e-3);
    EXPECT_NEAR(rows[0].timeCutPercent, 200.0 / 3.0, 1e-9);
    EXPECT_NEAR(rows[1].frequencyHz, 4000.0, 1e-3);
    EXPECT_NEAR(rows[1].timeCutPercent, 100.0 / 3.0, 1e-9);
}

// --resonances: the table of what was cut, checked against the signal's known resonances and
// against the band-target trace of the same render.

#include "RendererHarness.h"

#include "signals/SignalGenerators.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace renderer_tests;

namespace
{
constexpr double sampleRate = 48000.0;
// Half-width, in octaves, of the match between a table row and a known resonance. 2^(1/6) is about
// 1.122, so 1708 Hz accepts rows from about 1522 to 1917 Hz.
constexpr double sixthOctave = 1.0 / 6.0;

// Centres of sixth-octave cells (20 Hz x 2^((k + 0.5) / 6)), so a band wandering a little around
// its resonance stays in one cell and one row.
constexpr double resonanceHz[] = {1708.0, 4832.0, 9666.0};

// Pink noise through three narrow (Q 30, +18 dB) resonances, at about -6 dBFS peak.
juce::AudioBuffer<float> resonantNoise(double seconds)
{
    const int length = static_cast<int>(seconds * sampleRate);
    std::mt19937 generator(20261218u);
    orvane::signals::PinkNoise pink;
    std::vector<orvane::signals::PeakingResonator> resonators;
    for (const double hz : resonanceHz)
        resonators.emplace_back(hz, 30.0, 18.0, sampleRate);
    std::vector<double> samples;
    // The scale depends on the largest sample of the whole signal, so the samples are kept in
    // double precision first and written to the buffer in a second pass, where the largest becomes
    // 0.5, or 20 log10(0.5) = -6.02 dBFS.
    double peak = 0.0;
    for (int i = 0; i < length; ++i)
    {
        double x = pink.next(orvane::signals::whiteSample(generator));
        for (auto& resonator : resonators)
            x = resonator.process(x);
        samples.push_back(x);
        peak = std::max(peak, std::abs(x));
    }
    juce::AudioBuffer<float> buffer(1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample(0, i, static_cast<float>(0.5 * samples[static_cast<size_t>(i)] / peak));
    return buffer;
}

struct Row
{
    // The order matches the table's columns, because the readers fill a Row by position. Cuts are
    // negative decibels and the time share runs from 0 to 100.
    double frequencyHz, q, averageCutDb, deepestCutDb, timeCutPercent;
};

// The checks in here are EXPECTs because gtest's ASSERT macros return without a value, which a
// function with a result cannot do. A malformed row is therefore reported and reading goes on.
std::vector<Row> readCsvTable(const juce::File& file)
{
    const auto lines = juce::StringArray::fromLines(file.loadFileAsString().trimEnd());
    EXPECT_EQ(lines[0], "frequency_hz,q,average_cut_db,deepest_cut_db,time_cut_percent");
    std::vector<Row> rows;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens(lines[i], ",", "");
        EXPECT_EQ(fields.size(), 5) << lines[i];
        rows.push_back({fields[0].getDoubleValue(), fields[1].getDoubleValue(), fields[2].getDoubleValue(),
                        fields[3].getDoubleValue(), fields[4].getDoubleValue()});
    }
    return rows;
}

// The whole document goes back through parsed, since the caller also checks file, duration_s and
// analysis_frames. Without a resonances array the result is empty, which the caller's size
// comparison reports.
std::vector<Row> readJsonTable(const juce::File& file, juce::var& parsed)
{
    parsed = juce::JSON::parse(file.loadFileAsString());
    std::vector<Row> rows;
    if (auto* array = parsed["resonances"].getArray())
        for (const auto& r : *array)
            rows.push_back(
                {r["frequency_hz"], r["q"], r["average_cut_db"], r["deepest_cut_db"], r["time_cut_percent"]});
    return rows;
}

// The figures of one sixth-octave cell, worked out again from the trace's rows (frame, sample,
// then f, q, g of the 48 bands): the bands cutting by more than 0.5 dB between the cell's edges.
struct TraceCell
{
    double weightedLog2Hz = 0.0, weightedQ = 0.0, weight = 0.0, frameCutSum = 0.0, deepest = 0.0;
    int framesCut = 0, frames = 0;
};

// The lower edge belongs to the cell and the upper one does not, so a band exactly on an edge
// counts in one cell only.
TraceCell cellFromTrace(const juce::StringArray& traceRows, double lowHz, double highHz)
{
    TraceCell cell;
    for (int r = 1; r < traceRows.size(); ++r)
    {
        const auto fields = juce::StringArray::fromTokens(traceRows[r], ",", "");
        double frameCut = 0.0;
        for (int band = 0; band < 48; ++band)
        {
            // Two columns come before the bands and each band takes three: band 5 has f in field
            // 17, q in 18 and g in 19.
            const double f = fields[2 + 3 * band].getDoubleValue(), q = fields[3 + 3 * band].getDoubleValue(),
                         g = fields[4 + 3 * band].getDoubleValue();
            if (!(g < -0.5 && f >= lowHz && f < highHz))
                continue;
            // Averaging the logarithm gives a mean in octaves, pulled towards the deeper cut: 6 dB
            // at 1000 Hz and 2 dB at 2000 Hz give 1000 x 2^0.25, about 1189 Hz.
            cell.weightedLog2Hz += -g * std::log2(f);
            cell.weightedQ += -g * q;
            cell.weight += -g;
            cell.deepest = std::min(cell.deepest, g);
            frameCut = std::min(frameCut, g);
        }
        // A frame counts once, by its deepest band, however many bands cut in the cell. Cuts of -4
        // and -2 dB in two of ten frames lead the caller to an average of -3 dB over the cut
        // frames and a time share of 20 %.
        if (frameCut < 0.0)
        {
            cell.frameCutSum += frameCut;
            ++cell.framesCut;
        }
        ++cell.frames;
    }
    return cell;
}

double octavesBetween(double a, double b)
{
    return std::abs(std::log2(a / b));
}
} // namespace

TEST_F(RendererTest, ResonanceTableListsTheKnownResonancesAndAgreesWithTheTrace)
{
    writeAudio(file("in.wav"), resonantNoise(4.0), sampleRate);
    file("table.csv").replaceWithText("an older table\n");
    const auto csvRun = run({"in.wav", "-o", "out.wav", "--trace", "trace.csv", "--resonances", "table.csv", "-q"});
    ASSERT_EQ(csvRun.exitCode, 0) << csvRun.err;
    EXPECT_TRUE(csvRun.err.isEmpty()) << csvRun.err;
    const auto jsonRun = run({"in.wav", "-o", "out2.wav", "--resonances=table.json", "-q"});
    ASSERT_EQ(jsonRun.exitCode, 0) << jsonRun.err;
    EXPECT_EQ(snapshot().size(), 6u) << "in, out, out2, trace and two tables; no temporary left";

    const auto rows = readCsvTable(file("table.csv"));
    juce::var json;
    const auto jsonRows = readJsonTable(file("table.json"), json);
    ASSERT_FALSE(rows.empty()) << "the old table is replaced by the new one";
    EXPECT_EQ(json["file"].toString(), "in.wav");
    EXPECT_DOUBLE_EQ(static_cast<double>(json["duration_s"]), 4.0);

    // The two forms of one render hold the same figures, to their decimals.
    ASSERT_EQ(jsonRows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(jsonRows[i].frequencyHz, rows[i].frequencyHz) << i;
        EXPECT_DOUBLE_EQ(jsonRows[i].q, rows[i].q) << i;
        EXPECT_DOUBLE_EQ(jsonRows[i].averageCutDb, rows[i].averageCutDb) << i;
        EXPECT_DOUBLE_EQ(jsonRows[i].deepestCutDb, rows[i].deepestCutDb) << i;
        EXPECT_DOUBLE_EQ(jsonRows[i].timeCutPercent, rows[i].timeCutPercent) << i;
    }

    std::printf("%s", file("table.csv").loadFileAsString().toRawUTF8());

    // Each resonance is among the first rows, one row apiece.
    for (const double hz : resonanceHz)
    {
        // Four rows leave one to spare beyond the three resonances. A resonance split over two
        // neighbouring rows would count twice and fail; the resonances lie at least an octave
        // apart, so no row can match two.
        int matching = 0;
        for (size_t i = 0; i < std::min<size_t>(rows.size(), 4); ++i)
            matching += octavesBetween(rows[i].frequencyHz, hz) < sixthOctave ? 1 : 0;
        EXPECT_EQ(matching, 1) << hz << " Hz\n" << file("table.csv").loadFileAsString();
    }

    // Ranked by the total cut (average x share of time), the most cut first.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1].averageCutDb * rows[i - 1].timeCutPercent,
                  rows[i].averageCutDb * rows[i].timeCutPercent + 0.5)
            << i;

    // Every row's figures, worked out again from the trace of the same render.
    const auto trace = juce::StringArray::fromLines(file("trace.csv").loadFileAsString().trimEnd());
    ASSERT_GT(trace.size(), 100);
    for (size_t i = 0; i < std::min<size_t>(rows.size(), 8); ++i)
    {
        const auto& row = rows[i];
        // Finds the cell a row came from: 1708 Hz is about 38.5 sixths of an octave above 20 Hz,
        // so cell 38, whose edges are about 1613 and 1810 Hz.
        const double cell = std::floor(std::log2(row.frequencyHz / 20.0) * 6.0);
        const auto expected = cellFromTrace(trace, 20.0 * std::exp2(cell / 6.0), 20.0 * std::exp2((cell + 1.0) / 6.0));
        // Stops before the divisions by framesCut and weight, which would be zero.
        ASSERT_GT(expected.framesCut, 0) << row.frequencyHz;
        // The trace keeps six significant digits, so a cut at the threshold may read either way:
        // allow one frame.
        const double oneFrame = 100.0 / expected.frames;
        EXPECT_NEAR(row.frequencyHz, std::exp2(expected.weightedLog2Hz / expected.weight),
                    0.06 + 1e-4 * row.frequencyHz);
        EXPECT_NEAR(row.q, expected.weightedQ / expected.weight, 0.006 + 0.002 * row.q) << row.frequencyHz;
        EXPECT_NEAR(row.averageCutDb, expected.frameCutSum / expected.framesCut, 0.006 + 0.6 / expected.framesCut)
            << row.frequencyHz;
        EXPECT_NEAR(row.deepestCutDb, expected.deepest, 0.006) << row.frequencyHz;
        // With 100 frames one frame is 1 %, so the share may be off by 1.051 points.
        EXPECT_NEAR(row.timeCutPercent, 100.0 * expected.framesCut / expected.frames, 0.051 + oneFrame)
            << row.frequencyHz;
        // The trace is from the first render and this count from the second, so both must have
        // analysed the same number of frames.
        EXPECT_EQ(static_cast<int>(json["analysis_frames"]), expected.frames);
    }
}

TEST_F(RendererTest, ResonanceTableErrorsAreOneLineAndLeaveNoFile)
{
    writeAudio(file("in.wav"), resonantNoise(0.5), sampleRate);
    writeAudio(file("other.wav"), resonantNoise(0.5), sampleRate);
    // The last case names this file: an input that cannot be read must not cost the user the older
    // table.
    file("old.csv").replaceWithText("an older table\n");
    // The folder has an accepted extension, so the case that names it gets past the extension
    // check.
    ASSERT_TRUE(file("folder.csv").createDirectory());

    // A folder this user cannot write to: a read-only one, or (for root, whom permissions do not
    // stop) /proc, where nobody can create files.
    const auto locked = file("locked");
    ASSERT_TRUE(locked.createDirectory());
    ASSERT_EQ(chmod(locked.getFullPathName().toRawUTF8(), 0555), 0);
    juce::String unwritable = locked.getChildFile("table.csv").getFullPathName();
    // Permission bits alone do not tell whether this user can write here, so the test tries it,
    // and removes the probe again before the snapshot is taken.
    if (locked.getChildFile("probe").create().wasOk())
    {
        locked.getChildFile("probe").deleteFile();
        unwritable = "/proc/orvane-resonances.csv";
    }
    const auto before = snapshot();

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        // 2 where the command line itself is refused, 1 where a file or folder it names cannot be
        // used.
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"other extension", {"in.wav", "-o", "out.wav", "--resonances", "table.txt"}, 2, "expected a file name ending"},
        {"no extension", {"in.wav", "-o", "out.wav", "--resonances", "table"}, 2, ".csv or .json"},
        {"audio name", {"in.wav", "-o", "out.wav", "--resonances", "in.wav"}, 2, "'in.wav'"},
        {"given twice", {"in.wav", "-o", "out.wav", "--resonances", "a.csv", "--resonances", "b.csv"}, 2, "twice"},
        {"batch", {"in.wav", "other.wav", "-o", "outs/", "--resonances", "table.csv"}, 2, "one-file form"},
        {"same as trace", {"in.wav", "-o", "out.wav", "--trace", "t.csv", "--resonances", "t.csv"}, 2, "trace"},
        {"same as output", {"in.wav", "-o", "same.csv", "--resonances", "same.csv"}, 2, "output"},
        {"missing folder", {"in.wav", "-o", "out.wav", "--resonances", "nowhere/table.csv"}, 1, "does not exist"},
        {"names a folder", {"in.wav", "-o", "out.wav", "--resonances", "folder.csv"}, 1, "is a folder"},
        {"unwritable folder", {"in.wav", "-o", "out.wav", "--resonances", unwritable}, 1, "cannot write"},
        {"input unreadable", {"missing.wav", "-o", "out.wav", "--resonances", "old.csv"}, 1, "missing.wav"},
    };
    // All cases share one folder and one snapshot, so a file left by one case also fails those
    // after it.
    for (const auto& c : cases)
    {
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.err;
        EXPECT_TRUE(result.err.startsWith("orvane-render: ")) << c.name << "\n" << result.err;
        EXPECT_TRUE(result.err.contains(c.says)) << c.name << "\n" << result.err;
        EXPECT_EQ(result.err.trimEnd().indexOfChar('\n'), -1) << c.name << ": one line\n" << result.err;
        EXPECT_TRUE(snapshot() == before) << c.name << ": nothing written, the old table kept";
    }
    // The loop holds only EXPECT checks, which do not return, so a failed case still gets here and
    // the folder becomes writable again.
    chmod(locked.getFullPathName().toRawUTF8(), 0755);
}

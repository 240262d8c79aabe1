/*
 * Sums per-frame band targets into frequency cells and writes the result as CSV, tab-separated
 * text or JSON. addFrame adds cut-weighted figures to the cells and counts frames. rows and
 * deepestFirst take only the cells that cellsCut finds and turn them into rows with rowOf; they
 * differ in order and length. The three writers share one column list and fixedDecimals, so a
 * figure has the same digits in every format.
 */
#include "ResonanceTally.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvane
{
namespace
{
// One table column. The member pointer picks the figure out of a row, so a single loop can print
// all of them.
struct Column
{
    const char* key;   // CSV header and JSON key
    const char* title; // clipboard header
    int decimals;
    double ResonanceRow::*value;
};

// The order here is the column order of all three formats.
constexpr std::array<Column, 5> columns{{
    {"frequency_hz", "Frequency (Hz)", 1, &ResonanceRow::frequencyHz},
    {"q", "Q", 2, &ResonanceRow::q},
    {"average_cut_db", "Average cut (dB)", 2, &ResonanceRow::averageCutDb},
    {"deepest_cut_db", "Deepest cut (dB)", 2, &ResonanceRow::deepestCutDb},
    {"time_cut_percent", "Time cut (%)", 1, &ResonanceRow::timeCutPercent},
}};

// Fields are not quoted: a formatted number holds neither comma nor tab, so it cannot split a row.
juce::String joinedRow(const ResonanceRow& row, const char* separator)
{
    juce::StringArray fields;
    for (const auto& column : columns)
        fields.add(fixedDecimals(row.*column.value, column.decimals));
    return fields.joinIntoString(separator);
}
} // namespace

// Works on a scaled integer: 3.07 with 2 decimals becomes 307, then "3", "." and "07". Without the
// zero padding it would read 3.7.
juce::String fixedDecimals(double value, int decimals)
{
    // Written as a negated comparison so that NaN leaves here too. The limits keep the scaled
    // value at or below 1e18, which fits a long long.
    if (!(std::abs(value) < 1.0e12) || decimals > 6)
        return juce::String(value); // never in a table: its figures are bounded
    long long scale = 1;
    for (int d = 0; d < decimals; ++d)
        scale *= 10;
    // Rounding before the split lets a carry reach the whole part: 9.996 becomes 1000, printed as
    // 10.00.
    const long long scaled = std::llround(std::abs(value) * (double) scale);
    // The sign depends on the rounded figure, so -0.004 with 2 decimals gives 0.00.
    juce::String text = (value < 0.0 && scaled != 0 ? "-" : "") + juce::String(scaled / scale);
    if (decimals > 0)
        text << "." << juce::String(scaled % scale).paddedLeft('0', decimals);
    return text;
}

// Counts sixth-octaves up from 20 Hz: 1000 Hz lies 5.64 octaves up, position 33.9, so cell 33.
int ResonanceTally::cellOf(double frequencyHz)
{
    if (!(frequencyHz >= lowestHz && frequencyHz <= highestHz))
        return -1;
    const double position = std::log2(frequencyHz / lowestHz) * cellsPerOctave;
    // Even 20 kHz gives position 59.8, hence cell 59; the clamp just guards the array index.
    return std::clamp((int) std::floor(position), 0, cellCount - 1);
}

// Band sums go straight into the cell, but the frame's cut goes through frameCut so that a cell
// counts a frame once. Cuts of -3 and -6 dB in one cell add 9 to weight, -6 to frameCutSumDb and 1
// to framesCut.
void ResonanceTally::addFrame(const float* frequencyHz, const float* q, const float* gainDb, int bandCount)
{
    // The deepest cut of each cell in this frame; 0 where none.
    std::array<float, cellCount> frameCut{};
    for (int band = 0; band < bandCount; ++band)
    {
        const float f = frequencyHz[band], bandQ = q[band], gain = gainDb[band];
        // NaN in gain or Q fails a comparison and is skipped here; a NaN frequency is caught by
        // cellOf. A cut of exactly -0.5 dB does not count.
        if (!(gain < noticeableCutDb && gain >= deepestPlausibleCutDb && bandQ > 0.0f && bandQ <= highestPlausibleQ))
            continue;
        const int index = cellOf((double) f);
        if (index < 0)
            continue;
        auto& cell = cells[(size_t) index];
        const double weight = -(double) gain;
        cell.weightedLog2Hz += weight * std::log2((double) f);
        cell.weightedQ += weight * (double) bandQ;
        cell.weight += weight;
        cell.deepestDb = std::min(cell.deepestDb, gain);
        frameCut[(size_t) index] = std::min(frameCut[(size_t) index], gain);
    }
    for (size_t index = 0; index < cells.size(); ++index)
        if (frameCut[index] < 0.0f)
        {
            cells[index].frameCutSumDb += frameCut[index];
            ++cells[index].framesCut;
        }
    // Frames without a cut count as well, since timeCutPercent is a share of all frames.
    ++frames;
}

void ResonanceTally::reset()
{
    cells = {};
    frames = 0;
}

// Needs a cell with framesCut above 0; weight and frames are then above 0 too, so no division is
// by zero. With cuts of -3 dB at Q 2 and -6 dB at Q 5, q is (6 + 30) / 9 = 4.
ResonanceRow ResonanceTally::rowOf(const Cell& cell) const
{
    ResonanceRow row;
    row.frequencyHz = std::exp2(cell.weightedLog2Hz / cell.weight);
    row.q = cell.weightedQ / cell.weight;
    row.averageCutDb = cell.frameCutSumDb / (double) cell.framesCut;
    row.deepestCutDb = cell.deepestDb;
    row.timeCutPercent = 100.0 * (double) cell.framesCut / (double) frames;
    return row;
}

// Indices come out in ascending frequency, which both sorted lists rely on for ties.
std::vector<int> ResonanceTally::cellsCut() const
{
    std::vector<int> cut;
    for (int index = 0; index < cellCount; ++index)
        if (cells[(size_t) index].framesCut > 0)
            cut.push_back(index);
    return cut;
}

// Totals are negative, so ascending order puts the most cut first: -4 dB for 50 % of the time (-2)
// precedes -12 dB for 10 % (-1.2).
std::vector<ResonanceRow> ResonanceTally::rows() const
{
    std::vector<ResonanceRow> found;
    for (const int index : cellsCut())
        found.push_back(rowOf(cells[(size_t) index]));
    // Stable: cells are visited low to high, so equal totals keep the lower frequency first.
    std::stable_sort(found.begin(), found.end(),
                     [](const ResonanceRow& a, const ResonanceRow& b) { return a.totalCutDb() < b.totalCutDb(); });
    return found;
}

// Sorts indices and builds rows only for those kept. A maximumCount of 0 or less gives an empty
// list.
std::vector<ResonanceRow> ResonanceTally::deepestFirst(int maximumCount) const
{
    auto order = cellsCut();
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return cells[(size_t) a].deepestDb < cells[(size_t) b].deepestDb; });
    std::vector<ResonanceRow> found;
    for (const int index : order)
        if ((int) found.size() < maximumCount)
            found.push_back(rowOf(cells[(size_t) index]));
    return found;
}

namespace
{
// A header line of each column's name (key or title), then one row each, with one separator.
juce::String delimitedTable(const std::vector<ResonanceRow>& rows, const char* Column::*name, const char* separator)
{
    juce::StringArray names;
    for (const auto& column : columns)
        names.add(column.*name);
    // The header line is written even when there are no rows.
    juce::String text = names.joinIntoString(separator) + "\n";
    for (const auto& row : rows)
        text << joinedRow(row, separator) << "\n";
    return text;
}
} // namespace

juce::String resonanceTableCsv(const std::vector<ResonanceRow>& rows)
{
    return delimitedTable(rows, &Column::key, ",");
}

juce::String resonanceTableText(const std::vector<ResonanceRow>& rows)
{
    return delimitedTable(rows, &Column::title, "\t");
}

// Assembled by hand so that numbers keep their fixed decimals, such as 2.50.
juce::String resonanceTableJson(const std::vector<ResonanceRow>& rows, const ResonanceTableSource& source)
{
    juce::String text = "{\n";
    // The file name is free text, so JUCE quotes and escapes it; the keys are plain literals.
    if (source.fileName.isNotEmpty())
        text << "  \"file\": " << juce::JSON::toString(juce::var(source.fileName), true) << ",\n";
    if (source.durationSeconds >= 0.0)
        text << "  \"duration_s\": " << fixedDecimals(source.durationSeconds, 3) << ",\n";
    // Zero is a real count and is written; a negative one means unknown.
    if (source.analysisFrames >= 0)
        text << "  \"analysis_frames\": " << juce::String(source.analysisFrames) << ",\n";
    text << "  \"resonances\": [";
    for (size_t r = 0; r < rows.size(); ++r)
    {
        juce::StringArray members;
        for (const auto& column : columns)
            members.add("\"" + juce::String(column.key) +
                        "\": " + fixedDecimals(rows[r].*column.value, column.decimals));
        // The separator precedes each row but the first, so no trailing comma can break the JSON.
        text << (r == 0 ? "\n" : ",\n") << "    {" << members.joinIntoString(", ") << "}";
    }
    text << (rows.empty() ? "]\n" : "\n  ]\n") << "}\n";
    return text;
}
} // namespace orvane

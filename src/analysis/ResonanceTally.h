#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane
{
// One resonance that was cut: a sixth-octave cell of the spectrum with every band target that cut
// inside it. A band moving across a cell border shows up in both cells.
struct ResonanceRow
{
    double frequencyHz = 0.0;    // cut-weighted geometric centre of the bands' frequencies
    double q = 0.0;              // cut-weighted mean of the bands' Q
    double averageCutDb = 0.0;   // mean over the frames with a cut here (negative)
    double deepestCutDb = 0.0;   // deepest single cut (negative)
    double timeCutPercent = 0.0; // share of all frames with a cut here

    // The cut over the whole file: the average cut times the share of time (dB, negative). Rows are
    // ranked by it, so a moderate cut that lasts beats a deep one that happens once.
    double totalCutDb() const { return averageCutDb * timeCutPercent / 100.0; }
};

// Gathers band targets (frequency, Q, gain) frame by frame into sixth-octave cells from 20 Hz to
// 20 kHz, to list the resonances that were cut as a static EQ table. A band counts when it cuts by
// more than noticeableCutDb; a frame's cut in a cell is the deepest of the bands cutting there.
// Not thread-safe: one writer, readers on the same thread.
class ResonanceTally
{
  public:
    static constexpr float noticeableCutDb = -0.5f;
    // Beyond these a value is garbage, not a cut.
    static constexpr float deepestPlausibleCutDb = -200.0f, highestPlausibleQ = 1000.0f;
    static constexpr float lowestHz = 20.0f, highestHz = 20000.0f;
    static constexpr int cellsPerOctave = 6;
    static constexpr int cellCount = 60; // 20 Hz to 20.2 kHz

    // One frame of bandCount bands as three parallel arrays. Bands with a NaN, a frequency outside
    // 20 Hz to 20 kHz, a Q outside (0, 1000] or a cut deeper than 200 dB are ignored.
    void addFrame(const float* frequencyHz, const float* q, const float* gainDb, int bandCount);
    void reset();

    std::int64_t frameCount() const { return frames; }

    // Every cell with a cut, the most cut first (totalCutDb; ties: the lower frequency first).
    std::vector<ResonanceRow> rows() const;
    // The cells with the deepest single cuts, deepest first, at most maximumCount.
    std::vector<ResonanceRow> deepestFirst(int maximumCount) const;

    // The cell of a frequency, or -1 outside 20 Hz to 20 kHz.
    static int cellOf(double frequencyHz);

  private:
    struct Cell
    {
        double weightedLog2Hz = 0.0, weightedQ = 0.0, weight = 0.0; // weights: each band's cut in dB
        double frameCutSumDb = 0.0;
        float deepestDb = 0.0f;
        std::int64_t framesCut = 0;
    };

    ResonanceRow rowOf(const Cell& cell) const;
    std::vector<int> cellsCut() const;

    std::array<Cell, cellCount> cells{};
    std::int64_t frames = 0;
};

// Where a table came from, for the JSON form; an empty name and a negative duration are left out.
struct ResonanceTableSource
{
    juce::String fileName;
    double durationSeconds = -1.0;
    std::int64_t analysisFrames = -1;
};

// The table as text, with fixed decimals and '.' as the decimal point whatever the locale:
// frequency 0.1 Hz, Q 0.01, cuts 0.01 dB, time 0.1 %.
// CSV: header frequency_hz,q,average_cut_db,deepest_cut_db,time_cut_percent, then one row each.
juce::String resonanceTableCsv(const std::vector<ResonanceRow>& rows);
// JSON: {"file": ..., "duration_s": ..., "analysis_frames": ..., "resonances": [{same keys}, ...]}.
juce::String resonanceTableJson(const std::vector<ResonanceRow>& rows, const ResonanceTableSource& source = {});
// Tab-separated for the clipboard (a spreadsheet takes it as columns): a header line of readable
// column names, then one row each.
juce::String resonanceTableText(const std::vector<ResonanceRow>& rows);

// value with exactly `decimals` digits after a '.', independent of the locale ("-0.00" never occurs).
juce::String fixedDecimals(double value, int decimals);
} // namespace orvane

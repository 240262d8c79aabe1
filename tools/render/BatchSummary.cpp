/*
 * Turns a batch's plan and outcomes into two texts: an aligned table for people and CSV for other
 * programs. Both walk plan.items and take the outcome at the same index, so the outcome vector
 * needs at least as many entries as the plan, in the same order. Table cells are formatted in full
 * first and measured afterwards, while CSV values pass through csvField and csvNumber.
 * Measurements are filled in for rendered files only, so the default zeros of other outcomes never
 * pass for results.
 */
#include "BatchSummary.h"

#include "RenderReport.h"

#include "processor/Parameters.h"

#include <array>
#include <cmath>

namespace orvane::render
{
namespace
{
constexpr int columnCount = 6;
using Row = std::array<juce::String, columnCount>;

juce::String statusText(const BatchOutcome& outcome)
{
    switch (outcome.status)
    {
    case BatchOutcome::Status::rendered:
        return "ok";
    case BatchOutcome::Status::skipped:
        return "skipped (output exists)";
    case BatchOutcome::Status::failed:
        return "FAILED: " + outcome.reason;
    case BatchOutcome::Status::pending:
        // Pending leaves the switch and shares the final return; with no default label, a compiler
        // that checks enum switches can point out a status added later.
        break;
    }
    return "not rendered";
}

// One decimal below a minute, then minutes and seconds with the fraction dropped: 125.7 gives
// whole = 125, so 2 and 5, shown as 2:05.
juce::String durationText(double seconds)
{
    const int whole = static_cast<int>(seconds);
    return seconds < 60.0 ? juce::String(seconds, 1) + " s"
                          : juce::String(whole / 60) + ":" + juce::String(whole % 60).paddedLeft('0', 2);
}

// An empty cell means the file was not rendered; "none" means it was rendered and no cut was
// recorded.
juce::String cutText(const BatchOutcome& outcome)
{
    if (outcome.status != BatchOutcome::Status::rendered)
        return {};
    if (!outcome.cutMost)
        return "none";
    return orvane::frequencyText((float) outcome.cutMost->frequencyHz) + " " +
           juce::String(outcome.cutMost->deepestCutDb, 1) + " dB";
}

// The cells must follow the order of the header row in summaryTable.
Row tableRow(const BatchItem& item, const BatchOutcome& outcome)
{
    const bool rendered = outcome.status == BatchOutcome::Status::rendered;
    return {item.name,
            rendered ? durationText(outcome.durationSeconds) : juce::String(),
            rendered ? decibelsText(outcome.inputPeak) : juce::String(),
            rendered ? decibelsText(outcome.outputPeak) : juce::String(),
            cutText(outcome),
            statusText(outcome)};
}

// Wraps text in quotes only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b" c becomes "a ""b"" c".
juce::String csvField(const juce::String& text)
{
    if (!text.containsAnyOf(",\"\r\n"))
        return text;
    return "\"" + text.replace("\"", "\"\"") + "\"";
}

juce::String csvNumber(double value, bool present)
{
    if (!present)
        return {};
    // A silent file has a peak of minus infinity, which is written as a word and skips the digit
    // trimming below.
    if (std::isinf(value))
        return value < 0.0 ? "-inf" : "inf";
    // Zeros go first, then the bare point: 12.50 becomes 12.5, and 100.00 becomes 100. and then
    // 100, because the point stops the trimming before the whole digits.
    return juce::String(value, 2).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}

double peakDb(float peak)
{
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -INFINITY;
}

// The bare word without the failure text, which has a CSV column of its own.
juce::String statusWord(BatchOutcome::Status status)
{
    switch (status)
    {
    case BatchOutcome::Status::rendered:
        return "ok";
    case BatchOutcome::Status::skipped:
        return "skipped";
    case BatchOutcome::Status::failed:
        return "failed";
    case BatchOutcome::Status::pending:
        break;
    }
    return "not rendered";
}
} // namespace

juce::String summaryTable(const BatchPlan& plan, const std::vector<BatchOutcome>& outcomes)
{
    std::vector<Row> rows{{"File", "Duration", "Peak in", "Peak out", "Cut most", "Status"}};
    for (size_t i = 0; i < plan.items.size(); ++i)
        rows.push_back(tableRow(plan.items[i], outcomes[i]));

    // The header is among the rows, so a column is never narrower than its title.
    std::array<int, columnCount> widths{};
    for (const auto& row : rows)
        for (size_t c = 0; c < columnCount; ++c)
            widths[c] = std::max(widths[c], row[c].length());

    juce::String text;
    for (const auto& row : rows)
    {
        juce::String line;
        for (size_t c = 0; c < columnCount; ++c)
        {
            const bool numeric = c >= 1 && c <= 3; // right-aligned
            const bool last = c + 1 == columnCount;
            line << (numeric ? row[c].paddedLeft(' ', widths[c]) : last ? row[c] : row[c].paddedRight(' ', widths[c]));
            if (!last)
                line << "  ";
        }
        text << line.trimEnd() << "\n";
    }
    return text;
}

juce::String summaryCsv(const BatchPlan& plan, const std::vector<BatchOutcome>& outcomes)
{
    // The header and the fields below must keep the same eleven columns in the same order.
    juce::String text = "file,output,status,duration_s,peak_in_dbfs,peak_out_dbfs,cut_most_hz,cut_most_deepest_db,"
                        "cut_most_average_db,cut_most_percent_of_time,reason\n";
    for (size_t i = 0; i < plan.items.size(); ++i)
    {
        const auto& item = plan.items[i];
        const auto& outcome = outcomes[i];
        const bool rendered = outcome.status == BatchOutcome::Status::rendered;
        // Guards each use of cutMost below: arguments are evaluated before csvNumber looks at its
        // flag, so the optional must not be dereferenced when empty.
        const bool cut = rendered && outcome.cutMost.has_value();
        juce::StringArray fields{csvField(item.name),
                                 csvField(item.output.getFullPathName()),
                                 statusWord(outcome.status),
                                 csvNumber(outcome.durationSeconds, rendered),
                                 csvNumber(peakDb(outcome.inputPeak), rendered),
                                 csvNumber(peakDb(outcome.outputPeak), rendered),
                                 csvNumber(cut ? outcome.cutMost->frequencyHz : 0.0, cut),
                                 csvNumber(cut ? outcome.cutMost->deepestCutDb : 0.0, cut),
                                 csvNumber(cut ? outcome.cutMost->averageCutDb : 0.0, cut),
                                 csvNumber(cut ? outcome.cutMost->timeCutPercent : 0.0, cut),
                                 csvField(outcome.reason)};
        text << fields.joinIntoString(",") << "\n";
    }
    return text;
}
} // namespace orvane::render

#pragma once

#include "BatchPlan.h"
#include "CutTally.h"

#include <optional>
#include <vector>

namespace orvane::render
{
// What became of one file of a batch.
struct BatchOutcome
{
    enum class Status
    {
        pending,
        rendered,
        skipped,
        failed
    };

    Status status = Status::pending;
    juce::String reason; // why it failed, one line
    double durationSeconds = 0.0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    std::optional<orvane::ResonanceRow> cutMost;
};

// The table printed at the end: file, duration, peak in and out, the resonance cut most, status.
juce::String summaryTable(const BatchPlan& plan, const std::vector<BatchOutcome>& outcomes);

// The same as CSV, one row per file, with a header row; numbers unformatted, text quoted where needed.
juce::String summaryCsv(const BatchPlan& plan, const std::vector<BatchOutcome>& outcomes);
} // namespace orvane::render

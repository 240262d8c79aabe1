#pragma once

#include "OfflineRender.h"

#include <cstdio>

namespace orvane::render
{
// Writes one line and flushes, so that lines from a long render appear as they happen.
void printLine(std::FILE* stream, const juce::String& text);
// "orvane-render: warning: ..." on stderr, unless --quiet.
void warn(const RenderOptions& options, const juce::String& text);

// A one-line bar on stderr, redrawn in place; silent unless enabled.
class ProgressBar
{
  public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();

    // `detail` follows the percentage ("12/40 files, 1:05 left"). Redrawn when the percentage or
    // the detail changes, at most ten times a second (100 % always).
    void update(double fractionDone, const juce::String& detail = {});
    // Erases the bar so the next message starts on a clean line.
    void finish();

    static bool stderrIsTerminal();
    static bool wanted(const RenderOptions& options)
    {
        return !options.quiet && (options.forceProgress || stderrIsTerminal());
    }

  private:
    bool enabled;
    bool drawn = false;
    int lastPercent = -1;
    juce::String lastDetail;
    double lastDrawMs = 0.0;
    size_t drawnWidth = 0;
};

struct RenderSummary
{
    const InputFile& input;
    const InputFile* sidechainKey;
    const AudioOutputFile& output;
    const RenderOptions& options;
    const RenderResult& result;
    juce::StringArray changedParameters;
    juce::int64 traceFrames = -1; // -1: no trace
    const ReductionReport* report = nullptr;
};

// One paragraph: what was rendered, with which settings, how long it took, and the peaks.
juce::String describeRender(const RenderSummary& summary);

juce::String decibelsText(float peak);
} // namespace orvane::render

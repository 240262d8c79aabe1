#pragma once

#include "OfflineRender.h"

namespace orvane::render
{
// A one-line bar on stderr, redrawn in place; silent unless enabled.
class ProgressBar
{
  public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();

    void update(double fractionDone);
    // Erases the bar so the next message starts on a clean line.
    void finish();

    static bool stderrIsTerminal();

  private:
    bool enabled;
    bool drawn = false;
    int lastPercent = -1;
    double lastDrawMs = 0.0;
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

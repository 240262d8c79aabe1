#pragma once

#include "AudioFiles.h"
#include "LongTermSpectrum.h"
#include "ReportLayout.h"

#include "engine/AnalyzerDataBridge.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvane::render
{
// What the --report image shows, gathered while the render runs.
struct ReportContent
{
    juce::String title;
    double durationSeconds = 0.0;
    // Cut amount (0 to 1) per map pixel, row by row from the top (20 kHz) down.
    std::vector<float> cutMap;
    LongTermSpectrum* input = nullptr;
    LongTermSpectrum* output = nullptr;
    juce::int64 publications = 0;
};

juce::Image drawReductionReport(const ReportContent& content);

// Collects the published reduction map and the long-term spectra during a render, then writes one
// PNG: a temporary file beside the target, renamed into place by commit().
class ReductionReport
{
  public:
    ReductionReport(const juce::File& target, double sampleRate, juce::int64 outputLength, const juce::String& title);

    // After each block: copies the analyzer map when something new was published. outputPosition
    // is the output sample that the end of the block lines up with (negative while the latency
    // line fills); the cut drawn from there on is that map.
    void blockProcessed(const AnalyzerDataBridge& bridge, juce::int64 outputPosition);

    void addInput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void addOutput(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Draws the image into the temporary file; throws if it cannot be written.
    void finish();
    void commit();

    const juce::File& target() const { return pending.target(); }
    juce::int64 publicationsSeen() const { return publications; }

  private:
    void recordColumn(int column, const AnalyzerSnapshot& map);

    PendingFile pending;
    double sampleRate;
    juce::int64 outputLength;
    juce::String title;
    LongTermSpectrum inputSpectrum, outputSpectrum;

    std::vector<float> cutMap; // plotWidth x mapHeight, row-major from the top
    std::vector<bool> columnHasData;
    std::vector<float> columnBeforeStart; // the last map published before the output began
    std::uint64_t lastSequence = 0;
    juce::int64 publications = 0;
    AnalyzerSnapshot copied;
    bool finished = false;
};
} // namespace orvane::render

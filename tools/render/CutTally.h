#pragma once

#include "engine/ResonanceSuppressorDSP.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace orvane::render
{
// Gathers the band targets of every analysis frame into sixth-octave cells, so the summary can
// name the resonances that were cut most. Forwards each frame to another listener (the trace).
class CutTally : public orvane::AnalysisFrameListener
{
  public:
    explicit CutTally(orvane::AnalysisFrameListener* next = nullptr) : nextListener(next) {}

    void analysisFrameCompleted(std::int64_t streamSamplePosition, const std::array<float, numBands>& frequencyHz,
                                const std::array<float, numBands>& q,
                                const std::array<float, numBands>& gainDb) override;

    // One sixth-octave cell of the spectrum where cuts were made.
    struct CutResonance
    {
        float centreHz = 0.0f; // weighted by the depth of each cut
        float deepestDb = 0.0f;
        double averageDb = 0.0;
        double percentOfTime = 0.0; // frames with a noticeable cut there
    };

    // The cells cut most (deepest first), at most maximumCount; empty when nothing was cut by
    // more than the noticeable threshold.
    std::vector<CutResonance> cutMost(int maximumCount) const;

    // "Cut most: 6.30 kHz (deepest -4.6 dB, average -3.1 dB, 97 % of the time), ..." or an empty
    // string.
    juce::String describe(int maximumCount) const;

  private:
    static constexpr int cellsPerOctave = 6;
    static constexpr int cellCount = 60; // 20 Hz to 20 kHz
    static constexpr float noticeableCutDb = -0.5f;

    struct Cell
    {
        double weightedLog2Hz = 0.0, weight = 0.0, cutSumDb = 0.0;
        float deepestDb = 0.0f;
        int cutCount = 0, framesCut = 0;
        juce::int64 lastFrame = -1;
    };

    orvane::AnalysisFrameListener* nextListener;
    std::array<Cell, cellCount> cells{};
    juce::int64 frames = 0;
};
} // namespace orvane::render

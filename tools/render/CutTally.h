#pragma once

#include "analysis/ResonanceTally.h"
#include "engine/ResonanceSuppressorDSP.h"

namespace orvane::render
{
// Feeds the band targets of every analysis frame to a ResonanceTally, so the summary can name the
// resonances that were cut most and --resonances can list them all. Forwards each frame to another
// listener (the trace).
class CutTally : public orvane::AnalysisFrameListener
{
  public:
    explicit CutTally(orvane::AnalysisFrameListener* next = nullptr) : nextListener(next) {}

    void analysisFrameCompleted(std::int64_t streamSamplePosition, const std::array<float, numBands>& frequencyHz,
                                const std::array<float, numBands>& q,
                                const std::array<float, numBands>& gainDb) override;

    const orvane::ResonanceTally& tally() const { return resonances; }

    // "Cut most: 6.30 kHz (deepest -4.6 dB, average -3.1 dB, 97 % of the time), ..." naming the
    // deepest cuts first, at most maximumCount, or an empty string when nothing was cut.
    juce::String describe(int maximumCount) const;

  private:
    orvane::AnalysisFrameListener* nextListener;
    orvane::ResonanceTally resonances;
};
} // namespace orvane::render

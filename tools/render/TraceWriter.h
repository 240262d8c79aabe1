#pragma once

#include "AudioFiles.h"

#include "engine/ResonanceSuppressorDSP.h"

namespace orvane::render
{
// The --trace CSV: a header, then one row per completed analysis frame with the frame index, the
// input sample position at which the frame completed and the 48 band targets (Hz, Q, dB).
class TraceWriter : public orvane::AnalysisFrameListener
{
  public:
    explicit TraceWriter(const juce::File& target);

    void analysisFrameCompleted(std::int64_t streamSamplePosition, const std::array<float, numBands>& frequencyHz,
                                const std::array<float, numBands>& q,
                                const std::array<float, numBands>& gainDb) override;

    // Flushes and closes the file; throws if any write failed.
    void finish();
    // Renames the finished file into place.
    void commit();
    juce::int64 framesWritten() const { return frames; }

    static juce::String headerRow();

  private:
    PendingFile pending;
    std::unique_ptr<juce::FileOutputStream> stream;
    juce::int64 frames = 0;
    bool writeFailed = false;
};
} // namespace orvane::render

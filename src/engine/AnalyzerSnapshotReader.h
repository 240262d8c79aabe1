#pragma once

#include "engine/AnalyzerDataBridge.h"

#include <cstdint>

namespace orvane
{
// The editor's side of the analyzer bridge: takes a copy when something new was published and
// moves the displayed map one step towards it per display tick (rising quickly, falling slowly).
// Message thread only; it never touches the audio thread's state beyond the bridge's atomics.
class AnalyzerSnapshotReader
{
  public:
    explicit AnalyzerSnapshotReader(const AnalyzerDataBridge& source) : bridge(&source) {}

    // One display tick. Returns true when a new publication was copied.
    bool smoothToLatestSnapshot();

    const AnalyzerSnapshot& displayedSnapshot() const { return displayed; }
    const AnalyzerSnapshot& latestSnapshot() const { return latest; }
    std::uint64_t lastPublishSequence() const { return lastSequence; }
    bool hasSnapshot() const { return snapshotTaken; }

    static constexpr float risingShare = 0.32f; // of the remaining distance per tick
    static constexpr float fallingShare = 0.18f;
    static constexpr float snapDistance = 0.0008f;

    // One smoothing step of a displayed value towards its target.
    static float smoothedStep(float displayedValue, float targetValue);

  private:
    const AnalyzerDataBridge* bridge;
    AnalyzerSnapshot latest, displayed;
    AnalyzerSnapshot incoming; // a copy in progress, kept apart so a torn one never replaces latest
    std::uint64_t lastSequence = 0;
    bool snapshotTaken = false;
};
} // namespace orvane

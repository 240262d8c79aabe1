#include "engine/AnalyzerSnapshotReader.h"

#include <cmath>

namespace orvane
{
float AnalyzerSnapshotReader::smoothedStep(float displayedValue, float targetValue)
{
    // Written so that a target that is not a number counts as 0.
    const float t = targetValue > 0.0f ? (targetValue < 1.0f ? targetValue : 1.0f) : 0.0f;
    const float d = displayedValue;
    const float n = d + (t - d) * (d < t ? risingShare : fallingShare);
    return std::abs(t - n) < snapDistance ? t : n;
}

bool AnalyzerSnapshotReader::smoothToLatestSnapshot()
{
    bool copied = false;
    const auto sequence = bridge->publishSequence.load(std::memory_order_acquire);
    if (!snapshotTaken || sequence != lastSequence)
    {
        // A copy that kept overlapping a write is dropped; the next tick tries again.
        std::uint64_t copiedSequence = 0;
        if (bridge->copyLatest(incoming, copiedSequence))
        {
            latest = incoming;
            lastSequence = copiedSequence;
            copied = true;
            if (!snapshotTaken)
            {
                displayed = latest;
                snapshotTaken = true;
                return true;
            }
        }
    }
    if (!snapshotTaken)
        return false;

    displayed.frequencyHz = latest.frequencyHz;
    for (size_t i = 0; i < displayed.reductionAmount.size(); ++i)
        displayed.reductionAmount[i] = smoothedStep(displayed.reductionAmount[i], latest.reductionAmount[i]);
    return copied;
}
} // namespace orvane

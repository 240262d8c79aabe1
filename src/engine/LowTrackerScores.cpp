#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the low-tracker scores land.
namespace orvane
{
void ResonanceSuppressorDSP::updateLowTrackerScores(const SuppressorSettings&) {}
} // namespace orvane

#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the resonance scores land.
namespace orvane
{
void ResonanceSuppressorDSP::resetResonanceScores() {}
void ResonanceSuppressorDSP::updateGuideCache(const SuppressorSettings&) {}
void ResonanceSuppressorDSP::updateContextAndScoresForCurrentFrame(const SuppressorSettings&) {}
} // namespace orvane

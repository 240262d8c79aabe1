#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the reduction tracks land.
namespace orvane
{
void ResonanceSuppressorDSP::resetReductionTracks() {}
void ResonanceSuppressorDSP::prepareBandsAndAgeTracks() {}
void ResonanceSuppressorDSP::updateReductionTracks(const SuppressorSettings&) {}
} // namespace orvane

#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the tonal anchors land.
namespace orvane
{
void ResonanceSuppressorDSP::resetTonalContext() {}
void ResonanceSuppressorDSP::decayTonalContext() {}
void ResonanceSuppressorDSP::refreshTonalContext(const SuppressorSettings&) {}
} // namespace orvane

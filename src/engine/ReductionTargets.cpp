#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the reduction targets land: bands hold still and never cut.
namespace orvane
{
float ResonanceSuppressorDSP::precisionCandidatePurityScale(float, float, float, float, float, bool)
{
    return 1.0f;
}
float ResonanceSuppressorDSP::estimateLongPeakFrequencyHz(const std::array<float, longBinCount>&,
                                                          const std::array<float, longBinCount>&, int) const
{
    return 1000.0f;
}
void ResonanceSuppressorDSP::updateReductionTargets(const SuppressorSettings& settings)
{
    prepareBandsAndAgeTracks();
    updateReductionTracks(settings);
}
} // namespace orvane

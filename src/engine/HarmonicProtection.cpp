#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until harmonic and tonal protection land: nothing is protected.
namespace orvane
{
float ResonanceSuppressorDSP::calculateLowFrequencyContrastDb(const std::array<float, shortBinCount>&, int) const
{
    return 0.0f;
}
float ResonanceSuppressorDSP::estimateForwardHarmonicSeriesSupport(const std::array<float, shortBinCount>&, float,
                                                                   float) const
{
    return 0.0f;
}
float ResonanceSuppressorDSP::estimateHarmonicSupport(const std::array<float, shortBinCount>&, float, float) const
{
    return 0.0f;
}
float ResonanceSuppressorDSP::estimateLowTrackerHarmonicSupport(const std::array<float, lowTrackerBinCount>&, float,
                                                                float) const
{
    return 0.0f;
}
HarmonicFamilyContext ResonanceSuppressorDSP::estimateHarmonicFamilyContext(const std::array<float, shortBinCount>&,
                                                                            float, float, float) const
{
    return {};
}
HarmonicFamilyContext ResonanceSuppressorDSP::cachedHarmonicFamilyContext(const std::array<float, shortBinCount>&,
                                                                          float, float, float)
{
    return {};
}
float ResonanceSuppressorDSP::tonalAnchorProtectionAtFrequency(float, float) const
{
    return 0.0f;
}
float ResonanceSuppressorDSP::partialContextProtectionAtFrequency(float, float) const
{
    return 0.0f;
}
void ResonanceSuppressorDSP::invalidateHarmonicFamilyCache() {}
} // namespace orvane

#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the dynamic filter bank lands: every band stays an identity filter.
namespace orvane
{
void ResonanceSuppressorDSP::prepareFilterBank()
{
    for (int k = 0; k < numBands; ++k)
        bandHomeFrequencyHz[(size_t) k] = static_cast<float>(35.0 * std::pow(18000.0 / 35.0, k / 47.0));
}

void ResonanceSuppressorDSP::resetFilterBank()
{
    bandTargetFrequencyHz = bandFrequencyHz = bandHomeFrequencyHz;
    bandTargetQ.fill(1.0f);
    bandQ.fill(1.0f);
    bandTargetGainDb.fill(0.0f);
    bandGainDb.fill(0.0f);
    bandCoefficientFrequencyHz.fill(-1.0f);
    bandCoefficientQ.fill(-1.0f);
    bandCoefficientGainDb.fill(1000.0f);
    bandTracked.fill(false);
    engagedBandCount = 0;
    bankActive = false;
    for (auto& channel : bandFilters)
        for (auto& filter : channel)
            filter = BiquadState {};
}

void ResonanceSuppressorDSP::updateFilterCoefficients(const SuppressorSettings&, int) {}

float ResonanceSuppressorDSP::deepestCurrentCutDb() const
{
    float deepest = 0.0f;
    for (float gain : bandGainDb)
        deepest = std::max(deepest, -gain);
    return std::min(deepest, 48.0f);
}
} // namespace orvane

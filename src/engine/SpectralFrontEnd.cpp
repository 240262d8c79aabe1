#include "engine/ResonanceSuppressorDSP.h"

// Placeholder until the spectral front end lands.
namespace orvane
{
void ResonanceSuppressorDSP::prepareSpectralFrontEnd() {}
void ResonanceSuppressorDSP::resetSpectralFrontEnd() {}

float ResonanceSuppressorDSP::analyseRingMagnitude(const std::array<float, shortFftSize>&,
                                                   std::array<float, shortBinCount>&,
                                                   std::array<float, shortBinCount>&,
                                                   std::array<float, shortBinCount>&, bool&)
{
    return dbFloor;
}

void ResonanceSuppressorDSP::estimateSpectralEnvelope(const std::array<float, shortBinCount>&,
                                                      std::array<float, shortBinCount>&,
                                                      std::array<float, shortBinCount>&)
{
}

float ResonanceSuppressorDSP::analyseLongRingMagnitude(const std::array<float, longFftSize>&,
                                                       std::array<float, longBinCount>&,
                                                       std::array<float, longBinCount>&,
                                                       std::array<float, longBinCount>&, bool&)
{
    return dbFloor;
}

void ResonanceSuppressorDSP::estimateLongSpectralEnvelope(const std::array<float, longBinCount>&,
                                                          std::array<float, longBinCount>&,
                                                          std::array<float, longBinCount>&)
{
}
} // namespace orvane

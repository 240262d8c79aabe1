#include "engine/ResonanceSuppressorDSP.h"

// Detector stages that are not built yet. They are called in frame order so the
// frame sequence, its cadence and its cost are already those of the finished engine.
namespace orvane
{
void ResonanceSuppressorDSP::updateLogSpectrumOutline(const SuppressorSettings&) {}
void ResonanceSuppressorDSP::updateLongResolutionProminence(bool) {}
void ResonanceSuppressorDSP::updateLowTrackers(float, float, bool, bool) {}
void ResonanceSuppressorDSP::updateLowTrackerLevels(bool) {}
void ResonanceSuppressorDSP::updateCqtAnalysisMagnitudes(bool) {}
void ResonanceSuppressorDSP::updateCoarseSpectralContext(const SuppressorSettings&) {}
void ResonanceSuppressorDSP::updateSidechainAnalysisForCurrentFrame(const SuppressorSettings&, bool) {}
void ResonanceSuppressorDSP::clearSidechainLowTrackerAccumulators() {}

void ResonanceSuppressorDSP::clearSidechainAnalysisState()
{
    sidechainShortSpectrumDb.fill(dbFloor);
    sidechainShortLowerEnvelopeDb.fill(dbFloor);
    sidechainShortEnvelopeDb.fill(dbFloor);
    sidechainLongSpectrumDb.fill(dbFloor);
    sidechainLongLowerEnvelopeDb.fill(dbFloor);
    sidechainLongEnvelopeDb.fill(dbFloor);
    sidechainFrameLevelDb = sidechainLongFrameLevelDb = dbFloor;
    sidechainShortPhaseValid = sidechainLongPhaseValid = false;
    sidechainStateCleared = true;
}
} // namespace orvane

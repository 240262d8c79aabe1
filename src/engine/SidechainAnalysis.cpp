#include "engine/ResonanceSuppressorDSP.h"

// The key's analysis: the input side's own stage functions, pointed at the sidechain twins. The
// long twins and the tracker twins are made alongside the input's in the frame sequence; this
// stage adds the short spectrum and everything built on it.
namespace orvane
{
void ResonanceSuppressorDSP::updateSidechainAnalysisForCurrentFrame(const SuppressorSettings& settings, bool fullDetail)
{
    if (!settings.sidechainEnabled)
    {
        if (!sidechainStateCleared)
            clearSidechainAnalysisState();
        return;
    }

    sidechainFrameLevelDb =
        analyseRingMagnitude(sidechainShortRing, sidechainShortSpectrumDb, sidechainShortBinFrequencyHz,
                             sidechainShortBinPhase, sidechainShortPhaseValid);
    estimateSpectralEnvelope(sidechainShortSpectrumDb, sidechainShortLowerEnvelopeDb, sidechainShortEnvelopeDb);
    updateLogSpectrumOutline(sidechainShortSpectrumDb, sidechainViews);
    if (fullDetail)
    {
        // Made here rather than with the input's constant-Q bands so that they read this frame's
        // key spectrum, not the previous one: with the key equal to the input, every twin matches.
        updateCqtAnalysisMagnitudes(sidechainShortSpectrumDb, sidechainViews);
        updateCoarseSpectralContext(sidechainShortSpectrumDb, sidechainViews);
    }
}

void ResonanceSuppressorDSP::clearSidechainAnalysisState()
{
    // The rings too: a key switched back on must never be analysed together with samples from
    // before it was switched off.
    sidechainShortRing.fill(0.0f);
    sidechainLongRing.fill(0.0f);

    sidechainFrameLevelDb = sidechainLongFrameLevelDb = dbFloor;
    for (auto* spectrum : {&sidechainShortSpectrumDb, &sidechainShortLowerEnvelopeDb, &sidechainShortEnvelopeDb})
        spectrum->fill(dbFloor);
    for (auto* spectrum : {&sidechainLongSpectrumDb, &sidechainLongLowerEnvelopeDb, &sidechainLongEnvelopeDb})
        spectrum->fill(dbFloor);
    sidechainShortBinFrequencyHz.fill(0.0f);
    sidechainLongBinFrequencyHz.fill(0.0f);
    sidechainShortPhaseValid = sidechainLongPhaseValid = false;

    // Outline, coarse, constant-Q, long prominence and tracker views: levels to the floor,
    // prominences and their states to 0, flatness to its floor.
    sidechainViews.resetToSilence();
    sidechainStateCleared = true;
}
} // namespace orvane

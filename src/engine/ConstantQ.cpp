#include "engine/ResonanceSuppressorDSP.h"
#include "engine/ViewStages.h"

// Constant-Q bands resampled from the short spectrum, their envelope and prominence.
namespace orvane
{
namespace
{
constexpr ViewEnvelopeRow cqtEnvelopeRows[] = {
    {600.0f, 5, 7.0f, 10},
    {2500.0f, 6, 7.0f, 11},
    {8000.0f, 7, 7.0f, 12},
    {noUpperLimitHz, 8, 5.2f, 14},
};
constexpr float cqtLowerSlope = 0.4f, cqtSmoothingSlope = 0.22f;

// A band reads mostly its strongest bin, so a narrow peak is not diluted by the band's skirts.
constexpr float cqtPeakShare = 0.7f;
constexpr float cqtEmptyBandDb = -160.0f;

// Lower envelope of the constant-Q levels and its smoothed form.
void estimateCqtAnalysisEnvelope(const CqtBandArray& magnitudeDb, const CqtBandArray& centresHz,
                                 CqtBandArray& lowerEnvelope, CqtBandArray& envelope)
{
    estimateViewEnvelope(magnitudeDb, centresHz, cqtEnvelopeRows, cqtLowerSlope, cqtSmoothingSlope, lowerEnvelope,
                         envelope);
}
} // namespace

void ResonanceSuppressorDSP::updateCqtAnalysisMagnitudes(const ShortSpectrumArray& spectrumDb,
                                                         SpectralViews& views) const
{
    const auto& t = viewTables;
    for (int k = 0; k < cqtBandCount; ++k)
    {
        const int start = t.cqtStartBin[(size_t) k];
        const int count = t.cqtBinCount[(size_t) k];
        const auto& weights = t.cqtWeights[(size_t) k];
        float strongest = cqtEmptyBandDb, weighted = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            const float level = spectrumDb[(size_t) start + (size_t) j];
            strongest = std::max(strongest, level);
            weighted += weights[(size_t) j] * level;
        }
        const float weightSum = t.cqtWeightSum[(size_t) k];
        const float mean = weightSum > 0.0f ? weighted / weightSum : strongest;
        views.cqtMagnitudeDb[(size_t) k] = cqtPeakShare * strongest + (1.0f - cqtPeakShare) * mean;
    }

    estimateCqtAnalysisEnvelope(views.cqtMagnitudeDb, t.cqtCentreHz, views.cqtLowerEnvelopeDb, views.cqtEnvelopeDb);
    updateCqtAnalysisProminence(views.cqtMagnitudeDb, views.cqtEnvelopeDb, t.cqtCentreHz, views.cqtProminence,
                                views.cqtProminenceState, analysisHopSamples);
}
} // namespace orvane

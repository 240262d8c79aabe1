#include "engine/ResonanceSuppressorDSP.h"
#include "engine/ViewStages.h"

#include <cmath>

// Heterodyne trackers between 20 and 180 Hz, where the short spectrum has too few bins: each
// demodulates the decimated signal with its own oscillator and smooths the product over a few
// cycles of its frequency.
namespace orvane
{
namespace
{
constexpr ViewEnvelopeRow lowTrackerEnvelopeRows[] = {{noUpperLimitHz, 4, 7.5f, 8}};
constexpr float lowTrackerLowerSlope = 0.42f, lowTrackerSmoothingSlope = 0.22f;

// Demodulation keeps half the amplitude in each of Re and Im; four times their power is the sine's power.
constexpr float demodulatedPowerScale = 4.0f;
constexpr float oscillatorMinimumPower = 1.0e-6f;

void demodulate(const ViewTables& t, float x, LowTrackerArray& re, LowTrackerArray& im)
{
    for (size_t k = 0; k < (size_t) lowTrackerBinCount; ++k)
    {
        const float a = t.lowTrackerCoefficient[k];
        re[k] += (x * t.lowTrackerOscCos[k] - re[k]) * a;
        im[k] += (x * t.lowTrackerOscSin[k] - im[k]) * a;
    }
}

// Lower envelope of the tracker levels and its smoothed form.
void estimateLowTrackerEnvelope(const LowTrackerArray& levelDb, const LowTrackerArray& frequencyHz,
                                LowTrackerArray& lowerEnvelope, LowTrackerArray& envelope)
{
    estimateViewEnvelope(levelDb, frequencyHz, lowTrackerEnvelopeRows, lowTrackerLowerSlope, lowTrackerSmoothingSlope,
                         lowerEnvelope, envelope);
}
} // namespace

void ResonanceSuppressorDSP::updateLowTrackers(float input, float sidechain, bool sidechainEnabled, bool renormalise)
{
    auto& t = viewTables;
    demodulate(t, std::isfinite(input) ? input : 0.0f, inputViews.lowTrackerRe, inputViews.lowTrackerIm);
    if (sidechainEnabled)
        demodulate(t, std::isfinite(sidechain) ? sidechain : 0.0f, sidechainViews.lowTrackerRe,
                   sidechainViews.lowTrackerIm);

    // The oscillators are rotated rather than recomputed; renormalising now and then stops the drift
    // of their amplitude that rounding would otherwise accumulate.
    for (size_t k = 0; k < (size_t) lowTrackerBinCount; ++k)
    {
        const float c = t.lowTrackerOscCos[k], s = t.lowTrackerOscSin[k];
        t.lowTrackerOscCos[k] = c * t.lowTrackerStepCos[k] - s * t.lowTrackerStepSin[k];
        t.lowTrackerOscSin[k] = s * t.lowTrackerStepCos[k] + c * t.lowTrackerStepSin[k];
    }
    if (renormalise)
        for (size_t k = 0; k < (size_t) lowTrackerBinCount; ++k)
        {
            const float c = t.lowTrackerOscCos[k], s = t.lowTrackerOscSin[k];
            const float norm = std::sqrt(std::max(c * c + s * s, oscillatorMinimumPower));
            t.lowTrackerOscCos[k] = c / norm;
            t.lowTrackerOscSin[k] = s / norm;
        }
}

void ResonanceSuppressorDSP::updateLowTrackerLevels(bool sidechainEnabled)
{
    updateLowTrackerLevels(inputViews);
    if (sidechainEnabled)
        updateLowTrackerLevels(sidechainViews);
}

void ResonanceSuppressorDSP::updateLowTrackerLevels(SpectralViews& views) const
{
    for (size_t k = 0; k < (size_t) lowTrackerBinCount; ++k)
    {
        float& re = views.lowTrackerRe[k];
        float& im = views.lowTrackerIm[k];
        if (!std::isfinite(re) || !std::isfinite(im))
            re = im = 0.0f;
        views.lowTrackerDb[k] =
            powerToDb(demodulatedPowerScale * (static_cast<double>(re) * re + static_cast<double>(im) * im));
    }
    estimateLowTrackerEnvelope(views.lowTrackerDb, viewTables.lowTrackerFrequencyHz, views.lowTrackerLowerEnvelopeDb,
                               views.lowTrackerEnvelopeDb);
}

void ResonanceSuppressorDSP::clearSidechainLowTrackerAccumulators()
{
    sidechainViews.lowTrackerRe.fill(0.0f);
    sidechainViews.lowTrackerIm.fill(0.0f);
}
} // namespace orvane

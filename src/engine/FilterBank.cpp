#include "engine/ResonanceSuppressorDSP.h"
#include "engine/PeakingBand.h"

namespace orvane
{
namespace
{
// Gain time-constant multipliers: the low end moves slower so that single cycles are not
// modulated, the presence region fastest.
struct GainBallisticsRow
{
    float upperLimitHz;
    float attackMultiplier;
    float releaseMultiplier;
};

constexpr GainBallisticsRow gainBallisticsRows[] = {
    {45.0f, 4.2f, 4.6f},
    {60.0f, 2.45f, 3.2f},
    {80.0f, 2.15f, 3.0f},
    {115.0f, 1.95f, 2.7f},
    {150.0f, 1.85f, 2.5f},
    {300.0f, 2.15f, 2.65f},
    {600.0f, 2.25f, 2.45f},
    {1200.0f, 1.7f, 1.7f},
    {2500.0f, 1.55f, 1.35f},
    {4000.0f, 0.68f, 0.78f},
    {8000.0f, 0.82f, 0.96f},
    {12000.0f, 0.88f, 1.18f},
    {noUpperLimitHz, 1.08f, 1.48f},
};

// Distances in octaves between a band's target and its current centre. Beyond jumpOctaves the
// band jumps; its gain duck deepens from jumpOctaves to duckFullOctaves. Beyond catchUpOctaves a
// gliding band gets a faster rate, growing until the distance reaches jumpOctaves.
struct JumpRow
{
    float upperLimitHz;
    float jumpOctaves;
    float duckFullOctaves;
    float catchUpOctaves;
};

constexpr JumpRow jumpRows[] = {
    {120.0f, 0.105f, 0.273f, 0.014f},   {300.0f, 0.088f, 0.2288f, 0.012f},  {1200.0f, 0.07f, 0.182f, 0.01f},
    {5000.0f, 0.052f, 0.1352f, 0.008f}, {10000.0f, 0.04f, 0.104f, 0.0065f}, {noUpperLimitHz, 0.03f, 0.078f, 0.005f},
};

// A band at distance 0 skips the row lookup: no row can then act, as long as every row's distances are
// positive (0 > a positive distance is false).
constexpr bool jumpDistancesPositive()
{
    for (const auto& row : jumpRows)
        if (!(row.jumpOctaves > 0.0f && row.catchUpOctaves > 0.0f))
            return false;
    return true;
}
static_assert(jumpDistancesPositive(), "the distance-0 skip in updateFilterCoefficients needs positive distances");

// Glide rates per reference interval: centre frequency (floor, scale, ceiling while the cut
// deepens / while it releases), Q (floor, scale, ceiling) and the catch-up base rate.
struct GlideRow
{
    float upperLimitHz;
    float frequencyRateFloor;
    float frequencyRateScale;
    float frequencyRateCeilingDeepen;
    float frequencyRateCeilingRelease;
    float qRateFloor;
    float qRateScale;
    float qRateCeiling;
    float catchUpBaseRate;
};

constexpr GlideRow glideRows[] = {
    {160.0f, 0.105f, 0.32f, 0.52f, 0.4f, 0.03f, 0.078f, 0.11f, 0.3f},
    {600.0f, 0.105f, 0.35f, 0.56f, 0.42f, 0.034f, 0.092f, 0.13f, 0.34f},
    {2500.0f, 0.095f, 0.39f, 0.62f, 0.47f, 0.038f, 0.106f, 0.15f, 0.38f},
    {8000.0f, 0.095f, 0.45f, 0.68f, 0.5f, 0.03f, 0.088f, 0.125f, 0.42f},
    {12000.0f, 0.075f, 0.31f, 0.5f, 0.36f, 0.022f, 0.062f, 0.09f, 0.36f},
    {noUpperLimitHz, 0.045f, 0.2f, 0.33f, 0.24f, 0.014f, 0.038f, 0.054f, 0.3f},
};

// Precision mode glides the top octaves more calmly.
struct PrecisionGlideRow
{
    float upperLimitHz;
    float frequencyRateFactor;
    float qRateFactor;
};

constexpr PrecisionGlideRow precisionGlideRows[] = {
    {8000.0f, 1.0f, 1.0f},
    {12000.0f, 0.64f, 0.7f},
    {noUpperLimitHz, 0.52f, 0.6f},
};

constexpr float coefficientFrequencyTolerance = 7.5e-4f; // relative
constexpr float coefficientQTolerance = 0.006f;
constexpr float coefficientGainToleranceDb = 0.02f;
constexpr float trackedGainDb = 0.09f;
constexpr float engagedGainDb = 0.145f;
constexpr float minimumFilterQ = peakingBand::minimumQ, maximumFilterQ = peakingBand::maximumQ;
constexpr float minimumFrequencyHz = peakingBand::minimumFrequencyHz;

// Times below one sample (or not a number) count as one sample.
float atLeastOneSample(float samples)
{
    return samples >= 1.0f ? samples : 1.0f;
}

void setPeaking(BiquadState& filter, double sampleRate, double frequencyHz, double q, double gainDb)
{
    const auto c = peakingBand::design(sampleRate, frequencyHz, q, gainDb);
    filter.b0 = static_cast<float>(c.b0);
    filter.b1 = static_cast<float>(c.b1);
    filter.b2 = static_cast<float>(c.b2);
    filter.a1 = static_cast<float>(c.a1);
    filter.a2 = static_cast<float>(c.a2);
}
} // namespace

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
            filter = BiquadState{};
}

void ResonanceSuppressorDSP::updateFilterCoefficients(const SuppressorSettings& settings, int samplesElapsed)
{
    const float fs = sampleRate;
    const int elapsed = samplesElapsed >= 1 ? samplesElapsed : std::max(analysisHopSamples, 1);
    const float n = static_cast<float>(elapsed);
    const float sharp = clamp01(finiteOr(settings.sharpness, 0.0f) / 100.0f);
    const float attackSamples = atLeastOneSample(settings.attackMs * 0.001f * fs);
    const float releaseSamples = atLeastOneSample(settings.releaseMs * 0.001f * fs);
    const int referenceInterval = settings.liveMode ? 256 : 1024;
    const float nyq = peakingBand::highestShareOfSampleRate * fs;

    auto adaptRate = [&](float rate, RateMemo& memo)
    {
        rate = clamp01(rate);
        if (elapsed != referenceInterval && rate > 0.0f && rate < 1.0f)
        {
            if (memo.argument != rate || memo.samples != elapsed || memo.referenceSamples != referenceInterval)
                memo = {rate, elapsed, referenceInterval, clamp01(adaptCoefficient(rate, elapsed, referenceInterval))};
            rate = memo.value;
        }
        return rate;
    };

    auto invalidateCache = [this](int k)
    {
        bandCoefficientFrequencyHz[(size_t) k] = -1.0f;
        bandCoefficientQ[(size_t) k] = -1.0f;
        bandCoefficientGainDb[(size_t) k] = 1000.0f;
    };

    engagedBandCount = 0;
    bool anyTracked = false;

    for (int k = 0; k < numBands; ++k)
    {
        const auto b = (size_t) k;
        const float currentFrequency = bandFrequencyHz[b];
        const float targetFrequency = finiteOr(bandTargetFrequencyHz[b], currentFrequency);
        const float targetQ = finiteOr(bandTargetQ[b], bandQ[b]);
        const float targetGain = finiteOr(bandTargetGainDb[b], 0.0f);
        const float g = clampf(targetFrequency, minimumFrequencyHz, nyq);

        // Gain ballistics. Settled values skip the transcendental functions: the results are the same.
        float gain = bandGainDb[b];
        if (targetGain != gain)
        {
            // The step follows from the band's row (found by g), the direction and its time.
            const bool attacking = targetGain < gain;
            const float timeSamples = attacking ? attackSamples : releaseSamples;
            auto& memo = gainStepMemo[b];
            if (memo.frequencyHz != g || memo.timeSamples != timeSamples || memo.attacking != attacking ||
                memo.samples != elapsed)
            {
                const auto& ballistics = bandRow(gainBallisticsRows, g);
                const float tau = attacking ? ballistics.attackMultiplier * attackSamples
                                            : ballistics.releaseMultiplier * releaseSamples;
                memo = {g, timeSamples, attacking, elapsed, 1.0f - std::exp(-n / tau)};
            }
            gain += (targetGain - gain) * memo.step;
        }
        if (!std::isfinite(gain) || std::abs(gain) < 0.03f)
            gain = 0.0f;

        // Frequency jump: a far target is reached at once, with the gain ducked so that the
        // retune does not click.
        const float currentClamped = clampf(currentFrequency, minimumFrequencyHz, nyq);
        // Only a band with a target gain reads the distance (here and for its catch-up below).
        const bool cutting = std::abs(targetGain) > 0.055f;
        const float distanceOctaves = !cutting || g == currentClamped ? 0.0f : std::abs(std::log2(g / currentClamped));
        // Every row's distances are positive, so at distance 0 no row is read for a decision: skip the lookup.
        const auto& jump = distanceOctaves > 0.0f ? bandRow(jumpRows, g) : jumpRows[0];
        float glideStart = currentFrequency;
        if (cutting && distanceOctaves > jump.jumpOctaves)
        {
            if (std::abs(gain) > 0.11f)
            {
                const float duck = 0.3f + 0.12f * ramp(g, 4500.0f, 12000.0f) +
                                   0.16f * ramp(std::abs(gain), 0.75f, 7.0f) +
                                   0.22f * ramp(distanceOctaves, jump.jumpOctaves, jump.duckFullOctaves);
                gain *= clampf(1.0f - duck, 0.38f, 0.88f);
            }
            bandQ[b] = targetQ;
            invalidateCache(k);
            glideStart = g;
        }
        bandGainDb[b] = gain;

        if (targetFrequency != glideStart || targetQ != bandQ[b])
        {
            // Glide rates, per reference interval.
            const auto& glide = bandRow(glideRows, g);
            const bool deepen = targetGain < gain;
            const float magnitude = std::abs(targetGain);

            const float frequencyRate = (0.64f + 0.36f * ramp(magnitude, 0.08f, 5.0f)) * (deepen ? 1.0f : 0.88f) *
                                        (1.0f - 0.22f * sharp) * glide.frequencyRateScale;
            float w = frequencyRate < glide.frequencyRateFloor
                          ? glide.frequencyRateFloor
                          : std::min(deepen ? glide.frequencyRateCeilingDeepen : glide.frequencyRateCeilingRelease,
                                     frequencyRate);

            const float qRate = (0.72f + 0.28f * ramp(magnitude, 0.1f, 6.0f)) * (deepen ? 0.94f : 0.78f) *
                                (1.0f - 0.24f * sharp) * glide.qRateScale;
            float x = qRate < glide.qRateFloor ? glide.qRateFloor : std::min(glide.qRateCeiling, qRate);

            if (precisionMode)
            {
                const auto& precision = bandRow(precisionGlideRows, g);
                w *= precision.frequencyRateFactor;
                x *= precision.qRateFactor;
            }
            w = adaptRate(w, frequencyRateMemo[b]);
            x = adaptRate(x, qRateMemo[b]);

            // A target that has drifted away gets a boost that is deliberately not scaled to the interval.
            if (magnitude > 0.09f && distanceOctaves > jump.catchUpOctaves)
            {
                const float catchUp =
                    glide.catchUpBaseRate +
                    0.28f * ramp(magnitude, 0.08f, 2.8f) * ramp(distanceOctaves, jump.catchUpOctaves, jump.jumpOctaves);
                w = std::max(w, clampf(catchUp, 0.0f, 0.78f));
            }

            // Glide.
            const float frequency = glideStart + w * (targetFrequency - glideStart);
            bandFrequencyHz[b] = finiteOr(frequency, glideStart);
            const float q = bandQ[b] + (targetQ - bandQ[b]) * x;
            bandQ[b] = finiteOr(q, bandQ[b]);
        }
        else
        {
            bandFrequencyHz[b] = glideStart;
        }

        // Tracking and coefficients.
        const bool tracked = std::abs(gain) > trackedGainDb || targetGain < -trackedGainDb;
        if (tracked)
        {
            const float fc = clampf(bandFrequencyHz[b], minimumFrequencyHz, nyq);
            const float qc = clampf(bandQ[b], minimumFilterQ, maximumFilterQ);
            const float cachedFrequency = bandCoefficientFrequencyHz[b];
            const bool stale = cachedFrequency <= 0.0f ||
                               std::abs(fc - cachedFrequency) / std::max(cachedFrequency, minimumFrequencyHz) >
                                   coefficientFrequencyTolerance ||
                               std::abs(qc - bandCoefficientQ[b]) > coefficientQTolerance ||
                               std::abs(gain - bandCoefficientGainDb[b]) > coefficientGainToleranceDb;
            if (stale)
            {
                auto& left = bandFilters[0][b];
                if (std::abs(gain) < peakingBand::identityBelowDb || fc >= nyq)
                    left.setIdentity();
                else // an absurd finite gain would overflow the design; the floor is inaudible anyway
                    setPeaking(left, fs, fc, qc, clampf(gain, dbFloor, -dbFloor));
                // Both channels share the coefficients; each keeps its own state.
                auto& right = bandFilters[1][b];
                right.b0 = left.b0;
                right.b1 = left.b1;
                right.b2 = left.b2;
                right.a1 = left.a1;
                right.a2 = left.a2;
                bandCoefficientFrequencyHz[b] = fc;
                bandCoefficientQ[b] = qc;
                bandCoefficientGainDb[b] = gain;
            }
            if (std::abs(gain) > engagedGainDb || targetGain < -engagedGainDb)
                engagedBands[(size_t) engagedBandCount++] = k;
        }
        else if (bandTracked[b])
        {
            bandFilters[0][b].setIdentity();
            bandFilters[1][b].setIdentity();
            invalidateCache(k);
        }
        bandTracked[b] = tracked;
        anyTracked = anyTracked || tracked;
    }

    bankActive = anyTracked;
}

float ResonanceSuppressorDSP::deepestCurrentCutDb() const
{
    float deepest = 0.0f;
    for (float gain : bandGainDb)
        deepest = std::max(deepest, -gain);
    return std::min(deepest, 48.0f);
}
} // namespace orvane

/*
 * Scores a candidate peak against the evidence around it. The first four estimators read a
 * spectrum passed in and compare its levels with the candidate's. The last two read member state
 * instead: the tracked tonal anchors, and the protection, harmonicity and dominance memories. The
 * estimators do not call one another, so a caller may use them in any order once the spectrum,
 * anchors and memories are filled. The low-frequency contrast is a signed difference in dB; the
 * other results lie between 0 and 1, and unusable input gives 0.
 */
#include "engine/ProtectionReading.h"

#include <cmath>

// Estimators that tell how far a spectral peak is musical content (a member of a harmonic series,
// or a tracked tonal partial) rather than a resonance. All are read-only except the family cache.
namespace orvane
{
namespace
{
bool isUsable(float x)
{
    return std::isfinite(x);
}

// Partial-context window by band: the widest half-window in bins, the largest matching tolerance
// in octaves, and how much a partial that dominates its family gives back.
struct PartialContextRow
{
    float upperLimitHz;
    int maxHalfWindow;
    float baseToleranceOct;
    float dominanceGiveBack;
};

// Rows ascend by upper limit and the last one is open, so a lookup finds a row at any frequency.
// At 1 kHz the second row applies: at most 4 bins on either side, at most 0.12 octaves, and a
// dominance of 1 leaves 1 - 0.62 = 0.38 of the protection.
constexpr PartialContextRow partialContextRows[] = {
    {600.0f, 5, 0.16f, 0.5f},
    {2500.0f, 4, 0.12f, 0.62f},
    {8000.0f, 3, 0.085f, 0.74f},
    {noUpperLimitHz, 2, 0.06f, 0.82f},
};

constexpr float partialContextLowHz = 150.0f;
constexpr float partialContextHighHz = 18000.0f;

// Anchor protection: anchors weaker than this are ignored; the harmonic's weight depends on its number.
constexpr float minimumAnchorStrength = 0.055f;
// High peaks need higher harmonic numbers to be reached from a low anchor: from 250 Hz, 22
// harmonics end at 5.5 kHz and 40 at 10 kHz.
constexpr int anchorHarmonicsBelow8k = 22, anchorHarmonicsAbove8k = 40;
// The maximum also sets the width of the harmonic search in tonalAnchorProtectionAtFrequency, so
// the clamp and the search window must keep using the same constant.
constexpr float maxAnchorToleranceOct = 0.092f, minAnchorToleranceOct = 0.018f;

// Floor and ceiling of a non-negative quotient well inside the int range, as integers: truncation is the
// floor there, and cheaper than the library's rounding without SSE4.1.
int floorOfNonNegative(float x)
{
    return static_cast<int>(x);
}

// Adds one only when truncation dropped a fraction: 2.0 stays 2 and 2.1 becomes 3.
int ceilOfNonNegative(float x)
{
    const int truncated = static_cast<int>(x);
    return static_cast<float>(truncated) < x ? truncated + 1 : truncated;
}

// The weight falls with the harmonic number: 1, 0.57, 0.46 and 0.4 for the first four. The fifth
// gets 0.23, or 0.31 in the high band, where the floor of 0.16 takes over from the 20th on.
float anchorHarmonicWeight(int n, bool highBand)
{
    switch (n)
    {
    case 1:
        return 1.0f;
    case 2:
        return 0.8f / std::sqrt(2.0f);
    case 3:
        return 0.8f / std::sqrt(3.0f);
    case 4:
        return 0.4f;
    default:
        break;
    }
    const float root = std::sqrt(static_cast<float>(n));
    return highBand ? std::max(0.7f / root, 0.16f) : 0.52f / root;
}
} // namespace

// Level of a bin above the weighted mean of the bins 2 to 7 away on both sides. The adjacent bins
// are left out because a peak's own energy spreads into them and would hide its contrast.
float ResonanceSuppressorDSP::calculateLowFrequencyContrastDb(const std::array<float, shortBinCount>& spectrumDb,
                                                              int bin) const
{
    if (bin < 0 || bin >= shortBinCount)
        return 0.0f;

    float sum = 0.0f, weightSum = 0.0f;
    for (int offset = 2; offset <= 7; ++offset)
    {
        // Nearer bins count more: about 0.6 at offset 2 and 0.3 at offset 7.
        const float w = 1.0f / (1.0f + 0.34f * static_cast<float>(offset));
        for (const int j : {bin - offset, bin + offset})
        {
            // The first and last bins of the spectrum never enter the mean. Near an edge the mean
            // rests on fewer bins, and dividing by weightSum keeps it unbiased by the missing
            // ones.
            if (j < 1 || j > shortBinCount - 2)
                continue;
            sum += w * spectrumDb[(size_t) j];
            weightSum += w;
        }
    }
    if (weightSum <= 0.0f)
        return 0.0f;
    const float contrast = spectrumDb[(size_t) bin] - sum / weightSum;
    return isUsable(contrast) ? contrast : 0.0f;
}

// Weighted mean of how strongly harmonics 2 to 8 stand beside the candidate. Only harmonics below
// the limit enter the total, so a high candidate is not marked down for harmonics that cannot be
// read.
float ResonanceSuppressorDSP::estimateForwardHarmonicSeriesSupport(const std::array<float, shortBinCount>& spectrumDb,
                                                                   float frequencyHz, float levelDb) const
{
    if (!isUsable(frequencyHz) || !isUsable(levelDb) || frequencyHz <= 0.0f)
        return 0.0f;

    const ShortSpectrumReader S{spectrumDb, shortBinsPerHz(sampleRate)};
    const float limitHz = std::min(protectionMaxHz, analysedNyquistShare * sampleRate);
    float sum = 0.0f, total = 0.0f;
    for (int n = 2; n <= 8; ++n)
    {
        const float harmonicHz = static_cast<float>(n) * frequencyHz;
        if (harmonicHz > limitHz)
            break;
        // Within 4 dB of the candidate counts fully, 34 dB below counts nothing.
        const float w = 1.0f / std::sqrt(static_cast<float>(n));
        // A harmonic 19 dB below the candidate gives (34 - 19) / 30 = 0.5 before weighting.
        sum += clamp01((S(harmonicHz) - levelDb + 34.0f) / 30.0f) * w;
        total += w;
    }
    // The total stays 0 when even the second harmonic lies above the limit.
    return total > 0.0f ? clamp01(sum / total) : 0.0f;
}

// Weighs two readings of the peak, as a harmonic of something lower and as a fundamental, and adds
// them. The best presence and the best series are kept separately, so they may come from different
// divisors.
float ResonanceSuppressorDSP::estimateHarmonicSupport(const std::array<float, shortBinCount>& spectrumDb,
                                                      float frequencyHz, float levelDb) const
{
    if (!isUsable(frequencyHz) || !isUsable(levelDb) || frequencyHz <= 0.0f)
        return 0.0f;

    const ShortSpectrumReader S{spectrumDb, shortBinsPerHz(sampleRate)};
    const float nyquistLimitHz = analysedNyquistShare * sampleRate;
    const float v = levelDb;

    // The peak as the i-th harmonic of a lower fundamental that is present with its own series.
    float seriesEvidence = 0.0f, presenceEvidence = 0.0f;
    for (int i = 2; i <= 5; ++i)
    {
        const float fundamentalHz = frequencyHz / static_cast<float>(i);
        // Fundamentals only get lower as i grows, so the search can end here.
        if (fundamentalHz < 20.0f)
            break;
        // A fundamental 18 dB below the peak counts nothing, an equally loud one 0.9, and one 2 dB
        // louder counts fully.
        const float presence = clamp01((S(fundamentalHz) - v + 18.0f) / 20.0f);
        if (presence <= 0.0f)
            continue;
        float familyCount = 0.0f;
        for (int m = 2; m <= 6; ++m)
        {
            // When m equals i this is the peak itself, which counts as one full member if levelDb
            // agrees with the spectrum.
            const float memberHz = static_cast<float>(m) * fundamentalHz;
            if (memberHz > nyquistLimitHz)
                break;
            familyCount += clamp01((S(memberHz) - v + 24.0f) / 22.0f);
        }
        // Three full members already make a complete series; the presence factor keeps a series
        // without its fundamental from counting.
        seriesEvidence = std::max(seriesEvidence, presence * std::min(1.0f, familyCount / 3.0f));
        presenceEvidence = std::max(presenceEvidence, presence * (i == 2 ? 0.86f : 0.64f));
    }

    // The peak as a fundamental with its own series above it.
    float ownSeries = 0.0f;
    for (int m = 2; m <= 5; ++m)
    {
        const float memberHz = static_cast<float>(m) * frequencyHz;
        if (memberHz > nyquistLimitHz)
            break;
        ownSeries += clamp01((S(memberHz) - v + 26.0f) / 24.0f);
    }

    // Without a lower fundamental only ownSeries is left, and its four members give at most 0.32.
    // All terms together can pass 1, hence the clamp.
    return clamp01(0.58f * presenceEvidence + 0.3f * seriesEvidence + 0.08f * ownSeries);
}

// Keeps the strongest single relation between the peak and another tracker rather than adding
// relations up, so several weak matches do not amount to a strong one.
float ResonanceSuppressorDSP::estimateLowTrackerHarmonicSupport(const std::array<float, lowTrackerBinCount>& trackerDb,
                                                                float frequencyHz, float levelDb) const
{
    const auto& trackerHz = lowTrackerFrequencies(*this);
    const float lowestHz = trackerHz.front(), highestHz = trackerHz.back();
    if (!isUsable(frequencyHz) || !isUsable(levelDb) || !(lowestHz > 0.0f) || !(highestHz > lowestHz))
        return 0.0f;

    // The trackers are log-spaced: read them at a fractional position in log frequency.
    const float logLowest = std::log(lowestHz);
    const float positionsPerLog =
        static_cast<float>(lowTrackerBinCount - 1) / std::max(std::log(highestHz) - logLowest, 0.0001f);
    // Frequencies outside the trackers' range are clamped and so read the end tracker's level.
    const auto T = [&](float x)
    {
        const float position = (std::log(clampf(x, lowestHz, highestHz)) - logLowest) * positionsPerLog;
        return valueAtBinPosition(trackerDb, position);
    };

    float best = 0.0f;
    for (int i = 2; i <= 5; ++i)
    {
        const float fundamentalHz = frequencyHz / static_cast<float>(i);
        if (fundamentalHz < 20.0f)
            continue;
        const float weight = i == 2 ? 0.82f : 0.58f;
        // A fundamental 20 dB below the peak counts nothing and one 2 dB below counts fully, up to
        // 0.82 for half the frequency and 0.58 for the other divisors.
        best = std::max(best, clamp01((T(fundamentalHz) - levelDb + 20.0f) / 18.0f) * weight);
    }
    for (int m = 2; m <= 4; ++m)
    {
        const float harmonicHz = static_cast<float>(m) * frequencyHz;
        if (harmonicHz > 180.0f)
            continue;
        // The peak's own harmonics are weaker evidence and cannot lift the result above 0.34. A 60
        // Hz peak reads 120 and 180 Hz but not 240 Hz.
        best = std::max(best, clamp01((T(harmonicHz) - levelDb + 24.0f) / 20.0f) * 0.34f);
    }
    return clamp01(best);
}

float ResonanceSuppressorDSP::tonalAnchorProtectionAtFrequency(float frequencyHz, float widthOct) const
{
    if (!isUsable(frequencyHz))
        return 0.0f;
    const float f = clampf(frequencyHz, 20.0f, protectionMaxHz);
    const float baseToleranceOct = 0.055f * (isUsable(widthOct) ? widthOct : 0.0f) + 0.025f;
    const bool highBand = f >= 8000.0f;
    const int maxHarmonic = highBand ? anchorHarmonicsAbove8k : anchorHarmonicsBelow8k;
    const float limitHz = std::min(protectionMaxHz, analysedNyquistShare * sampleRate);
    // No tolerance exceeds maxAnchorToleranceOct, so only harmonics near f can match.
    const float nearLow = f * std::exp2(-maxAnchorToleranceOct - 0.001f);
    // The extra 0.001 octaves keep rounding from dropping a harmonic right at the tolerance limit;
    // the exact test on d still decides.
    const float nearHigh = f * std::exp2(maxAnchorToleranceOct + 0.001f);

    float best = 0.0f;
    for (const auto& anchor : tonalAnchors)
    {
        // The negated comparisons below also reject NaN, which must not reach the conversions to
        // int.
        const float a = anchor.frequencyHz;
        // An anchor above the window has no harmonic in it: nearHigh / a is below 1.
        if (!(anchor.strength >= minimumAnchorStrength) || !(a >= 20.0f) || a > protectionMaxHz || a > limitHz ||
            a > nearHigh)
            continue;
        // The quotients lie in [0, 1100): a is at least 20 Hz, the window's top at most 21.4 kHz.
        const int highestInRange = floorOfNonNegative(limitHz / a);
        const int first = std::max(1, ceilOfNonNegative(nearLow / a));
        const int last = std::min({maxHarmonic, highestInRange, floorOfNonNegative(nearHigh / a)});
        // A new anchor counts at 0.35 and gains full weight at an age of 5 frames.
        const float maturity = clampf(anchor.ageFrames / 5.0f, 0.35f, 1.0f);
        for (int n = first; n <= last; ++n)
        {
            const float harmonicHz = static_cast<float>(n) * a;
            const float tolerance = clampf(baseToleranceOct + 0.0016f * static_cast<float>(n), minAnchorToleranceOct,
                                           maxAnchorToleranceOct);
            const float d = std::abs(std::log2(f / harmonicHz));
            if (d > tolerance)
                continue;
            const float value = (1.0f - d / tolerance) * anchor.strength * maturity * anchorHarmonicWeight(n, highBand);
            best = std::max(best, value);
        }
    }
    return clamp01(best);
}

// Takes each memory's interpolated value at the frequency, then raises it to the best nearby bin,
// faded linearly with distance in octaves. The three maxima are independent and may come from
// different bins.
float ResonanceSuppressorDSP::partialContextProtectionAtFrequency(float frequencyHz, float widthOct) const
{
    if (!isUsable(frequencyHz) || frequencyHz < partialContextLowHz || frequencyHz > partialContextHighHz)
        return 0.0f;

    const auto& row = bandRow(partialContextRows, frequencyHz);
    const float width = isUsable(widthOct) ? std::max(widthOct, 0.0f) : 0.0f;
    const float binsPerHz = shortBinsPerHz(sampleRate);
    const float x = std::min({frequencyHz, analysedNyquistShare * sampleRate, partialContextHighHz});
    const int centre = std::min(std::max(static_cast<int>(std::lround(x * binsPerHz)), 2), shortBinCount - 3);
    // Half the peak's width in bins, at least 1 and at most the row's limit. The cap of 1.0e6
    // keeps a huge width within the int range before the conversion.
    const int halfWindow = std::min(
        std::max(static_cast<int>(std::ceil(std::min(0.5f * width * x * binsPerHz, 1.0e6f))), 1), row.maxHalfWindow);
    const float tolerance = std::max(std::min(row.baseToleranceOct, 0.18f * width + 0.03f), 0.025f);

    float protection = valueAtBinPosition(protectionMemory, x * binsPerHz);
    float harmonicity = valueAtBinPosition(harmonicityMemory, x * binsPerHz);
    float dominance = valueAtBinPosition(familyDominanceMemory, x * binsPerHz);
    const float hzPerBin = 1.0f / binsPerHz;
    for (int i = std::max(centre - halfWindow, 2); i <= std::min(centre + halfWindow, shortBinCount - 3); ++i)
    {
        const float d = std::abs(std::log2(x / std::max(static_cast<float>(i) * hzPerBin, 20.0f)));
        if (d > tolerance)
            continue;
        const float w = 1.0f - d / tolerance;
        protection = std::max(protection, w * protectionMemory[(size_t) i]);
        harmonicity = std::max(harmonicity, w * harmonicityMemory[(size_t) i]);
        dominance = std::max(dominance, w * familyDominanceMemory[(size_t) i]);
    }

    // Dominance gives protection back, while missing harmonicity costs at most 0.26 of it. At 1
    // kHz, protection 0.8, harmonicity 0 and dominance 0.5 give 0.8 * 0.74 * 0.69 = 0.41.
    const float result =
        protection * (0.74f + 0.26f * clamp01(harmonicity)) * (1.0f - clamp01(dominance) * row.dominanceGiveBack);
    return isUsable(result) ? clamp01(result) : 0.0f;
}
} // namespace orvane

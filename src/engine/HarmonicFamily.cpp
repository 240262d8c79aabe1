#include "engine/ProtectionReading.h"

#include <cmath>

// The harmonic-family estimate: which fundamental (the peak itself or one of its sub-multiples)
// best explains a peak as a member of a harmonic series, and how far the peak dominates that family.
namespace orvane
{
namespace
{
// Constants by the peak's frequency.
struct FamilyPeakRow
{
    float upperLimitHz;
    int candidateCount; // harmonic numbers tried are 1 .. candidateCount - 1
};

constexpr FamilyPeakRow familyPeakRows[] = {
    {160.0f, 5}, {600.0f, 9}, {2500.0f, 11}, {8000.0f, 19}, {noUpperLimitHz, 37},
};

// Level distance (dB) over which a peak goes from not dominating its loudest other member to dominating it.
struct DominanceRow
{
    float upperLimitHz;
    float lowDb, highDb;
};

constexpr DominanceRow dominanceRows[] = {
    {300.0f, 11.0f, 25.0f},
    {8000.0f, 8.0f, 20.0f},
    {noUpperLimitHz, 10.0f, 24.0f},
};

// Members looked for, by the fundamental's frequency; high peaks look further up the series.
struct MemberCountRow
{
    float upperLimitHz;
    int members;
};

constexpr MemberCountRow memberCountRowsBelow8k[] = {
    {120.0f, 18},
    {600.0f, 14},
    {noUpperLimitHz, 10},
};
constexpr MemberCountRow memberCountRowsAbove8k[] = {
    {120.0f, 36},
    {600.0f, 32},
    {1200.0f, 24},
    {noUpperLimitHz, 16},
};

// Very low fundamentals are less trusted, and so are high ones.
struct FundamentalFactorRow
{
    float upperLimitHz;
    float factor;
};

constexpr FundamentalFactorRow fundamentalFactorRows[] = {
    {45.0f, 0.62f},
    {80.0f, 0.76f},
    {1200.0f, 1.0f},
    {noUpperLimitHz, 0.82f},
};

// Reuse of a cached family context: how far the requested width may differ from the stored one.
struct CacheToleranceRow
{
    float upperLimitHz;
    float widthToleranceOct;
};

constexpr CacheToleranceRow cacheToleranceRows[] = {
    {300.0f, 0.18f},
    {2500.0f, 0.12f},
    {noUpperLimitHz, 0.08f},
};

constexpr float lowestFundamentalHz = 20.0f, highestFundamentalHz = 2600.0f;
constexpr float noMemberDb = -160.0f;
} // namespace

HarmonicFamilyContext
ResonanceSuppressorDSP::estimateHarmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb,
                                                      float frequencyHz, float levelDb, float widthOct) const
{
    const float nyquistLimitHz = analysedNyquistShare * sampleRate;
    const float f = frequencyHz, v = levelDb;
    if (!std::isfinite(f) || !std::isfinite(v) || f < 20.0f || f > std::min(nyquistLimitHz, protectionMaxHz))
        return {};
    const float width = std::isfinite(widthOct) ? widthOct : 0.0f;

    const ShortSpectrumReader S{spectrumDb, shortBinsPerHz(sampleRate)};
    const bool high = f >= 8000.0f;
    const int candidateCount = bandRow(familyPeakRows, f).candidateCount;
    const float belowScale = high ? 30.0f : 24.0f;
    const float aboveScale = high ? 38.0f : 34.0f;
    const auto& dominanceRow = bandRow(dominanceRows, f);
    const float largeNumberDivisor = high ? 2.15f : 2.85f;
    const float lateHarmonicFactor = high ? 0.88f : 0.68f;
    const float widthTerm = f < 300.0f ? clamp01((width - 0.44f) / 0.61f) : clamp01((width - 0.28f) / 0.44f);
    const float levelTerm = clamp01((84.0f + v) / 36.0f);

    HarmonicFamilyContext best;
    float bestProtection = -1.0f;
    for (int i = 1; i < candidateCount; ++i)
    {
        const float B = f / static_cast<float>(i);
        if (B < lowestFundamentalHz || B > highestFundamentalHz)
            continue;

        // F / G: weighted presence of the members; H0: member count; H1: loudest other member.
        float presence = 0.0f, weightTotal = 0.0f, memberCount = 0.0f, loudestDb = noMemberDb;
        float fundamentalPresence;
        if (i == 1)
        {
            fundamentalPresence = levelTerm;
            if (fundamentalPresence < 0.18f)
                continue;
        }
        else
        {
            const float fundamentalDb = S(B);
            fundamentalPresence = clamp01((fundamentalDb - v + 24.0f) / 28.0f);
            if (fundamentalPresence < 0.08f || B > nyquistLimitHz)
                continue;
            presence = clamp01((fundamentalDb - v + belowScale) / belowScale);
            weightTotal = 1.0f;
            memberCount = presence > 0.38f ? 1.2f : 0.0f;
            loudestDb = std::max(fundamentalDb, noMemberDb);
        }

        const int maxMember =
            high ? bandRow(memberCountRowsAbove8k, B).members : bandRow(memberCountRowsBelow8k, B).members;
        for (int j = 2; j <= maxMember; ++j)
        {
            if (j == i)
                continue;
            const float memberHz = B * static_cast<float>(j);
            if (memberHz > nyquistLimitHz || memberHz > protectionMaxHz)
                break;
            if (memberHz < 20.0f)
                continue;
            const bool below = j < i;
            const float scale = below ? belowScale : aboveScale;
            const float weight = (below ? 0.92f : 0.72f) / std::sqrt(static_cast<float>(j));
            const float L = S(memberHz);
            const float N = clamp01((L - v + scale) / scale);
            weightTotal += weight;
            presence += weight * N;
            if (N > 0.38f)
                memberCount += below ? 1.2f : 0.82f;
            loudestDb = std::max(loudestDb, L);
        }

        if (weightTotal <= 0.0f || (i == 1 && presence / weightTotal < 0.16f))
            continue;

        const float dominance = smoothstep01(((loudestDb > -150.0f ? v - loudestDb : 30.0f) - dominanceRow.lowDb) /
                                             std::max(dominanceRow.highDb - dominanceRow.lowDb, 0.001f));
        const float countTerm = clamp01(memberCount / (i < 3 ? 1.45f : (i < 6 ? 2.25f : largeNumberDivisor)));
        const float numberFactor = i == 1 ? 0.62f : (i < 5 ? 1.0f : (i < 9 ? 0.86f : lateHarmonicFactor));
        const float fundamentalFactor = bandRow(fundamentalFactorRows, B).factor;
        const float highFactor = high && i > 3 ? 1.18f : 1.0f;

        const float evidence =
            clamp01((clamp01(0.28f * fundamentalPresence + 0.44f * presence / weightTotal + 0.28f * countTerm) +
                     0.22f * smoothstep01(widthTerm)) *
                    numberFactor * fundamentalFactor * highFactor);
        const float protection = clamp01((1.0f - 0.78f * dominance) * evidence);
        if (protection > bestProtection)
        {
            bestProtection = protection;
            best = {protection, evidence, dominance, B, static_cast<float>(i)};
        }
    }
    return best;
}

HarmonicFamilyContext
ResonanceSuppressorDSP::cachedHarmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb,
                                                    float frequencyHz, float levelDb, float widthOct)
{
    if (!std::isfinite(frequencyHz))
        return {};
    const float f = clampf(frequencyHz, 20.0f, std::min(analysedNyquistShare * sampleRate, protectionMaxHz));
    const float width = std::isfinite(widthOct) ? clampf(widthOct, 0.025f, 1.45f) : 0.025f;
    const int bin =
        std::min(std::max(static_cast<int>(std::lround(f * shortBinsPerHz(sampleRate))), 0), shortBinCount - 1);

    // Within a frame the family around a bin does not change; only the width enters the estimate
    // besides the spectrum, so the level is not part of the key.
    auto& entry = harmonicFamilyCache[(size_t) bin];
    if (entry.valid && std::abs(entry.widthOct - width) <= bandRow(cacheToleranceRows, f).widthToleranceOct)
        return entry.context;

    entry.context = estimateHarmonicFamilyContext(spectrumDb, f, levelDb, width);
    entry.widthOct = width;
    entry.valid = true;
    return entry.context;
}

void ResonanceSuppressorDSP::invalidateHarmonicFamilyCache()
{
    for (auto& entry : harmonicFamilyCache)
        entry.valid = false;
}
} // namespace orvane

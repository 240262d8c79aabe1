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
constexpr int mostMembers = 36;

// Constants of one estimate, fixed by the peak.
struct FamilyPeak
{
    float f, v;
    float nyquistLimitHz, memberLimitHz;
    bool high;
    int candidateCount;
    float belowScale, aboveScale;
    DominanceRow dominanceRow;
    float largeNumberDivisor, lateHarmonicFactor;
    float widthEvidence; // the width's share of the evidence, the same for every candidate
    float levelTerm;

    FamilyPeak(float frequencyHz, float levelDb, float widthOct, float sampleRate)
        : f(frequencyHz), v(levelDb), nyquistLimitHz(analysedNyquistShare * sampleRate),
          memberLimitHz(std::min(nyquistLimitHz, protectionMaxHz)), high(f >= 8000.0f),
          candidateCount(bandRow(familyPeakRows, f).candidateCount), belowScale(high ? 30.0f : 24.0f),
          aboveScale(high ? 38.0f : 34.0f), dominanceRow(bandRow(dominanceRows, f)),
          largeNumberDivisor(high ? 2.15f : 2.85f), lateHarmonicFactor(high ? 0.88f : 0.68f)
    {
        const float width = std::isfinite(widthOct) ? widthOct : 0.0f;
        const float widthTerm = f < 300.0f ? clamp01((width - 0.44f) / 0.61f) : clamp01((width - 0.28f) / 0.44f);
        widthEvidence = 0.22f * smoothstep01(widthTerm);
        levelTerm = clamp01((84.0f + v) / 36.0f);
    }

    // Whether an estimate is made at all.
    bool inRange() const
    {
        return std::isfinite(f) && std::isfinite(v) && f >= 20.0f && f <= std::min(nyquistLimitHz, protectionMaxHz);
    }

    int memberCountFor(float fundamentalHz) const
    {
        return high ? bandRow(memberCountRowsAbove8k, fundamentalHz).members
                    : bandRow(memberCountRowsBelow8k, fundamentalHz).members;
    }
};

// One candidate fundamental (B, the peak being its harmonic number i): its factors, and what its members
// add up to: their weighted presence, how many are clearly present, and the loudest one besides the peak.
struct FamilyCandidate
{
    int i;
    float B;
    float numberFactor, fundamentalFactor, highFactor;
    float fundamentalPresence = 0.0f;
    float presence = 0.0f, weightTotal = 0.0f, memberCount = 0.0f, loudestDb = noMemberDb;

    FamilyCandidate(const FamilyPeak& peak, int harmonicNumber)
        : i(harmonicNumber), B(peak.f / static_cast<float>(harmonicNumber)),
          numberFactor(i == 1 ? 0.62f : (i < 5 ? 1.0f : (i < 9 ? 0.86f : peak.lateHarmonicFactor))),
          fundamentalFactor(bandRow(fundamentalFactorRows, B).factor), highFactor(peak.high && i > 3 ? 1.18f : 1.0f)
    {
    }

    bool fundamentalInRange() const { return B >= lowestFundamentalHz && B <= highestFundamentalHz; }

    // Sets the fundamental's presence (and, below the peak, counts it as a member of weight 1); false
    // when the candidate is too weak to be considered.
    bool startWithFundamental(const FamilyPeak& peak, float fundamentalDb)
    {
        if (i == 1)
        {
            fundamentalPresence = peak.levelTerm;
            return fundamentalPresence >= 0.18f;
        }
        fundamentalPresence = clamp01((fundamentalDb - peak.v + 24.0f) / 28.0f);
        if (fundamentalPresence < 0.08f || B > peak.nyquistLimitHz)
            return false;
        presence = clamp01((fundamentalDb - peak.v + peak.belowScale) / peak.belowScale);
        weightTotal = 1.0f;
        memberCount = presence > 0.38f ? 1.2f : 0.0f;
        loudestDb = std::max(fundamentalDb, noMemberDb);
        return true;
    }

    // The largest protection this candidate can reach whatever its members: the evidence with every
    // member term at its maximum of 1, and no dominance. Computed with the same float operations as the
    // evidence, each of which is monotonic, so it is a true upper bound.
    float protectionBound(const FamilyPeak& peak) const
    {
        return clamp01((1.0f + peak.widthEvidence) * numberFactor * fundamentalFactor * highFactor);
    }

    // The same bound once the fundamental's presence is known: the members' share and count terms at
    // their maximum of 1 (the share is a weighted mean of presences of at most 1, and float rounding
    // keeps it at most 1), the evidence's own operations in its own order, and no dominance.
    float protectionBoundWithFundamental(const FamilyPeak& peak) const
    {
        return clamp01((clamp01(0.28f * fundamentalPresence + 0.44f + 0.28f) + peak.widthEvidence) * numberFactor *
                       fundamentalFactor * highFactor);
    }

    // The candidate's result; protection below 0 when it does not qualify.
    HarmonicFamilyContext result(const FamilyPeak& peak) const
    {
        if (weightTotal <= 0.0f || (i == 1 && presence / weightTotal < 0.16f))
            return {-1.0f, 0.0f, 0.0f, B, static_cast<float>(i)};

        const auto& row = peak.dominanceRow;
        const float dominance = smoothstep01(((loudestDb > -150.0f ? peak.v - loudestDb : 30.0f) - row.lowDb) /
                                             std::max(row.highDb - row.lowDb, 0.001f));
        const float countTerm = clamp01(memberCount / (i < 3 ? 1.45f : (i < 6 ? 2.25f : peak.largeNumberDivisor)));
        const float evidence =
            clamp01((clamp01(0.28f * fundamentalPresence + 0.44f * presence / weightTotal + 0.28f * countTerm) +
                     peak.widthEvidence) *
                    numberFactor * fundamentalFactor * highFactor);
        const float protection = clamp01((1.0f - 0.78f * dominance) * evidence);
        return {protection, evidence, dominance, B, static_cast<float>(i)};
    }
};

// Member weights 0.92 / sqrt(j) below the peak and 0.72 / sqrt(j) above, tabled once with the same
// float operations the plain estimate does per member.
struct MemberWeightTable
{
    std::array<float, mostMembers + 1> below{}, above{};

    MemberWeightTable()
    {
        for (int j = 1; j <= mostMembers; ++j)
        {
            below[(size_t) j] = 0.92f / std::sqrt(static_cast<float>(j));
            above[(size_t) j] = 0.72f / std::sqrt(static_cast<float>(j));
        }
    }
};

const MemberWeightTable memberWeights;

// The short-spectrum read of ShortSpectrumReader for positions known to lie in [0, shortBinCount - 1):
// every member and fundamental read is below 0.48 fs, so the clamps there never act.
inline float interiorSpectrumRead(const ShortSpectrumArray& spectrumDb, float position)
{
    const int j = static_cast<int>(position);
    const float low = spectrumDb[(size_t) j];
    return low + (spectrumDb[(size_t) j + 1] - low) * (position - static_cast<float>(j));
}

// The last member j (at least 1) with j <= maxMember and B * j within the limit; the products B * j
// grow with j, so the members read form a prefix 2 .. last.
int lastMemberWithin(float B, int maxMember, float limitHz)
{
    int last = std::min(std::max(static_cast<int>(limitHz / B), 1), maxMember);
    while (last < maxMember && B * static_cast<float>(last + 1) <= limitHz)
        ++last;
    while (last > 1 && B * static_cast<float>(last) > limitHz)
        --last;
    return last;
}

// Adds members 2 .. last (except the peak itself, member i) to a candidate. Every member's level and
// presence are read first, in a loop without dependencies between members that the compiler
// vectorises; they are then added up in member order, as the plain estimate does.
void addMembers(FamilyCandidate& c, const FamilyPeak& peak, const ShortSpectrumArray& spectrumDb, float binsPerHz,
                int last)
{
    // Written for j = 2 .. last only, and only those are read.
    std::array<float, mostMembers + 1> level, presence;
    const float B = c.B, v = peak.v, belowScale = peak.belowScale, aboveScale = peak.aboveScale;
    for (int j = 2; j <= last; ++j)
    {
        const float L = interiorSpectrumRead(spectrumDb, B * static_cast<float>(j) * binsPerHz);
        const float scale = j < c.i ? belowScale : aboveScale;
        level[(size_t) j] = L;
        presence[(size_t) j] = clamp01((L - v + scale) / scale);
    }

    float weightTotal = c.weightTotal, presenceSum = c.presence, memberCount = c.memberCount, loudestDb = c.loudestDb;
    const auto accumulate = [&](int first, int end, const std::array<float, mostMembers + 1>& weights, float countStep)
    {
        for (int j = first; j <= end; ++j)
        {
            const float N = presence[(size_t) j];
            const float weight = weights[(size_t) j];
            weightTotal += weight;
            presenceSum += weight * N;
            memberCount += N > 0.38f ? countStep : 0.0f; // adding 0 leaves the (positive) count's bits as they are
            loudestDb = std::max(loudestDb, level[(size_t) j]);
        }
    };
    accumulate(2, std::min(c.i - 1, last), memberWeights.below, 1.2f);
    accumulate(std::max(c.i + 1, 2), last, memberWeights.above, 0.82f);
    c.weightTotal = weightTotal;
    c.presence = presenceSum;
    c.memberCount = memberCount;
    c.loudestDb = loudestDb;
}
} // namespace

HarmonicFamilyContext harmonicFamilyContext(const ShortSpectrumArray& spectrumDb, float frequencyHz, float levelDb,
                                            float widthOct, float sampleRate)
{
    const FamilyPeak peak(frequencyHz, levelDb, widthOct, sampleRate);
    if (!peak.inRange())
        return {};
    const float binsPerHz = shortBinsPerHz(sampleRate);

    HarmonicFamilyContext best;
    float bestProtection = -1.0f;
    // Only a protection above the best so far can win, and none exceeds 1.
    for (int i = 1; i < peak.candidateCount && bestProtection < 1.0f; ++i)
    {
        // The range test first, before the candidate's factors are looked up.
        const float B = peak.f / static_cast<float>(i);
        if (B < lowestFundamentalHz || B > highestFundamentalHz)
            continue;
        FamilyCandidate c(peak, i);
        if (c.protectionBound(peak) < bestProtection)
            continue;
        // A fundamental above the analysed range is skipped unread; the plain estimate reads it first.
        if (i > 1 && c.B > peak.nyquistLimitHz)
            continue;
        const float fundamentalDb = i > 1 ? interiorSpectrumRead(spectrumDb, c.B * binsPerHz) : 0.0f;
        if (!c.startWithFundamental(peak, fundamentalDb) || c.protectionBoundWithFundamental(peak) < bestProtection)
            continue;

        addMembers(c, peak, spectrumDb, binsPerHz, lastMemberWithin(c.B, peak.memberCountFor(c.B), peak.memberLimitHz));

        const auto candidate = c.result(peak);
        if (candidate.protection > bestProtection)
        {
            bestProtection = candidate.protection;
            best = candidate;
        }
    }
    return best;
}

HarmonicFamilyContext plainHarmonicFamilyContext(const ShortSpectrumArray& spectrumDb, float frequencyHz, float levelDb,
                                                 float widthOct, float sampleRate)
{
    const FamilyPeak peak(frequencyHz, levelDb, widthOct, sampleRate);
    if (!peak.inRange())
        return {};
    const ShortSpectrumReader S{spectrumDb, shortBinsPerHz(sampleRate)};

    HarmonicFamilyContext best;
    float bestProtection = -1.0f;
    for (int i = 1; i < peak.candidateCount; ++i)
    {
        FamilyCandidate c(peak, i);
        if (!c.fundamentalInRange() || !c.startWithFundamental(peak, i > 1 ? S(c.B) : 0.0f))
            continue;

        const int maxMember = peak.memberCountFor(c.B);
        for (int j = 2; j <= maxMember; ++j)
        {
            if (j == i)
                continue;
            const float memberHz = c.B * static_cast<float>(j);
            if (memberHz > peak.nyquistLimitHz || memberHz > protectionMaxHz)
                break;
            if (memberHz < 20.0f)
                continue;
            const bool below = j < i;
            const float scale = below ? peak.belowScale : peak.aboveScale;
            const float weight = (below ? 0.92f : 0.72f) / std::sqrt(static_cast<float>(j));
            const float L = S(memberHz);
            const float N = clamp01((L - peak.v + scale) / scale);
            c.weightTotal += weight;
            c.presence += weight * N;
            if (N > 0.38f)
                c.memberCount += below ? 1.2f : 0.82f;
            c.loudestDb = std::max(c.loudestDb, L);
        }

        const auto candidate = c.result(peak);
        if (candidate.protection > bestProtection)
        {
            bestProtection = candidate.protection;
            best = candidate;
        }
    }
    return best;
}

HarmonicFamilyContext
ResonanceSuppressorDSP::estimateHarmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb,
                                                      float frequencyHz, float levelDb, float widthOct) const
{
    return harmonicFamilyContext(spectrumDb, frequencyHz, levelDb, widthOct, sampleRate);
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

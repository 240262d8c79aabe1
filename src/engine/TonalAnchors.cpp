#include "engine/AnchorCandidates.h"
#include "engine/ProtectionReading.h"

#include <cmath>

// Tracked tonal anchors (sustained partials below 2.5 kHz) and the per-bin protection memories.
// Searches run when the context refresh is due; the decays run every analysis frame.
namespace orvane
{
namespace
{
constexpr float anchorSearchHighHz = 2500.0f;
constexpr float minCandidateScore = 0.08f;
constexpr float neighbourFloorDb = -160.0f;

// Peak tests over the short spectrum look this many bins to each side.
struct NeighbourhoodRow
{
    float upperLimitHz;
    int halfWidth;
};

constexpr NeighbourhoodRow neighbourhoodRows[] = {{250.0f, 1}, {1200.0f, 2}, {noUpperLimitHz, 3}};

// Short-spectrum anchor candidates: level gate below the frame level, peak margin, series support needed.
struct ShortCandidateRow
{
    float upperLimitHz;
    float belowFrameDb, floorDb;
    float peakMarginDb;
    float minSeriesSupport;
};

constexpr ShortCandidateRow shortCandidateRows[] = {
    {1400.0f, 58.0f, -94.0f, 0.18f, 0.12f},
    {noUpperLimitHz, 52.0f, -90.0f, 0.34f, 0.2f},
};

// Tracker candidates: how far a tracker bin may sit below its neighbours and still be a peak.
struct TrackerPeakRow
{
    float upperLimitHz;
    float toleranceDb;
};

constexpr TrackerPeakRow trackerPeakRows[] = {{55.0f, 0.02f}, {100.0f, 0.034f}, {noUpperLimitHz, 0.05f}};

// Protection memory update: level gate, peak margin, least family evidence, and the rates of the
// protection, harmonicity and dominance memories.
struct ProtectionMemoryRow
{
    float upperLimitHz;
    float belowFrameDb, floorDb;
    float peakMarginDb;
    float minFamilyEvidence;
    float protectionRate, harmonicityRate, dominanceRate;
};

constexpr ProtectionMemoryRow protectionMemoryRows[] = {
    {600.0f, 58.0f, -96.0f, 0.16f, 0.16f, 0.22f, 0.12f, 0.16f},
    {2500.0f, 66.0f, -98.0f, 0.24f, 0.2f, 0.28f, 0.16f, 0.20f},
    {8000.0f, 66.0f, -102.0f, 0.34f, 0.24f, 0.30f, 0.20f, 0.24f},
    {noUpperLimitHz, 70.0f, -102.0f, 0.46f, 0.3f, 0.24f, 0.16f, 0.22f},
};

// A family that the peak dominates is protected less: how much less, by band.
struct FamilyReliefRow
{
    float upperLimitHz;
    float reliefDepth;
};

constexpr FamilyReliefRow familyReliefRows[] = {
    {160.0f, 0.42f}, {600.0f, 0.52f}, {2500.0f, 0.64f}, {8000.0f, 0.72f}, {noUpperLimitHz, 0.84f},
};

constexpr float protectionMemoryDecay = 0.92f, harmonicityMemoryDecay = 0.90f, dominanceMemoryDecay = 0.84f;

// Loudest bin within halfWidth of k (k itself excluded), over the bins a peak test may read.
float neighbourMaximumDb(const std::array<float, shortBinCount>& S, int k, int halfWidth)
{
    float highest = neighbourFloorDb;
    for (int j = k - halfWidth; j <= k + halfWidth; ++j)
        if (j != k && j >= 2 && j <= shortBinCount - 2)
            highest = std::max(highest, S[(size_t) j]);
    return highest;
}

bool isShortPeak(const std::array<float, shortBinCount>& S, int k, float frequencyHz, float marginDb)
{
    const float v = S[(size_t) k];
    return v > S[(size_t) k - 1] && v >= S[(size_t) k + 1] &&
           v >= neighbourMaximumDb(S, k, bandRow(neighbourhoodRows, frequencyHz).halfWidth) + marginDb;
}

// Values far below anything a threshold can see end at 0 instead of fading through denormals,
// which the worker thread would otherwise multiply slowly for many frames after a tone stops.
constexpr float negligibleMemory = 1.0e-20f;

void decayMemory(std::array<float, shortBinCount>& memory, float decay)
{
    for (auto& value : memory)
    {
        const float decayed = value * decay;
        value = decayed > negligibleMemory ? decayed : 0.0f;
    }
}

void decayProtectionMemories(std::array<float, shortBinCount>& protection,
                             std::array<float, shortBinCount>& harmonicity, std::array<float, shortBinCount>& dominance)
{
    decayMemory(protection, protectionMemoryDecay);
    decayMemory(harmonicity, harmonicityMemoryDecay);
    decayMemory(dominance, dominanceMemoryDecay);
}

int nearestBin(double x)
{
    return static_cast<int>(std::lround(x));
}
} // namespace

//==============================================================================
void ResonanceSuppressorDSP::resetTonalContext()
{
    tonalAnchors.fill(TonalAnchor{});
    protectionMemory.fill(0.0f);
    harmonicityMemory.fill(0.0f);
    familyDominanceMemory.fill(0.0f);
    invalidateHarmonicFamilyCache();
}

void ResonanceSuppressorDSP::decayTonalContext()
{
    decayTonalAnchors(tonalAnchors);
    decayProtectionMemories(protectionMemory, harmonicityMemory, familyDominanceMemory);
}

void ResonanceSuppressorDSP::refreshTonalContext(const SuppressorSettings& settings)
{
    const bool key = settings.sidechainEnabled;
    const auto& S = key ? sidechainShortSpectrumDb : shortSpectrumDb;
    const auto& E = key ? sidechainShortEnvelopeDb : shortEnvelopeDb;
    const float L = key ? sidechainFrameLevelDb : frameLevelDb;
    const auto& T = lowTrackerLevels(*this, key);
    const auto& trackerHz = lowTrackerFrequencies(*this);
    const double fs = sampleRate;
    const float hzPerBin = static_cast<float>(fs / shortFftSize);

    AnchorCandidateList candidates;

    // Tracker candidates: local maxima of the low trackers that carry a series in the short spectrum.
    for (int i = 1; i <= lowTrackerBinCount - 2; ++i)
    {
        const float level = T[(size_t) i];
        const float f = trackerHz[(size_t) i];
        if (level < std::max(L - 54.0f, -92.0f) || f < 20.0f || f > anchorSearchHighHz)
            continue;

        const float tolerance = bandRow(trackerPeakRows, f).toleranceDb;
        float neighbourMax = neighbourFloorDb;
        for (int j = std::max(i - 3, 0); j <= std::min(i + 3, lowTrackerBinCount - 1); ++j)
            if (j != i)
                neighbourMax = std::max(neighbourMax, T[(size_t) j]);
        if (level < T[(size_t) i - 1] - tolerance || level < T[(size_t) i + 1] - tolerance ||
            level < neighbourMax - 1.8f * tolerance)
            continue;

        float weightedSum = 0.0f, weightSum = 0.0f;
        for (int offset = 2; offset <= 9; ++offset)
        {
            const float w = 1.0f / (1.0f + 0.3f * static_cast<float>(offset));
            for (const int j : {i - offset, i + offset})
                if (j >= 0 && j < lowTrackerBinCount)
                {
                    weightedSum += w * T[(size_t) j];
                    weightSum += w;
                }
        }

        // The candidate's own level is what its harmonics are compared with.
        const float series = estimateForwardHarmonicSeriesSupport(S, f, level);
        if (series < 0.1f)
            continue;

        const float p = weightSum > 0.0f ? (level - weightedSum / weightSum) / 5.5f : 0.0f;
        const float score =
            0.46f * series + 0.32f * clamp01((level + 76.0f) / 34.0f) + (p >= 0.0f ? 0.22f * std::min(1.0f, p) : 0.0f);
        if (score >= minCandidateScore)
            insertAnchorCandidate(candidates, {f, level, score});
    }

    // Short-spectrum candidates from 150 Hz to 2.5 kHz.
    const int firstShortBin = std::max(nearestBin(307200.0 / fs), 1);
    for (int k = firstShortBin; k <= shortBinCount - 4; ++k)
    {
        const float f = static_cast<float>(k) * hzPerBin;
        if (f > anchorSearchHighHz)
            break;
        const float v = S[(size_t) k];
        const auto& row = bandRow(shortCandidateRows, f);
        if (v < std::max(L - row.belowFrameDb, row.floorDb) || !isShortPeak(S, k, f, row.peakMarginDb))
            continue;

        const float series = estimateForwardHarmonicSeriesSupport(S, f, v);
        if (series < row.minSeriesSupport)
            continue;
        const float contrast = calculateLowFrequencyContrastDb(S, k);

        // Parabolic refinement of the peak frequency.
        const float below = S[(size_t) k - 1], above = S[(size_t) k + 1];
        const float den = below - 2.0f * v + above;
        const float maxOffset = f < 160.0f ? 0.92f : 0.72f;
        const float offset =
            std::abs(den) <= 0.0001f ? 0.0f : clampf(0.5f * (below - above) / den, -maxOffset, maxOffset);
        const float refinedHz =
            std::max(std::min((static_cast<float>(k) + offset) * hzPerBin, analysedNyquistShare * sampleRate), 20.0f);
        if (!(refinedHz <= anchorSearchHighHz))
            continue;

        const float score = 0.64f * series + 0.22f * clamp01((v + 78.0f) / 36.0f) +
                            (contrast >= 0.0f ? 0.14f * std::min(1.0f, contrast / 7.0f) : 0.0f);
        if (score >= minCandidateScore)
            insertAnchorCandidate(candidates, {refinedHz, v, score});
    }

    decayTonalAnchors(tonalAnchors);
    updateTonalAnchors(tonalAnchors, candidates);

    decayProtectionMemories(protectionMemory, harmonicityMemory, familyDominanceMemory);

    // Protection memory: harmonic or tonal peaks from 150 Hz to 18 kHz leave a trace that fades.
    const int firstMemoryBin = std::max(nearestBin(307200.0 / fs), 2);
    const int lastMemoryBin = std::min(nearestBin(36864000.0 / fs), shortBinCount - 3);
    for (int k = firstMemoryBin; k <= lastMemoryBin; ++k)
    {
        const float f = static_cast<float>(k) * hzPerBin;
        const float v = S[(size_t) k];
        const auto& row = bandRow(protectionMemoryRows, f);
        if (v < std::max(L - row.belowFrameDb, row.floorDb) || !isShortPeak(S, k, f, row.peakMarginDb))
            continue;

        const float ownSeries = estimateForwardHarmonicSeriesSupport(S, f, v);
        const float asHarmonic = estimateHarmonicSupport(S, f, v);
        const float anchorProtection = tonalAnchorProtectionAtFrequency(f, 0.1f);
        const auto family = cachedHarmonicFamilyContext(S, f, v, 0.1f);

        const float normalisedContrast =
            f < 600.0f ? calculateLowFrequencyContrastDb(S, k) / 7.5f : std::max(0.0f, v - E[(size_t) k]) / 9.0f;
        const float familyEvidence =
            std::max(family.protection, std::max(0.72f * asHarmonic + 0.28f * ownSeries, anchorProtection));
        if (familyEvidence < row.minFamilyEvidence)
            continue;

        float relief = 1.0f;
        if (family.familyEvidence >= 0.12f && family.dominance > 0.0f)
            relief = clampf(1.0f - bandRow(familyReliefRows, f).reliefDepth * family.dominance *
                                       clamp01(1.18f * family.familyEvidence),
                            0.24f, 1.0f);
        const float target = clamp01(0.68f * familyEvidence + 0.14f * clamp01((v + 82.0f) / 34.0f) +
                                     0.18f * clamp01(normalisedContrast)) *
                             relief;

        auto& protection = protectionMemory[(size_t) k];
        auto& harmonicity = harmonicityMemory[(size_t) k];
        auto& dominance = familyDominanceMemory[(size_t) k];
        protection += (target - protection) * row.protectionRate;
        harmonicity += (clamp01(std::max(family.familyEvidence, familyEvidence)) - harmonicity) * row.harmonicityRate;
        dominance += (family.dominance * family.familyEvidence - dominance) * row.dominanceRate;
    }
}
} // namespace orvane

#include "engine/ResonanceSuppressorDSP.h"
#include "engine/ViewStages.h"

#include <cmath>

// How far each coarser view stands out locally: the coarse band sets, the constant-Q bands and the
// long spectrum. Each prominence mixes the frame's excess over a local floor with a slow memory of
// it that rises and falls at its own rates.
namespace orvane
{
namespace
{
struct LimitValue
{
    float upperLimitHz;
    float value;
};

struct RiseFallRow
{
    float upperLimitHz;
    float rise;
    float fall;
};

// Rise and fall coefficients of every row of a table, adapted to the hop once per call.
template <std::size_t Rows> struct AdaptedRates
{
    std::array<float, Rows> rise{}, fall{};

    template <typename Table> AdaptedRates(const Table& table, int hopSamples, int referenceHopSamples)
    {
        for (std::size_t r = 0; r < Rows; ++r)
        {
            rise[r] = adaptToHop(table[r].rise, hopSamples, referenceHopSamples);
            fall[r] = adaptToHop(table[r].fall, hopSamples, referenceHopSamples);
        }
    }
};

template <typename Table> std::size_t rowIndex(const Table& table, float frequencyHz)
{
    return static_cast<std::size_t>(&bandRow(table, frequencyHz) - std::begin(table));
}

constexpr float emptyLevelDb = -160.0f;

//------------------------------------------------------------------------------
// Coarse bands
constexpr LimitValue coarseFloorReach[] = {{180.0f, 2}, {600.0f, 3}, {noUpperLimitHz, 4}};
constexpr LimitValue coarseFloorClipDb[] = {{300.0f, 8.8f}, {noUpperLimitHz, 6.8f}};
constexpr float coarseFloorSlope = 0.42f;

// Reference level: mean plus a tonality-dependent multiple of the spread, at most the floor plus a margin.
struct CoarseReferenceRow
{
    float upperLimitHz;
    float spreadBase;
    float spreadTonal;
    float floorMarginDb;
};
constexpr CoarseReferenceRow coarseReferenceRows[] = {
    {250.0f, 0.82f, 0.42f, 0.26f},
    {1000.0f, 1.02f, 0.34f, 0.46f},
    {noUpperLimitHz, 1.22f, 0.24f, 0.72f},
};

// Local-peak term: offset added to the excess over both neighbours, and its scale.
struct PeakTermRow
{
    float upperLimitHz;
    float offsetDb;
    float scale;
};
constexpr PeakTermRow coarsePeakTermRows[] = {{300.0f, 0.24f, 0.4f}, {noUpperLimitHz, 0.08f, 0.28f}};

constexpr RiseFallRow coarseRiseFall[] = {
    {250.0f, 0.36f, 0.24f},
    {1200.0f, 0.32f, 0.28f},
    {noUpperLimitHz, 0.28f, 0.34f},
};

// Below 42 Hz a band mostly holds rumble; below 250 Hz tonal frames count more; above, noisy frames less.
constexpr float subsonicLimitHz = 42.0f, subsonicScale = 0.34f;
constexpr float tonalBoostLimitHz = 250.0f, tonalBoost = 0.24f;
constexpr float noisyFlatnessDb = -12.0f, noisyScale = 0.82f;
constexpr float coarseInstantShare = 0.54f;

//------------------------------------------------------------------------------
// Constant-Q bands
struct CqtProminenceRow
{
    float upperLimitHz;
    float envelopeMarginDb;
    float peakOffsetDb;
    float peakScale;
    float rise;
    float fall;
};
constexpr CqtProminenceRow cqtProminenceRows[] = {
    {600.0f, 0.02f, 0.18f, 0.64f, 0.16f, 0.28f},
    {2500.0f, 0.18f, 0.04f, 0.76f, 0.22f, 0.34f},
    {8000.0f, 0.18f, 0.04f, 0.86f, 0.22f, 0.34f},
    {noUpperLimitHz, 0.18f, 0.04f, 0.86f, 0.13f, 0.22f},
};
constexpr float cqtValleyDb = -0.85f, cqtValleyScale = 0.62f;
constexpr float cqtInstantShare = 0.38f;

//------------------------------------------------------------------------------
// Long spectrum
struct LongProminenceRow
{
    float upperLimitHz;
    int neighbourReach;
    float envelopeMarginDb;
    float neighbourOffsetDb;
    float neighbourScale;
    float rise;
    float fall;
};
constexpr LongProminenceRow longProminenceRows[] = {
    {120.0f, 2, 0.02f, 0.18f, 0.36f, 0.26f, 0.14f},         {300.0f, 3, 0.1f, 0.12f, 0.46f, 0.32f, 0.18f},
    {600.0f, 4, 0.1f, 0.12f, 0.46f, 0.32f, 0.18f},          {2500.0f, 5, 0.28f, 0.02f, 0.68f, 0.40f, 0.24f},
    {noUpperLimitHz, 7, 0.28f, 0.02f, 0.68f, 0.48f, 0.30f},
};
constexpr float longLowestHz = 45.0f, longHighestHz = 6000.0f;
constexpr double longHighestBinTimesRate = longHighestHz * longFftSize; // the 6 kHz bin is this / fs
constexpr float longOutOfRangeDecay = 0.74f;
constexpr float longInstantShare = 0.34f;

struct BandStatistics
{
    float maximum = emptyLevelDb;
    float mean = 0.0f;
    float deviation = 0.0f;
};

BandStatistics bandStatistics(const ShortSpectrumArray& spectrumDb, int first, int last)
{
    BandStatistics s;
    double sum = 0.0, sumOfSquares = 0.0;
    for (int k = first; k <= last; ++k)
    {
        const double level = spectrumDb[(size_t) k];
        s.maximum = std::max(s.maximum, spectrumDb[(size_t) k]);
        sum += level;
        sumOfSquares += level * level;
    }
    const double count = last - first + 1;
    const double mean = sum / count;
    s.mean = static_cast<float>(mean);
    s.deviation = static_cast<float>(std::sqrt(std::max(sumOfSquares / count - mean * mean, 0.0)));
    return s;
}
} // namespace

void updateCoarseBandProminence(const ShortSpectrumArray& spectrumDb, const CoarseBandArray& centresHz,
                                const CoarseBandArray& lowEdgesHz, const CoarseBandArray& highEdgesHz,
                                CoarseBandArray& state, CoarseBandArray& prominence, float flatnessDb, float sampleRate,
                                int hopSamples)
{
    constexpr int last = coarseBandCount - 1;
    const double binsPerHz = shortFftSize / static_cast<double>(sampleRate);

    std::array<BandStatistics, coarseBandCount> stats{};
    for (int b = 0; b <= last; ++b)
    {
        const int first = std::min(std::max(static_cast<int>(std::nearbyint(lowEdgesHz[(size_t) b] * binsPerHz)), 1),
                                   shortBinCount - 1);
        const int top = std::min(std::max(static_cast<int>(std::nearbyint(highEdgesHz[(size_t) b] * binsPerHz)), 0),
                                 shortBinCount - 1);
        stats[(size_t) b] = bandStatistics(spectrumDb, first, std::max(top, first));
    }

    const float tonality = 1.0f - smoothstep01((flatnessDb + 24.0f) / 12.0f);
    const AdaptedRates<std::size(coarseRiseFall)> rates(coarseRiseFall, hopSamples, frameReferenceHop);

    for (int b = 0; b <= last; ++b)
    {
        const float centre = centresHz[(size_t) b];
        const float maximum = stats[(size_t) b].maximum;

        const int reach = static_cast<int>(bandRow(coarseFloorReach, centre).value);
        const float clip = bandRow(coarseFloorClipDb, centre).value;
        float floorSum = 0.0f, weightSum = 0.0f;
        for (int n = std::max(b - reach, 0); n <= std::min(b + reach, last); ++n)
        {
            const float w = 1.0f / (1.0f + coarseFloorSlope * static_cast<float>(std::abs(n - b)));
            floorSum += w * std::min(maximum + clip, stats[(size_t) n].maximum);
            weightSum += w;
        }
        const float floorDb = floorSum / weightSum;

        const auto& reference = bandRow(coarseReferenceRows, centre);
        const float spread = reference.spreadBase + reference.spreadTonal * tonality;
        const float referenceDb =
            std::min(stats[(size_t) b].mean + spread * stats[(size_t) b].deviation, floorDb + reference.floorMarginDb);
        const float peak = maximum - std::max(stats[(size_t) std::max(b - 1, 0)].maximum,
                                              stats[(size_t) std::min(b + 1, last)].maximum);
        const auto& peakTerm = bandRow(coarsePeakTermRows, centre);
        float p = std::max(maximum - referenceDb, 0.0f) + std::max(peak + peakTerm.offsetDb, 0.0f) * peakTerm.scale;
        if (centre < subsonicLimitHz)
            p *= subsonicScale;
        if (centre < tonalBoostLimitHz)
            p *= 1.0f + tonalBoost * tonality;
        else if (flatnessDb > noisyFlatnessDb)
            p *= noisyScale;

        const auto r = rowIndex(coarseRiseFall, centre);
        float& memory = state[(size_t) b];
        memory += (p > memory ? rates.rise[r] : rates.fall[r]) * (p - memory);
        if (!std::isfinite(memory))
            memory = 0.0f;
        prominence[(size_t) b] = snap(std::max(0.0f, coarseInstantShare * p + (1.0f - coarseInstantShare) * memory));
    }
}

void updateCqtAnalysisProminence(const CqtBandArray& levelDb, const CqtBandArray& envelopeDb,
                                 const CqtBandArray& centresHz, CqtBandArray& prominence, CqtBandArray& state,
                                 int hopSamples)
{
    const AdaptedRates<std::size(cqtProminenceRows)> rates(cqtProminenceRows, hopSamples, frameReferenceHop);
    prominence.front() = prominence.back() = 0.0f;
    for (int k = 1; k < cqtBandCount - 1; ++k)
    {
        const auto r = rowIndex(cqtProminenceRows, centresHz[(size_t) k]);
        const auto& row = cqtProminenceRows[r];
        const float v = levelDb[(size_t) k];
        const float peak = v - std::max(levelDb[(size_t) k - 1], levelDb[(size_t) k + 1]);
        const float d = std::max(v - envelopeDb[(size_t) k] - row.envelopeMarginDb, 0.0f) *
                            (peak < cqtValleyDb ? cqtValleyScale : 1.0f) +
                        std::max(peak + row.peakOffsetDb, 0.0f) * row.peakScale;

        float& memory = state[(size_t) k];
        memory += (d > memory ? rates.rise[r] : rates.fall[r]) * (d - memory);
        if (!std::isfinite(memory))
            memory = 0.0f;
        prominence[(size_t) k] = snap(std::max(0.0f, cqtInstantShare * d + (1.0f - cqtInstantShare) * memory));
    }
}

void ResonanceSuppressorDSP::updateLongResolutionProminence(bool forSidechain)
{
    if (forSidechain)
        updateLongResolutionProminence(sidechainLongSpectrumDb, sidechainLongEnvelopeDb, sidechainViews);
    else
        updateLongResolutionProminence(longSpectrumDb, longEnvelopeDb, inputViews);
}

void ResonanceSuppressorDSP::updateLongResolutionProminence(const LongSpectrumArray& spectrumDb,
                                                            const LongSpectrumArray& envelopeDb,
                                                            SpectralViews& views) const
{
    auto& prominence = views.longProminence;
    auto& state = views.longProminenceState;
    const int sixKilohertzBin = static_cast<int>(std::nearbyint(longHighestBinTimesRate / sampleRate));
    const int topBin = std::min(std::max(std::min(sixKilohertzBin, maxLongBin), 1), longBinCount - 2);
    const float binWidthHz = sampleRate / static_cast<float>(longFftSize);
    const AdaptedRates<std::size(longProminenceRows)> rates(longProminenceRows, longHopSamples, longFrameReferenceHop);

    prominence.front() = 0.0f;
    for (int i = 1; i < longBinCount; ++i)
    {
        const float f = static_cast<float>(i) * binWidthHz;
        if (i > topBin || f < longLowestHz || f > longHighestHz)
        {
            state[(size_t) i] *= longOutOfRangeDecay;
            prominence[(size_t) i] = 0.0f;
            continue;
        }

        const auto r = rowIndex(longProminenceRows, f);
        const auto& row = longProminenceRows[r];
        float neighbours = emptyLevelDb;
        for (int n = std::max(i - row.neighbourReach, 1); n <= std::min(i + row.neighbourReach, topBin); ++n)
            if (n != i)
                neighbours = std::max(neighbours, spectrumDb[(size_t) n]);

        const float v = spectrumDb[(size_t) i];
        const float e = std::max(v - envelopeDb[(size_t) i] - row.envelopeMarginDb, 0.0f) +
                        std::max(v - neighbours + row.neighbourOffsetDb, 0.0f) * row.neighbourScale;

        float& memory = state[(size_t) i];
        memory += (e > memory ? rates.rise[r] : rates.fall[r]) * (e - memory);
        if (!std::isfinite(memory))
            memory = 0.0f;
        prominence[(size_t) i] = snap(std::max(0.0f, longInstantShare * e + (1.0f - longInstantShare) * memory));
    }
}

float interpolateCoarseArray(const CoarseBandArray& values, const CoarseBandArray& centresHz, float frequencyHz)
{
    constexpr int last = coarseBandCount - 1;
    // Written so that a frequency that is not a number reads the first band.
    const float f = frequencyHz >= centresHz.front() ? std::min(frequencyHz, centresHz.back()) : centresHz.front();
    int d = last;
    for (int i = 1; i <= last; ++i)
        if (centresHz[(size_t) i] >= f)
        {
            d = i;
            break;
        }
    const float lo = std::max(centresHz[(size_t) d - 1], 20.0f);
    const float hi = std::max(centresHz[(size_t) d], 1.001f * lo);
    const float t = clamp01(std::log(f / lo) / std::max(std::log(hi / lo), 1.0e-4f));
    return values[(size_t) d - 1] + (values[(size_t) d] - values[(size_t) d - 1]) * t;
}
} // namespace orvane

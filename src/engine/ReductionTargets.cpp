#include "engine/CandidateList.h"
#include "engine/CandidateShaping.h"
#include "engine/PeakRefinement.h"

#include <cmath>
#include <limits>

// Reduction targets: every frame the live regions of the low-tracker and short-spectrum scores
// become at most 48 proposed cuts, which the track stage then follows over time.
namespace orvane
{
namespace
{
constexpr float liveScore = 0.001f;
constexpr float trackerHighestFrequencyHz = 190.0f;
constexpr int firstTrackerBin = 1, lastTrackerBin = lowTrackerBinCount - 2;
constexpr int firstShortBin = 2, lastShortBin = shortBinCount - 4;
constexpr float strongScore = 4.0f;
constexpr float longPeakFloorDb = -102.0f;

// Pull of the phase-derived frequency: tolerance (octaves) and an exponent that grows from its base by
// up to its slope as the score rises from scoreStart to scoreStart + scoreRange. The tolerance is also
// the one every other refinement without a table of its own must meet.
struct PhasePullRow
{
    float upperLimitHz, toleranceOct, exponentBase, exponentSlope;
};
constexpr PhasePullRow phasePullTable[] = {
    {160.0f, 0.18f, 0.18f, 0.34f},   {600.0f, 0.12f, 0.14f, 0.3f},          {2500.0f, 0.08f, 0.1f, 0.24f},
    {8000.0f, 0.055f, 0.06f, 0.18f}, {noUpperLimitHz, 0.038f, 0.04f, 0.1f},
};
struct PhaseScoreRow
{
    float upperLimitHz, scoreStart, scoreRange;
};
constexpr PhaseScoreRow phaseScoreTable[] = {{600.0f, 1.2f, 5.8f}, {noUpperLimitHz, 0.8f, 4.2f}};

// Pull of the region's score-weighted centroid, chosen by the start frequency.
struct CentroidPullRow
{
    float upperLimitHz, exponent, toleranceOct;
};
constexpr CentroidPullRow centroidPullTable[] = {
    {160.0f, 0.44f, 0.261f},    {600.0f, 0.34f, 0.174f},          {2500.0f, 0.26f, 0.116f},
    {8000.0f, 0.18f, 0.07975f}, {noUpperLimitHz, 0.18f, 0.0551f},
};

// The long-spectrum peak searched around a frequency: bins either side.
struct LongSearchRow
{
    float upperLimitHz;
    int radiusBins;
};
constexpr LongSearchRow longSearchTable[] = {
    {300.0f, 4},
    {600.0f, 6},
    {2500.0f, 8},
    {noUpperLimitHz, 10},
};

// Short candidates look at the long spectrum only where its resolution helps.
constexpr float longRefinementLowHz = 135.0f, longRefinementHighHz = 6000.0f;

float phasePullExponent(float f, float score)
{
    const auto& scoreRow = bandRow(phaseScoreTable, f);
    const float scoreRise = smoothstep01((score - scoreRow.scoreStart) / scoreRow.scoreRange);
    const auto& row = bandRow(phasePullTable, f);
    return clamp01(row.exponentBase + row.exponentSlope * scoreRise);
}

float refinementToleranceOct(float f)
{
    return bandRow(phasePullTable, f).toleranceOct;
}

// The signal the detector listens to: the input, or the sidechain key when it is enabled (the same
// choice the scores were made with).
struct AnalysedSignal
{
    const ShortSpectrumArray& shortDb;
    const ShortSpectrumArray& shortFrequencyHz;
    const LongSpectrumArray& longDb;
    const LongSpectrumArray& longFrequencyHz;
    const LowTrackerArray& trackerDb;
};

AnalysedSignal analysedSignal(const ResonanceSuppressorDSP& engine, bool sidechain)
{
    if (sidechain)
        return {engine.sidechainShortSpectrumDb, engine.sidechainShortBinFrequencyHz, engine.sidechainLongSpectrumDb,
                engine.sidechainLongBinFrequencyHz, engine.sidechainViews.lowTrackerDb};
    return {engine.shortSpectrumDb, engine.shortBinFrequencyHz, engine.longSpectrumDb, engine.longBinFrequencyHz,
            engine.inputViews.lowTrackerDb};
}

// Builds the frame's candidates; holds what every region needs.
class CandidateSearch
{
  public:
    CandidateSearch(ResonanceSuppressorDSP& e, const SuppressorSettings& s, const TargetDrive& d)
        : engine(e), settings(s), drive(d), signal(analysedSignal(e, s.sidechainEnabled)),
          sampleRate(std::max(e.sampleRate, 1.0f)), nyquist(highestPeakShareOfRate * sampleRate),
          shortBinHz(sampleRate / static_cast<float>(shortFftSize))
    {
    }

    template <typename Insert> void addTrackerCandidates(Insert&& insert)
    {
        const auto& score = engine.smoothedTrackerScore;
        const auto& levels = signal.trackerDb;
        forEachRegion(
            score, levels, firstTrackerBin, lastTrackerBin,
            [&](int first, int last, int peak)
            {
                RegionPeak region;
                region.fromTracker = true;
                region.score = score[(size_t) peak];
                region.levelDb = levels[(size_t) peak];
                region.frequencyHz = trackerPeakFrequency(peak, region.score);
                region.familyLevelDb = shortLevelAt(region.frequencyHz);
                const auto& hz = engine.viewTables.lowTrackerFrequencyHz;
                region.regionWidthOct = std::log2(std::max(hz[(size_t) last] / hz[(size_t) first], 1.001f));
                region.widthMemoryOct = engine.trackerWidthMemory[(size_t) peak];
                PeakCandidate candidate;
                if (shapePeakCandidate(engine, settings, drive, region, signal.shortDb, signal.trackerDb, candidate))
                    insert(candidate);
            });
    }

    template <typename Insert> void addShortSpectrumCandidates(Insert&& insert)
    {
        const auto& score = engine.smoothedResonanceScore;
        const auto& levels = signal.shortDb;
        forEachRegion(
            score, levels, firstShortBin, lastShortBin,
            [&](int first, int last, int peak)
            {
                RegionPeak region;
                region.score = score[(size_t) peak];
                region.levelDb = region.familyLevelDb = levels[(size_t) peak];
                region.frequencyHz = shortPeakFrequency(first, last, peak, region.score);
                region.regionWidthOct =
                    std::log2(std::max(static_cast<float>(last) / static_cast<float>(first), 1.001f));
                region.widthMemoryOct = engine.resonanceWidthMemory[(size_t) peak];
                PeakCandidate candidate;
                if (shapePeakCandidate(engine, settings, drive, region, signal.shortDb, signal.trackerDb, candidate))
                    insert(candidate);
            });
    }

  private:
    // Runs of live scores between firstBin and lastBin (a run also ends at lastBin); the peak is the
    // highest score, ties going to the louder bin.
    template <std::size_t N, typename Visit>
    static void forEachRegion(const std::array<float, N>& score, const std::array<float, N>& levelDb, int firstBin,
                              int lastBin, Visit&& visit)
    {
        int i = firstBin;
        while (i <= lastBin)
        {
            if (!(score[(size_t) i] > liveScore))
            {
                ++i;
                continue;
            }
            const int first = i;
            int peak = i;
            for (; i <= lastBin && score[(size_t) i] > liveScore; ++i)
            {
                const float s = score[(size_t) i], best = score[(size_t) peak];
                if (s > best || (s == best && levelDb[(size_t) i] > levelDb[(size_t) peak]))
                    peak = i;
            }
            visit(first, i - 1, peak);
        }
    }

    float shortLevelAt(float f) const
    {
        const float position = clampf(f / shortBinHz, 0.0f, static_cast<float>(shortBinCount - 1));
        const int j = static_cast<int>(position);
        const int next = std::min(j, shortBinCount - 2) + 1;
        const auto& s = signal.shortDb;
        return s[(size_t) j] + (s[(size_t) next] - s[(size_t) j]) * (position - static_cast<float>(j));
    }

    // The highest long-spectrum bin near f, refined; NaN when there is none above the floor.
    float longPeakNear(float f) const
    {
        const int radius = bandRow(longSearchTable, f).radiusBins;
        const int centre = static_cast<int>(std::lround(f * static_cast<float>(longFftSize) / sampleRate));
        const int lowest = std::max(centre - radius, 1);
        const int highest = std::min(centre + radius, engine.maxLongBin - 1);
        int best = -1;
        for (int b = lowest; b <= highest; ++b)
            if (best < 0 || signal.longDb[(size_t) b] > signal.longDb[(size_t) best])
                best = b;
        if (best < 0 || !(signal.longDb[(size_t) best] > longPeakFloorDb))
            return std::numeric_limits<float>::quiet_NaN();
        return engine.estimateLongPeakFrequencyHz(signal.longDb, signal.longFrequencyHz, best);
    }

    float longPullExponent(float score) const { return score > strongScore ? 0.22f : 0.14f; }

    // Between tracker bins by a parabola in log-frequency, then drawn towards the short spectrum's
    // peak, its phase-derived frequency and the long spectrum's peak.
    float trackerPeakFrequency(int peak, float score) const
    {
        const auto& hz = engine.viewTables.lowTrackerFrequencyHz;
        const auto& t = signal.trackerDb;
        const auto p = (size_t) peak;
        const float offset = parabolicOffset(t[p - 1], t[p], t[p + 1], 0.72f);
        const float neighbourHz = offset >= 0.0f ? hz[p + 1] : hz[p - 1];
        float f = hz[p] * std::pow(neighbourHz / hz[p], std::abs(offset));
        f = limitFrequency(f, lowestPeakFrequencyHz, trackerHighestFrequencyHz);

        const auto& s = signal.shortDb;
        const int nearest = static_cast<int>(std::lround(f / shortBinHz));
        int k = std::min(std::max(nearest, 1), shortBinCount - 2);
        for (const int n : {nearest - 1, nearest + 1})
            if (n >= 1 && n <= shortBinCount - 2 && s[(size_t) n] > s[(size_t) k])
                k = n;
        const float shortOffset = parabolicOffset(s[(size_t) k - 1], s[(size_t) k], s[(size_t) k + 1],
                                                  static_cast<float>(k) * shortBinHz < 160.0f ? 0.92f : 0.72f);
        f = pullTowards(f, (static_cast<float>(k) + shortOffset) * shortBinHz, 0.13f, refinementToleranceOct(f));
        f = pullTowards(f, signal.shortFrequencyHz[(size_t) k], score > strongScore ? 0.16f : 0.1f,
                        refinementToleranceOct(f));
        f = pullTowards(f, longPeakNear(f), longPullExponent(score), refinementToleranceOct(f));
        return limitFrequency(f, lowestPeakFrequencyHz, trackerHighestFrequencyHz);
    }

    // The parabolic peak, drawn towards the region's centroid, the peak bin's phase-derived
    // frequency and, in the middle range, the long spectrum's peak.
    float shortPeakFrequency(int first, int last, int peak, float score) const
    {
        const auto& s = signal.shortDb;
        const auto p = (size_t) peak;
        const float peakBinHz = static_cast<float>(peak) * shortBinHz;
        const float offset = parabolicOffset(s[p - 1], s[p], s[p + 1], peakBinHz < 160.0f ? 0.92f : 0.72f);
        const float start =
            limitFrequency((static_cast<float>(peak) + offset) * shortBinHz, lowestPeakFrequencyHz, nyquist);
        float f = start;

        double weightSum = 0.0, weightedBins = 0.0;
        for (int j = first; j <= last; ++j)
        {
            const float relativeDb = clampf(s[(size_t) j] - s[p], -48.0f, 0.0f);
            const float binScore = std::max(engine.smoothedResonanceScore[(size_t) j], 0.0f);
            const double weight = std::max(std::pow(10.0f, relativeDb / 20.0f), 0.001f) * binScore * binScore;
            if (std::isfinite(weight))
            {
                weightSum += weight;
                weightedBins += weight * j;
            }
        }
        if (weightSum > 0.0)
        {
            const auto& row = bandRow(centroidPullTable, start);
            const float centroid = limitFrequency(static_cast<float>(weightedBins / weightSum) * shortBinHz,
                                                  lowestPeakFrequencyHz, nyquist);
            f = pullTowards(f, centroid, row.exponent, row.toleranceOct);
        }

        f = pullTowards(f, signal.shortFrequencyHz[p], phasePullExponent(f, score),
                        bandRow(phasePullTable, f).toleranceOct);
        if (f >= longRefinementLowHz && f < longRefinementHighHz)
            f = pullTowards(f, longPeakNear(f), longPullExponent(score), refinementToleranceOct(f));
        return limitFrequency(f, lowestPeakFrequencyHz, nyquist);
    }

    ResonanceSuppressorDSP& engine;
    const SuppressorSettings& settings;
    const TargetDrive& drive;
    const AnalysedSignal signal;
    const float sampleRate, nyquist, shortBinHz;
};
} // namespace

void ResonanceSuppressorDSP::updateReductionTargets(const SuppressorSettings& settings)
{
    prepareBandsAndAgeTracks();
    peakCandidateCount = 0;

    const auto drive = targetDriveFor(settings);
    if (drive.depth > 0.0f)
    {
        auto insert = [this](const PeakCandidate& candidate)
        { insertPeakCandidate(peakCandidates, peakCandidateCount, candidate); };
        CandidateSearch search(*this, settings, drive);
        search.addTrackerCandidates(insert);
        search.addShortSpectrumCandidates(insert);
    }

    updateReductionTracks(settings);
}
} // namespace orvane

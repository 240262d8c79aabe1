#include "engine/GuideCurves.h"
#include "engine/ResonanceScoreTables.h"

// The detector: for every short-spectrum bin, how strongly it is a resonance to cut and how wide it is.
// A bin must clear a level gate and a contrast threshold, be a narrow local peak (or a broad body bump
// between 150 and 600 Hz), be confirmed by the other analysis resolutions, escape harmonic and tonal
// protection, and persist; each step only multiplies or gates the score.
namespace orvane
{
namespace
{
constexpr int firstScoredBin = 2, lastScoredBin = 1021;
constexpr int lastNeighbourBin = 1023;
constexpr float lowestScoredHz = 20.0f, highestScoredFraction = 0.48f;
constexpr float neighbourFloorDb = -160.0f;

// Context refresh reloads: Precision refreshes every second frame, Live every fourth.
constexpr int precisionContextReload = 1, liveContextReload = 3;

// A guide boost of +9 dB doubles a bin's weight; the weight stays within these limits.
constexpr float guideDbPerDoubling = 9.0f, minGuideWeight = 0.03f, maxGuideWeight = 2.75f;

// Bins far below the frame level are never resonances.
struct LevelGateRow
{
    float upperLimitHz, belowFrameDb, floorDb;
};
constexpr LevelGateRow levelGateTable[] = {
    {160.0f, 52.0f, -100.0f},
    {1000.0f, 60.0f, -104.0f},
    {noUpperLimitHz, 66.0f, -108.0f},
};

// Below 125 Hz the contrast may also come from the near neighbours, and the threshold is relieved.
constexpr float lowContrastLimitHz = 125.0f;
struct LowReliefRow
{
    float upperLimitHz, reliefDb;
};
constexpr LowReliefRow lowReliefTable[] = {
    {70.0f, 1.45f},
    {100.0f, 0.95f},
    {125.0f, 0.85f},
    {noUpperLimitHz, 0.0f},
};

// Peak test: neighbourhood half-width, and the margin a peak must clear: base + sharpnessSlope * sharpness
// (both dB), up to 42 % less as Depth goes from 68 to 100 %.
struct NeighbourhoodRow
{
    float upperLimitHz;
    int halfWidth;
};
constexpr NeighbourhoodRow neighbourhoodTable[] = {
    {250.0f, 1},
    {1200.0f, 2},
    {noUpperLimitHz, 3},
};

struct PeakMarginRow
{
    float upperLimitHz, baseDb, sharpnessSlopeDb;
};
constexpr PeakMarginRow peakMarginTable[] = {
    {120.0f, 0.08f, 0.14f},  {500.0f, 0.14f, 0.14f},   {2000.0f, 0.28f, 0.24f},
    {8000.0f, 0.42f, 0.24f}, {12000.0f, 0.46f, 0.22f}, {noUpperLimitHz, 0.64f, 0.22f},
};

// Low bins have few neighbours: a broad local maximum standing above its surroundings also counts.
constexpr float lowPeakLimitHz = 125.0f, lowPeakMinLevelDb = -86.0f, lowPeakMaxTolerance = 0.95f;

// Body path: a broad bump between 150 and 600 Hz, scored against inner and outer rings of bins.
constexpr float bodyLowHz = 150.0f, bodyHighHz = 600.0f;
struct BodyWidthRow
{
    float upperLimitHz, baseOct, sharpnessSlope;
};
constexpr BodyWidthRow bodyWidthTable[] = {
    {300.0f, 0.58f, 1.0f},
    {noUpperLimitHz, 0.48f, 0.8f},
};

bool guideBandsMatch(const GuideBandSettings& a, const GuideBandSettings& b)
{
    // Ordered comparison: a NaN never matches, so it always rebuilds.
    return a.active == b.active && a.shape == b.shape && a.frequencyHz == b.frequencyHz && a.gainDb == b.gainDb &&
           a.q == b.q;
}

float guideWeightFor(float guideDb)
{
    return clampf(std::exp2(guideDb / guideDbPerDoubling), minGuideWeight, maxGuideWeight);
}

float maxOver(const ShortSpectrumArray& s, int from, int to, int skip, int lowest, int highest)
{
    float m = neighbourFloorDb;
    for (int j = std::max(from, lowest); j <= std::min(to, highest); ++j)
        if (j != skip)
            m = std::max(m, s[(std::size_t) j]);
    return m;
}

bool isStrictPeak(const ShortSpectrumArray& s, int k, float f, float margin)
{
    const float v = s[(std::size_t) k];
    const int w = bandRow(neighbourhoodTable, f).halfWidth;
    const float neighbours = maxOver(s, k - w, k + w, k, firstScoredBin, lastNeighbourBin);
    return v > s[(std::size_t) k - 1] && v >= s[(std::size_t) k + 1] && v >= neighbours + margin;
}

bool isBroadLowPeak(const ShortSpectrumArray& s, int k, float margin)
{
    const float v = s[(std::size_t) k];
    if (v < lowPeakMinLevelDb)
        return false;
    const float localMax = maxOver(s, std::max(k, 4) - 3, std::min(k, 1020) + 3, -1, 0, shortBinCount - 1);
    if (v < localMax - lowPeakMaxTolerance)
        return false;

    float sum = 0.0f;
    int count = 0;
    for (int j = 4; j <= 8; ++j)
        for (const int n : {k - j, k + j})
            if (n >= 1 && n <= lastNeighbourBin)
            {
                sum += s[(std::size_t) n];
                ++count;
            }
    const float surround = count > 0 ? sum / static_cast<float>(count) : v - 1.0f;
    return v >= surround + std::max(0.02f, 0.32f * margin);
}

// Width of a peak in octaves: how far the bins stay within `drop` dB of it and above the envelope.
float peakWidthOct(const ShortSpectrumArray& s, const ShortSpectrumArray& e, int k, float contrast, float threshold,
                   float binHz)
{
    const float level = s[(std::size_t) k] - clampf(0.54f * contrast, 1.6f, 5.2f);
    const float minExcess = std::max(0.36f * threshold, 0.35f);
    const auto passes = [&](int j)
    { return s[(std::size_t) j] > level && s[(std::size_t) j] - e[(std::size_t) j] > minExcess; };

    int lower = k;
    for (int j = k - 1; j >= firstScoredBin && passes(j); --j)
        lower = j;
    int upper = k;
    for (int j = k + 1; j <= lastNeighbourBin && passes(j); ++j)
        upper = j;

    const float fLow = std::max(static_cast<float>(lower) * binHz, lowestScoredHz);
    const float fHigh = std::max(static_cast<float>(upper) * binHz, 1.001f * fLow);
    return std::log2(fHigh / fLow);
}

// Level of the bins around k (inner ring, spectrum) above the envelope further out (outer ring), in dB.
float bodyExcessDb(const ShortSpectrumArray& s, const ShortSpectrumArray& e, int k)
{
    const int innerRadius = std::min(k / 55, 16) + 2;
    const int outerRadius = std::max(std::min(k / 15 + 8, 74), innerRadius + 4);
    float innerSum = 0.0f, innerWeight = 0.0f, outerSum = 0.0f, outerWeight = 0.0f;
    for (int j = -outerRadius; j <= outerRadius; ++j)
    {
        const int n = k + j;
        if (n < firstScoredBin || n >= shortBinCount)
            continue;
        const int distance = std::abs(j);
        const float w = 1.0f / (1.0f + 0.22f * static_cast<float>(distance));
        if (distance <= innerRadius)
        {
            innerSum += w * s[(std::size_t) n];
            innerWeight += w;
        }
        else
        {
            outerSum += w * e[(std::size_t) n];
            outerWeight += w;
        }
    }
    if (innerWeight <= 0.0f || outerWeight <= 0.0f)
        return 0.0f;
    return innerSum / innerWeight - outerSum / outerWeight;
}
} // namespace

void ResonanceSuppressorDSP::resetResonanceScores()
{
    guideCacheValid = false;
    guideCacheSettings = {};
    for (auto* a :
         {&guideDbPerBin, &guideWeightPerBin, &resonanceScore, &resonanceWidthOct, &scoreMemory, &scoreConfidence,
          &highBandScoreMemory, &highBandConfidence, &smoothedResonanceScore, &resonanceWidthMemory})
        a->fill(0.0f);
    for (auto* a : {&guideDbPerTrackerBin, &guideWeightPerTrackerBin, &trackerResonanceScore, &trackerResonanceWidthOct,
                    &smoothedTrackerScore, &trackerWidthMemory})
        a->fill(0.0f);
}

void ResonanceSuppressorDSP::updateGuideCache(const SuppressorSettings& settings)
{
    if (guideCacheValid)
    {
        bool unchanged = true;
        for (int b = 0; b < numGuideBands; ++b)
            unchanged = unchanged && guideBandsMatch(settings.guides[(size_t) b], guideCacheSettings[(size_t) b]);
        if (unchanged)
            return;
    }

    const float binHz = sampleRate / static_cast<float>(shortFftSize);
    for (int k = 0; k < shortBinCount; ++k)
    {
        const float g = guideDbAtFrequency(settings, static_cast<float>(k) * binHz);
        guideDbPerBin[(size_t) k] = g;
        guideWeightPerBin[(size_t) k] = guideWeightFor(g);
    }
    for (int i = 0; i < lowTrackerBinCount; ++i)
    {
        const float g = guideDbAtFrequency(settings, viewTables.lowTrackerFrequencyHz[(size_t) i]);
        guideDbPerTrackerBin[(size_t) i] = g;
        guideWeightPerTrackerBin[(size_t) i] = guideWeightFor(g);
    }
    guideCacheSettings = settings.guides;
    guideCacheValid = true;
}

void ResonanceSuppressorDSP::updateContextAndScoresForCurrentFrame(const SuppressorSettings& settings)
{
    // Tonal context: the searches run on a cadence, the decays every frame so they fade steadily.
    invalidateHarmonicFamilyCache();
    if (contextCountdown >= 1)
    {
        --contextCountdown;
        decayTonalContext();
    }
    else
    {
        contextCountdown = settings.liveMode ? liveContextReload : precisionContextReload;
        refreshTonalContext(settings);
    }

    updateGuideCache(settings);

    resonanceScore.fill(0.0f);
    resonanceWidthOct.fill(0.0f);
    trackerResonanceScore.fill(0.0f);
    trackerResonanceWidthOct.fill(0.0f);

    const ScoreInputs in = scoreInputsFor(*this, settings.sidechainEnabled);
    const auto& S = in.spectrumDb;
    const auto& E = in.envelopeDb;
    const auto& views = in.views;
    const auto& tables = viewTables;
    const ScoreDrive drive = scoreDriveFor(settings, views.spectralFlatnessDb);
    const float d = drive.depth, s = drive.sensitivity, h = drive.sharpness, q = drive.widthSharpness;
    const float D = drive.deepCut, Fl = drive.noisiness;
    const float peakThreshold = 8.1f - 6.1f * s - 1.45f * d * d - 2.65f * D;
    const float bodyThreshold = 5.8f - 4.4f * s - 1.15f * d * d - 2.1f * D;
    const float frameLevel = in.frameLevelDb;
    const float binHz = sampleRate / static_cast<float>(shortFftSize);
    const float highestHz = highestScoredFraction * sampleRate;

    for (int k = firstScoredBin; k <= lastScoredBin; ++k)
    {
        const auto bin = (size_t) k;
        const float f = static_cast<float>(k) * binHz;
        if (f < lowestScoredHz || f > highestHz)
            continue;

        const float v = S[bin];
        const auto& gate = bandRow(levelGateTable, f);
        if (v < std::max(frameLevel - gate.belowFrameDb, gate.floorDb))
            continue;

        const auto& band = bandRow(scoreBandTable, f);
        const float g = guideDbPerBin[bin];
        const float gw = guideWeightPerBin[bin];
        const float nearContrast = f < lowContrastLimitHz ? calculateLowFrequencyContrastDb(S, k) : 0.0f;
        const float C = std::max(v - E[bin], nearContrast);
        const float lf = bandRow(lowReliefTable, f).reliefDb;
        const float contrastThreshold = peakThreshold + band.thresholdRaiseDb - 0.34f * g - lf;

        bool peak = false;
        if (C > contrastThreshold)
        {
            const auto& marginRow = bandRow(peakMarginTable, f);
            const float margin = (marginRow.sharpnessSlopeDb * h + marginRow.baseDb) * (1.0f - 0.42f * D);
            peak = isStrictPeak(S, k, f, margin) || (f < lowPeakLimitHz && isBroadLowPeak(S, k, margin));
        }

        float score = 0.0f, K = 0.0f;
        if (peak)
        {
            K = peakWidthOct(S, E, k, C, contrastThreshold, binHz);
            const float maxWidth = maxWidthOct(f, q);
            if (K > 0.0f && K <= maxWidth)
                score = (C - contrastThreshold) * band.scoreWeight * gw * widthShape(K, maxWidth);
        }

        if (f >= bodyLowHz && f < bodyHighHz && band.bodyWeight > 0.0f)
        {
            const float body = bodyExcessDb(S, E, k);
            const float sideMean = 0.5f * (S[(size_t) std::max(k, 5) - 3] + S[(size_t) std::min(k, 1019) + 3]);
            const float pk = peak ? 1.0f : clampf(0.48f + 0.16f * (v - sideMean), 0.28f, 1.0f);
            const float bodyThr = 0.38f * band.thresholdRaiseDb + bodyThreshold - 0.28f * g - 0.58f * lf;
            const float bodyScore =
                band.bodyWeight * std::max(0.0f, body - bodyThr) * band.scoreWeight * gw * pk * (0.44f + 0.42f * D);
            if (bodyScore > score)
            {
                score = bodyScore;
                const auto& widthRow = bandRow(bodyWidthTable, f);
                K = widthRow.baseOct - widthRow.sharpnessSlope * q;
            }
        }

        score = confirmByOtherResolutions(score, k, f, C, K, views, tables, Fl);

        // The protection estimators are the detector's expensive part: only for surviving bins.
        if (score > 0.0f)
        {
            const float ta = tonalAnchorProtectionAtFrequency(f, K);
            const float pc = partialContextProtectionAtFrequency(f, K);
            const HarmonicFamilyContext family = cachedHarmonicFamilyContext(S, f, v, K);
            const float prot = std::max({family.protection, pc, ta}) * familyRelief(family, f);
            score *= protectionFactor(prot, K, f);
        }

        resonanceScore[bin] = score;
        resonanceWidthOct[bin] = K;
    }

    confirmScoresOverTime(resonanceScore, resonanceWidthOct, scoreMemory, scoreConfidence, binHz, analysisHopSamples);
    confirmHighBandPersistence(resonanceScore, resonanceWidthOct, highBandScoreMemory, highBandConfidence, binHz,
                               analysisHopSamples, D, !settings.liveMode);
    smoothScoresWithWidthMemory(resonanceScore, resonanceWidthOct, smoothedResonanceScore, resonanceWidthMemory, binHz,
                                analysisHopSamples, h);

    updateLowTrackerScores(settings);
}
} // namespace orvane

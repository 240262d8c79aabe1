/*
 * Turns the tracker levels of one hop into resonance scores, then smooths them over time. Each
 * interior tracker passes a chain of early exits, from level gate and guide through contrast
 * threshold and peak test to width limit, and the survivors store a score and a width. A tracker
 * that drops out writes nothing, so trackerResonanceScore must be cleared before each call or an
 * old score would be smoothed again. Levels, envelopes, prominences and guide arrays must be
 * current by then. The second loop moves the smoothed score towards the raw one and decides which
 * width is remembered.
 */
#include "engine/ResonanceScoreTables.h"
#include "engine/ViewStages.h"

// Resonance scores on the 56 low-frequency trackers, where the short spectrum has too few bins to
// tell a room mode from a bass note. Thresholds favour modes between about 45 and 280 Hz; the coarse
// and long prominences confirm, and the trackers' own harmonics protect.
namespace orvane
{
namespace
{
// The end trackers are not scored, because isTrackerPeak reads the neighbour on each side without
// a range check.
constexpr int firstScoredTracker = 1, lastScoredTracker = lowTrackerBinCount - 2;
constexpr int lastTracker = lowTrackerBinCount - 1;
constexpr float neighbourFloorDb = -160.0f;
constexpr int referenceHop = 256;
constexpr float liveScore = 0.001f;

// A guide cut this deep switches the tracker bins under it off rather than weighting them down.
constexpr float guideSkipBelowDb = -20.0f;

struct TrackerGateRow
{
    float upperLimitHz, belowFrameDb, floorDb;
};
// The higher of the two limits applies. At 70 Hz a frame level of -30 dB sets the gate at -69 dB,
// while a frame level of -60 dB would set it at -99 dB, so the floor of -92 dB holds.
constexpr TrackerGateRow trackerGateTable[] = {
    {55.0f, 39.0f, -88.0f},
    {80.0f, 39.0f, -92.0f},
    {100.0f, 46.0f, -92.0f},
    {noUpperLimitHz, 46.0f, -96.0f},
};

// Neighbour contrast: weighted mean over offsets 2..9 on either side.
constexpr int contrastInnerOffset = 2, contrastOuterOffset = 9;

// Peak tolerance by band, widened by sharpness.
struct TrackerPeakRow
{
    float upperLimitHz, toleranceDb;
};
constexpr TrackerPeakRow trackerPeakTable[] = {
    {55.0f, 0.02f},
    {100.0f, 0.034f},
    {noUpperLimitHz, 0.05f},
};
constexpr int peakNeighbourhood = 3;

// Long prominence is read up to 6 kHz, from 45 Hz.
constexpr float longSupportLowHz = 45.0f, longSupportHighHz = 6000.0f;

constexpr float minWidthOct = 0.045f, maxWidthOctLimit = 1.45f;

// Protection from the tracker's own harmonics, anchors and the harmonic family.
struct TrackerProtectionRow
{
    float upperLimitHz, strength, floor;
};
// Strength scales how far protection lowers the first factor of the score, and floor is the least
// that factor can become, so full protection still leaves part of a score. The floor rises and the
// strength falls towards higher bands.
constexpr TrackerProtectionRow trackerProtectionTable[] = {
    {80.0f, 0.62f, 0.16f},   {140.0f, 0.68f, 0.16f},  {160.0f, 0.52f, 0.16f},         {300.0f, 0.52f, 0.24f},
    {1200.0f, 0.36f, 0.30f}, {2500.0f, 0.28f, 0.34f}, {noUpperLimitHz, 0.18f, 0.44f},
};

// Output smoothing per 256-sample hop: release about ten times slower than attack.
struct TrackerSmoothingRow
{
    float upperLimitHz, attack, release;
};
constexpr TrackerSmoothingRow trackerSmoothingTable[] = {
    {45.0f, 0.105f, 0.022f},
    {55.0f, 0.15f, 0.022f},
    {100.0f, 0.19f, 0.03f},
    {noUpperLimitHz, 0.22f, 0.04f},
};

// Offset 1 is left out because a peak also raises the trackers beside it. Near an end the mean
// rests on the trackers that exist, and any is false if there were none.
float trackerNeighbourMean(const LowTrackerArray& t, int i, bool& any)
{
    float sum = 0.0f, weight = 0.0f;
    for (int offset = contrastInnerOffset; offset <= contrastOuterOffset; ++offset)
    {
        const float w = 1.0f / (1.0f + 0.3f * static_cast<float>(offset));
        for (const int n : {i - offset, i + offset})
            if (n >= 0 && n <= lastTracker)
            {
                sum += w * t[(std::size_t) n];
                weight += w;
            }
    }
    any = weight > 0.0f;
    return any ? sum / weight : 0.0f;
}

// Accepts a tracker slightly below its neighbours, so a flat top shared by several trackers is not
// lost. With a tolerance of 0.05 dB an adjacent tracker may be 0.05 dB higher, and one two or
// three places away 0.09 dB.
bool isTrackerPeak(const LowTrackerArray& t, int i, float tolerance)
{
    const float v = t[(std::size_t) i];
    float neighbours = neighbourFloorDb;
    for (int n = std::max(i - peakNeighbourhood, 0); n <= std::min(i + peakNeighbourhood, lastTracker); ++n)
        if (n != i)
            neighbours = std::max(neighbours, t[(std::size_t) n]);
    return v >= t[(std::size_t) i - 1] - tolerance && v >= t[(std::size_t) i + 1] - tolerance &&
           v >= neighbours - 1.8f * tolerance;
}

// Interpolates linearly between long bins. Below the lower limit it returns 0, so the long
// spectrum adds no support there.
float longProminenceAt(const LongSpectrumArray& prominence, float frequencyHz, float sampleRate)
{
    if (frequencyHz < longSupportLowHz)
        return 0.0f;
    const float x =
        std::min({0.48f * sampleRate, longSupportHighHz, frequencyHz}) * static_cast<float>(longFftSize) / sampleRate;
    const int j = std::min(std::max(static_cast<int>(std::floor(x)), 0), longBinCount - 1);
    // At the last bin next equals j, so the value is held instead of read past the end.
    const int next = std::min(j, longBinCount - 2) + 1;
    return prominence[(std::size_t) j] +
           (prominence[(std::size_t) next] - prominence[(std::size_t) j]) * (x - static_cast<float>(j));
}

float shortSpectrumAt(const ShortSpectrumArray& s, float frequencyHz, float sampleRate)
{
    const float p = clampf(frequencyHz * static_cast<float>(shortFftSize) / sampleRate, 0.0f,
                           static_cast<float>(shortBinCount - 1));
    const int j = static_cast<int>(std::floor(p));
    const int next = std::min(j, shortBinCount - 2) + 1;
    return s[(std::size_t) j] + (s[(std::size_t) next] - s[(std::size_t) j]) * (p - static_cast<float>(j));
}
} // namespace

void ResonanceSuppressorDSP::updateLowTrackerScores(const SuppressorSettings& settings)
{
    const ScoreInputs in = scoreInputsFor(*this, settings.sidechainEnabled);
    const auto& views = in.views;
    const auto& T = views.lowTrackerDb;
    const auto& Env = views.lowTrackerEnvelopeDb;
    const auto& trackerHz = viewTables.lowTrackerFrequencyHz;
    const ScoreDrive drive = scoreDriveFor(settings, views.spectralFlatnessDb);
    const float d = drive.depth, s = drive.sensitivity, h = drive.sharpness, q = drive.widthSharpness;
    const float D = drive.deepCut, Fl = drive.noisiness;
    // Sensitivity, depth and deep cut all lower the contrast needed. With s and d at 0.5 and D at
    // 0 it is 5.1 - 1.5 - 0.105, about 3.5 dB.
    const float baseThreshold = 5.1f - 3.0f * s - 0.42f * d * d - 0.82f * D;
    const float fs = sampleRate;

    for (int i = firstScoredTracker; i <= lastScoredTracker; ++i)
    {
        const auto bin = (std::size_t) i;
        const float f = trackerHz[bin];
        const float level = T[bin];

        const auto& gate = bandRow(trackerGateTable, f);
        if (level < std::max(in.frameLevelDb - gate.belowFrameDb, gate.floorDb))
            continue;

        const auto& band = bandRow(scoreBandTable, f);
        const float g = guideDbPerTrackerBin[bin];
        // Written as a negation so that a NaN guide also skips the tracker.
        if (!(g >= guideSkipBelowDb))
            continue;
        const float gw = guideWeightPerTrackerBin[bin];
        // Only a positive guide lowers the threshold; a negative one acts through its weight gw in
        // the score.
        const float gB = std::max(g, 0.0f);

        bool anyNeighbour = false;
        const float neighbourMean = trackerNeighbourMean(T, i, anyNeighbour);
        const float wm = anyNeighbour ? 0.92f * (level - neighbourMean) : 0.0f;
        const float e = level - Env[bin];
        // The larger of neighbour contrast and height above the envelope counts, so a peak that
        // only one of them shows can still pass.
        const float C = std::max(wm, e);

        // 0 below 45 Hz, 1 between about 82 and 210 Hz, 0 above 280 Hz.
        const float bw = smoothstep01((f - 45.0f) / 37.0f) * (1.0f - smoothstep01((f - 210.0f) / 70.0f));

        // Crossfades the two coarse analyses by noisiness: A alone at Fl = 1, B alone at Fl = 0.
        const float cv = Fl * interpolateCoarseArray(views.coarseProminenceA, viewTables.coarseCentreHzA, f) +
                         (1.0f - Fl) * interpolateCoarseArray(views.coarseProminenceB, viewTables.coarseCentreHzB, f);
        const float coarseSupport = prominenceSupport(cv, f, Fl);
        const float longSupport = prominenceSupport(longProminenceAt(views.longProminence, f, fs), f, Fl);
        const float support = std::max(coarseSupport, longSupport);

        // Inside the favoured range the threshold drops further. With bw = 1, support 0.5 and no
        // guide boost or deep cut it falls by 0.43 + 0.55 = 0.98 dB.
        const float thr = baseThreshold + 0.42f * band.thresholdRaiseDb - 0.26f * gB -
                          bw * (0.86f * support + 0.55f + 0.035f * gB + 0.48f * D);
        if (C <= thr)
            continue;

        // A modal peak needs clear contrast and its own rise above the envelope, so neighbour
        // contrast alone cannot make one.
        const bool modal = bw > 0.0f && C > thr + 0.95f && e > 0.54f * thr + 0.35f;
        const bool supported = bw > 0.0f && support > 0.4f && C > thr - 0.16f;
        // Confirmation is lenient in three places below: the peak test is waived, a wider run is
        // allowed and the shape has a lower bound.
        const bool confirmed = modal || supported;

        const float tolerance = bandRow(trackerPeakTable, f).toleranceDb + 0.035f * h;
        if (!isTrackerPeak(T, i, tolerance) && !confirmed)
            continue;

        // The width is measured this far below the peak: 2.9 dB for C = 5, and never more than 4.8
        // dB, so a tall peak does not take in its whole skirt.
        const float lvl = level - clampf(0.58f * C, 1.35f, 4.8f);
        const float minExcess = std::max(0.3f * thr, 0.22f);
        // A tracker belongs to the run only if it is close to the peak's level and also rises
        // above its own envelope. Both walks stop at the first failure, so the run is contiguous.
        const auto passes = [&](int j)
        { return T[(std::size_t) j] > lvl && T[(std::size_t) j] - Env[(std::size_t) j] > minExcess; };
        int lower = i;
        for (int j = i - 1; j >= 0 && passes(j); --j)
            lower = j;
        int upper = i;
        for (int j = i + 1; j <= lastTracker && passes(j); ++j)
            upper = j;
        const float fLow = trackerHz[(std::size_t) lower];
        // A run of one tracker has equal ends; the factor keeps the ratio above 1, and the clamp
        // then gives it the minimum width.
        const float fHigh = std::max(trackerHz[(std::size_t) upper], 1.001f * fLow);
        const float K = clampf(std::log2(fHigh / fLow), minWidthOct, maxWidthOctLimit);

        const float maxWidth = maxWidthOct(f, q);
        // Runs much wider than the band allows are taken for broad tone rather than a resonance; a
        // confirmed one gets 42 percent of slack instead of 12.
        if (K > maxWidth * (confirmed ? 1.42f : 1.12f))
            continue;
        float shape = widthShape(K, maxWidth);
        if (confirmed)
            shape = std::max(shape, 0.72f);

        // A bin of shape 0 scores 0 but still runs the protection estimators and stores its width: its
        // family context fills the cache entry that later bins on the same short bin read.
        const float hl = estimateLowTrackerHarmonicSupport(T, f, level);
        const float ta = tonalAnchorProtectionAtFrequency(f, K);
        // The level comes from the short spectrum, not the tracker, because the family's members
        // are read from that spectrum and must be compared on the same scale.
        const HarmonicFamilyContext family =
            cachedHarmonicFamilyContext(in.spectrumDb, f, shortSpectrumAt(in.spectrumDb, f, fs), K);
        const float relief = familyRelief(family, f);
        const auto& protection = bandRow(trackerProtectionTable, f);
        // The strongest of the three protections acts, scaled by relief, and a wide run loses
        // more. At 120 Hz, protection 0.5 with relief 1 and no width loss gives 1 - 0.68 * 0.5 =
        // 0.66.
        const float factor1 = clampf(1.0f - protection.strength * std::max({family.protection, ta, hl}) * relief -
                                         0.36f * ramp(K, 0.42f, 0.95f),
                                     protection.floor, 1.0f);
        // The trackers' own harmonic support hl is left out here and acts through factor1 alone.
        const float factor2 = protectionFactor(std::max(family.protection, ta) * relief, K, f);

        // The excess over the threshold is scaled by band, guide, shape and both protections, then
        // raised in the favoured range: bw = 1, support 0.5 and D = 0 give a gain of 1.49.
        trackerResonanceScore[bin] = (C - thr) * band.scoreWeight * gw * shape * factor1 * factor2 *
                                     (1.0f + bw * (0.28f + 0.42f * support) + D * (0.24f + 0.34f * bw));
        trackerResonanceWidthOct[bin] = K;
    }

    // Covers the end trackers and the skipped ones too, so their smoothed scores can decay.
    for (int i = 0; i < lowTrackerBinCount; ++i)
    {
        const auto bin = (std::size_t) i;
        const auto& row = bandRow(trackerSmoothingTable, trackerHz[bin]);
        const float score = trackerResonanceScore[bin];
        float& y = smoothedTrackerScore[bin];
        // Rising and falling scores use different rates, and more sharpness slows both.
        const float rate = clamp01(score > y ? row.attack * (1.0f - 0.3f * h) : row.release * (1.0f - 0.24f * h));
        y = snap(y + adaptToHop(rate, analysisHopSamples, referenceHop) * (score - y));
        // The width follows a live score and is then held through the release, so a fading cut
        // keeps its last width. It is forgotten once the smoothed score is exactly zero.
        if (score > liveScore)
            trackerWidthMemory[bin] = trackerResonanceWidthOct[bin];
        else if (y == 0.0f)
            trackerWidthMemory[bin] = 0.0f;
    }
}
} // namespace orvane

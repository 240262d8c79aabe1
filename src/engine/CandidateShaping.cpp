#include "engine/CandidateShaping.h"

#include "engine/GuideCurves.h"
#include "engine/ResonanceScoreTables.h"
#include "processor/ParameterTable.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float guideSkipBelowDb = -20.0f;
constexpr float minimumCutDb = 0.035f;
constexpr float minimumWidthOct = 0.055f, maximumWidthOct = 1.45f;
constexpr float minimumCutQ = 0.45f, maximumCutQ = 30.0f;

// By band: a cut's weight, the factor its width's Q is scaled by, and its cap in dB.
struct CutBandRow
{
    float upperLimitHz, weight, qFactor, cap;
};
constexpr CutBandRow cutBandTable[] = {
    {45.0f, 0.16f, 0.78f, 1.2f},          {60.0f, 0.38f, 0.78f, 3.8f},   {80.0f, 0.48f, 0.76f, 5.6f},
    {115.0f, 0.58f, 0.72f, 6.2f},         {150.0f, 0.62f, 0.68f, 6.8f},  {300.0f, 0.58f, 0.54f, 6.2f},
    {600.0f, 0.5f, 0.62f, 4.0f},          {1200.0f, 0.44f, 0.92f, 3.4f}, {2500.0f, 0.5f, 0.98f, 4.0f},
    {4000.0f, 0.9f, 1.08f, 7.2f},         {8000.0f, 0.82f, 1.02f, 6.4f}, {12000.0f, 0.96f, 0.96f, 8.0f},
    {noUpperLimitHz, 0.72f, 0.86f, 6.4f},
};

// Protection factor: the weight of a wide resonance (over a width range), the weight of family and
// anchor protection, and the floor.
struct CutProtectionRow
{
    float upperLimitHz, wideWeight, protectionWeight, floor, wideRangeOct;
};
constexpr CutProtectionRow cutProtectionTable[] = {
    {160.0f, 0.44f, 0.66f, 0.16f, 0.57f},  {300.0f, 0.4f, 0.58f, 0.26f, 0.57f},
    {600.0f, 0.36f, 0.48f, 0.38f, 0.24f},  {1200.0f, 0.3f, 0.44f, 0.36f, 0.24f},
    {2500.0f, 0.18f, 0.34f, 0.34f, 0.24f}, {8000.0f, 0.18f, 0.24f, 0.34f, 0.24f},
    {12000.0f, 0.1f, 0.36f, 0.26f, 0.24f}, {noUpperLimitHz, 0.1f, 0.44f, 0.22f, 0.24f},
};

// How much a wide resonance counts as broad (not narrow) content, by band.
struct NarrownessRow
{
    float upperLimitHz, weight;
};
constexpr NarrownessRow narrownessTable[] = {
    {160.0f, 0.42f},
    {600.0f, 0.66f},
    {1200.0f, 0.38f},
    {noUpperLimitHz, 0.12f},
};

// Share of the cut and of its cap: slope * strength + base, the strength rising smoothly with the score.
struct DepthRow
{
    float upperLimitHz, cutSlope, capSlope, cutBase, capBase;
};
constexpr DepthRow depthTable[] = {
    {45.0f, 0.18f, 0.18f, 0.14f, 0.1f},    {60.0f, 0.35f, 0.38f, 0.46f, 0.42f},
    {85.0f, 0.34f, 0.4f, 0.58f, 0.52f},    {125.0f, 0.28f, 0.32f, 0.68f, 0.62f},
    {160.0f, 0.22f, 0.26f, 0.74f, 0.7f},   {300.0f, 0.18f, 0.2f, 0.72f, 0.68f},
    {600.0f, 0.16f, 0.18f, 0.62f, 0.58f},  {1200.0f, 0.16f, 0.18f, 0.68f, 0.62f},
    {2500.0f, 0.14f, 0.18f, 0.78f, 0.72f}, {noUpperLimitHz, 0.0f, 0.0f, 1.0f, 1.0f},
};

// Band factor: the lowest octave is cut lightly.
struct BandFactorRow
{
    float upperLimitHz, factor;
};
constexpr BandFactorRow trackerBandFactorTable[] = {
    {45.0f, 0.24f}, {55.0f, 0.7f}, {80.0f, 0.96f}, {125.0f, 1.16f}, {noUpperLimitHz, 1.18f},
};
constexpr BandFactorRow shortBandFactorTable[] = {
    {45.0f, 0.24f}, {70.0f, 0.86f}, {115.0f, 1.1f}, {125.0f, 1.16f}, {noUpperLimitHz, 1.18f},
};

// Precision mode raises Q by up to the sharpening share for peaks narrower than narrowWidthOct, fading
// out at wideWidthOct: narrow high peaks get a sharper filter.
struct PrecisionQRow
{
    float upperLimitHz, narrowWidthOct, wideWidthOct, sharpening;
};
constexpr PrecisionQRow precisionQTable[] = {
    {600.0f, 0.54f, 1.0f, 0.0f},    {1200.0f, 0.38f, 0.72f, 0.0f}, {2500.0f, 0.38f, 0.72f, 0.06f},
    {8000.0f, 0.24f, 0.48f, 0.12f}, {12000.0f, 0.14f, 0.3f, 0.2f}, {noUpperLimitHz, 0.14f, 0.3f, 0.26f},
};

// Precision purity: wide or protected candidates lose depth unless their score is high.
struct PurityRow
{
    float upperLimitHz, widthLowOct, widthHighOct, scoreLow, scoreHigh;
    float trackerProtectionWeight, protectionWeight, widthWeight, floor;
};
constexpr PurityRow purityTable[] = {
    {160.0f, 0.92f, 1.36f, 4.8f, 13.0f, 0.22f, 0.28f, 0.18f, 0.74f},
    {600.0f, 0.54f, 0.86f, 4.8f, 13.0f, 0.40f, 0.40f, 0.32f, 0.62f},
    {2500.0f, 0.34f, 0.62f, 4.4f, 11.5f, 0.48f, 0.48f, 0.42f, 0.54f},
    {8000.0f, 0.22f, 0.44f, 4.4f, 11.5f, 0.56f, 0.56f, 0.52f, 0.46f},
    {12000.0f, 0.15f, 0.30f, 4.8f, 12.0f, 0.68f, 0.68f, 0.68f, 0.44f},
    {noUpperLimitHz, 0.10f, 0.24f, 5.8f, 14.0f, 0.76f, 0.76f, 0.76f, 0.34f},
};
constexpr float purityFreeBelowHz = 45.0f;

// Tracker level at any frequency inside the tracker range, linear in log-frequency.
float trackerLevelAt(const LowTrackerArray& levelDb, const LowTrackerArray& frequencyHz, float f)
{
    constexpr int last = lowTrackerBinCount - 1;
    const float lowest = std::max(frequencyHz[0], 1.0f);
    const float highest = std::max(frequencyHz[(size_t) last], lowest);
    const float x = clampf(f, lowest, highest);
    const float position = static_cast<float>(last) * (std::log(x) - std::log(lowest)) /
                           std::max(std::log(highest) - std::log(lowest), 0.0001f);
    const int j = std::min(std::max(static_cast<int>(position), 0), last);
    const int next = std::min(j, last - 1) + 1;
    return levelDb[(size_t) j] + (levelDb[(size_t) next] - levelDb[(size_t) j]) * (position - static_cast<float>(j));
}

float cutQ(float widthOct, float qFactor, const TargetDrive& drive, float f)
{
    const float r = widthOct < 0.025f ? 1.0174797f : std::exp2(std::min(widthOct, 1.4f));
    float q = clampf(qFactor * std::sqrt(r) / std::max(r - 1.0f, 0.001f) * drive.qSharpening, minimumCutQ, maximumCutQ);
    if (drive.precision)
    {
        const auto& row = bandRow(precisionQTable, f);
        q = clampf(q * (1.0f + row.sharpening * (1.0f - ramp(widthOct, row.narrowWidthOct, row.wideWidthOct))),
                   minimumCutQ, maximumCutQ);
    }
    return finiteOr(q, minimumCutQ);
}
} // namespace

TargetDrive targetDriveFor(const SuppressorSettings& settings)
{
    TargetDrive drive;
    const float d = clamp01(finiteOr(settings.depth, 0.0f) / 100.0f);
    const float deep = smoothstep01((d - 0.68f) / 0.32f);
    const float h = clamp01(finiteOr(settings.sharpness, 0.0f) / 100.0f);
    const auto& maxCutRange = parameterRow(ParameterIndex::maxCut).range;
    const float maxCutSetting =
        clampf(finiteOr(settings.maxCutDb, maxCutRange.start), maxCutRange.start, maxCutRange.end);

    drive.depth = d;
    drive.deepCut = deep;
    drive.widthSharpness = 0.22f * h;
    drive.maxCutDb = std::min(maxCutSetting * clampf(0.28f + 0.66f * std::pow(d, 0.74f) + 0.12f * deep, 0.24f, 1.0f),
                              0.8f + 38.0f * d + 18.0f * deep);
    drive.depthGain = 0.12f + 1.32f * std::pow(d, 0.7f) + 2.75f * d * d + 5.4f * deep;
    drive.qSharpening = 0.88f + 1.25f * h;
    drive.precision = !settings.liveMode;
    return drive;
}

bool shapePeakCandidate(ResonanceSuppressorDSP& engine, const SuppressorSettings& settings, const TargetDrive& drive,
                        const RegionPeak& peak, const ShortSpectrumArray& spectrumDb, const LowTrackerArray& trackerDb,
                        PeakCandidate& candidate)
{
    const float f = peak.frequencyHz;
    const float score = peak.score;
    const float d = drive.depth, deep = drive.deepCut;
    const auto& band = bandRow(cutBandTable, f);

    const float guideDb = guideDbAtFrequency(settings, f);
    if (!(guideDb >= guideSkipBelowDb))
        return false;
    const float guideWeight =
        clampf(std::exp2(std::min(guideDb, 0.0f) / 9.0f) * std::exp2(std::max(guideDb, 0.0f) / 14.0f), 0.18f, 2.35f);

    const float regionWidth = finiteOr(peak.regionWidthOct, 0.0f);
    const float memoryWidth = peak.widthMemoryOct > 0.0f ? finiteOr(peak.widthMemoryOct, regionWidth) : regionWidth;
    const float w = clampf(std::max(0.64f * regionWidth, memoryWidth), minimumWidthOct, maximumWidthOct);
    if (w > 1.1f * maxWidthOct(f, drive.widthSharpness))
        return false;

    // Depth terms, which do not depend on the protection.
    const float strength = smoothstep01((score - 2.8f) / 4.8f);
    const auto& depthRow = bandRow(depthTable, f);
    const float cutShare = strength * depthRow.cutSlope + depthRow.cutBase;
    const float capShare = strength * depthRow.capSlope + depthRow.capBase;
    float bandFactor, lowBoost, capScale, guideCap, shapeClamp;
    if (peak.fromTracker)
    {
        bandFactor = bandRow(trackerBandFactorTable, f).factor;
        lowBoost = f >= 45.0f ? 1.0f + 0.42f * deep : 1.0f;
        capScale = 0.28f + 1.32f * d + 0.76f * deep;
        guideCap = guideWeight + 0.05f * deep;
        shapeClamp = clampf(0.38f * band.weight + 0.7f, 0.54f, 1.22f);
    }
    else
    {
        bandFactor = bandRow(shortBandFactorTable, f).factor;
        lowBoost = f >= 45.0f && f < 220.0f ? 1.0f + 0.36f * deep : 1.0f;
        capScale = 0.24f + 1.46f * d + 1.05f * deep;
        guideCap = guideWeight + 0.08f * deep;
        shapeClamp = clampf(0.44f * band.weight + 0.76f, 0.58f, 1.42f);
    }
    const float cap = capShare * std::min(band.cap * capScale * guideCap, shapeClamp * drive.maxCutDb * guideCap);

    // The family context is read first and always: it fills the per-bin cache that later candidates of
    // this frame read, so whether it is asked must not depend on what follows.
    const auto family = engine.cachedHarmonicFamilyContext(spectrumDb, f, peak.familyLevelDb, w);

    // The cut with purity and protection factor at their largest, 1, in the cut's own order of float
    // operations. With every factor non-negative each rounded product only grows with its left factor,
    // so this bounds the cut from above: a candidate whose bound stays under the minimum cut is dropped
    // without the other protection estimators (which change no state).
    const float cutBound = std::min(
        1.0f * 1.0f * cutShare * guideWeight * band.weight * score * drive.depthGain * bandFactor * lowBoost, cap);
    const bool factorsNonNegative = cutShare >= 0.0f && score >= 0.0f && drive.depthGain >= 0.0f;
    if (candidateCutBoundEnabled && factorsNonNegative && !(cutBound >= minimumCutDb))
        return false;

    // Protection: the strongest of family membership, partial context, anchors and, inside the
    // tracker's range, the tracker's own harmonics.
    const float anchor = engine.tonalAnchorProtectionAtFrequency(f, w);
    const float partial = engine.partialContextProtectionAtFrequency(f, w);
    const auto& trackerHz = engine.viewTables.lowTrackerFrequencyHz;
    float trackerHarmonics = 0.0f;
    if (peak.fromTracker)
        trackerHarmonics = engine.estimateLowTrackerHarmonicSupport(trackerDb, f, peak.levelDb);
    else if (f <= trackerHz[(size_t) lowTrackerBinCount - 1])
        trackerHarmonics =
            engine.estimateLowTrackerHarmonicSupport(trackerDb, f, trackerLevelAt(trackerDb, trackerHz, f));
    const float protection = clamp01(
        finiteOr(familyRelief(family, f) * std::max({family.protection, partial, anchor, trackerHarmonics}), 0.0f));

    const float narrowness = clamp01(w / 0.72f) * bandRow(narrownessTable, f).weight;
    const auto& guard = bandRow(cutProtectionTable, f);
    const float protectionFactor = clampf(1.0f - guard.protectionWeight * protection -
                                              guard.wideWeight * smoothstep01((w - 0.38f) / guard.wideRangeOct),
                                          guard.floor, 1.0f);
    const float purity = drive.precision ? ResonanceSuppressorDSP::precisionCandidatePurityScale(
                                               f, w, protection, narrowness, score, peak.fromTracker)
                                         : 1.0f;

    // Depth: raw cut from the score, capped by the band and by Max Cut.
    const float raw = purity * protectionFactor * cutShare * guideWeight * band.weight * score * drive.depthGain *
                      bandFactor * lowBoost;
    const float cut = std::min(raw, cap);
    if (!(cut >= minimumCutDb))
        return false;

    const float binsPerHz = static_cast<float>(shortFftSize) / std::max(engine.sampleRate, 1.0f);
    candidate.bin = std::min(std::max(static_cast<int>(std::lround(f * binsPerHz)), 0), shortBinCount - 1);
    candidate.frequencyHz = f;
    candidate.score = score;
    candidate.levelDb = peak.levelDb;
    candidate.widthOct = w;
    candidate.q = cutQ(w, band.qFactor, drive, f);
    candidate.gainDb = -cut;
    candidate.fromTracker = peak.fromTracker;
    candidate.protection = protection;
    candidate.narrowness = narrowness;
    return true;
}

float ResonanceSuppressorDSP::precisionCandidatePurityScale(float frequencyHz, float widthOct, float protection,
                                                            float narrowness, float score, bool fromTracker)
{
    if (!(frequencyHz >= purityFreeBelowHz))
        return 1.0f;
    const auto& row = bandRow(purityTable, frequencyHz);
    const float protectionWeight = fromTracker ? row.trackerProtectionWeight : row.protectionWeight;
    const float t = clamp01(protectionWeight * clamp01(std::max(narrowness, protection)) +
                            row.widthWeight * ramp(widthOct, row.widthLowOct, row.widthHighOct));
    const float scale = clampf(1.0f - t * (1.0f - 0.58f * ramp(score, row.scoreLow, row.scoreHigh)), row.floor, 1.0f);
    return finiteOr(scale, row.floor);
}
} // namespace orvane

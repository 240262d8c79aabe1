#pragma once

#include "engine/ResonanceSuppressorDSP.h"

// Rules shared by the track stage's matching, opening and band assignment. Engine-internal.
namespace orvane
{
// Frames a track holds its cut unmatched, and frames unseen after which a faded track is freed.
// A held track may give way to a new candidate, or its band to another track, once it has been
// unseen for more than the given frames.
struct TrackTimingRow
{
    float upperLimitHz, holdFrames, killFrames, heldYieldsTrackFrames, heldYieldsBandFrames;
};
inline constexpr TrackTimingRow trackTimingTable[] = {
    {160.0f, 9.0f, 17.0f, 6.3f, 7.38f},
    {600.0f, 7.0f, 15.0f, 4.9f, 5.74f},
    {2500.0f, 5.0f, 13.0f, 3.5f, 4.1f},
    {noUpperLimitHz, 3.0f, 11.0f, 2.1f, 2.46f},
};

// Confidence a candidate brings: mostly its score, partly its level.
inline float candidateConfidence(const PeakCandidate& c)
{
    struct Row
    {
        float upperLimitHz, halfScore;
    };
    static constexpr Row rows[] = {
        {160.0f, 1.35f}, {1000.0f, 2.0f}, {2500.0f, 2.15f}, {8000.0f, 1.95f}, {12000.0f, 2.25f}, {noUpperLimitHz, 2.6f},
    };
    const float k = bandRow(rows, c.frequencyHz).halfScore;
    const float s = c.score;
    const float confidence = clamp01(0.78f * s / (k + s) + 0.22f * clamp01((c.levelDb + 92.0f) / 34.0f));
    return std::isfinite(confidence) ? confidence : 0.0f;
}

// Scores that mark a resonance as plainly there, by region.
struct ResonanceStrength
{
    bool low = false, mid = false, high = false;
};

inline ResonanceStrength resonanceStrength(float f, float score, bool fromTracker, bool precision)
{
    ResonanceStrength strength;
    strength.low = f < 260.0f && score > (fromTracker ? 1.15f : 1.42f);
    strength.mid = f >= 260.0f && f < 18000.0f && score > (f < 1200.0f ? 1.95f : 2.25f);
    const float highScore = f < 12000.0f ? (precision ? 1.92f : 1.82f) : (precision ? 2.62f : 2.42f);
    strength.high = f >= 8000.0f && f < 18000.0f && score > highScore;
    return strength;
}

// When a track gives way (its record to a new candidate, or its band to another track).
struct YieldRule
{
    float releasingConfidenceRatio, releasingScoreRatio;
    float heldConfidenceRatio, heldScoreRatio;
    bool forBand;
};
inline constexpr YieldRule trackYieldRule{0.78f, 0.55f, 1.34f, 1.18f, false};
inline constexpr YieldRule bandYieldRule{0.76f, 0.58f, 1.42f, 1.2f, true};

// Whether holder may give way to a challenger at frequencyHz with the given confidence and score.
inline bool mayGiveWay(const ReductionTrack& holder, float frequencyHz, float confidence, float score,
                       const YieldRule& rule)
{
    const float c = holder.confidence;
    const bool releasing = holder.state == trackReleasing;
    if (!releasing && holder.recentCountdown > 0.0f && c >= 0.14f)
        return false;
    if (!releasing && c < 0.1f)
        return true;
    if (releasing)
        return confidence > rule.releasingConfidenceRatio * c || score > rule.releasingScoreRatio * holder.score;
    if (holder.state == trackHeld)
    {
        const auto& timing = bandRow(trackTimingTable, frequencyHz);
        const float unseenLimit = rule.forBand ? timing.heldYieldsBandFrames : timing.heldYieldsTrackFrames;
        return holder.unseenFrames > unseenLimit && confidence > rule.heldConfidenceRatio * c &&
               score > rule.heldScoreRatio * holder.score;
    }
    return false;
}

inline bool isLiveTrackId(const ResonanceSuppressorDSP& engine, int id)
{
    for (const auto& t : engine.reductionTracks)
        if (t.state != trackFree && t.id == id)
            return true;
    return false;
}

// Band ownership check, then band assignment and the band targets; the last steps of the frame.
void releaseFinishedBands(ResonanceSuppressorDSP& engine);
void assignBandsAndWriteTargets(ResonanceSuppressorDSP& engine);
} // namespace orvane

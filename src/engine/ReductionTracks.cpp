/*
 * Ages each live track as if it had gone unseen, then undoes that for the tracks that find a
 * candidate, so prepareBandsAndAgeTracks has to run before updateReductionTracks in a frame. The
 * ageing pass also clears matchedThisFrame; left set, the flag would shut a track out of matching.
 * Pairs are valued by matchValue, taken best first and blended in by continueTrack, and leftover
 * candidates may open a track in a free or yielded record. A track's slot and the engine's
 * slotTrackId describe the same ownership from both sides, so they must be read together with the
 * track's id.
 */
#include "engine/ReductionTrackRules.h"

#include <cmath>
#include <limits>

// Reduction tracks: the frame's candidates are matched to 48 persistent tracks so that a cut
// follows its resonance instead of fluttering with each frame's list. Unmatched tracks hold, then
// release; new resonances open tracks.
namespace orvane
{
namespace
{
constexpr float lowestFrequencyHz = 20.0f;
// Negative infinity can never pass the strict comparison with the starting best value in the
// matching loop, so such a pair is not picked even when nothing else is left.
constexpr float notAdmissible = -std::numeric_limits<float>::infinity();
constexpr float weakestMatchValue = -0.08f;
constexpr float openingConfidence = 0.24f;

// Per band of the candidate's frequency: matching tolerance (octaves), slow and fast frequency
// rates, Q rate, how long a match counts as recent, and the countdown a new track starts with.
struct TrackBandRow
{
    float upperLimitHz, toleranceOct, slowRate;
    float fastRate, fastRateMin, fastRateMax;
    float qRate, recentFrames, openingRecentFrames;
};
constexpr TrackBandRow trackBandTable[] = {
    {160.0f, 0.32f, 0.72f, 0.58f, 0.24f, 0.72f, 0.08f, 10.0f, 7.2f},
    {600.0f, 0.24f, 0.66f, 0.56f, 0.22f, 0.7f, 0.092f, 8.0f, 5.76f},
    {2500.0f, 0.18f, 0.62f, 0.54f, 0.2f, 0.68f, 0.11f, 7.0f, 5.04f},
    {8000.0f, 0.12f, 0.56f, 0.5f, 0.18f, 0.62f, 0.086f, 6.0f, 4.32f},
    {12000.0f, 0.09f, 0.44f, 0.38f, 0.12f, 0.48f, 0.052f, 7.0f, 5.04f},
    {noUpperLimitHz, 0.07f, 0.3f, 0.26f, 0.075f, 0.34f, 0.034f, 9.0f, 6.48f},
};

// Gain rate of a matched track, while the cut deepens and otherwise.
struct GainRateRow
{
    float upperLimitHz, deepening, easing;
};
constexpr GainRateRow gainRateTable[] = {
    {45.0f, 0.34f, 0.42f},   {160.0f, 0.52f, 0.44f},  {300.0f, 0.48f, 0.48f},   {600.0f, 0.44f, 0.48f},
    {2500.0f, 0.52f, 0.54f}, {8000.0f, 0.58f, 0.52f}, {12000.0f, 0.34f, 0.34f}, {noUpperLimitHz, 0.22f, 0.24f},
};

// Precision slows the top octaves' Q and gain.
struct PrecisionRateRow
{
    float upperLimitHz, qFactor, gainFactor;
};
constexpr PrecisionRateRow precisionRateTable[] = {
    {8000.0f, 1.0f, 1.0f},
    {12000.0f, 0.68f, 0.66f},
    {noUpperLimitHz, 0.58f, 0.56f},
};

// A settled cut moves only for a clearly stronger resonance beyond this distance (octaves); the
// low-pair limit applies below 190 Hz when either side comes from the tracker.
struct SteadinessRow
{
    float upperLimitHz, lowPairLimitOct, limitOct;
};
constexpr SteadinessRow steadinessTable[] = {
    {120.0f, 0.11f, 0.082f}, {300.0f, 0.09f, 0.066f},    {800.0f, 0.05f, 0.05f},           {2500.0f, 0.038f, 0.038f},
    {8000.0f, 0.03f, 0.03f}, {12000.0f, 0.024f, 0.024f}, {noUpperLimitHz, 0.018f, 0.018f},
};

// A new track is confirmed once its confidence exceeds the row's confidence and it has been matched
// at least the row's evidence times.
struct ConfirmationRow
{
    float upperLimitHz, confidence, evidence;
};
constexpr ConfirmationRow confirmationTable[] = {
    {160.0f, 0.28f, 1.6f},  {300.0f, 0.32f, 1.8f},   {1000.0f, 0.36f, 2.4f},        {2500.0f, 0.4f, 2.0f},
    {8000.0f, 0.42f, 1.8f}, {12000.0f, 0.44f, 1.7f}, {noUpperLimitHz, 0.48f, 2.1f},
};

float stateBonus(TrackState state)
{
    switch (state)
    {
    case trackConfirmed:
        return 0.08f;
    case trackHeld:
        return 0.04f;
    case trackReleasing:
        return -0.08f;
    case trackFree:
    case trackNew:
        break;
    }
    return 0.0f;
}

bool isLowPair(float f, const PeakCandidate& c, const ReductionTrack& t)
{
    return f < 190.0f && (c.fromTracker || t.fromTracker);
}

// The distance is on a log scale: 1100 Hz against 1000 Hz is about 0.14 octaves. The floor under
// the track's frequency keeps the division finite, and a candidate at 0 Hz comes out infinitely
// far and fails the tolerance test.
float distanceOct(const PeakCandidate& c, const ReductionTrack& t)
{
    return std::abs(std::log2(c.frequencyHz / std::max(t.frequencyHz, lowestFrequencyHz)));
}

// How well candidate c continues track t; notAdmissible when it cannot.
float matchValue(const PeakCandidate& c, float confidence, const ReductionTrack& t)
{
    const float f = c.frequencyHz;
    const float d = distanceOct(c, t);
    const bool sameSource = c.fromTracker == t.fromTracker;
    const bool lowPair = isLowPair(f, c, t);

    // The tolerance is wider for a releasing track, so a returning resonance can be caught again,
    // and tighter for a recently matched one. Near 1000 Hz the 0.18 octaves become 0.223 when
    // releasing and 0.151 when recent, or 0.118 when recent but from the other source.
    float g = bandRow(trackBandTable, f).toleranceOct;
    if (t.state == trackReleasing)
        g *= 1.24f;
    else if (t.recentCountdown > 0.0f)
        g *= 0.84f;
    // Low pairs get at least 0.24 octaves: at 170 Hz a recent track's 0.24 has shrunk to 0.202 and
    // is raised again. Such pairs also escape the penalty for differing sources.
    if (f < 190.0f && (c.fromTracker || t.fromTracker))
        g = std::max(g, 0.24f);
    else if (f >= 190.0f && !sameSource)
        g *= 0.78f;
    // The upper bound matters for releasing tracks in the lowest band, where 0.32 times 1.24 would
    // give 0.397.
    g = clampf(g, 0.045f, 0.36f);
    // Written as a negation so that a NaN distance is rejected too.
    if (!(d <= g))
        return notAdmissible;

    // Applies to tracks that own a band, because moving them moves an audible filter. Near 1000 Hz
    // a candidate within 0.038 octaves is accepted as it is; from there to 0.052 it must share the
    // source, score over 1.22 times the track's score and bring over 1.16 times its confidence.
    // Farther out it is refused even if the tolerance above allowed it.
    if ((t.state == trackConfirmed || t.state == trackHeld) && t.slot >= 0)
    {
        const auto& row = bandRow(steadinessTable, f);
        const float limit = lowPair ? row.lowPairLimitOct : row.limitOct;
        if (d > limit &&
            !(sameSource && c.score > 1.22f * t.score && d <= 1.36f * limit && t.confidence * 1.16f < confidence))
            return notAdmissible;
    }

    // Distance costs up to 0.64, and the rest favours continuity and confidence. A held track with
    // a band, recently matched, same source, closeness 1 and both confidences 0.5 gets 0.69 at
    // zero distance and 0.05 at the edge of its tolerance.
    return -0.64f * std::min(d / g, 1.0f) + (t.slot >= 0 ? 0.06f : 0.0f) + (t.recentCountdown > 0.0f ? 0.05f : 0.0f) +
           stateBonus(t.state) + (sameSource || lowPair ? 0.08f : -0.1f) + 0.13f * t.closeness + 0.44f * confidence +
           0.22f * t.confidence;
}

// Keeps a NaN or a value under 20 Hz out of the track's state, where it would spoil later
// distances. If the previous value is unusable as well, including NaN, the result is 20 Hz.
float smoothedFrequencyOr(float value, float previous)
{
    if (std::isfinite(value) && value >= lowestFrequencyHz)
        return value;
    return previous > lowestFrequencyHz ? previous : lowestFrequencyHz;
}

void continueTrack(ReductionTrack& t, const PeakCandidate& c, float confidence, bool precision)
{
    const float f = c.frequencyHz;
    const auto& row = bandRow(trackBandTable, f);
    // Must be taken before frequencyHz moves, as it measures how far the candidate was from the
    // old position. It uses the plain row tolerance, so a match made through a widened tolerance
    // can bottom out at 0.
    const float closenessNow = 1.0f - std::min(distanceOct(c, t) / row.toleranceOct, 1.0f);

    // Close matches move the track faster and confident tracks resist more. At 1000 Hz with
    // closeness 1 and confidence 0.5, frequencyHz covers about 41 percent of the gap and
    // fastFrequencyHz about 55 percent.
    const float slowRate =
        (0.46f + 0.54f * closenessNow) * (1.0f - std::min(0.18f * t.confidence, 0.18f)) * row.slowRate * 0.72f;
    const float fastRate =
        clampf((1.0f - std::min(0.14f * t.confidence, 0.14f)) * row.fastRate * (0.82f + 0.28f * closenessNow),
               row.fastRateMin, row.fastRateMax);
    const float oldFrequency = t.frequencyHz, oldFastFrequency = t.fastFrequencyHz;
    t.frequencyHz = smoothedFrequencyOr(t.frequencyHz + (f - t.frequencyHz) * slowRate, oldFrequency);
    t.fastFrequencyHz = smoothedFrequencyOr(t.fastFrequencyHz + (f - t.fastFrequencyHz) * fastRate, oldFastFrequency);
    t.score += (c.score - t.score) * 0.42f;
    t.levelDb += (c.levelDb - t.levelDb) * 0.38f;
    t.widthOct += (c.widthOct - t.widthOct) * 0.34f;
    t.candidateQ = c.q;

    float qRate = (1.0f - std::min(0.34f * t.confidence, 0.34f)) * row.qRate;
    const auto& gainRow = bandRow(gainRateTable, f);
    // Cuts are negative decibels, so a smaller value is a deeper cut. At 1000 Hz, going from -2
    // towards -6 uses 0.52 and lands on -4.08.
    float gainRate = c.gainDb < t.gainDb ? gainRow.deepening : gainRow.easing;
    if (precision)
    {
        const auto& slower = bandRow(precisionRateTable, f);
        qRate *= slower.qFactor;
        gainRate *= slower.gainFactor;
    }
    t.q += (c.q - t.q) * qRate;
    t.gainDb += (c.gainDb - t.gainDb) * gainRate;

    // The small constant rewards being matched at all: 0.5 meeting a candidate of 0.4 ends at
    // 0.492 instead of 0.466.
    t.confidence = clamp01(t.confidence + (confidence - t.confidence) * 0.34f + 0.026f);
    t.closeness += (closenessNow - t.closeness) * 0.32f;
    t.evidence = std::min(t.evidence + 1.0f, 1000.0f);
    // Taking the maximum keeps a longer countdown that is still running when the track meets a
    // candidate in a band with a shorter one.
    t.recentCountdown = std::max(t.recentCountdown, row.recentFrames);
    t.protection = c.protection;
    t.narrowness = c.narrowness;
    t.fromTracker = c.fromTracker;
    t.unseenFrames = 0.0f;
    t.matchedThisFrame = true;

    if (t.state == trackNew)
    {
        // Evidence decays by 0.965 in ageing before a match adds 1. An ordinary track opened at
        // 800 Hz with 1.0 reaches 1.965, then 2.896, so it needs two further matches to pass 2.4,
        // and enough confidence as well.
        const auto& confirm = bandRow(confirmationTable, t.frequencyHz);
        if (t.evidence >= confirm.evidence && t.confidence > confirm.confidence)
            t.state = trackConfirmed;
    }
    else if (t.state == trackHeld || t.state == trackReleasing)
    {
        // Confirmed tracks come through here too, since ageing has just turned them to held. A
        // track with enough confidence left is confirmed at once without the evidence test; a
        // weaker one must prove itself again but keeps its band and evidence.
        t.state = t.confidence > 0.18f ? trackConfirmed : trackNew;
    }
}

// A free record, or the weakest record that may give way to this candidate; -1 when none.
int trackForNewCandidate(const ResonanceSuppressorDSP& engine, const PeakCandidate& c, float confidence)
{
    const auto& tracks = engine.reductionTracks;
    for (int i = 0; i < numReductionTracks; ++i)
        if (tracks[(size_t) i].state == trackFree)
            return i;

    int victim = -1;
    for (int i = 0; i < numReductionTracks; ++i)
    {
        const auto& t = tracks[(size_t) i];
        if (mayGiveWay(t, c.frequencyHz, confidence, c.score, trackYieldRule) &&
            (victim < 0 || t.score < tracks[(size_t) victim].score))
            victim = i;
    }
    // The candidate must also clearly outscore the victim: with a score of 2, the victim has to be
    // below 1.44. As the victim has the lowest score of those that may yield, no other could pass
    // if it fails.
    if (victim >= 0 && tracks[(size_t) victim].score < 0.72f * c.score)
        return victim;
    return -1;
}

void openTrack(ReductionTrack& t, int id, const PeakCandidate& c, float confidence, bool precision)
{
    const float f = c.frequencyHz;
    const float s = c.score;
    // Wipes whatever a yielded track left behind, its slot included. The new id means that a
    // slotTrackId entry still naming the old track does not match this one.
    t = ReductionTrack{};
    t.id = id;
    t.bin = c.bin;
    t.slot = -1;
    t.state = trackNew;
    t.frequencyHz = t.fastFrequencyHz = f;
    t.score = s;
    t.levelDb = c.levelDb;
    t.widthOct = c.widthOct;
    t.candidateQ = t.q = c.q;
    t.protection = c.protection;
    t.narrowness = c.narrowness;
    t.fromTracker = c.fromTracker;
    t.ageFrames = 1.0f;
    t.unseenFrames = 0.0f;
    t.matchedThisFrame = true;

    // A plainly strong resonance starts with more trust and more of its cut.
    const auto strength = resonanceStrength(f, s, c.fromTracker, precision);
    const float purity = precision ? ResonanceSuppressorDSP::precisionCandidatePurityScale(
                                         f, c.widthOct, c.protection, c.narrowness, s, c.fromTracker)
                                   : 1.0f;
    const float strongEvidence = precision && f >= 8000.0f ? 1.2f : 1.45f;
    float confidenceWeight, gainFactor;
    // From 8 to 18 kHz a candidate can count as both high and mid, and high wins. Without
    // precision, a confidence of 0.5 and a gain of -6 dB open at 0.49 and -5.52 dB for a strong
    // low resonance, but at 0.36 and -3.84 dB for an ordinary one.
    if (strength.low)
    {
        confidenceWeight = 0.98f;
        t.closeness = 0.62f;
        t.evidence = strongEvidence;
        gainFactor = 0.92f;
    }
    else
    {
        const bool strong = strength.high || strength.mid;
        confidenceWeight = strength.high ? 0.94f : strength.mid ? 0.92f : 0.72f;
        t.closeness = strong ? 0.62f : 0.55f;
        t.evidence = strong ? strongEvidence : 1.0f;
        if (strength.high)
            gainFactor = precision ? 0.86f : 0.9f;
        else if (strength.mid)
            gainFactor = precision ? 0.8f : 0.86f;
        else
            gainFactor = precision ? 0.54f : 0.64f;
    }
    t.confidence = clamp01(confidenceWeight * confidence * purity);
    t.gainDb = purity * c.gainDb * gainFactor;
    t.recentCountdown = bandRow(trackBandTable, f).openingRecentFrames;
}
} // namespace

void ResonanceSuppressorDSP::resetReductionTracks()
{
    reductionTracks.fill(ReductionTrack{});
    slotTrackId.fill(-1);
    // Ids start at 1, apart from the 0 of an empty record and the -1 of an unowned band.
    nextTrackId = 1;
    peakCandidateCount = 0;
}

void ResonanceSuppressorDSP::prepareBandsAndAgeTracks()
{
    // A band without a track this frame stays where it is and releases its cut.
    bandTargetFrequencyHz = bandFrequencyHz;
    bandTargetQ = bandQ;
    bandTargetGainDb.fill(0.0f);

    for (auto& t : reductionTracks)
    {
        t.matchedThisFrame = false;
        if (t.state == trackFree)
            continue;
        const auto& timing = bandRow(trackTimingTable, t.frequencyHz);
        const float unseen = t.unseenFrames + 1.0f;
        // Near 1000 Hz a track is held through five unseen frames and starts releasing on the
        // sixth.
        const bool holding = unseen <= timing.holdFrames;
        t.ageFrames += 1.0f;
        t.unseenFrames = unseen;
        t.recentCountdown = std::max(t.recentCountdown - 1.0f, 0.0f);
        t.confidence *= holding ? 0.985f : 0.925f;
        t.evidence *= 0.965f;
        // This fade also hits tracks that are matched later in the frame, so a steady -6 dB
        // candidate at 1000 Hz settles near -5.3 dB, not at -6.
        t.gainDb *= holding ? 0.86f : 0.72f;
        if (!holding)
            t.state = trackReleasing;
        else if (t.state == trackConfirmed)
            t.state = trackHeld;

        // Both conditions are needed, and for a confident track the confidence decides: from 0.5
        // at 1000 Hz it takes 43 unseen frames to fall below 0.025, long after the 13 of
        // killFrames.
        if (t.confidence < 0.025f && unseen > timing.killFrames)
        {
            // The band is cleared only while it still names this track, as it may have passed to
            // another one.
            if (t.slot >= 0 && t.slot < numBands && slotTrackId[(size_t) t.slot] == t.id)
                slotTrackId[(size_t) t.slot] = -1;
            t = ReductionTrack{};
        }
    }
}

void ResonanceSuppressorDSP::updateReductionTracks(const SuppressorSettings&)
{
    const bool precision = precisionMode;
    const int count = std::min(std::max(peakCandidateCount, 0), maxPeakCandidates);

    std::array<float, maxPeakCandidates> confidence{};
    std::array<bool, maxPeakCandidates> taken{};
    for (int i = 0; i < count; ++i)
        confidence[(size_t) i] = candidateConfidence(peakCandidates[(size_t) i]);

    // Matching in passes: the best remaining pair first. A pair's value depends only on the two
    // records before either is matched, so it is computed once.
    std::array<std::array<float, numReductionTracks>, maxPeakCandidates> value;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < numReductionTracks; ++j)
        {
            const auto& t = reductionTracks[(size_t) j];
            value[(size_t) i][(size_t) j] = t.state == trackFree || t.matchedThisFrame
                                                ? notAdmissible
                                                : matchValue(peakCandidates[(size_t) i], confidence[(size_t) i], t);
        }

    for (int pass = 0; pass < count; ++pass)
    {
        float best = notAdmissible;
        int bestCandidate = -1, bestTrack = -1;
        for (int i = 0; i < count; ++i)
        {
            if (taken[(size_t) i])
                continue;
            for (int j = 0; j < numReductionTracks; ++j)
            {
                const float v = value[(size_t) i][(size_t) j];
                // The strict comparison settles ties in favour of the lower candidate index, then
                // the lower track index.
                if (v > best && !reductionTracks[(size_t) j].matchedThisFrame)
                {
                    best = v;
                    bestCandidate = i;
                    bestTrack = j;
                }
            }
        }
        // Later passes could only find equal or lower values, so the first best value under the
        // limit ends the matching.
        if (bestCandidate < 0 || best < weakestMatchValue)
            break;
        continueTrack(reductionTracks[(size_t) bestTrack], peakCandidates[(size_t) bestCandidate],
                      confidence[(size_t) bestCandidate], precision);
        taken[(size_t) bestCandidate] = true;
    }

    // New tracks for what is left, strongest first.
    for (int i = 0; i < count; ++i)
    {
        // The loop follows the list as it stands and does not sort it, so the order named above
        // rests on how peakCandidates was filled. It matters because earlier candidates get the
        // first choice of records.
        const auto& c = peakCandidates[(size_t) i];
        if (taken[(size_t) i] || !(confidence[(size_t) i] >= openingConfidence) || !std::isfinite(c.frequencyHz))
            continue;
        const int record = trackForNewCandidate(*this, c, confidence[(size_t) i]);
        if (record < 0)
            continue;
        const int id = nextTrackId;
        // Wrapping to 1 avoids integer overflow and skips the 0 and negative values that mean no
        // track.
        nextTrackId = nextTrackId == std::numeric_limits<int>::max() ? 1 : nextTrackId + 1;
        openTrack(reductionTracks[(size_t) record], id, c, confidence[(size_t) i], precision);
    }

    // Runs after matching and opening so that bands are judged by this frame's final track states,
    // with ownership checked before bands are assigned.
    releaseFinishedBands(*this);
    assignBandsAndWriteTargets(*this);
}
} // namespace orvane

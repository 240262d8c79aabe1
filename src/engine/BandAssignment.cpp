#include "engine/ReductionTrackRules.h"

#include <cmath>

// Band ownership: every track that has earned it carries one of the 48 filter bands and writes
// its target frequency, Q and gain. A releasing track keeps its band until the cut has faded.
namespace orvane
{
namespace
{
constexpr float fadedCutDb = 0.018f;
constexpr float quietBandDb = 0.02f;
constexpr float trackedCutDb = 0.01f;

bool ownsBand(const ResonanceSuppressorDSP& engine, const ReductionTrack& t)
{
    return t.slot >= 0 && t.slot < numBands && engine.slotTrackId[(size_t) t.slot] == t.id;
}

// Whether a new track may take a band: evidence of a plainly strong resonance, or enough confidence.
bool mayHoldBand(const ReductionTrack& t, bool precision)
{
    if (t.state != trackNew)
        return t.state != trackFree;
    const float f = t.frequencyHz;
    const float s = t.score, c = t.confidence;
    bool ready = false;
    if (t.evidence >= 1.0f)
    {
        if (f < 240.0f)
            ready = s > (t.fromTracker ? 1.15f : 1.42f) && c > 0.18f;
        else if (f < 8000.0f)
            ready = s > (f < 1200.0f ? 1.95f : 2.25f) && c > 0.22f;
        else if (f < 18000.0f)
        {
            const bool upper = f >= 12000.0f;
            const float scoreNeeded = upper ? (precision ? 3.55f : 3.05f) : (precision ? 2.45f : 2.15f);
            const float confidenceNeeded = upper ? (precision ? 0.3f : 0.24f) : (precision ? 0.26f : 0.22f);
            ready = s > scoreNeeded && c > confidenceNeeded;
        }
    }
    return ready || c > (precision ? 0.38f : 0.32f);
}

// A quiet free band, else any band that is free or names a gone track, else the band of the
// weakest track that may give way; -1 when none. previousOwner is the track it was taken from.
int bandForTrack(const ResonanceSuppressorDSP& engine, const ReductionTrack& t, int& previousOwner)
{
    previousOwner = -1;
    for (int b = 0; b < numBands; ++b)
        if (engine.slotTrackId[(size_t) b] == -1 &&
            (!engine.bandTracked[(size_t) b] || std::abs(engine.bandGainDb[(size_t) b]) < fadedCutDb))
            return b;

    for (int b = 0; b < numBands; ++b)
    {
        const int id = engine.slotTrackId[(size_t) b];
        if (id == -1 || (id >= 0 && !isLiveTrackId(engine, id)))
            return b;
    }

    int weakest = -1;
    for (int u = 0; u < numReductionTracks; ++u)
    {
        const auto& holder = engine.reductionTracks[(size_t) u];
        if (&holder == &t || holder.state == trackFree || !ownsBand(engine, holder))
            continue;
        if (mayGiveWay(holder, t.frequencyHz, t.confidence, t.score, bandYieldRule) &&
            (weakest < 0 || holder.confidence < engine.reductionTracks[(size_t) weakest].confidence))
            weakest = u;
    }
    if (weakest >= 0 && engine.reductionTracks[(size_t) weakest].confidence < 0.62f * t.confidence)
    {
        previousOwner = weakest;
        return engine.reductionTracks[(size_t) weakest].slot;
    }
    return -1;
}

// The cut a track's band is given this frame: its smoothed cut scaled by its state, by how far it
// is trusted and, high up or in Precision, by how clean and established it is.
float bandGainFor(const ReductionTrack& t, bool precision)
{
    const float f = t.frequencyHz;
    const bool upper = f >= 12000.0f;
    auto strength = resonanceStrength(f, t.score, t.fromTracker, precision);
    if (t.evidence < 1.0f)
        strength = {};

    float stateFactor = 0.0f;
    switch (t.state)
    {
    case trackConfirmed:
        stateFactor = 1.0f;
        break;
    case trackHeld:
        stateFactor = 0.74f;
        break;
    case trackNew:
        if (strength.low)
            stateFactor = 0.9f;
        else if (strength.high)
            stateFactor = upper ? (precision ? 0.66f : 0.76f) : (precision ? 0.78f : 0.84f);
        else if (strength.mid)
            stateFactor = precision ? 0.76f : 0.84f;
        else
            stateFactor = 0.52f;
        break;
    case trackFree:
    case trackReleasing:
        return 0.0f;
    }

    float presence = 0.0f;
    if (strength.low)
        presence = 0.28f;
    else if (strength.high)
        presence = upper ? (precision ? 0.16f : 0.2f) : (precision ? 0.22f : 0.24f);
    else if (strength.mid)
        presence = precision ? 0.13f : 0.18f;
    const float base = precision ? 0.12f : 0.16f;
    const float trust = clamp01((t.evidence >= 2.0f ? 1.18f : 1.02f) * t.confidence + presence + base);

    // High frequencies need agreement over several frames or a high score.
    float highPresence = 1.0f;
    if (f >= 8000.0f)
    {
        struct Row
        {
            float c0, c1, e0, e1, s0, s1, floor, scoreWeight;
        };
        static constexpr Row below12k{0.18f, 0.42f, 0.85f, 1.95f, 2.8f, 3.8f, 0.22f, 0.94f};
        static constexpr Row above12k{0.28f, 0.46f, 1.35f, 2.75f, 3.8f, 5.4f, 0.09f, 0.82f};
        const auto& r = upper ? above12k : below12k;
        const float agreement =
            (0.42f + 0.58f * smoothstep01((t.closeness - r.c0) / r.c1)) * smoothstep01((t.evidence - r.e0) / r.e1);
        highPresence =
            clampf(std::max(agreement, r.scoreWeight * smoothstep01((t.score - r.s0) / r.s1)), r.floor, 1.0f);
    }

    float purity = 1.0f, precisionHigh = 1.0f;
    if (precision && f >= 45.0f)
    {
        struct Row
        {
            float upperLimitHz, floor;
        };
        static constexpr Row floors[] = {
            {160.0f, 0.76f},  {600.0f, 0.66f},   {2500.0f, 0.56f},
            {8000.0f, 0.48f}, {12000.0f, 0.42f}, {noUpperLimitHz, 0.3f},
        };
        const bool high = f >= 8000.0f;
        const float a = high ? 0.34f : 0.22f, b = 0.44f, e = high ? 2.0f : 1.0f, h = high ? 3.0f : 2.6f;
        const float scale = ResonanceSuppressorDSP::precisionCandidatePurityScale(f, t.widthOct, t.protection,
                                                                                  t.narrowness, t.score, t.fromTracker);
        purity =
            clampf(scale * (0.72f + 0.28f * smoothstep01((t.closeness - a) / b) * smoothstep01((t.evidence - e) / h)),
                   bandRow(floors, f).floor, 1.0f);
    }
    if (precision && f >= 8000.0f)
    {
        struct Row
        {
            float s0, s1, w0, w1, e0, e1, k, scoreWeight, floor;
        };
        static constexpr Row below12k{3.6f, 6.2f, 0.15f, 0.19f, 1.15f, 2.35f, 0.5f, 0.82f, 0.14f};
        static constexpr Row above12k{4.8f, 8.2f, 0.11f, 0.14f, 1.8f, 3.2f, 0.62f, 0.7f, 0.08f};
        const auto& r = upper ? above12k : below12k;
        const float clean = (1.0f - r.k * clamp01(std::max(t.protection, t.narrowness))) *
                            (1.0f - smoothstep01((t.widthOct - r.w0) / r.w1)) *
                            smoothstep01((t.evidence - r.e0) / r.e1);
        precisionHigh = clampf(std::max(r.scoreWeight * smoothstep01((t.score - r.s0) / r.s1), clean), r.floor, 1.0f);
    }

    float gain = highPresence * stateFactor * t.gainDb * trust * purity * precisionHigh;
    if (!std::isfinite(gain) || gain > 0.0f)
        gain = 0.0f;
    if (f >= 8000.0f)
    {
        const float audible = upper ? (precision ? 0.052f : 0.032f) : (precision ? 0.04f : 0.028f);
        if (std::abs(gain) < audible)
            gain = 0.0f;
    }
    return gain;
}
} // namespace

void releaseFinishedBands(ResonanceSuppressorDSP& engine)
{
    for (int b = 0; b < numBands; ++b)
    {
        const int id = engine.slotTrackId[(size_t) b];
        if (id < 0)
            continue;
        ReductionTrack* owner = nullptr;
        for (auto& t : engine.reductionTracks)
            if (t.state != trackFree && t.id == id)
                owner = &t;
        if (owner == nullptr)
        {
            engine.slotTrackId[(size_t) b] = -1;
            continue;
        }
        if (owner->state == trackReleasing && std::abs(engine.bandGainDb[(size_t) b]) < fadedCutDb)
        {
            engine.slotTrackId[(size_t) b] = -1;
            if (owner->slot == b)
                owner->slot = -1;
        }
    }
}

void assignBandsAndWriteTargets(ResonanceSuppressorDSP& engine)
{
    const bool precision = engine.precisionMode;
    for (auto& t : engine.reductionTracks)
    {
        if (t.state == trackFree || !mayHoldBand(t, precision))
            continue;

        if (!ownsBand(engine, t))
        {
            // A releasing track only keeps the band it has: it cuts nothing, and a band it let go
            // of once its cut faded is free for good.
            if (t.state == trackReleasing)
                continue;
            int previousOwner = -1;
            const int b = bandForTrack(engine, t, previousOwner);
            if (b < 0)
                continue;
            if (previousOwner >= 0)
                engine.reductionTracks[(size_t) previousOwner].slot = -1;
            t.slot = b;
            engine.slotTrackId[(size_t) b] = t.id;
            // A quiet band jumps to the new resonance instead of gliding there.
            if (!engine.bandTracked[(size_t) b] || std::abs(engine.bandGainDb[(size_t) b]) < quietBandDb)
            {
                engine.bandFrequencyHz[(size_t) b] = t.fastFrequencyHz;
                engine.bandQ[(size_t) b] = t.q;
            }
        }

        const auto b = (size_t) t.slot;
        const float gain = bandGainFor(t, precision);
        engine.bandTargetFrequencyHz[b] = t.fastFrequencyHz;
        engine.bandTargetQ[b] = t.q;
        engine.bandTargetGainDb[b] = gain;
        if (gain < -trackedCutDb)
            engine.bandTracked[b] = true;
    }
}
} // namespace orvane

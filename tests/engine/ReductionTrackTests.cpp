#include "engine/ResonanceSuppressorDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>

using orvane::PeakCandidate;
using orvane::ReductionTrack;
using orvane::ResonanceSuppressorDSP;
using orvane::SuppressorSettings;

namespace
{
PeakCandidate candidateAt(float frequencyHz, float score, float gainDb = -6.0f, float levelDb = -40.0f,
                          bool fromTracker = false)
{
    PeakCandidate c;
    c.bin = static_cast<int>(std::lround(frequencyHz * 2048.0f / 48000.0f));
    c.frequencyHz = frequencyHz;
    c.score = score;
    c.levelDb = levelDb;
    c.widthOct = 0.1f;
    c.q = 8.0f;
    c.gainDb = gainDb;
    c.fromTracker = fromTracker;
    return c;
}

// A prepared worker engine driven frame by frame with hand-made candidate lists, its bank moving
// after each frame as it does in the engine's frame sequence.
struct TrackBench
{
    std::unique_ptr<ResonanceSuppressorDSP> engine = std::make_unique<ResonanceSuppressorDSP>(false);
    SuppressorSettings settings;

    explicit TrackBench(bool live = true)
    {
        engine->prepare(48000.0, 512, 1);
        setLive(live);
    }

    void setLive(bool live)
    {
        settings.liveMode = live;
        engine->precisionMode = !live;
        engine->analysisHopSamples = live ? 256 : 1024;
    }

    // Track stage only, without moving the bank.
    void assign(std::initializer_list<PeakCandidate> candidates)
    {
        engine->prepareBandsAndAgeTracks();
        engine->peakCandidateCount = 0;
        for (const auto& c : candidates)
            engine->peakCandidates[(size_t) engine->peakCandidateCount++] = c;
        engine->updateReductionTracks(settings);
    }

    void frame(std::initializer_list<PeakCandidate> candidates)
    {
        assign(candidates);
        engine->updateFilterCoefficients(settings, -1);
    }

    const ReductionTrack* trackWithId(int id) const
    {
        for (const auto& t : engine->reductionTracks)
            if (t.state != orvane::trackFree && t.id == id)
                return &t;
        return nullptr;
    }

    const ReductionTrack& onlyTrack() const
    {
        const ReductionTrack* found = nullptr;
        for (const auto& t : engine->reductionTracks)
            if (t.state != orvane::trackFree)
            {
                EXPECT_EQ(found, nullptr) << "more than one live track";
                found = &t;
            }
        EXPECT_NE(found, nullptr);
        return *found;
    }

    int liveTrackCount() const
    {
        int n = 0;
        for (const auto& t : engine->reductionTracks)
            n += t.state != orvane::trackFree ? 1 : 0;
        return n;
    }

    float targetGain(const ReductionTrack& t) const { return engine->bandTargetGainDb[(size_t) t.slot]; }

    // Trust as the band output weighs a track: confidence, lifted by a base and a strength bonus.
    float trust(const ReductionTrack& t, float presence) const
    {
        const float base = settings.liveMode ? 0.16f : 0.12f;
        return std::min((t.evidence >= 2.0f ? 1.18f : 1.02f) * t.confidence + presence + base, 1.0f);
    }
};
} // namespace

TEST(ReductionTracks, ResetFreesEverything)
{
    TrackBench bench;
    for (int i = 0; i < 5; ++i)
        bench.frame({candidateAt(1000.0f, 4.0f), candidateAt(3000.0f, 4.0f)});
    ASSERT_EQ(bench.liveTrackCount(), 2);
    bench.engine->reset();
    EXPECT_EQ(bench.liveTrackCount(), 0);
    EXPECT_EQ(bench.engine->nextTrackId, 1);
    for (int id : bench.engine->slotTrackId)
        EXPECT_EQ(id, -1);
}

TEST(ReductionTracks, BandsWithoutTrackHoldStillAndRelease)
{
    TrackBench bench;
    bench.engine->bandFrequencyHz[7] = 432.0f;
    bench.engine->bandQ[7] = 3.5f;
    bench.engine->bandTargetGainDb[7] = -4.0f;
    bench.assign({});
    EXPECT_FLOAT_EQ(bench.engine->bandTargetFrequencyHz[7], 432.0f);
    EXPECT_FLOAT_EQ(bench.engine->bandTargetQ[7], 3.5f);
    EXPECT_FLOAT_EQ(bench.engine->bandTargetGainDb[7], 0.0f);
}

// A steady resonance opens a new track whose band cuts with a reduced state factor (0.52, or a
// larger one when the score marks it strong), then is confirmed and cuts with factor 1.
TEST(ReductionTracks, SteadyResonanceOpensThenConfirms)
{
    struct Case
    {
        float score;
        float newFactor;
        float presence;
    };
    const Case cases[] = {
        {1.9f, 0.52f, 0.0f},  // not strong
        {2.5f, 0.84f, 0.18f}, // strong for 260 Hz..1.2 kHz in Live
    };
    for (const auto& c : cases)
    {
        TrackBench bench;
        bench.assign({candidateAt(1000.0f, c.score)});
        const auto& opened = bench.onlyTrack();
        EXPECT_EQ(opened.state, orvane::trackNew);
        EXPECT_EQ(opened.id, 1);
        EXPECT_EQ(bench.engine->nextTrackId, 2);
        ASSERT_GE(opened.slot, 0);
        EXPECT_EQ(bench.engine->slotTrackId[(size_t) opened.slot], opened.id);
        // A quiet band jumps to the resonance instead of gliding there.
        EXPECT_FLOAT_EQ(bench.engine->bandFrequencyHz[(size_t) opened.slot], 1000.0f);
        EXPECT_FLOAT_EQ(bench.engine->bandTargetFrequencyHz[(size_t) opened.slot], 1000.0f);
        EXPECT_FLOAT_EQ(bench.engine->bandTargetQ[(size_t) opened.slot], 8.0f);
        EXPECT_LT(opened.gainDb, 0.0f);
        EXPECT_NEAR(bench.targetGain(opened) / (opened.gainDb * bench.trust(opened, c.presence)), c.newFactor, 1.0e-4f)
            << "score " << c.score;
        EXPECT_TRUE(bench.engine->bandTracked[(size_t) opened.slot]);
        bench.engine->updateFilterCoefficients(bench.settings, -1);

        int frames = 1;
        while (bench.onlyTrack().state != orvane::trackConfirmed && frames < 6)
        {
            bench.frame({candidateAt(1000.0f, c.score)});
            ++frames;
        }
        const auto& confirmed = bench.onlyTrack();
        ASSERT_EQ(confirmed.state, orvane::trackConfirmed) << "score " << c.score;
        EXPECT_LE(frames, 4);
        EXPECT_EQ(confirmed.id, 1);
        EXPECT_EQ(confirmed.slot, opened.slot);
        EXPECT_NEAR(bench.targetGain(confirmed) / (confirmed.gainDb * bench.trust(confirmed, c.presence)), 1.0f,
                    1.0e-4f);
    }
}

// When the resonance stops, a 1-2.5 kHz track holds for 5 frames at 0.74 with its cut fading by
// 0.86 per frame, then releases; its band stays bound until the band's cut is below 0.018 dB.
TEST(ReductionTracks, StoppedResonanceHoldsReleasesAndFreesItsBand)
{
    TrackBench bench;
    bench.settings.releaseMs = 10.0f; // the band fades well before the track would be freed
    for (int i = 0; i < 12; ++i)
        bench.frame({candidateAt(1500.0f, 4.0f)});
    const auto& track = bench.onlyTrack();
    ASSERT_EQ(track.state, orvane::trackConfirmed);
    const int band = track.slot;
    const int id = track.id;
    ASSERT_GE(band, 0);

    for (int held = 1; held <= 5; ++held)
    {
        const float before = track.gainDb;
        bench.frame({});
        ASSERT_EQ(track.state, orvane::trackHeld) << "frame " << held;
        EXPECT_NEAR(track.gainDb, 0.86f * before, 1.0e-5f);
        // Score 4 is strong from 1.2 kHz on: presence bonus 0.18 in Live.
        EXPECT_NEAR(bench.engine->bandTargetGainDb[(size_t) band] / (track.gainDb * bench.trust(track, 0.18f)), 0.74f,
                    1.0e-4f);
    }
    bench.frame({});
    EXPECT_EQ(track.state, orvane::trackReleasing);
    EXPECT_EQ(bench.engine->bandTargetGainDb[(size_t) band], 0.0f);
    EXPECT_EQ(bench.engine->slotTrackId[(size_t) band], id);

    bool bandFreed = false, trackFreed = false;
    for (int frame = 0; frame < 2000 && !(bandFreed && trackFreed); ++frame)
    {
        const bool fadedBeforeFrame = std::abs(bench.engine->bandGainDb[(size_t) band]) < 0.018f;
        bench.frame({});
        EXPECT_EQ(bench.engine->bandTargetGainDb[(size_t) band], 0.0f);
        if (!bandFreed && bench.engine->slotTrackId[(size_t) band] == -1)
        {
            bandFreed = true;
            EXPECT_TRUE(fadedBeforeFrame) << "band freed while still cutting";
            if (bench.trackWithId(id) != nullptr)
            {
                EXPECT_EQ(track.slot, -1);
            }
        }
        else if (!bandFreed)
        {
            EXPECT_FALSE(fadedBeforeFrame) << "faded band still bound";
        }
        trackFreed = bench.trackWithId(id) == nullptr;
    }
    EXPECT_TRUE(bandFreed);
    EXPECT_TRUE(trackFreed);
    for (float gain : bench.engine->bandTargetGainDb)
        EXPECT_EQ(gain, 0.0f);
}

TEST(ReductionTracks, FreedTrackWaitsForFadedConfidenceAndItsKillFrames)
{
    TrackBench bench;
    bench.frame({candidateAt(1000.0f, 4.0f)});
    auto& track = bench.engine->reductionTracks[0];
    ASSERT_EQ(track.state, orvane::trackNew);
    track.confidence = 0.02f; // already faded: only the kill frames (13 at 1 kHz) keep it
    for (int frame = 1; frame <= 13; ++frame)
    {
        bench.frame({});
        ASSERT_NE(track.state, orvane::trackFree) << "freed after " << frame << " unseen frames";
    }
    bench.frame({});
    EXPECT_EQ(track.state, orvane::trackFree);
    EXPECT_EQ(track.id, 0);
    EXPECT_EQ(track.slot, -1);
}

// Two candidates 0.1 octave apart near one track: the one with the higher match value continues
// it; the other opens its own track when its confidence reaches 0.24.
TEST(ReductionTracks, BetterMatchTakesTheTrackAndTheOtherOpensItsOwn)
{
    struct Case
    {
        PeakCandidate near, far;
        bool nearTakesTrack;
        int expectedTracks;
    };
    const float closeHz = 1000.0f * std::exp2(0.02f), farHz = 1000.0f * std::exp2(-0.08f);
    const Case cases[] = {
        {candidateAt(closeHz, 3.0f), candidateAt(farHz, 3.0f), true, 2},
        // A faint close candidate (confidence 0.16) loses to a strong one further away and opens nothing.
        {candidateAt(closeHz, 0.5f, -1.0f, -90.0f), candidateAt(farHz, 6.0f, -6.0f, -30.0f), false, 1},
    };
    for (const auto& c : cases)
    {
        TrackBench bench;
        bench.frame({candidateAt(1000.0f, 3.0f)});
        ASSERT_EQ(bench.liveTrackCount(), 1);
        bench.frame({c.far, c.near});
        const auto* original = bench.trackWithId(1);
        ASSERT_NE(original, nullptr);
        const float followed = c.nearTakesTrack ? closeHz : farHz;
        EXPECT_LT(std::abs(std::log2(original->fastFrequencyHz / followed)), std::abs(std::log2(1000.0f / followed)));
        EXPECT_EQ(bench.liveTrackCount(), c.expectedTracks);
        if (c.expectedTracks == 2)
        {
            const auto* opened = bench.trackWithId(2);
            ASSERT_NE(opened, nullptr);
            EXPECT_FLOAT_EQ(opened->frequencyHz, c.nearTakesTrack ? farHz : closeHz);
        }
    }
}

// A confirmed band at 3 kHz holds still against a weaker candidate beyond 0.03 octave, which
// opens a track of its own; a candidate within that limit is followed.
TEST(ReductionTracks, SettledHighBandIgnoresAWeakerNeighbour)
{
    struct Case
    {
        float apartOct;
        bool followed;
    };
    const Case cases[] = {{0.05f, false}, {0.02f, true}};
    for (const auto& c : cases)
    {
        TrackBench bench;
        for (int i = 0; i < 10; ++i)
            bench.frame({candidateAt(3000.0f, 4.0f)});
        const auto* settled = bench.trackWithId(1);
        ASSERT_NE(settled, nullptr);
        ASSERT_EQ(settled->state, orvane::trackConfirmed);
        ASSERT_GE(settled->slot, 0);
        const float frequencyBefore = settled->frequencyHz;

        const float neighbourHz = 3000.0f * std::exp2(c.apartOct);
        bench.frame({candidateAt(neighbourHz, 3.0f)});
        if (c.followed)
        {
            EXPECT_EQ(settled->state, orvane::trackConfirmed);
            EXPECT_GT(settled->frequencyHz, frequencyBefore);
            EXPECT_EQ(bench.liveTrackCount(), 1);
        }
        else
        {
            EXPECT_EQ(settled->state, orvane::trackHeld);
            EXPECT_FLOAT_EQ(settled->frequencyHz, frequencyBefore);
            ASSERT_EQ(bench.liveTrackCount(), 2);
            const auto* opened = bench.trackWithId(2);
            ASSERT_NE(opened, nullptr);
            EXPECT_FLOAT_EQ(opened->frequencyHz, neighbourHz);
        }
    }
}

// With every track confirmed and recently matched, a new candidate finds no record, however strong.
TEST(ReductionTracks, BusyTracksDropANewCandidate)
{
    TrackBench bench;
    auto& tracks = bench.engine->reductionTracks;
    for (int i = 0; i < orvane::numReductionTracks; ++i)
    {
        auto& t = tracks[(size_t) i];
        t.id = i + 1;
        t.state = orvane::trackConfirmed;
        t.frequencyHz = t.fastFrequencyHz = 2000.0f * std::exp2(0.04f * static_cast<float>(i));
        t.confidence = 0.8f;
        t.recentCountdown = 5.0f;
        t.score = 1.0f;
        t.evidence = 5.0f;
    }
    bench.engine->nextTrackId = orvane::numReductionTracks + 1;

    bench.frame({candidateAt(200.0f, 40.0f, -12.0f, -10.0f)});
    EXPECT_EQ(bench.engine->nextTrackId, orvane::numReductionTracks + 1);
    for (const auto& t : tracks)
        EXPECT_GT(t.frequencyHz, 1000.0f);
}

// When every record is taken but some are weak, the weakest gives way if the newcomer's score is
// clearly higher; its old band is released to whoever needs one.
TEST(ReductionTracks, WeakTrackGivesWayToAStrongNewcomer)
{
    struct Case
    {
        float newcomerScore;
        bool takesOver;
    };
    const Case cases[] = {{3.0f, true}, {1.3f, false}}; // the weakest score 1.0 must be below 0.72 s
    for (const auto& c : cases)
    {
        TrackBench bench;
        auto& tracks = bench.engine->reductionTracks;
        for (int i = 0; i < orvane::numReductionTracks; ++i)
        {
            auto& t = tracks[(size_t) i];
            t.id = i + 1;
            t.state = orvane::trackConfirmed;
            t.frequencyHz = t.fastFrequencyHz = 2000.0f * std::exp2(0.04f * static_cast<float>(i));
            t.confidence = 0.05f;
            t.score = 1.0f + 0.01f * static_cast<float>(i);
            t.evidence = 5.0f;
            t.slot = i;
            bench.engine->slotTrackId[(size_t) i] = t.id;
        }
        bench.engine->nextTrackId = orvane::numReductionTracks + 1;

        bench.frame({candidateAt(200.0f, c.newcomerScore, -6.0f, -30.0f)});
        if (c.takesOver)
        {
            EXPECT_EQ(tracks[0].id, orvane::numReductionTracks + 1);
            EXPECT_FLOAT_EQ(tracks[0].frequencyHz, 200.0f);
            EXPECT_EQ(tracks[0].state, orvane::trackNew);
            EXPECT_NE(bench.engine->slotTrackId[0], 1); // the old id no longer holds the band
        }
        else
        {
            EXPECT_EQ(tracks[0].id, 1);
            EXPECT_EQ(bench.engine->nextTrackId, orvane::numReductionTracks + 1);
        }
    }
}

// A ready track with no band takes the band of a weak track when no band is free.
TEST(ReductionTracks, ReadyTrackTakesTheBandOfAWeakTrack)
{
    TrackBench bench;
    auto& tracks = bench.engine->reductionTracks;
    for (int i = 0; i < orvane::numReductionTracks; ++i)
    {
        auto& t = tracks[(size_t) i];
        t.id = i + 1;
        t.state = orvane::trackConfirmed;
        t.frequencyHz = t.fastFrequencyHz = 2000.0f * std::exp2(0.04f * static_cast<float>(i));
        t.confidence = i == 10 ? 0.05f : 0.8f;
        t.recentCountdown = 5.0f;
        t.score = 3.0f;
        t.evidence = 5.0f;
        t.gainDb = -3.0f;
        if (i < 47)
        {
            t.slot = i;
            bench.engine->slotTrackId[(size_t) i] = t.id;
        }
    }
    bench.engine->slotTrackId[47] = tracks[46].id; // a stale second entry: every band is taken
    tracks[47].state = orvane::trackNew;
    tracks[47].confidence = 0.5f;
    bench.engine->nextTrackId = orvane::numReductionTracks + 1;

    bench.assign({});
    EXPECT_EQ(tracks[47].slot, 10);
    EXPECT_EQ(bench.engine->slotTrackId[10], tracks[47].id);
    EXPECT_EQ(tracks[10].slot, -1);
    EXPECT_LT(bench.engine->bandTargetGainDb[10], 0.0f);
}

TEST(ReductionTracks, TrackIdsRestartBeforeTurningNegative)
{
    TrackBench bench;
    bench.engine->nextTrackId = std::numeric_limits<int>::max();
    bench.frame({candidateAt(1000.0f, 3.0f), candidateAt(4000.0f, 3.0f)});
    ASSERT_NE(bench.trackWithId(std::numeric_limits<int>::max()), nullptr);
    ASSERT_NE(bench.trackWithId(1), nullptr);
    EXPECT_EQ(bench.engine->nextTrackId, 2);
}

TEST(ReductionTracks, FaintCandidateOpensNoTrack)
{
    TrackBench bench;
    bench.frame({candidateAt(1000.0f, 0.4f, -1.0f, -92.0f)}); // confidence 0.78 * 0.4 / 2.4 = 0.13
    EXPECT_EQ(bench.liveTrackCount(), 0);
}

// High up, Precision trusts a new track far less than Live does.
TEST(ReductionTracks, PrecisionCutsNewHighTracksFarLess)
{
    auto newTrackCut = [](bool live)
    {
        TrackBench bench(live);
        bench.assign({candidateAt(10000.0f, 2.3f, -6.0f, -60.0f)});
        const auto& t = bench.onlyTrack();
        EXPECT_EQ(t.state, orvane::trackNew);
        return t.slot >= 0 ? bench.targetGain(t) : 0.0f;
    };
    const float live = newTrackCut(true), precision = newTrackCut(false);
    EXPECT_LT(live, -0.5f);
    EXPECT_GT(precision, 0.25f * live);
    EXPECT_LE(precision, 0.0f);
}

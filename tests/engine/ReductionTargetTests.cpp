/*
 * Checks how detector scores and spectra turn into a ranked list of cut candidates, and how those
 * cuts later fade out. Most engine tests build a bench, write scores, widths and levels straight
 * into the engine's arrays, run one frame and read the candidates back, so no audio is processed.
 * The list tests skip the engine and feed hand-made proposals to the insertion function, where
 * merging, ordering and capacity are decided. The remaining tests call single calculations with
 * tables of inputs and worked results. Placing inputs has to come before the frame, and the
 * candidate count has to be checked before an entry is read.
 */
#include "engine/CandidateList.h"
#include "engine/CandidateShaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using orvane::PeakCandidate;
using orvane::ResonanceSuppressorDSP;
using orvane::SuppressorSettings;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr float shortBinHz = 48000.0f / 2048.0f;
constexpr float longBinHz = 48000.0f / 4096.0f;
constexpr float floorDb = -80.0f;
constexpr float peakDb = -40.0f;
// Stands for "no phase-derived frequency" in the per-bin frequency arrays. NaN compares false with
// everything, so a test that must rule it out in a result uses std::isfinite.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr int resonanceBin = 43; // 1007.8 Hz

// The distance is the same whichever argument is larger. Both must be positive; a NaN result makes
// an EXPECT_LT on it fail rather than pass unnoticed.
float octavesBetween(float a, float b)
{
    return std::abs(std::log2(a / b));
}

// A prepared worker engine whose detector outputs are written directly: a flat short spectrum, a
// silent long one, no phase information and no live score until a test places one.
struct TargetBench
{
    std::unique_ptr<ResonanceSuppressorDSP> engine = std::make_unique<ResonanceSuppressorDSP>(false);
    SuppressorSettings settings;

    TargetBench()
    {
        // Runs before the fills below, so that whatever it leaves in the arrays is overwritten by
        // the test's own background.
        engine->prepare(sampleRate, 512, 1);
        settings.depth = 80.0f;
        settings.maxCutDb = 12.0f;
        settings.sharpness = 50.0f;
        // The sidechain copies get the same background, so a test that switches the key on still
        // reads a known spectrum around the bins it sets.
        for (auto* spectrum : {&engine->shortSpectrumDb, &engine->sidechainShortSpectrumDb})
            spectrum->fill(floorDb);
        // Below the level the long-spectrum refinement needs, until a test places a long peak.
        for (auto* spectrum : {&engine->longSpectrumDb, &engine->sidechainLongSpectrumDb})
            spectrum->fill(orvane::dbFloor);
        engine->shortBinFrequencyHz.fill(notANumber);
        engine->longBinFrequencyHz.fill(notANumber);
        engine->inputViews.lowTrackerDb.fill(floorDb);
    }

    // Puts the whole score in one bin and gives both neighbours the same level, 6 dB down. A
    // parabola through three such points peaks exactly on the bin, so any shift of the centre in a
    // test comes from phase or long-spectrum data. The bin needs a neighbour on each side, and
    // resonances on adjacent bins would overwrite each other's levels. The sidechain spectrum is
    // left untouched.
    void placeShortResonance(int bin, float score, float widthOct = 0.1f, float levelDb = peakDb)
    {
        engine->smoothedResonanceScore[(size_t) bin] = score;
        engine->resonanceWidthMemory[(size_t) bin] = widthOct;
        engine->shortSpectrumDb[(size_t) bin] = levelDb;
        engine->shortSpectrumDb[(size_t) bin - 1] = engine->shortSpectrumDb[(size_t) bin + 1] = levelDb - 6.0f;
    }

    // Uses the tracker's own bin scale, which is not that of the short spectrum: bin 30 here and
    // bin 30 there are different frequencies. The neighbouring bins stay at the floor.
    void placeTrackerResonance(int bin, float score, float widthOct = 0.2f)
    {
        engine->smoothedTrackerScore[(size_t) bin] = score;
        engine->trackerWidthMemory[(size_t) bin] = widthOct;
        engine->inputViews.lowTrackerDb[(size_t) bin] = peakDb;
    }

    // Runs the target stage alone, on whatever the arrays hold now. Scores stay as placed between
    // calls, so repeated frames see a steady resonance until a test clears it.
    void frame() { engine->updateReductionTargets(settings); }
    int count() const { return engine->peakCandidateCount; }
    // The reference points into the engine, so it lives no longer than the bench, and a later
    // frame may change what it shows. Indexes at or above count() are not results of the current
    // frame.
    const PeakCandidate& candidate(int i) const { return engine->peakCandidates[(size_t) i]; }
};

// Builds a list entry without an engine. The gain is an arbitrary fixed cut, since the list tests
// look at score, frequency, width and source; fields not set here keep their defaults.
PeakCandidate proposal(float frequencyHz, float score, float widthOct = 0.1f, bool fromTracker = false)
{
    PeakCandidate c;
    c.frequencyHz = frequencyHz;
    c.score = score;
    c.widthOct = widthOct;
    c.fromTracker = fromTracker;
    c.gainDb = -3.0f;
    return c;
}
} // namespace

TEST(ReductionTargets, NoLiveScoreGivesNoCandidates)
{
    TargetBench bench;
    bench.engine->smoothedResonanceScore[(size_t) resonanceBin] = 0.001f; // at, not above, the live limit
    bench.frame();
    EXPECT_EQ(bench.count(), 0);
}

// Both sources carry scores far above the live limit, so Depth alone must empty the list. The
// maximum cut does not do it: at Depth 0 with a 12 dB setting it is still 0.8 dB, as the next test
// shows.
TEST(ReductionTargets, DepthZeroGivesNoCandidatesWhateverTheScores)
{
    TargetBench bench;
    bench.placeShortResonance(resonanceBin, 12.0f);
    bench.placeTrackerResonance(30, 8.0f);
    bench.settings.depth = 0.0f;
    bench.frame();
    EXPECT_EQ(bench.count(), 0);
}

TEST(ReductionTargets, MaxCutIsCappedBySettingAndScaledByDepth)
{
    struct Case
    {
        float depth, maxCutDb, expectedDb;
    };
    const Case cases[] = {
        {100.0f, 48.0f, 48.0f},                          // min(48 * 1.0, 56.8)
        {100.0f, 6.0f, 6.0f},                            // the setting caps
        {10.0f, 48.0f, 4.6f},                            // depth scales: 0.8 + 38 * 0.1
        {0.0f, 12.0f, 0.8f},    {100.0f, 200.0f, 48.0f}, // the setting is limited to 48 dB
    };
    for (const auto& c : cases)
    {
        SuppressorSettings settings;
        settings.depth = c.depth;
        settings.maxCutDb = c.maxCutDb;
        // The smaller of the setting and the Depth-dependent limit wins. At Depth 10 the limit is
        // 0.8 + 3.8 = 4.6 dB, well under the 48 dB setting, while at Depth 100 a 6 dB setting
        // decides.
        EXPECT_NEAR(orvane::targetDriveFor(settings).maxCutDb, c.expectedDb, 1.0e-4f)
            << "depth " << c.depth << " max cut " << c.maxCutDb;
    }
}

TEST(ReductionTargets, ShortSpectrumResonanceBecomesOneCut)
{
    TargetBench bench;
    bench.placeShortResonance(resonanceBin, 6.0f);
    bench.frame();
    ASSERT_EQ(bench.count(), 1);
    const auto& c = bench.candidate(0);
    EXPECT_FALSE(c.fromTracker);
    EXPECT_EQ(c.bin, resonanceBin);
    // Half a short bin is about 11.7 Hz, so the centre may be refined within the bin but may not
    // move to the next one.
    EXPECT_NEAR(c.frequencyHz, resonanceBin * shortBinHz, 0.5f * shortBinHz);
    EXPECT_FLOAT_EQ(c.score, 6.0f);
    EXPECT_FLOAT_EQ(c.levelDb, peakDb);
    EXPECT_NEAR(c.widthOct, 0.1f, 1.0e-6f);
    EXPECT_LT(c.gainDb, -0.035f);
    // A single candidate may go past the drive's maximum cut, by up to 42 %. This bound is
    // therefore looser than the Max Cut setting itself.
    EXPECT_GE(c.gainDb, -1.42f * orvane::targetDriveFor(bench.settings).maxCutDb);
    EXPECT_GE(c.q, 0.45f);
    EXPECT_LE(c.q, 30.0f);
}

TEST(ReductionTargets, HigherScoreCutsDeeperAndSharpnessNarrowsTheFilter)
{
    // Returns the candidate by value, because the bench and its engine are gone when the lambda
    // ends. The count is checked with EXPECT_EQ since gtest's ASSERT macros need a function that
    // returns void.
    auto cutFor = [](float score, float sharpness)
    {
        TargetBench bench;
        bench.settings.sharpness = sharpness;
        bench.placeShortResonance(resonanceBin, score);
        bench.frame();
        EXPECT_EQ(bench.count(), 1);
        return bench.candidate(0);
    };
    // Gains are negative, so the deeper cut is the smaller number.
    EXPECT_LT(cutFor(5.0f, 50.0f).gainDb, cutFor(2.5f, 50.0f).gainDb);
    EXPECT_GT(cutFor(5.0f, 100.0f).q, cutFor(5.0f, 0.0f).q);
}

TEST(ReductionTargets, PhaseDerivedFrequencyPullsTheCentreOnlyWhenClose)
{
    struct Case
    {
        float phaseHz;
        bool pulled;
    };
    const float binCentre = resonanceBin * shortBinHz;
    const Case cases[] = {
        {1000.0f, true},            // 0.011 octave below the bin centre
        {binCentre * 1.25f, false}, // 0.32 octave away: not this peak
        {notANumber, false},
    };
    for (const auto& c : cases)
    {
        TargetBench bench;
        bench.placeShortResonance(resonanceBin, 6.0f);
        bench.engine->shortBinFrequencyHz[(size_t) resonanceBin] = c.phaseHz;
        bench.frame();
        ASSERT_EQ(bench.count(), 1);
        const float f = bench.candidate(0).frequencyHz;
        EXPECT_TRUE(std::isfinite(f));
        if (c.pulled)
        {
            // The result has to lie strictly between 1000 Hz and the bin centre at 1007.8 Hz: the
            // phase estimate is given a share of the weight and does not replace the centre.
            EXPECT_LT(f, binCentre - 1.0f);
            EXPECT_GT(f, 1000.0f);
        }
        else
        {
            EXPECT_NEAR(f, binCentre, 0.01f) << c.phaseHz;
        }
    }
}

TEST(ReductionTargets, LongSpectrumPeakRefinesTheCentre)
{
    TargetBench bench;
    bench.placeShortResonance(resonanceBin, 6.0f);
    const float longVertexBin = 85.5f; // 1002 Hz, 0.008 octave below the short bin's centre
    // Samples a parabola whose vertex falls midway between long bins 85 and 86, which tie at
    // -30.125 dB. The true peak, about 1002 Hz, can thus be found only by interpolating, and the
    // checks below accept a centre that moves part of the way towards it.
    for (int j = 60; j < 110; ++j)
        bench.engine->longSpectrumDb[(size_t) j] =
            -30.0f - 0.5f * (static_cast<float>(j) - longVertexBin) * (static_cast<float>(j) - longVertexBin);
    bench.frame();
    ASSERT_EQ(bench.count(), 1);
    const float f = bench.candidate(0).frequencyHz;
    EXPECT_LT(f, resonanceBin * shortBinHz - 1.0f);
    EXPECT_GT(f, longVertexBin * longBinHz);
}

TEST(ReductionTargets, CandidatesAreOrderedByScore)
{
    TargetBench bench;
    // The scores are placed as 3, 8, 5 with rising frequency, so neither bin order nor its reverse
    // gives the expected result. The bins are at least an octave apart, far beyond the merge
    // tolerance.
    bench.placeShortResonance(43, 3.0f);
    bench.placeShortResonance(100, 8.0f, 0.1f);
    bench.placeShortResonance(200, 5.0f, 0.1f);
    bench.frame();
    ASSERT_EQ(bench.count(), 3);
    EXPECT_FLOAT_EQ(bench.candidate(0).score, 8.0f);
    EXPECT_FLOAT_EQ(bench.candidate(1).score, 5.0f);
    EXPECT_FLOAT_EQ(bench.candidate(2).score, 3.0f);
}

TEST(ReductionTargets, RegionPeakIsItsHighestScore)
{
    TargetBench bench;
    bench.placeShortResonance(100, 4.0f);
    // Bins 99 to 101 now hold live scores 2, 4 and 1 and form one connected region. It must give
    // one candidate at the highest score, not one for each live bin.
    bench.engine->smoothedResonanceScore[99] = 2.0f;
    bench.engine->smoothedResonanceScore[101] = 1.0f;
    bench.frame();
    ASSERT_EQ(bench.count(), 1);
    EXPECT_EQ(bench.candidate(0).bin, 100);
    EXPECT_FLOAT_EQ(bench.candidate(0).score, 4.0f);
}

TEST(ReductionTargets, TooWideAResonanceIsNoCandidate)
{
    // At 1 kHz with Sharpness 50 the widest resonance is 0.52 - 0.75 * 0.11 octave; 10 % more is allowed.
    const float maxWidth = 0.52f - 0.75f * 0.11f;
    struct Case
    {
        float widthOct;
        int expectedCount;
    };
    // The limit is 0.4375 octave, or 0.481 with the 10 % allowance. The two widths, 0.459 and
    // 0.503 octave, fall on either side of it.
    const Case cases[] = {{1.05f * maxWidth, 1}, {1.15f * maxWidth, 0}};
    for (const auto& c : cases)
    {
        TargetBench bench;
        bench.placeShortResonance(resonanceBin, 6.0f, c.widthOct);
        bench.frame();
        EXPECT_EQ(bench.count(), c.expectedCount) << c.widthOct;
    }
}

TEST(ReductionTargets, GuideCutSuppressesOrWeakensTheCandidate)
{
    // A dropped candidate is reported as a gain of 0 dB, so suppressed and weakened cuts can be
    // compared as plain numbers. The bell sits exactly on the resonance, where its full gain
    // applies.
    auto frameWithGuide = [](float guideDb, bool active)
    {
        TargetBench bench;
        bench.placeShortResonance(resonanceBin, 6.0f);
        auto& guide = bench.settings.guides[0];
        guide.active = active;
        guide.shape = 0; // bell
        guide.frequencyHz = resonanceBin * shortBinHz;
        guide.gainDb = guideDb;
        guide.q = 1.0f;
        bench.frame();
        return bench.count() > 0 ? bench.candidate(0).gainDb : 0.0f;
    };
    const float unguided = frameWithGuide(0.0f, false);
    // Without a real cut to start from, the zero expected for the -21 dB guide would prove
    // nothing.
    ASSERT_LT(unguided, 0.0f);
    EXPECT_EQ(frameWithGuide(-21.0f, true), 0.0f);
    const float weakened = frameWithGuide(-10.0f, true);
    EXPECT_LT(weakened, 0.0f);
    EXPECT_GT(weakened, unguided);
}

TEST(ReductionTargets, TrackerResonanceBecomesATrackerCut)
{
    TargetBench bench;
    const int trackerBin = 30;
    bench.placeTrackerResonance(trackerBin, 3.0f);
    bench.frame();
    ASSERT_EQ(bench.count(), 1);
    const auto& c = bench.candidate(0);
    EXPECT_TRUE(c.fromTracker);
    // The expected frequency is read from the engine's own table, so the test does not depend on
    // how tracker bins are spaced. The 0.1 octave margin leaves room for refinement between bins.
    const float trackerHz = bench.engine->viewTables.lowTrackerFrequencyHz[(size_t) trackerBin];
    EXPECT_LT(octavesBetween(c.frequencyHz, trackerHz), 0.1f);
    EXPECT_LE(c.frequencyHz, 190.0f);
    EXPECT_FLOAT_EQ(c.levelDb, peakDb);
    EXPECT_LT(c.gainDb, 0.0f);
}

TEST(ReductionTargets, SidechainSpectrumIsReadWhenTheKeyDrivesTheDetector)
{
    TargetBench bench;
    bench.placeShortResonance(resonanceBin, 6.0f);
    // Only the level differs between the two spectra, -20 dB here against -40 dB in the main one,
    // so the candidate's level tells which spectrum was read. The score is shared by both cases.
    bench.engine->sidechainShortSpectrumDb[(size_t) resonanceBin] = -20.0f;
    bench.settings.sidechainEnabled = true;
    bench.frame();
    ASSERT_EQ(bench.count(), 1);
    EXPECT_FLOAT_EQ(bench.candidate(0).levelDb, -20.0f);
}

TEST(ReductionTargets, NonFiniteInputsGiveFiniteCandidates)
{
    TargetBench bench;
    bench.placeShortResonance(resonanceBin, 6.0f);
    // Each refinement step gets a bad value at the place it reads: a neighbour of the short peak,
    // the phase frequency of the peak bin, and long bin 86, which has the same centre frequency as
    // short bin 43.
    bench.engine->shortSpectrumDb[(size_t) resonanceBin - 1] = notANumber;
    bench.engine->shortBinFrequencyHz[(size_t) resonanceBin] = std::numeric_limits<float>::infinity();
    bench.engine->longSpectrumDb.fill(-60.0f);
    bench.engine->longSpectrumDb[86] = notANumber;
    bench.frame();
    ASSERT_EQ(bench.count(), 1);
    const auto& c = bench.candidate(0);
    EXPECT_TRUE(std::isfinite(c.frequencyHz));
    EXPECT_TRUE(std::isfinite(c.gainDb));
    EXPECT_TRUE(std::isfinite(c.q));
}

// A resonance that the detector stops reporting, or a Depth turned to 0, leaves its track to hold,
// release and be freed; the bands end with no cut and no owner.
TEST(ReductionTargets, CutsEndWhenScoresStopOrDepthIsZero)
{
    for (const bool depthToZero : {false, true})
    {
        TargetBench bench;
        bench.settings.liveMode = true;
        bench.engine->precisionMode = false;
        bench.placeShortResonance(resonanceBin, 6.0f);
        // Targets come first, so that the coefficient update works from the current frame's
        // candidates. Tracks and band gains change across frames, which is why this test runs many
        // of them.
        auto frame = [&bench]
        {
            bench.frame();
            bench.engine->updateFilterCoefficients(bench.settings, -1);
        };
        for (int i = 0; i < 20; ++i)
            frame();
        const auto& gains = bench.engine->bandGainDb;
        const auto deepest = std::min_element(gains.begin(), gains.end());
        // Proves that a cut was built up before it is taken away; otherwise the checks for silent
        // bands at the end would pass on an engine that never cut anything.
        ASSERT_LT(*deepest, -1.0f);
        EXPECT_LT(octavesBetween(bench.engine->bandFrequencyHz[(size_t) (deepest - gains.begin())],
                                 resonanceBin * shortBinHz),
                  0.01f);

        // In the Depth case the score of 6 stays in place, so the cut must end through the setting
        // alone. In the other case Depth stays at 80 and the resonance itself disappears.
        if (depthToZero)
            bench.settings.depth = 0.0f;
        else
            bench.engine->smoothedResonanceScore.fill(0.0f);
        // Long enough for hold and release to finish. The gains are then compared with exactly 0,
        // so a release that only approaches zero would fail.
        for (int i = 0; i < 400; ++i)
            frame();
        EXPECT_EQ(bench.count(), 0);
        for (const auto& t : bench.engine->reductionTracks)
            EXPECT_EQ(t.state, orvane::trackFree);
        for (int b = 0; b < orvane::numBands; ++b)
        {
            EXPECT_EQ(bench.engine->slotTrackId[(size_t) b], -1);
            EXPECT_EQ(bench.engine->bandTargetGainDb[(size_t) b], 0.0f);
            EXPECT_EQ(bench.engine->bandGainDb[(size_t) b], 0.0f);
        }
    }
}

TEST(CandidateList, NearbyProposalsMergeIntoTheStrongest)
{
    struct Case
    {
        float apartOct;
        int expectedCount;
    };
    // At 1 kHz with widths of 0.1 octave the merge tolerance is 0.34 * 0.2 = 0.068 octave.
    const Case cases[] = {{0.04f, 1}, {0.066f, 1}, {0.07f, 2}, {0.2f, 2}};
    for (const auto& c : cases)
    {
        for (const bool strongerFirst : {true, false})
        {
            orvane::PeakCandidateList list{};
            int count = 0;
            const auto strong = proposal(1000.0f, 5.0f), weak = proposal(1000.0f * std::exp2(c.apartOct), 3.0f);
            // Both insertion orders must give the same list. A merged entry keeps the stronger
            // proposal's frequency of exactly 1000 Hz, with no averaging; when the two stay apart,
            // score order still puts the stronger one first.
            orvane::insertPeakCandidate(list, count, strongerFirst ? strong : weak);
            orvane::insertPeakCandidate(list, count, strongerFirst ? weak : strong);
            ASSERT_EQ(count, c.expectedCount) << c.apartOct;
            EXPECT_FLOAT_EQ(list[0].score, 5.0f);
            EXPECT_FLOAT_EQ(list[0].frequencyHz, 1000.0f);
        }
    }
}

TEST(CandidateList, LowTrackerProposalReplacesAWeakerlyLedShortEntryOnlyLowDown)
{
    struct Case
    {
        float frequencyHz;
        float scoreShare;
        bool trackerKept;
    };
    const Case cases[] = {
        {100.0f, 0.6f, true},
        {100.0f, 0.5f, false}, // below 52 % of the entry's score
        {200.0f, 0.6f, false}, // above 190 Hz only a higher score replaces
        {200.0f, 1.1f, true},
    };
    for (const auto& c : cases)
    {
        orvane::PeakCandidateList list{};
        int count = 0;
        orvane::insertPeakCandidate(list, count, proposal(c.frequencyHz, 5.0f, 0.2f, false));
        // The two lie 0.02 octave apart, well inside the merge tolerance of 0.34 * 0.4 = 0.136, so
        // one entry remains and the question is which. At 100 Hz a tracker score of 3.0 passes the
        // limit of 0.52 * 5 = 2.6 and takes over, while 2.5 does not.
        orvane::insertPeakCandidate(list, count,
                                    proposal(c.frequencyHz * std::exp2(0.02f), 5.0f * c.scoreShare, 0.2f, true));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(list[0].fromTracker, c.trackerKept) << c.frequencyHz << " Hz, share " << c.scoreShare;
    }
}

TEST(CandidateList, FullListKeepsTheStrongest)
{
    orvane::PeakCandidateList list{};
    int count = 0;
    // 48 well separated proposals with scores 48 down to 1.
    for (int i = 0; i < orvane::maxPeakCandidates; ++i)
        orvane::insertPeakCandidate(
            list, count,
            proposal(200.0f * std::exp2(0.1f * static_cast<float>(i)), 48.0f - static_cast<float>(i), 0.0f));
    ASSERT_EQ(count, 48);

    // 12.8 kHz, 1.3 octaves above the last entry, so the new proposals cannot merge and have to
    // compete for a place by score.
    const float far = 200.0f * std::exp2(0.1f * 60.0f);
    orvane::insertPeakCandidate(list, count, proposal(far, 0.5f, 0.0f)); // would come last: dropped
    EXPECT_EQ(count, 48);
    EXPECT_FLOAT_EQ(list[47].score, 1.0f);

    orvane::insertPeakCandidate(list, count, proposal(far, 10.5f, 0.0f));
    EXPECT_EQ(count, 48);
    // Scores 48 down to 11 are the 38 entries ahead of 10.5, which puts it at index 38. The
    // entries after it move down one place and the score of 1 falls off the end.
    EXPECT_FLOAT_EQ(list[38].score, 10.5f);
    EXPECT_FLOAT_EQ(list[47].score, 2.0f); // the weakest went
    for (int i = 1; i < count; ++i)
        EXPECT_GE(list[(size_t) i - 1].score, list[(size_t) i].score);
}

TEST(CandidateList, LowProposalsMergeOverAWiderFloor)
{
    struct Case
    {
        float lowHz, apartOct;
        int expectedCount;
    };
    // Widths 0: below 80 Hz the floor is 0.22 octave, below 150 Hz 0.13, above 0.055.
    const Case cases[] = {
        {60.0f, 0.2f, 1},   {60.0f, 0.25f, 2},  {100.0f, 0.12f, 1},
        {100.0f, 0.15f, 2}, {400.0f, 0.05f, 1}, {400.0f, 0.06f, 2},
    };
    for (const auto& c : cases)
    {
        orvane::PeakCandidateList list{};
        int count = 0;
        orvane::insertPeakCandidate(list, count, proposal(c.lowHz, 2.0f, 0.0f));
        // Each pair stays within one frequency range, for example 60 and 71.4 Hz below 80 Hz, so
        // the expected floor is the same whichever of the two frequencies selects it.
        orvane::insertPeakCandidate(list, count, proposal(c.lowHz * std::exp2(c.apartOct), 1.0f, 0.0f));
        EXPECT_EQ(count, c.expectedCount) << c.lowHz << " Hz, " << c.apartOct << " octave";
    }
}

// The scale is 1 when a candidate keeps its full depth. Protection and width lower it and a high
// score takes back part of the loss: 1 - 0.9 * 0.42 = 0.622 instead of the floor of 0.54. For
// protected candidates with no score that are not from the tracker, the expected value falls with
// frequency, from 0.74 at 100 Hz to 0.54 at 1 kHz and 0.34 at 20 kHz.
TEST(PrecisionPurity, WideOrProtectedCandidatesLoseDepthUnlessTheyScoreHigh)
{
    struct Case
    {
        float frequencyHz, widthOct, protection, narrowness, score;
        bool fromTracker;
        float expected;
    };
    const Case cases[] = {
        {30.0f, 1.4f, 1.0f, 1.0f, 0.0f, false, 1.0f},      // no penalty below 45 Hz
        {1000.0f, 0.1f, 0.0f, 0.0f, 0.0f, false, 1.0f},    // narrow and unprotected
        {1000.0f, 1.0f, 1.0f, 0.0f, 0.0f, false, 0.54f},   // 1 - 0.9, held at the floor
        {1000.0f, 1.0f, 1.0f, 0.0f, 20.0f, false, 0.622f}, // 1 - 0.9 * (1 - 0.58)
        {1000.0f, 0.1f, 0.0f, 0.5f, 0.0f, false, 0.76f},   // narrowness counts like protection
        {100.0f, 0.0f, 1.0f, 0.0f, 0.0f, true, 0.78f},     // the tracker is protected less low down
        {100.0f, 0.0f, 1.0f, 0.0f, 0.0f, false, 0.74f},    // 0.72, held at the floor
        {20000.0f, 1.0f, 1.0f, 0.0f, 0.0f, false, 0.34f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ResonanceSuppressorDSP::precisionCandidatePurityScale(c.frequencyHz, c.widthOct, c.protection,
                                                                          c.narrowness, c.score, c.fromTracker),
                    c.expected, 1.0e-5f)
            << c.frequencyHz << " Hz, width " << c.widthOct << ", score " << c.score;
}

TEST(LongPeakFrequency, ParabolaVertexAndPhasePull)
{
    struct Case
    {
        float vertexBin;
        int bin;
        float phaseOct; // phase-derived frequency relative to the parabola's estimate; NaN for none
        float expectedBin;
    };
    const float h = 100.3f;
    const Case cases[] = {
        {100.3f, 100, notANumber, 100.3f},
        {100.95f, 100, notANumber, 100.68f},                  // offset limit above 600 Hz
        {30.95f, 30, notANumber, 30.92f},                     // offset limit below 600 Hz
        {100.3f, 100, 0.05f, h * std::exp2(0.3f * 0.05f)},    // within 0.0576 octave: pulled with 0.3
        {100.3f, 100, 0.07f, h},                              // too far: ignored
        {30.3f, 30, 0.08f, 30.3f * std::exp2(0.46f * 0.08f)}, // below 600 Hz: 0.0864 octave, 0.46
    };
    // One engine serves all cases, because the levels and phase frequencies are passed in as
    // arguments.
    TargetBench bench;
    auto& engine = *bench.engine;
    for (const auto& c : cases)
    {
        std::array<float, orvane::longBinCount> levels{}, phaseHz{};
        // Three neighbouring samples of a true parabola determine its vertex exactly, so a
        // deviation can come only from the offset limit or the phase pull.
        for (int j = 0; j < orvane::longBinCount; ++j)
            levels[(size_t) j] =
                -10.0f - 0.5f * (static_cast<float>(j) - c.vertexBin) * (static_cast<float>(j) - c.vertexBin);
        phaseHz.fill(notANumber);
        // Repeats the parabola estimate with its offset limit, since the phase distance is
        // measured from that result. Vertex 100.95 seen from bin 100 has offset 0.95, held at
        // 0.68. The switch at bin 50 only separates the cases near bin 30 from those near bin 100;
        // 600 Hz itself is at bin 51.2.
        const float vertexHz = (static_cast<float>(c.bin) + std::min(c.vertexBin - static_cast<float>(c.bin),
                                                                     c.vertexBin < 50.0f ? 0.92f : 0.68f)) *
                               longBinHz;
        // With a NaN distance the product is NaN as well, so the "no phase" cases need no branch
        // of their own.
        phaseHz[(size_t) c.bin] = vertexHz * std::exp2(c.phaseOct);
        EXPECT_NEAR(engine.estimateLongPeakFrequencyHz(levels, phaseHz, c.bin), c.expectedBin * longBinHz, 0.01f)
            << "vertex " << c.vertexBin << ", phase " << c.phaseOct;
    }
}

TEST(LongPeakFrequency, BinIsKeptInsideTheAnalysedRange)
{
    TargetBench bench;
    auto& engine = *bench.engine;
    std::array<float, orvane::longBinCount> flat{}, phaseHz{};
    // Three equal levels have no curvature and so no vertex to find. The estimate must then be the
    // centre of the limited bin, which makes the bin limits visible in the result.
    flat.fill(-60.0f);
    phaseHz.fill(notANumber);
    EXPECT_FLOAT_EQ(engine.estimateLongPeakFrequencyHz(flat, phaseHz, 0), 20.0f); // bin 1, raised to 20 Hz
    EXPECT_NEAR(engine.estimateLongPeakFrequencyHz(flat, phaseHz, 2000),
                static_cast<float>(engine.maxLongBin - 1) * longBinHz, 0.01f);
}

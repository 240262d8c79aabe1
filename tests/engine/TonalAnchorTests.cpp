/*
 * Checks how tonal peaks become tracked anchors, first on the bare list and table functions and
 * then through the engine. Candidates go through insertAnchorCandidate into a short list ordered
 * by score; updateTonalAnchors matches that list against a fixed table of anchor slots, and
 * decayTonalAnchors fades whatever is not refreshed. The engine tests write spectra and a frame
 * level straight into a prepared engine, call refreshTonalContext, and read back the anchors and
 * the per-bin memories. Expected values are worked out by hand from the rates, so a changed
 * constant in the engine needs the matching number changed here.
 */
#include "engine/AnchorCandidates.h"
#include "engine/ResonanceSuppressorDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using orvane::AnchorCandidate;
using orvane::AnchorCandidateList;
using orvane::ResonanceSuppressorDSP;
using orvane::TonalAnchor;
using Anchors = std::array<TonalAnchor, orvane::numTonalAnchors>;

// Spacing of the short spectrum's bins, 23.4375 Hz, so bin 10 lies at 234.4 Hz. It holds only
// while preparedEngine() runs at 48 kHz.
constexpr float binHz = 48000.0f / 2048.0f;
// Background level for every bin that carries no tone. A tone written at -20 dB therefore stands
// 80 dB above it.
constexpr float floorDb = -100.0f;

// Each call builds a new engine, so no anchor, memory or cache entry carries over from one test,
// or one loop pass, to the next.
std::unique_ptr<ResonanceSuppressorDSP> preparedEngine()
{
    auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    return engine;
}

// Candidates go in one at a time in the order given, so the result is already merged and sorted.
// It can be shorter than the braces suggest when two frequencies lie close together.
AnchorCandidateList listOf(std::initializer_list<AnchorCandidate> candidates)
{
    AnchorCandidateList list;
    for (const auto& c : candidates)
        orvane::insertAnchorCandidate(list, c);
    return list;
}

// The values fill TonalAnchor by position: frequency, level, strength, age in frames, frames since
// seen, seen this frame. Reordering that struct's members would silently change what these tests
// set up.
TonalAnchor liveAnchor(float frequencyHz, float strength)
{
    return {frequencyHz, -30.0f, strength, 20.0f, 0.0f, false};
}

// The table has a fixed length, and a slot counts as occupied only while its strength is above
// zero.
int liveCount(const Anchors& anchors)
{
    int n = 0;
    for (const auto& a : anchors)
        n += a.strength > 0.0f ? 1 : 0;
    return n;
}

// Returns the first live slot within the tolerance, in slot order, or null. The pointer refers
// into the caller's array, so it shows later updates of that slot and is valid only as long as the
// array. The default 0.01 octave is about 1.6 Hz at 234 Hz.
const TonalAnchor* anchorNear(const Anchors& anchors, float frequencyHz, float toleranceOct = 0.01f)
{
    for (const auto& a : anchors)
        if (a.strength > 0.0f && std::abs(std::log2(a.frequencyHz / frequencyHz)) < toleranceOct)
            return &a;
    return nullptr;
}

//==============================================================================
TEST(AnchorCandidateList, KeepsTheSixteenBestOfSeventeenHighestFirst)
{
    AnchorCandidateList list;
    // 17 candidates a fifth of an octave apart, scores in a scrambled order.
    for (int i = 0; i < 17; ++i)
    {
        // 7 and 17 share no factor, so each rank occurs once: 0, 7, 14, 4, 11 and so on. The
        // weakest candidate goes in first and must be pushed out later by stronger ones.
        const int rank = (i * 7) % 17; // a permutation of 0..16
        orvane::insertAnchorCandidate(list,
                                      {100.0f * std::exp2(0.2f * (float) i), -40.0f, 0.1f + 0.05f * (float) rank});
    }
    // Rank 0 with score 0.1 is the one lost. Entry 0 holds rank 16, 0.1 + 0.05 * 16 = 0.9, and
    // entry 15 holds rank 1, 0.15.
    ASSERT_EQ(list.count, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(list.entries[(size_t) i].score, 0.1f + 0.05f * (float) (16 - i), 1.0e-5f) << "entry " << i;

    // A candidate weaker than all 16 listed ones is dropped.
    orvane::insertAnchorCandidate(list, {5000.0f, -40.0f, 0.05f});
    EXPECT_EQ(list.count, 16);
    EXPECT_NEAR(list.entries[15].score, 0.15f, 1.0e-5f);
}

TEST(AnchorCandidateList, CandidatesCloserThanTheMergeDistanceKeepOnlyTheHigherScore)
{
    // 0.04 octave above 300 Hz is about 308.4 Hz. Together with the 0.06 octave pair at the end,
    // this places the merge distance between those two values.
    const float low = 300.0f, near = 300.0f * std::exp2(0.04f);
    // Both orders matter: with the higher score first the newcomer must be refused, with the lower
    // first the listed entry must be overwritten in frequency, level and score alike.
    for (const bool higherFirst : {true, false})
    {
        const auto list = higherFirst ? listOf({{near, -30.0f, 0.7f}, {low, -35.0f, 0.4f}})
                                      : listOf({{low, -35.0f, 0.4f}, {near, -30.0f, 0.7f}});
        ASSERT_EQ(list.count, 1) << higherFirst;
        EXPECT_EQ(list.entries[0].frequencyHz, near);
        EXPECT_EQ(list.entries[0].levelDb, -30.0f);
        EXPECT_EQ(list.entries[0].score, 0.7f);
    }
    // Just beyond the merge distance both stay.
    EXPECT_EQ(listOf({{low, -35.0f, 0.4f}, {low * std::exp2(0.06f), -30.0f, 0.7f}}).count, 2);
}

TEST(AnchorCandidateList, AnImprovedEntryKeepsTheListInScoreOrder)
{
    auto list = listOf({{200.0f, -30.0f, 0.9f}, {400.0f, -30.0f, 0.5f}, {800.0f, -30.0f, 0.3f}});
    // 810 Hz is about 0.018 octave from 800 Hz, so it replaces that entry instead of adding a
    // fourth. Its score of 0.95 must then carry it from last place to first, or the list would no
    // longer be in score order.
    orvane::insertAnchorCandidate(list, {810.0f, -25.0f, 0.95f});
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.entries[0].frequencyHz, 810.0f);
    EXPECT_EQ(list.entries[1].frequencyHz, 200.0f);
    EXPECT_EQ(list.entries[2].frequencyHz, 400.0f);
}

//==============================================================================
TEST(TonalAnchorUpdate, ASteadyCandidateOpensAnAnchorThenStrengthensIt)
{
    Anchors anchors{};
    const float score = 0.8f;
    const auto list = listOf({{110.0f, -30.0f, score}});

    // Decay comes before the update, as in a running frame. On an empty table it must leave the
    // slots empty.
    orvane::decayTonalAnchors(anchors);
    orvane::updateTonalAnchors(anchors, list);
    // The pointer is kept for the whole test, which works because a matched anchor stays in its
    // slot.
    const auto* anchor = anchorNear(anchors, 110.0f, 1.0e-6f);
    ASSERT_NE(anchor, nullptr);
    EXPECT_NEAR(anchor->strength, 0.72f * score, 1.0e-6f);
    EXPECT_EQ(anchor->ageFrames, 1.0f);
    EXPECT_EQ(anchor->framesSinceSeen, 0.0f);
    EXPECT_TRUE(anchor->seenThisFrame);
    EXPECT_EQ(liveCount(anchors), 1);

    // Refreshes every second frame: two frames of decay, then the match closes 38 % of the gap
    // to the score, plus a bonus for an exact frequency match.
    float previous = anchor->strength;
    for (int refresh = 0; refresh < 6; ++refresh)
    {
        orvane::decayTonalAnchors(anchors);
        orvane::decayTonalAnchors(anchors);
        const float decayed = anchor->strength;
        EXPECT_NEAR(decayed, previous * 0.985f * 0.985f, 1.0e-6f);
        orvane::updateTonalAnchors(anchors, list);
        EXPECT_NEAR(anchor->strength, decayed + (score - decayed) * 0.38f + 0.035f, 1.0e-6f) << "refresh " << refresh;
        // First refresh in numbers: 0.576 decays to 0.5589, gains 0.38 * 0.2411 = 0.0916 and the
        // 0.035 bonus, and ends at 0.6855. Because of the bonus the strength climbs past the score
        // of 0.8 in later refreshes, so the score is not an upper limit.
        EXPECT_GT(anchor->strength, previous);
        previous = anchor->strength;
    }
    EXPECT_EQ(liveCount(anchors), 1);
}

TEST(TonalAnchorUpdate, AMatchedAnchorFollowsItsCandidate)
{
    struct Case
    {
        // The anchor moves only part of the way to its candidate: from 110 Hz towards 112 Hz it
        // reaches 110.64 Hz, and from 1000 Hz towards 1020 Hz it reaches 1004.8 Hz.
        float anchorHz, candidateHz, expectedHz;
    };
    const Case cases[] = {
        {110.0f, 112.0f, 110.0f + 2.0f * 0.32f}, // low band follows faster
        {1000.0f, 1020.0f, 1000.0f + 20.0f * 0.24f},
    };
    for (const auto& c : cases)
    {
        Anchors anchors{};
        // The live slot is not the first one, so the match has to be found by frequency and not by
        // taking the first slot or an empty one.
        anchors[2] = liveAnchor(c.anchorHz, 0.5f);
        orvane::updateTonalAnchors(anchors, listOf({{c.candidateHz, -20.0f, 0.6f}}));
        EXPECT_NEAR(anchors[2].frequencyHz, c.expectedHz, 1.0e-3f);
        EXPECT_NEAR(anchors[2].levelDb, -30.0f + 10.0f * 0.28f, 1.0e-4f);
        // A count of one shows that the matched candidate did not open a second anchor as well.
        EXPECT_EQ(liveCount(anchors), 1);
    }
}

TEST(TonalAnchorUpdate, EachAnchorTakesOneCandidateAndTiesGoToTheLowerSlot)
{
    Anchors anchors{};
    // Both slots are equally far from either candidate, so only the tie rule decides who gets
    // which.
    anchors[4] = liveAnchor(120.0f, 0.5f);
    anchors[9] = liveAnchor(120.0f, 0.5f);
    // Two candidates on either side of 120 Hz, 0.06 octave apart: both within 0.09 octave of it.
    const float lowHz = 120.0f * std::exp2(-0.03f), highHz = 120.0f * std::exp2(0.03f);
    // The candidates sit at about 117.5 Hz and 122.5 Hz, far enough apart not to merge in the
    // list. The 0.7 candidate is served first and takes slot 4; the other must then go to slot 9,
    // since a slot already matched in this update is not available again.
    orvane::updateTonalAnchors(anchors, listOf({{lowHz, -30.0f, 0.7f}, {highHz, -30.0f, 0.6f}}));
    EXPECT_LT(anchors[4].frequencyHz, 120.0f); // the best candidate, to the lower of the tied slots
    EXPECT_GT(anchors[9].frequencyHz, 120.0f);
    EXPECT_EQ(liveCount(anchors), 2);
}

TEST(TonalAnchorUpdate, WeakUnmatchedCandidatesOpenNoAnchor)
{
    Anchors anchors{};
    // The two scores bracket the opening threshold: 0.19 is too weak, while exactly 0.2 is enough.
    orvane::updateTonalAnchors(anchors, listOf({{300.0f, -30.0f, 0.19f}, {600.0f, -30.0f, 0.2f}}));
    EXPECT_EQ(liveCount(anchors), 1);
    EXPECT_NE(anchorNear(anchors, 600.0f), nullptr);
}

struct FullTableCase
{
    const char* name;
    // Strength given to slots 6 and 11, while the other slots stay at 0.8.
    float weakestStrength;
    bool replaced;
};

TEST(TonalAnchorUpdate, AFullTableGivesUpItsWeakestAnchorOnlyToAClearlyStrongerCandidate)
{
    // The candidate scores 0.5 and would open at 0.72 * 0.5 = 0.36. An anchor at 0.31 is weaker
    // than that and still keeps its slot, so a margin is required; the switch lies between 0.309
    // and 0.31.
    const FullTableCase cases[] = {
        {"weakest at 0.30", 0.30f, true},
        {"weakest at 0.309", 0.309f, true},
        {"weakest at 0.31", 0.31f, false},
        {"weakest at 0.4", 0.4f, false},
    };
    for (const auto& c : cases)
    {
        Anchors anchors{};
        // Every slot has to be live, or the candidate would simply open in an empty one and
        // nothing would need replacing.
        for (int s = 0; s < orvane::numTonalAnchors; ++s)
            anchors[(size_t) s] = liveAnchor(40.0f * std::exp2(0.25f * (float) s), 0.8f);
        anchors[6].strength = c.weakestStrength;
        anchors[11].strength = c.weakestStrength; // tied: the lower slot goes
        orvane::updateTonalAnchors(anchors, listOf({{5000.0f, -30.0f, 0.5f}}));
        EXPECT_EQ(anchors[6].frequencyHz == 5000.0f, c.replaced) << c.name;
        EXPECT_NE(anchors[11].frequencyHz, 5000.0f) << c.name;
        if (c.replaced)
        {
            EXPECT_NEAR(anchors[6].strength, 0.36f, 1.0e-6f) << c.name;
        }
    }
}

//==============================================================================
struct StoppedToneCase
{
    float strength;
    // Number of the first decay call, counted from 1, after which the slot is empty.
    int expectedEmptyFrame;
};

TEST(TonalAnchorDecay, AStoppedToneFadesSlowlyThenFastAndIsDroppedWhenLongUnseenAndWeak)
{
    // 0.5 * 0.985^7 * 0.925^m < 0.025 first at m = 38; 0.03 falls below 0.025 early but waits for frame 13.
    const StoppedToneCase cases[] = {{0.5f, 45}, {0.03f, 13}};
    // An anchor is dropped only when it is both weak and long unseen. The 0.03 case is at 0.03 *
    // 0.985^7 * 0.925 = 0.02497 by frame 8, below the limit, yet must survive until frame 13. The
    // 0.5 case has long passed frame 13 and goes as soon as its strength is low enough, at 7 + 38
    // = 45.
    for (const auto& c : cases)
    {
        Anchors anchors{};
        anchors[0] = {220.0f, -30.0f, c.strength, 10.0f, 0.0f, true};
        float expected = c.strength;
        // Stays 0 if the slot never empties within 100 frames, which then fails the comparison
        // after the loop.
        int emptied = 0;
        for (int frame = 1; frame <= 100 && emptied == 0; ++frame)
        {
            orvane::decayTonalAnchors(anchors);
            EXPECT_FALSE(anchors[0].seenThisFrame);
            if (anchors[0].strength <= 0.0f)
            {
                emptied = frame;
                break;
            }
            // The first seven unseen frames use the slow rate and the faster one starts with the
            // eighth, so a short gap in a tone costs little strength.
            expected *= frame <= 7 ? 0.985f : 0.925f;
            ASSERT_NEAR(anchors[0].strength, expected, 1.0e-6f) << "frame " << frame;
            EXPECT_EQ(anchors[0].framesSinceSeen, (float) frame);
            EXPECT_EQ(anchors[0].ageFrames, 10.0f + (float) frame);
        }
        EXPECT_EQ(emptied, c.expectedEmptyFrame) << c.strength;
        EXPECT_EQ(anchors[0].frequencyHz, 0.0f);
        // An emptied slot has its level set to -120 dB, not to zero, which would read as a very
        // loud tone.
        EXPECT_EQ(anchors[0].levelDb, -120.0f);
        EXPECT_EQ(anchors[0].ageFrames, 0.0f);
        EXPECT_EQ(anchors[0].framesSinceSeen, 0.0f);
    }
}

//==============================================================================
// A harmonic tone on exact short bins: the fundamental at bin f0Bin and partials 2..count.
void writeTone(std::array<float, orvane::shortBinCount>& spectrum, int f0Bin, int count, float levelDb)
{
    spectrum.fill(floorDb);
    for (int n = 1; n <= count; ++n)
        spectrum[(size_t) (n * f0Bin)] = levelDb;
}

orvane::SuppressorSettings settingsWithKey(bool sidechain)
{
    orvane::SuppressorSettings settings;
    settings.sidechainEnabled = sidechain;
    return settings;
}

TEST(TonalContextRefresh, AHarmonicToneInTheShortSpectrumOpensAnAnchorAndMarksItsPartials)
{
    auto engine = preparedEngine();
    writeTone(engine->shortSpectrumDb, 10, 8, -20.0f); // 234 Hz with 8 partials
    engine->shortEnvelopeDb.fill(floorDb);
    engine->frameLevelDb = -20.0f;
    engine->refreshTonalContext(settingsWithKey(false));

    // Complete series, 80 dB of contrast, loud: score 1, so the new anchor starts at 0.72.
    const auto* anchor = anchorNear(engine->tonalAnchors, 10.0f * binHz);
    ASSERT_NE(anchor, nullptr);
    EXPECT_NEAR(anchor->strength, 0.72f, 1.0e-4f);

    for (const int k : {10, 20, 30, 40})
        EXPECT_GT(engine->protectionMemory[(size_t) k], 0.05f) << "partial at bin " << k;
    // Bin 15 lies midway between the partials at 10 and 20. Exactly zero is expected there, so
    // protection must not spread across the gap.
    EXPECT_EQ(engine->protectionMemory[15], 0.0f);
    EXPECT_GT(engine->partialContextProtectionAtFrequency(20.0f * binHz, 0.1f), 0.0f);
}

struct MemoryRateCase
{
    int bin;
    // Share of the distance to the target that each memory closes in one refresh; it depends on
    // the frequency band of the bin.
    float protectionRate, harmonicityRate;
};

TEST(TonalContextRefresh, ProtectionMemoriesMoveTowardsTheirTargetsAtTheBandsRates)
{
    const MemoryRateCase cases[] = {
        {10, 0.22f, 0.12f},  // 234 Hz
        {70, 0.28f, 0.16f},  // 1.64 kHz
        {210, 0.30f, 0.20f}, // 4.9 kHz
        {420, 0.24f, 0.16f}, // 9.8 kHz
    };
    auto engine = preparedEngine();
    auto& s = engine->shortSpectrumDb;
    writeTone(s, 10, 8, -20.0f);
    // The second series, on bins 70 to 490, gives the higher bands something to protect, as the
    // first one ends at bin 80. Bin 70 belongs to both and is lowered to -24 dB here.
    for (int n = 1; n <= 7; ++n)
        s[(size_t) (70 * n)] = -24.0f;
    engine->shortEnvelopeDb.fill(floorDb);
    engine->frameLevelDb = -20.0f;

    // The same frame twice, with the anchors as they were before the first, gives the same targets:
    // from 0 a memory reaches rate x target; the next refresh decays it and closes the same share again.
    engine->refreshTonalContext(settingsWithKey(false));
    const auto firstProtection = engine->protectionMemory;
    const auto firstHarmonicity = engine->harmonicityMemory;
    // The first refresh can leave anchors and cached family results behind, and either could alter
    // the second refresh's targets. Both are cleared, while the memories under test are kept.
    engine->tonalAnchors.fill(TonalAnchor{});
    engine->invalidateHarmonicFamilyCache();
    engine->refreshTonalContext(settingsWithKey(false));

    for (const auto& c : cases)
    {
        const auto k = (size_t) c.bin;
        // With a memory still at zero the formula below would hold as 0 = 0 and prove nothing.
        ASSERT_GT(firstProtection[k], 0.0f) << "bin " << c.bin;
        ASSERT_GT(firstHarmonicity[k], 0.0f) << "bin " << c.bin;
        // With rate r and target T the first refresh gives r * T. The second decays that to 0.92 *
        // r * T and closes the share r of what remains. For r = 0.22 and T = 1 that is 0.22, then
        // 0.2024 * 0.78 + 0.22 = 0.3779. The target itself never has to be known.
        EXPECT_NEAR(engine->protectionMemory[k],
                    0.92f * firstProtection[k] * (1.0f - c.protectionRate) + firstProtection[k], 1.0e-5f)
            << "bin " << c.bin;
        EXPECT_NEAR(engine->harmonicityMemory[k],
                    0.90f * firstHarmonicity[k] * (1.0f - c.harmonicityRate) + firstHarmonicity[k], 1.0e-5f)
            << "bin " << c.bin;
    }
}

TEST(TonalContextRefresh, IsolatedPeaksAreNeitherAnchoredNorProtected)
{
    auto engine = preparedEngine();
    auto& s = engine->shortSpectrumDb;
    s.fill(floorDb);
    // 445 Hz, 1.43 kHz, 3.49 kHz, 11.8 kHz: none a multiple of another.
    for (const int k : {19, 61, 149, 503})
        s[(size_t) k] = -20.0f;
    engine->shortEnvelopeDb.fill(floorDb);
    engine->frameLevelDb = -20.0f;
    engine->refreshTonalContext(settingsWithKey(false));
    EXPECT_EQ(liveCount(engine->tonalAnchors), 0);
    for (int k = 0; k < orvane::shortBinCount; ++k)
        ASSERT_EQ(engine->protectionMemory[(size_t) k], 0.0f) << k;
}

TEST(TonalContextRefresh, ReadsTheKeyWhenTheSidechainIsEnabled)
{
    for (const bool sidechain : {false, true})
    {
        auto engine = preparedEngine();
        // The tone exists only in the key's spectrum, so finding an anchor shows which input was
        // read.
        writeTone(engine->sidechainShortSpectrumDb, 10, 8, -20.0f);
        engine->sidechainShortEnvelopeDb.fill(floorDb);
        engine->sidechainFrameLevelDb = -20.0f;
        engine->shortSpectrumDb.fill(floorDb);
        engine->shortEnvelopeDb.fill(floorDb);
        // The main input gets the same frame level as the key, so without the sidechain the result
        // differs because the spectrum is flat and not because the frame is quiet.
        engine->frameLevelDb = -20.0f;
        engine->refreshTonalContext(settingsWithKey(sidechain));
        EXPECT_EQ(anchorNear(engine->tonalAnchors, 10.0f * binHz) != nullptr, sidechain);
        EXPECT_EQ(engine->protectionMemory[20] > 0.0f, sidechain);
    }
}

TEST(TonalContextRefresh, ALowTrackerPeakWithASeriesAboveItOpensALowAnchor)
{
    auto engine = preparedEngine();
    const auto& trackerHz = engine->viewTables.lowTrackerFrequencyHz;
    // The search stays between index 1 and lowTrackerBinCount - 2, so the chosen bin has a
    // neighbour on each side and can stand out as a peak.
    int index = 1;
    while (index < orvane::lowTrackerBinCount - 2 && trackerHz[(size_t) index] < 110.0f)
        ++index;
    const float f = trackerHz[(size_t) index];
    // The loop can also end at its upper limit, so the range check makes sure that a usable low
    // frequency was really found.
    ASSERT_GT(f, 90.0f);
    ASSERT_LT(f, 140.0f);

    auto& levels = engine->inputViews.lowTrackerDb;
    levels.fill(floorDb);
    // The fundamental is written only here. In the short spectrum 110 Hz would fall between bins 4
    // and 5, which stay at the background level, so the anchor's frequency has to come from the
    // tracker.
    levels[(size_t) index] = -20.0f;
    auto& s = engine->shortSpectrumDb;
    s.fill(floorDb);
    // Harmonics 2f..8f, each spread over the two bins around it so the interpolated read is -20 dB.
    for (int n = 2; n <= 8; ++n)
    {
        // For f = 110 Hz the second harmonic is at 220 / 23.4375 = 9.39, so bins 9 and 10 are both
        // raised.
        const auto k = (size_t) std::floor((float) n * f / binHz);
        s[k] = s[k + 1] = -20.0f;
    }
    engine->shortEnvelopeDb.fill(floorDb);
    engine->frameLevelDb = -20.0f;
    engine->refreshTonalContext(settingsWithKey(false));

    const auto* anchor = anchorNear(engine->tonalAnchors, f, 1.0e-4f);
    ASSERT_NE(anchor, nullptr);
    EXPECT_NEAR(anchor->strength, 0.72f, 1.0e-4f);
    // At the anchor's own frequency the protection is 0.35 of its strength, here 0.252.
    EXPECT_NEAR(engine->tonalAnchorProtectionAtFrequency(f, 0.1f), 0.72f * 0.35f, 1.0e-4f);
}

TEST(TonalContextRefresh, SilenceLeavesNothingBehind)
{
    auto engine = preparedEngine();
    // Several refreshes in a row, so that a small value building up from frame to frame would also
    // show.
    for (int frame = 0; frame < 8; ++frame)
        engine->refreshTonalContext(settingsWithKey(false));
    EXPECT_EQ(liveCount(engine->tonalAnchors), 0);
    for (int k = 0; k < orvane::shortBinCount; ++k)
        ASSERT_EQ(engine->protectionMemory[(size_t) k], 0.0f);
}

//==============================================================================
TEST(TonalContextDecay, EveryFrameFadesTheAnchorsAndTheThreeMemoriesAtTheirOwnRates)
{
    auto engine = preparedEngine();
    // The anchor starts with zero frames since seen, so both calls fall within the slow 0.985
    // phase.
    engine->tonalAnchors[7] = liveAnchor(330.0f, 0.5f);
    engine->protectionMemory.fill(1.0f);
    engine->harmonicityMemory.fill(1.0f);
    engine->familyDominanceMemory.fill(1.0f);
    engine->decayTonalContext();
    engine->decayTonalContext();
    EXPECT_NEAR(engine->tonalAnchors[7].strength, 0.5f * 0.985f * 0.985f, 1.0e-6f);
    // Bin 1024 lies at 24 kHz, half the sample rate, so the fade is checked at both ends of the
    // spectrum as well as inside it.
    for (const int k : {0, 500, 1024})
    {
        EXPECT_NEAR(engine->protectionMemory[(size_t) k], 0.92f * 0.92f, 1.0e-6f);
        EXPECT_NEAR(engine->harmonicityMemory[(size_t) k], 0.90f * 0.90f, 1.0e-6f);
        EXPECT_NEAR(engine->familyDominanceMemory[(size_t) k], 0.84f * 0.84f, 1.0e-6f);
    }
}

TEST(TonalContextReset, EmptiesEverySlotAndClearsTheMemoriesAndTheFamilyCache)
{
    auto engine = preparedEngine();
    for (auto& anchor : engine->tonalAnchors)
        anchor = liveAnchor(500.0f, 0.9f);
    engine->protectionMemory.fill(0.5f);
    engine->harmonicityMemory.fill(0.5f);
    engine->familyDominanceMemory.fill(0.5f);
    // Marked valid by hand, so the final check can tell that the reset invalidated the entry. A
    // family result that outlived the reset would describe a spectrum from before it.
    engine->harmonicFamilyCache[100].valid = true;

    engine->resetTonalContext();
    for (const auto& anchor : engine->tonalAnchors)
    {
        EXPECT_EQ(anchor.frequencyHz, 0.0f);
        EXPECT_EQ(anchor.levelDb, -120.0f);
        EXPECT_EQ(anchor.strength, 0.0f);
        EXPECT_EQ(anchor.ageFrames, 0.0f);
        EXPECT_EQ(anchor.framesSinceSeen, 0.0f);
        EXPECT_FALSE(anchor.seenThisFrame);
    }
    for (int k = 0; k < orvane::shortBinCount; ++k)
    {
        ASSERT_EQ(engine->protectionMemory[(size_t) k], 0.0f);
        ASSERT_EQ(engine->harmonicityMemory[(size_t) k], 0.0f);
        ASSERT_EQ(engine->familyDominanceMemory[(size_t) k], 0.0f);
    }
    EXPECT_FALSE(engine->harmonicFamilyCache[100].valid);
}
} // namespace

/*
 * Collects scored frequency candidates into a ranked list and uses it to refresh a fixed table of
 * anchors that persists between frames. The update relies on the list's order so that the highest
 * score picks its anchor first. The decay must run before the update in each frame: it clears the
 * seen flags, which the update sets to stop two candidates from taking the same anchor. All state
 * lives in the caller's list and table.
 */
#include "engine/AnchorCandidates.h"
#include "engine/DetectorMath.h"

#include <cmath>
#include <utility>

// The anchor tracker's candidate list and slot table, on plain data.
namespace orvane
{
namespace
{
constexpr float candidateMergeOct = 0.055f;
constexpr float minNewAnchorScore = 0.2f;

// Anchor matching: tolerance in octaves and how fast a matched anchor follows its candidate.
struct AnchorMatchRow
{
    float upperLimitHz;
    float toleranceOct;
    float frequencyFollow;
};

constexpr AnchorMatchRow anchorMatchRows[] = {
    {160.0f, 0.09f, 0.32f},
    {600.0f, 0.065f, 0.24f},
    {noUpperLimitHz, 0.048f, 0.24f},
};

bool isLive(const TonalAnchor& anchor)
{
    return anchor.strength > 0.0f && anchor.frequencyHz > 0.0f;
}
} // namespace

void insertAnchorCandidate(AnchorCandidateList& list, const AnchorCandidate& candidate)
{
    // Accepted frequencies are finite and positive, which the division and logarithm below depend
    // on.
    if (!std::isfinite(candidate.frequencyHz) || !std::isfinite(candidate.score) || !(candidate.frequencyHz > 0.0f))
        return;

    for (int i = 0; i < list.count; ++i)
    {
        auto& listed = list.entries[(size_t) i];
        // Distance is a frequency ratio in octaves: 1030 Hz against 1000 Hz is 0.043, so they
        // merge, while 1040 Hz is 0.057 and stays separate.
        if (std::abs(std::log2(candidate.frequencyHz / listed.frequencyHz)) >= candidateMergeOct)
            continue;
        if (candidate.score > listed.score)
        {
            listed = candidate;
            // The improved entry moves up past lower scores, so the list stays highest first.
            for (int j = i; j > 0 && list.entries[(size_t) j - 1].score < list.entries[(size_t) j].score; --j)
                std::swap(list.entries[(size_t) j - 1], list.entries[(size_t) j]);
        }
        return;
    }

    int position = list.count;
    for (int i = 0; i < list.count; ++i)
        if (list.entries[(size_t) i].score < candidate.score)
        {
            position = i;
            break;
        }
    if (position >= maxAnchorCandidates)
        return;

    // In a full list the shift overwrites the lowest entry; otherwise it spills into the unused
    // one at count.
    const int last = std::min(list.count, maxAnchorCandidates - 1);
    for (int i = last; i > position; --i)
        list.entries[(size_t) i] = list.entries[(size_t) i - 1];
    list.entries[(size_t) position] = candidate;
    list.count = std::min(list.count + 1, maxAnchorCandidates);
}

void decayTonalAnchors(std::array<TonalAnchor, numTonalAnchors>& anchors)
{
    for (auto& anchor : anchors)
    {
        anchor.seenThisFrame = false;
        if (!(anchor.strength > 0.0f))
            continue;
        anchor.ageFrames += 1.0f;
        anchor.framesSinceSeen += 1.0f;
        // The count was raised just above, so after a match values 1 to 7 use the slow factor and
        // 8 onwards the fast one; 0.5 is about 0.45 after seven missed frames.
        anchor.strength *= anchor.framesSinceSeen < 8.0f ? 0.985f : 0.925f;
        if (anchor.framesSinceSeen > 12.0f && anchor.strength < 0.025f)
            anchor = TonalAnchor{};
    }
}

void updateTonalAnchors(std::array<TonalAnchor, numTonalAnchors>& anchors, const AnchorCandidateList& list)
{
    // Matching finishes before new anchors open, so a newcomer cannot take over a slot before
    // lower-scored candidates have had their chance to refresh it.
    std::array<bool, maxAnchorCandidates> matched{};

    for (int c = 0; c < list.count; ++c)
    {
        const auto& candidate = list.entries[(size_t) c];
        const auto& row = bandRow(anchorMatchRows, candidate.frequencyHz);
        int slot = -1;
        float distance = row.toleranceOct;
        for (int s = 0; s < numTonalAnchors; ++s)
        {
            const auto& anchor = anchors[(size_t) s];
            if (!isLive(anchor) || anchor.seenThisFrame)
                continue;
            const float d = std::abs(std::log2(candidate.frequencyHz / anchor.frequencyHz));
            if (d < distance)
            {
                distance = d;
                slot = s;
            }
        }
        if (slot < 0)
            continue;

        auto& anchor = anchors[(size_t) slot];
        anchor.frequencyHz += (candidate.frequencyHz - anchor.frequencyHz) * row.frequencyFollow;
        anchor.levelDb += (candidate.levelDb - anchor.levelDb) * 0.28f;
        // Strength moves 38 % towards the score, plus a bonus for closeness: from 0.5, a score of
        // 0.8 at half the tolerance gives 0.5 + 0.114 + 0.0175 = 0.6315.
        anchor.strength = clamp01(anchor.strength + (candidate.score - anchor.strength) * 0.38f +
                                  0.035f * (1.0f - std::min(1.0f, distance / row.toleranceOct)));
        anchor.ageFrames += 1.0f;
        anchor.framesSinceSeen = 0.0f;
        anchor.seenThisFrame = true;
        matched[(size_t) c] = true;
    }

    for (int c = 0; c < list.count; ++c)
    {
        const auto& candidate = list.entries[(size_t) c];
        if (matched[(size_t) c] || !(candidate.score >= minNewAnchorScore))
            continue;

        int slot = -1;
        for (int s = 0; s < numTonalAnchors && slot < 0; ++s)
            if (!isLive(anchors[(size_t) s]))
                slot = s;
        if (slot < 0)
        {
            int weakest = 0;
            for (int s = 1; s < numTonalAnchors; ++s)
                if (anchors[(size_t) s].strength < anchors[(size_t) weakest].strength)
                    weakest = s;
            // A full table gives up its weakest anchor only to a clearly stronger newcomer.
            if (anchors[(size_t) weakest].strength < 0.62f * candidate.score)
                slot = weakest;
        }
        if (slot < 0)
            continue;

        auto& anchor = anchors[(size_t) slot];
        anchor.frequencyHz = candidate.frequencyHz;
        anchor.levelDb = candidate.levelDb;
        // Starting at 0.72 of the score, above the 0.62 takeover share, keeps later candidates,
        // which score no higher, from displacing this anchor in the same call, as long as the
        // clamp does not bite.
        anchor.strength = clamp01(0.72f * candidate.score);
        anchor.ageFrames = 1.0f;
        anchor.framesSinceSeen = 0.0f;
        anchor.seenThisFrame = true;
    }
}

} // namespace orvane

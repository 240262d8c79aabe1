#pragma once

#include "engine/ReductionTypes.h"

#include <algorithm>
#include <array>
#include <cmath>

// The frame's list of proposed cuts: at most 48, ordered by score, one entry per resonance.
namespace orvane
{
using PeakCandidateList = std::array<PeakCandidate, maxPeakCandidates>;

// Two proposals closer than this (octaves) describe the same resonance. Low down the bins are
// coarse and the widths large, so the floor is wider there.
inline float candidateMergeToleranceOct(const PeakCandidate& a, const PeakCandidate& b)
{
    const float widthSum = a.widthOct + b.widthOct;
    if (a.frequencyHz < 150.0f || b.frequencyHz < 150.0f)
    {
        const float floorOct = std::min(a.frequencyHz, b.frequencyHz) < 80.0f ? 0.22f : 0.13f;
        return std::max(0.3f * widthSum, floorOct);
    }
    return std::max(0.34f * widthSum, 0.055f);
}

// Adds a proposal. A close entry is replaced in place by a stronger proposal, or, below 190 Hz, by a
// low-tracker proposal with more than 52 % of a short-spectrum entry's score (the tracker resolves
// low modes better); otherwise the proposal is dropped. A new resonance goes before the first
// weaker entry; a full list loses its weakest.
inline void insertPeakCandidate(PeakCandidateList& list, int& count, const PeakCandidate& c)
{
    count = std::min(std::max(count, 0), maxPeakCandidates);
    for (int i = 0; i < count; ++i)
    {
        auto& e = list[(size_t) i];
        const float distance = std::abs(std::log2(c.frequencyHz / e.frequencyHz));
        if (!(distance <= candidateMergeToleranceOct(e, c)))
            continue;
        const bool trackerPreferred =
            c.fromTracker && c.frequencyHz < 190.0f && !e.fromTracker && c.score > 0.52f * e.score;
        if (c.score > e.score || trackerPreferred)
            e = c;
        return;
    }

    int position = 0;
    while (position < count && !(list[(size_t) position].score < c.score))
        ++position;
    if (position >= maxPeakCandidates)
        return;
    const int last = std::min(count, maxPeakCandidates - 1);
    for (int i = last; i > position; --i)
        list[(size_t) i] = list[(size_t) i - 1];
    list[(size_t) position] = c;
    count = std::min(count + 1, maxPeakCandidates);
}
} // namespace orvane

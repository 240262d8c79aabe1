#pragma once

#include "engine/TonalAnchors.h"

#include <array>

// The tonal-anchor tracker's pieces that work on plain data, so they can be exercised on their own.
namespace orvane
{
constexpr int maxAnchorCandidates = 16;

// One refresh's candidates, highest score first; unused entries hold (0, -120, 0).
struct AnchorCandidateList
{
    std::array<AnchorCandidate, maxAnchorCandidates> entries{};
    int count = 0;
};

// Adds a candidate. One within 0.055 octave of a listed candidate only improves that entry; otherwise
// it goes before the first lower score, the lowest entry dropping out of a full list.
void insertAnchorCandidate(AnchorCandidateList& list, const AnchorCandidate& candidate);

// One frame of ageing: strength fades slowly for 8 unseen frames, then faster; a weak, long-unseen
// anchor frees its slot.
void decayTonalAnchors(std::array<TonalAnchor, numTonalAnchors>& anchors);

// Matches the candidates (highest score first) to live anchors, then opens anchors for strong
// unmatched ones.
void updateTonalAnchors(std::array<TonalAnchor, numTonalAnchors>& anchors, const AnchorCandidateList& list);
} // namespace orvane

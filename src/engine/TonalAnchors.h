#pragma once

#include <array>

namespace orvane
{
constexpr int numTonalAnchors = 16;

// One tracked tonal partial (a sustained note's fundamental or partial) that must not be cut.
struct TonalAnchor
{
    float frequencyHz = 0.0f;
    float levelDb = -120.0f;
    float strength = 0.0f;
    float ageFrames = 0.0f;
    float framesSinceSeen = 0.0f;
    bool seenThisFrame = false;
};

struct AnchorCandidate
{
    float frequencyHz = 0.0f;
    float levelDb = -120.0f;
    float score = 0.0f;
};
} // namespace orvane

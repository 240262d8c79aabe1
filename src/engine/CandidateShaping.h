#pragma once

#include "engine/ResonanceSuppressorDSP.h"

// How a detected resonance becomes a proposed cut: the settings-derived drive, and the shaping of
// one region's peak into a PeakCandidate. Engine-internal: used by the reduction-target stage.
namespace orvane
{
// Settings-derived terms, computed once per frame.
struct TargetDrive
{
    float depth = 0.0f;          // Depth, 0 to 1
    float deepCut = 0.0f;        // 0 up to Depth 68 %, 1 at 100 %
    float widthSharpness = 0.0f; // 0.22 x Sharpness (0 to 1): how much it narrows the widest resonance that counts
    float maxCutDb = 0.0f;       // deepest allowed cut: Max Cut caps, Depth scales
    float depthGain = 0.0f;      // multiplies every cut; grows with Depth
    float qSharpening = 1.0f;    // multiplies every cut's Q; grows with Sharpness
    bool precision = true;
};

TargetDrive targetDriveFor(const SuppressorSettings& settings);

// The peak of one region of live scores, located and refined, before it is weighed.
struct RegionPeak
{
    float frequencyHz = 0.0f;
    float score = 0.0f;
    float levelDb = dbFloor;       // the candidate's level: tracker level or spectrum level
    float familyLevelDb = dbFloor; // short-spectrum level the harmonic family is judged against
    float regionWidthOct = 0.0f;   // log2 of the region's extent
    float widthMemoryOct = 0.0f;   // the detector's width memory at the peak
    bool fromTracker = false;
};

// A peak whose cut stays under the minimum even at full purity and without protection is dropped before
// the protection estimators run. Tests switch this off to hold the shortcut to the full computation.
inline bool candidateCutBoundEnabled = true;

// Weighs one peak: guide, width limit, protection, purity, depth and Q. Returns false when the
// peak yields no cut.
bool shapePeakCandidate(ResonanceSuppressorDSP& engine, const SuppressorSettings& settings, const TargetDrive& drive,
                        const RegionPeak& peak, const ShortSpectrumArray& spectrumDb, const LowTrackerArray& trackerDb,
                        PeakCandidate& candidate);
} // namespace orvane

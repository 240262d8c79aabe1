#pragma once

namespace orvane
{
constexpr int maxPeakCandidates = 48;
constexpr int numReductionTracks = 48;

// One proposed cut, rebuilt every analysis frame.
struct PeakCandidate
{
    int bin = 0;
    float frequencyHz = 0.0f;
    float score = 0.0f;
    float levelDb = -120.0f;
    float widthOct = 0.0f;
    float q = 1.0f;
    float gainDb = 0.0f;
    bool fromTracker = false;
    float protection = 0.0f;
    float narrowness = 0.0f;
};

// Where a track is in its life: a new track is confirmed once it has proved itself, held while it
// goes unmatched, then released; a free record follows nothing.
enum TrackState
{
    trackFree = 0,
    trackNew = 1,
    trackConfirmed = 2,
    trackHeld = 3,
    trackReleasing = 4,
};

// One resonance followed over time; owns at most one filter band.
struct ReductionTrack
{
    int id = 0;
    int bin = 0;
    int slot = -1;
    TrackState state = trackFree;
    float frequencyHz = 1000.0f;
    float fastFrequencyHz = 1000.0f;
    float score = 0.0f;
    float levelDb = -120.0f;
    float widthOct = 0.0f;
    float candidateQ = 1.0f;
    float q = 1.0f;
    float confidence = 0.0f;
    float ageFrames = 0.0f;
    float closeness = 0.0f;
    float evidence = 0.0f;
    float recentCountdown = 0.0f;
    float protection = 0.0f;
    float narrowness = 0.0f;
    float gainDb = 0.0f;
    float unseenFrames = 0.0f;
    bool fromTracker = false;
    bool matchedThisFrame = false;
};
} // namespace orvane

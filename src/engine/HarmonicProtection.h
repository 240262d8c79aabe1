#pragma once

#include "engine/AnalysisSizes.h"

#include <array>

namespace orvane
{
// How far a spectral peak is explained as a member of a harmonic family.
struct HarmonicFamilyContext
{
    float protection = 0.0f;
    float familyEvidence = 0.0f;
    float dominance = 0.0f;
    float fundamentalHz = 0.0f;
    float harmonicNumber = 1.0f;
};

struct HarmonicFamilyCacheEntry
{
    bool valid = false;
    float widthOct = 0.0f;
    HarmonicFamilyContext context;
};

// The harmonic-family estimate of a peak at frequencyHz and levelDb in a short spectrum. It skips the
// candidates that cannot beat the best one found and reads members without range checks where none
// can act; plainHarmonicFamilyContext computes the same member by member, and tests hold the two to
// identical bits.
HarmonicFamilyContext harmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb, float frequencyHz,
                                            float levelDb, float widthOct, float sampleRate);
HarmonicFamilyContext plainHarmonicFamilyContext(const std::array<float, shortBinCount>& spectrumDb, float frequencyHz,
                                                 float levelDb, float widthOct, float sampleRate);
} // namespace orvane

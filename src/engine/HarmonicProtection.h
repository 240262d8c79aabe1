#pragma once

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
} // namespace orvane

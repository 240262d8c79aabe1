#pragma once

#include "processor/SuppressorSettings.h"

// The guide curve: the user's six guide bands summed into one value in dB over frequency, telling the
// detector where to work harder (positive) and where to hold back (negative). The detector and the
// editor's guide display both evaluate this one function; it reads nothing but the settings.
namespace orvane
{
enum class GuideShape
{
    bell = 0,
    lowShelf,
    highShelf,
    lowCut,
    highCut,
    bandPass,
    bandReject,
    tilt,
};

constexpr float guideLimitDb = 24.0f;

// One band's share of the guide at a frequency: what it adds to the signed boost sum and to the cut
// sum (never positive). Both 0 for an inactive band.
struct GuideTerms
{
    float boostDb = 0.0f;
    float cutDb = 0.0f;
};

GuideTerms guideBandTermsAtFrequency(const GuideBandSettings& band, float frequencyHz);

// The summed terms of several bands as one guide value within [-24, +24] dB: negative boosts count
// in full, positive ones fade out as the cuts deepen, so a boost cannot reopen a closed region.
float combineGuideTerms(GuideTerms sums);

// Guide value at frequencyHz, within [-24, +24] dB; 0 when no band is active. Any setting, even one
// that is not finite or out of range, gives a finite result.
float guideDbAtFrequency(const SuppressorSettings& settings, float frequencyHz);
} // namespace orvane

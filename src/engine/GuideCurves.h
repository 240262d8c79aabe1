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

// Guide value at frequencyHz, within [-24, +24] dB; 0 when no band is active. Any setting, even one
// that is not finite or out of range, gives a finite result.
float guideDbAtFrequency(const SuppressorSettings& settings, float frequencyHz);
} // namespace orvane

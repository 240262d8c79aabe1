#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace orvane::snapshot
{
// Stereo pink-ish noise with two narrow resonances (near 1.2 kHz and 3.4 kHz) standing well out of
// it: material the suppressor has something to cut in. Deterministic for a given seed.
juce::AudioBuffer<float> makeResonantNoise(double sampleRate, int samples, std::uint32_t seed = 1);
} // namespace orvane::snapshot

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvane::render
{
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 10.0;
constexpr int demoChannels = 2;

// The built-in demo: stereo pink noise with three narrow ringing resonances (one switching on
// and off every second) under a quiet sustained harmonic tone, peak-normalised to -1 dBFS.
// Fixed seed and fixed arithmetic, so every run gives the same samples.
juce::AudioBuffer<float> synthesiseDemo();
} // namespace orvane::render

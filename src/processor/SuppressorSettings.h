#pragma once

#include <array>

namespace orvane
{
constexpr int numGuideBands = 6;

// Member defaults are what the engine holds before its first block, not the parameters' defaults
// (those live in parameterTable and are what readSettings delivers): a band starts off at 1 kHz,
// Q 1, and Max Cut at 8 dB where the parameter starts at 14. They are kept apart on purpose.
struct GuideBandSettings
{
    bool active = false;
    int shape = 0;
    float frequencyHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 1.0f;
};

// The per-block parameter snapshot every engine stage reads; copied by value.
struct SuppressorSettings
{
    float depth = 35.0f;
    float sensitivity = 55.0f;
    float sharpness = 55.0f;
    float isolation = 58.0f;
    float maxCutDb = 8.0f;
    float attackMs = 8.0f;
    float releaseMs = 160.0f;
    float mixPercent = 100.0f;
    float outputGainDb = 0.0f;
    bool bypass = false;
    bool delta = false;
    bool sidechainEnabled = false;
    bool liveMode = false;
    float sidechainHighPassHz = 80.0f;
    float sidechainLowPassHz = 20000.0f;
    float sidechainAmount = 100.0f;
    bool sidechainMonitor = false;
    int latencySamples = 2048;
    std::array<GuideBandSettings, numGuideBands> guides{};
};
} // namespace orvane

#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace orvane
{
constexpr int analyzerPointCount = 768;

struct AnalyzerSnapshot
{
    std::array<float, analyzerPointCount> frequencyHz {};
    std::array<float, analyzerPointCount> reductionAmount {};
};

struct MeterSnapshot
{
    std::array<float, 2> inputPeakDb { -120.0f, -120.0f };
    std::array<float, 2> outputPeakDb { -120.0f, -120.0f };
    float gainReductionDb = 0.0f;
};

// Engine-to-editor exchange: written by the audio thread without locks, read by the message thread.
struct AnalyzerDataBridge
{
    AnalyzerSnapshot analyzer;
    MeterSnapshot meters;
    std::atomic<std::uint64_t> publishSequence { 0 };
    std::atomic<bool> editorActive { false };
    bool frequencyAxisWritten = false;
};
} // namespace orvane

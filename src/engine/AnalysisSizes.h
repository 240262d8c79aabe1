#pragma once

// Sizes of the analysis arrays, shared by the engine and the view structures it holds.
namespace orvane
{
constexpr int shortFftSize = 2048;
constexpr int shortBinCount = shortFftSize / 2 + 1;
constexpr int longFftSize = 4096;
constexpr int longBinCount = longFftSize / 2 + 1;
constexpr int lowTrackerBinCount = 56;
} // namespace orvane

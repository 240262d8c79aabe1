#pragma once

#include <array>

// Breakpoints of the analyzer's axes, in pixels of the 1411 x 759 grid artwork. The grid lines of
// the artwork are drawn at exactly these positions, and the analyzer maps frequency and level
// piecewise between them, so curves land on the lines whatever the window size.
namespace orvane::analyzerAxes
{
constexpr int gridWidth = 1411;
constexpr int gridHeight = 759;

constexpr std::array<float, 11> frequencies{ 20.0f,   65.0f,   125.0f,  250.0f,   500.0f,  1000.0f,
                                             2000.0f, 4000.0f, 8000.0f, 15000.0f, 20000.0f };
constexpr std::array<float, 11> x{ 0.0f,   74.0f,  156.0f,  238.0f,  372.0f, 512.0f,
                                   698.0f, 885.0f, 1091.0f, 1296.0f, 1410.0f };
constexpr std::array<float, 11> db{ -15.0f, -12.0f, -9.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 15.0f };
constexpr std::array<float, 11> y{
    733.0f, 662.0f, 592.0f, 520.0f, 449.0f, 378.0f, 300.0f, 232.0f, 167.0f, 98.0f, 25.0f
};
} // namespace orvane::analyzerAxes

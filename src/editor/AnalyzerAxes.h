#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// Breakpoints of the analyzer's axes, in pixels of the 1411 x 759 grid artwork. The grid lines of
// the artwork are drawn at exactly these positions, and the analyzer maps frequency and level
// piecewise between them, so curves land on the lines whatever the window size.
namespace orvane::analyzerAxes
{
constexpr int gridWidth = 1411;
constexpr int gridHeight = 759;

constexpr std::array<float, 11> frequencies{20.0f,   65.0f,   125.0f,  250.0f,   500.0f,  1000.0f,
                                            2000.0f, 4000.0f, 8000.0f, 15000.0f, 20000.0f};
constexpr std::array<float, 11> x{0.0f,   74.0f,  156.0f,  238.0f,  372.0f, 512.0f,
                                  698.0f, 885.0f, 1091.0f, 1296.0f, 1410.0f};
constexpr std::array<float, 11> db{-15.0f, -12.0f, -9.0f, -6.0f, -3.0f, 0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 15.0f};
constexpr std::array<float, 11> y{733.0f, 662.0f, 592.0f, 520.0f, 449.0f, 378.0f, 300.0f, 232.0f, 167.0f, 98.0f, 25.0f};

constexpr float lowestHz = 20.0f, highestHz = 20000.0f;
constexpr float lowestDb = -15.0f, highestDb = 15.0f;

inline float limitedTo(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value); // not-a-number stays; callers feed finite values
}

// Grid x of a frequency: log-frequency interpolation between the breakpoints; 20 Hz at 0,
// 20 kHz and above at 1410.
inline float gridXForFrequency(float hz)
{
    const float f = limitedTo(hz, lowestHz, highestHz);
    if (!(f > lowestHz))
        return x.front();
    for (std::size_t k = 1; k < frequencies.size(); ++k)
        if (f <= frequencies[k])
            return x[k - 1] + (x[k] - x[k - 1]) * (std::log(f) - std::log(frequencies[k - 1])) /
                                  (std::log(frequencies[k]) - std::log(frequencies[k - 1]));
    return x.back();
}

// Grid y of a level in dB, linear between the breakpoints, limited to the grid's +-15 dB.
inline float gridYForDb(float level)
{
    const float d = limitedTo(level, lowestDb, highestDb);
    for (std::size_t k = 1; k < db.size(); ++k)
        if (d <= db[k])
            return y[k - 1] + (y[k] - y[k - 1]) * (d - db[k - 1]) / (db[k] - db[k - 1]);
    return y.front(); // only a level that is not a number gets here
}

// The inverse maps, for turning a pointer into values. Positions beyond the outer lines give the
// outer values.
inline float frequencyForGridX(float gridX)
{
    const float gx = limitedTo(gridX, 0.0f, x.back());
    for (std::size_t k = 1; k < x.size(); ++k)
        if (gx <= x[k])
        {
            const float lnF0 = std::log(frequencies[k - 1]), lnF1 = std::log(frequencies[k]);
            return std::exp(lnF0 + (gx - x[k - 1]) / (x[k] - x[k - 1]) * (lnF1 - lnF0));
        }
    return frequencies.front(); // not a number
}

inline float dbForGridY(float gridY)
{
    const float gy = limitedTo(gridY, y.back(), y.front());
    if (gy >= y.front())
        return db.front();
    if (gy <= y.back())
        return db.back();
    for (std::size_t e = 0; e + 1 < y.size(); ++e)
        if (y[e] >= gy && gy >= y[e + 1])
            return db[e] + (gy - y[e]) / (y[e + 1] - y[e]) * (db[e + 1] - db[e]);
    return 0.0f; // not a number
}
} // namespace orvane::analyzerAxes

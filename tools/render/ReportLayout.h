#pragma once

// Pixel layout of the --report PNG (docs/renderer.md repeats it for readers of the image).
namespace orvane::render::reportLayout
{
constexpr int imageWidth = 1280, imageHeight = 1000;

// Time-frequency map of the cut: time runs left to right over the output's length, frequency
// bottom (20 Hz) to top (20 kHz) on a log scale. Plot pixels are x in [mapLeft, mapLeft + plotWidth),
// y in [mapTop, mapTop + mapHeight).
constexpr int plotLeft = 80, plotWidth = 1080;
constexpr int mapTop = 64, mapHeight = 420;

// Colour scale beside the map.
constexpr int scaleLeft = 1180, scaleWidth = 16;

// Long-term input and output spectra: the same log frequency axis, left to right.
constexpr int spectrumTop = 590, spectrumHeight = 330;

constexpr double lowestHz = 20.0, highestHz = 20000.0;
constexpr float fullScaleCutDb = 18.0f; // a reduction amount of 1
} // namespace orvane::render::reportLayout

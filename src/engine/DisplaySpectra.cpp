// The analyzer's spectra: the detector's short and long spectra resampled to the display points.
// Made by the worker after a frame, only while an editor is open; the audio thread never runs this.

#include "engine/ResonanceSuppressorDSP.h"

#include <cmath>

namespace orvane
{
namespace
{
// The spectra read -6 dB for a full-scale sine (window gain); the display reads a sine's peak level.
constexpr float sineCalibrationDb = 6.02059991f;
// The long spectrum resolves the low end twice as finely; the short one follows changes sooner. Below
// the first frequency the long one is shown, above the second the short one, crossfaded in between.
constexpr double longOnlyBelowHz = 1000.0, shortOnlyAboveHz = 2000.0;

// How display point i reads a spectrum of bins binWidthHz apart, bins 0 .. topBin valid.
ResonanceSuppressorDSP::DisplayPointBins binsForPoint(int i, double binWidthHz, int topBin)
{
    const double halfStep = std::pow(1000.0, 0.5 / (analyzerPointCount - 1));
    const double centre = analyzerPointFrequencyHz(i);
    const int lowest = static_cast<int>(std::ceil(centre / halfStep / binWidthHz));
    const int highest = static_cast<int>(std::floor(centre * halfStep / binWidthHz));
    if (highest >= lowest && lowest <= topBin)
        return {lowest, std::min(highest, topBin), 0.0f};
    const double position = std::min(centre / binWidthHz, static_cast<double>(topBin));
    const int below = std::min(static_cast<int>(std::floor(position)), topBin - 1);
    return {below, below - 1, static_cast<float>(position - below)};
}

float levelAt(const ResonanceSuppressorDSP::DisplayPointBins& bins, const float* spectrumDb)
{
    if (bins.lastBin < bins.firstBin)
        return spectrumDb[bins.firstBin] + bins.fraction * (spectrumDb[bins.firstBin + 1] - spectrumDb[bins.firstBin]);
    float loudest = spectrumDb[bins.firstBin];
    for (int k = bins.firstBin + 1; k <= bins.lastBin; ++k)
        loudest = std::max(loudest, spectrumDb[k]);
    return loudest;
}
} // namespace

void ResonanceSuppressorDSP::prepareDisplaySpectra()
{
    const double shortBinWidthHz = static_cast<double>(sampleRate) / shortFftSize;
    const double longBinWidthHz = static_cast<double>(sampleRate) / longFftSize;
    const int longTopBin = std::min(std::max(maxLongBin, 1), longBinCount - 1);
    const double crossoverOctaves = std::log2(shortOnlyAboveHz / longOnlyBelowHz);
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        shortBinsForPoint[(size_t) i] = binsForPoint(i, shortBinWidthHz, shortBinCount - 1);
        longBinsForPoint[(size_t) i] = binsForPoint(i, longBinWidthHz, longTopBin);
        const double share = 1.0 - std::log2(analyzerPointFrequencyHz(i) / longOnlyBelowHz) / crossoverOctaves;
        // The long spectrum stops at its top bin: never show it above.
        const bool longReaches = analyzerPointFrequencyHz(i) < longTopBin * longBinWidthHz;
        longSpectrumShare[(size_t) i] = longReaches ? static_cast<float>(std::min(std::max(share, 0.0), 1.0)) : 0.0f;
    }
    displayData = SpectraAndBands{};
}

void ResonanceSuppressorDSP::makeDisplaySpectrum(const ShortSpectrumArray& shortDb, const LongSpectrumArray& longDb,
                                                 DisplaySpectrum& levels) const
{
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const float share = longSpectrumShare[i];
        float level = share < 1.0f ? levelAt(shortBinsForPoint[i], shortDb.data()) : 0.0f;
        if (share > 0.0f)
            level += share * (levelAt(longBinsForPoint[i], longDb.data()) - level);
        levels[i] = level > dbFloor ? level + sineCalibrationDb : dbFloor;
    }
}

void ResonanceSuppressorDSP::makeDisplaySpectra(DisplaySpectrum& input, DisplaySpectrum& key) const
{
    makeDisplaySpectrum(shortSpectrumDb, longSpectrumDb, input);
    if (sidechainWasEnabled)
        makeDisplaySpectrum(sidechainShortSpectrumDb, sidechainLongSpectrumDb, key);
    else
        key = silentSpectrum();
}
} // namespace orvane

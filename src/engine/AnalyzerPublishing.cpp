#include "engine/ResonanceSuppressorDSP.h"

namespace orvane
{
namespace
{
// Display widths: Q maps to 0.72 / Q octaves, held to what the display can draw.
constexpr float widthPerInverseQ = 0.72f;
constexpr float lowestQ = 0.38f, highestQ = 30.0f;
constexpr float narrowestWidthOct = 0.025f, widestWidthOct = 1.1f;
constexpr float reachInWidths = 4.25f; // a bump is cut off this many standard deviations out
constexpr float fullCutDb = -18.0f;    // drawn at full height
constexpr float lowestDisplayHz = 20.0f, highestDisplayHz = 20000.0f;

struct Bump
{
    float centreLog2Hz, widthOct, reachOct, depth;
};
} // namespace

void ResonanceSuppressorDSP::publicationCountdown(AnalyzerDataBridge& bridge)
{
    if (!bridge.editorActive.load(std::memory_order_relaxed))
        return;
    if (publishCountdown-- <= 1)
    {
        publishCountdown = publishIntervalFrames;
        // An engine analysing on its own thread publishes its own spectra; the front engine's come from the worker.
        if (!asynchronous)
            makeDisplaySpectra(displayData.inputSpectrumDb, displayData.keySpectrumDb);
        publishAnalyzer(bridge);
    }
}

void ResonanceSuppressorDSP::publishAnalyzer(AnalyzerDataBridge& bridge)
{
    std::array<Bump, numBands> bumps{};
    int bumpCount = 0;
    int bandCount = 0;
    for (int e = 0; e < engagedBandCount; ++e)
    {
        const auto k = (size_t) engagedBands[(size_t) e];
        const float frequency = bandFrequencyHz[k];
        if (!bandTracked[k] || !(frequency > 0.0f))
            continue;
        const float q = bandQ[k];
        if (std::isfinite(frequency) && std::isfinite(q) && std::isfinite(bandGainDb[k]))
            displayData.bands[(size_t) bandCount++] = {frequency, q, bandGainDb[k]};
        float width = q < lowestQ ? widthPerInverseQ / lowestQ : widthPerInverseQ / std::min(q, highestQ);
        width = width < narrowestWidthOct ? narrowestWidthOct : std::min(width, widestWidthOct);
        if (!std::isfinite(width))
            continue; // a Q that is not a number draws nothing
        const float centre =
            std::log2(frequency < lowestDisplayHz ? lowestDisplayHz : std::min(frequency, highestDisplayHz));
        bumps[(size_t) bumpCount++] = {centre, width, reachInWidths * width, clamp01(bandGainDb[k] / fullCutDb)};
    }

    // Each bump visits only the display points within its reach (plus one either side, so that
    // rounding of the index never drops a point the reach test accepts). Overlapping bands show the
    // deeper cut, not the sum: the display is of cut depth.
    publishedReduction.fill(0.0f);
    const float firstLog2Hz = displayLog2Frequency.front();
    const float pointsPerOctave = (analyzerPointCount - 1) / (displayLog2Frequency.back() - firstLog2Hz);
    for (int b = 0; b < bumpCount; ++b)
    {
        const auto& bump = bumps[(size_t) b];
        if (!(bump.depth > 0.0f))
            continue;
        const auto pointAt = [&](float log2Hz) { return (log2Hz - firstLog2Hz) * pointsPerOctave; };
        const int first = std::max(static_cast<int>(std::floor(pointAt(bump.centreLog2Hz - bump.reachOct))) - 1, 0);
        const int last = std::min(static_cast<int>(std::ceil(pointAt(bump.centreLog2Hz + bump.reachOct))) + 1,
                                  analyzerPointCount - 1);
        for (int i = first; i <= last; ++i)
        {
            const float d = displayLog2Frequency[(size_t) i] - bump.centreLog2Hz;
            if (std::abs(d) <= bump.reachOct)
            {
                auto& m = publishedReduction[(size_t) i];
                m = std::max(m, std::exp(-0.5f * d * d / (bump.widthOct * bump.widthOct)) * bump.depth);
            }
        }
    }
    for (auto& m : publishedReduction)
        m = clamp01(m);

    displayData.bandCount = bandCount;
    displayData.sampleRate = sampleRate;
    bridge.publish(publishedReduction, displayFrequencyHz, displayData);
}
} // namespace orvane

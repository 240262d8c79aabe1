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
        publishAnalyzer(bridge);
    }
}

void ResonanceSuppressorDSP::publishAnalyzer(AnalyzerDataBridge& bridge)
{
    std::array<Bump, numBands> bumps {};
    int bumpCount = 0;
    for (int e = 0; e < engagedBandCount; ++e)
    {
        const auto k = (size_t) engagedBands[(size_t) e];
        const float frequency = bandFrequencyHz[k];
        if (!bandTracked[k] || !(frequency > 0.0f))
            continue;
        const float q = bandQ[k];
        float width = q < lowestQ ? widthPerInverseQ / lowestQ : widthPerInverseQ / std::min(q, highestQ);
        width = width < narrowestWidthOct ? narrowestWidthOct : std::min(width, widestWidthOct);
        if (!std::isfinite(width))
            continue; // a Q that is not a number draws nothing
        const float centre = std::log2(frequency < lowestDisplayHz ? lowestDisplayHz
                                                                   : std::min(frequency, highestDisplayHz));
        bumps[(size_t) bumpCount++] = { centre, width, reachInWidths * width, clamp01(bandGainDb[k] / fullCutDb) };
    }

    for (int i = 0; i < analyzerPointCount; ++i)
    {
        // Overlapping bands show the deeper cut, not the sum: the display is of cut depth.
        float m = 0.0f;
        const float x = displayLog2Frequency[(size_t) i];
        for (int b = 0; b < bumpCount; ++b)
        {
            const auto& bump = bumps[(size_t) b];
            const float d = x - bump.centreLog2Hz;
            if (std::abs(d) <= bump.reachOct && bump.depth > 0.0f)
                m = std::max(m, std::exp(-0.5f * d * d / (bump.widthOct * bump.widthOct)) * bump.depth);
        }
        publishedReduction[(size_t) i] = clamp01(m);
    }

    bridge.publish(publishedReduction, displayFrequencyHz);
}
} // namespace orvane

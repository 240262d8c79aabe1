#include "engine/ResonanceSuppressorDSP.h"

namespace orvane
{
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
    struct Bump
    {
        float centre, width, reach, depth;
    };
    std::array<Bump, numBands> bumps {};
    int bumpCount = 0;
    for (int e = 0; e < engagedBandCount; ++e)
    {
        const auto k = (size_t) engagedBands[(size_t) e];
        const float frequency = bandFrequencyHz[k];
        if (!bandTracked[k] || !(frequency > 0.0f))
            continue;
        const float q = bandQ[k];
        float width = q < 0.38f ? 0.72f / 0.38f : 0.72f / std::min(q, 30.0f);
        width = width < 0.025f ? 0.025f : std::min(width, 1.1f);
        const float centre = frequency < 20.0f ? std::log2(20.0f) : std::log2(std::min(frequency, 20000.0f));
        bumps[(size_t) bumpCount++] = { centre, width, 4.25f * width, clamp01(bandGainDb[k] / -18.0f) };
    }

    for (int i = 0; i < analyzerPointCount; ++i)
    {
        float m = 0.0f;
        const float x = displayLog2Frequency[(size_t) i];
        for (int b = 0; b < bumpCount; ++b)
        {
            const auto& bump = bumps[(size_t) b];
            const float d = x - bump.centre;
            if (std::abs(d) <= bump.reach)
                m = std::max(m, std::exp(-0.5f * d * d / (bump.width * bump.width)) * bump.depth);
        }
        publishedReduction[(size_t) i] = clamp01(m);
    }

    if (!bridge.frequencyAxisWritten)
    {
        bridge.analyzer.frequencyHz = displayFrequencyHz;
        bridge.frequencyAxisWritten = true;
    }
    for (int i = 0; i < analyzerPointCount; ++i)
        bridge.analyzer.reductionAmount[(size_t) i] = clamp01(publishedReduction[(size_t) i]);
    bridge.publishSequence.fetch_add(1, std::memory_order_seq_cst);
}
} // namespace orvane

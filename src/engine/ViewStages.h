#pragma once

#include "engine/SpectralViews.h"

#include <cstdlib>

// Pieces the view stages share across their source files; not used outside the engine.
namespace orvane
{
// Envelope widths by frequency: the lower envelope's half-width and clip offset, the smoothing's half-width.
struct ViewEnvelopeRow
{
    float upperLimitHz;
    int lowerHalfWidth;
    float clipOffsetDb;
    int smoothingHalfWidth;
};

constexpr int viewEnvelopeMaxHalfWidth = 14;

// Lower envelope of a short run of levels, then its smoothed form. Each neighbour is clipped at the
// row's offset above the centre so that a narrow peak cannot lift its own floor; neighbours weigh
// 1 / (slope * distance + 1).
template <std::size_t N, typename RowTable>
void estimateViewEnvelope(const std::array<float, N>& levelDb, const std::array<float, N>& frequencyHz,
                          const RowTable& rows, float lowerSlope, float smoothingSlope,
                          std::array<float, N>& lowerEnvelope, std::array<float, N>& envelope)
{
    std::array<float, viewEnvelopeMaxHalfWidth + 1> lowerWeight{}, smoothingWeight{};
    for (int d = 0; d <= viewEnvelopeMaxHalfWidth; ++d)
    {
        lowerWeight[(std::size_t) d] = 1.0f / (lowerSlope * static_cast<float>(d) + 1.0f);
        smoothingWeight[(std::size_t) d] = 1.0f / (smoothingSlope * static_cast<float>(d) + 1.0f);
    }

    constexpr int last = static_cast<int>(N) - 1;
    for (int i = 0; i <= last; ++i)
    {
        const auto& row = bandRow(rows, frequencyHz[(std::size_t) i]);
        const float ceiling = levelDb[(std::size_t) i] + row.clipOffsetDb;
        float sum = 0.0f, weightSum = 0.0f;
        for (int n = std::max(i - row.lowerHalfWidth, 0); n <= std::min(i + row.lowerHalfWidth, last); ++n)
        {
            const float w = lowerWeight[(std::size_t) std::abs(n - i)];
            sum += w * std::min(levelDb[(std::size_t) n], ceiling);
            weightSum += w;
        }
        lowerEnvelope[(std::size_t) i] = sum / weightSum;
    }

    for (int i = 0; i <= last; ++i)
    {
        const auto& row = bandRow(rows, frequencyHz[(std::size_t) i]);
        float sum = 0.0f, weightSum = 0.0f;
        for (int n = std::max(i - row.smoothingHalfWidth, 0); n <= std::min(i + row.smoothingHalfWidth, last); ++n)
        {
            const float w = smoothingWeight[(std::size_t) std::abs(n - i)];
            sum += w * lowerEnvelope[(std::size_t) n];
            weightSum += w;
        }
        envelope[(std::size_t) i] = sum / weightSum;
    }
}

// Smoothing coefficients are given for these hops (short frames, long frames).
constexpr int frameReferenceHop = 256, longFrameReferenceHop = 1024;

// A smoothing coefficient given for a reference hop, used at the current hop.
inline float adaptToHop(float coefficient, int hopSamples, int referenceHopSamples)
{
    if (hopSamples <= referenceHopSamples)
        return coefficient;
    return clamp01(adaptCoefficient(coefficient, hopSamples, referenceHopSamples));
}

// Prominence of one coarse band set over the short spectrum (defined with the other prominences).
void updateCoarseBandProminence(const ShortSpectrumArray& spectrumDb, const CoarseBandArray& centresHz,
                                const CoarseBandArray& lowEdgesHz, const CoarseBandArray& highEdgesHz,
                                CoarseBandArray& state, CoarseBandArray& prominence, float flatnessDb, float sampleRate,
                                int hopSamples);

// Prominence of the constant-Q levels over their envelope.
void updateCqtAnalysisProminence(const CqtBandArray& levelDb, const CqtBandArray& envelopeDb,
                                 const CqtBandArray& centresHz, CqtBandArray& prominence, CqtBandArray& state,
                                 int hopSamples);
} // namespace orvane

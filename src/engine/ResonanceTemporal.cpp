#include "engine/ResonanceScoreTables.h"
#include "engine/ViewStages.h"

// The frame-to-frame stages of the short-spectrum scores: a score must persist before it counts
// fully, and the output is smoothed with separate attack and release.
namespace orvane
{
namespace
{
constexpr int referenceHop = 256;
constexpr int firstTemporalBin = 2, lastTemporalBin = 1022;
constexpr float liveScore = 0.001f;

// Persistence confirmation between 150 Hz and 8 kHz.
constexpr float persistenceLowHz = 150.0f, persistenceHighHz = 8000.0f;
constexpr float outsidePersistenceMemoryDecay = 0.76f, outsidePersistenceConfidenceDecay = 0.84f;

struct PersistenceRow
{
    float upperLimitHz;
    float memoryDecay, confidenceDecay;        // while nothing is detected
    float memoryAttack, memoryRelease;         // score average
    float stabilityRange;                      // a score change this large counts as not stable at all
    float widthLowOct, widthHighOct;           // narrow below the first, wide above the second
    float confidenceAttack, confidenceRelease; // confidence smoothing while it rises and while it falls
    float confidenceLow, confidenceHigh;       // confidence earns nothing below the first, all above the second
    float scoreLow, scoreHigh, scoreWeight;    // the same ramp for the score itself, and its weight
    float factorFloor;                         // a live score keeps at least this share of itself
};

inline constexpr PersistenceRow persistenceTable[] = {
    {600.0f, 0.82f, 0.88f, 0.115f, 0.205f, 4.8f, 0.48f, 0.92f, 0.12f, 0.26f, 0.34f, 0.78f, 7.2f, 15.0f, 0.44f, 0.28f},
    {2500.0f, 0.76f, 0.82f, 0.155f, 0.255f, 4.0f, 0.36f, 0.70f, 0.16f, 0.30f, 0.28f, 0.72f, 6.2f, 13.0f, 0.52f, 0.34f},
    {noUpperLimitHz, 0.68f, 0.74f, 0.245f, 0.345f, 3.2f, 0.22f, 0.48f, 0.22f, 0.36f, 0.20f, 0.62f, 4.8f, 10.0f, 0.62f,
     0.46f},
};

// High-band persistence from 8 kHz. Precision mode asks for narrower widths and more persistence.
constexpr float highBandLowHz = 8000.0f;
constexpr float belowHighBandMemoryDecay = 0.72f, belowHighBandConfidenceDecay = 0.82f;

struct HighBandRow
{
    float upperLimitHz;
    float memoryDecay, confidenceDecay;
    float memoryAttack, memoryRelease;
    float wideOct, narrowOct; // wide above the first, narrow below the second, before the Precision offset
    float stabilityRange;     // a score change this large is not stable, before the Depth and Precision terms
    float confidenceRate;     // confidence smoothing, before the Depth term
    float confidenceWeight;   // weight of the confidence ramp against the score ramp
    float confidenceLow, confidenceLowPrecision, confidenceHigh, confidenceHighPrecision;
    float scoreLow, scoreLowDepth, scoreLowPrecision, scoreHigh, scoreHighDepth, scoreHighPrecision;
    float factorFloor; // least share a live score keeps, before the Depth and Precision terms
};

inline constexpr HighBandRow highBandTable[] = {
    {12000.0f, 0.74f, 0.84f, 0.12f, 0.22f, 0.46f, 0.18f, 3.25f, 0.165f, 0.76f, 0.22f,
     0.06f,    0.68f, 0.08f, 3.25f, 0.45f, 0.42f, 7.8f,  0.95f, 0.95f,  0.22f},
    {noUpperLimitHz, 0.66f, 0.78f, 0.078f, 0.17f, 0.32f, 0.12f, 2.45f, 0.11f, 0.66f, 0.32f,
     0.08f,          0.76f, 0.1f,  3.95f,  0.62f, 0.62f, 9.4f,  1.15f, 1.25f, 0.105f},
};
constexpr float precisionWideOffsetOct = 0.055f, precisionNarrowOffsetOct = 0.02f;

// Output smoothing: attack (up) and release (down) per 256-sample hop.
struct SmoothingRow
{
    float upperLimitHz, attack, release;
};

inline constexpr SmoothingRow smoothingTable[] = {
    {160.0f, 0.22f, 0.050f},  {600.0f, 0.28f, 0.064f},   {2500.0f, 0.34f, 0.084f},
    {8000.0f, 0.40f, 0.102f}, {12000.0f, 0.28f, 0.064f}, {noUpperLimitHz, 0.20f, 0.046f},
};
constexpr float attackSharpnessSlope = 0.42f, releaseSharpnessSlope = 0.36f;
} // namespace

void confirmScoresOverTime(ShortSpectrumArray& score, const ShortSpectrumArray& widthOct, ShortSpectrumArray& memory,
                           ShortSpectrumArray& confidence, float binHz, int hopSamples)
{
    for (int k = firstTemporalBin; k <= lastTemporalBin; ++k)
    {
        const auto bin = (std::size_t) k;
        const float f = static_cast<float>(k) * binHz;
        float& m = memory[bin];
        float& q = confidence[bin];

        if (f < persistenceLowHz || f >= persistenceHighHz)
        {
            m = flushSubnormal(m * outsidePersistenceMemoryDecay);
            q = flushSubnormal(q * outsidePersistenceConfidenceDecay);
            continue;
        }

        const auto& row = bandRow(persistenceTable, f);
        const float s = score[bin];
        if (s <= liveScore)
        {
            m = flushSubnormal(m * row.memoryDecay);
            q = flushSubnormal(q * row.confidenceDecay);
            score[bin] = 0.0f;
            continue;
        }

        const bool rising = s > m;
        const float a = adaptToHop(rising ? row.memoryAttack : row.memoryRelease, hopSamples, referenceHop);
        const float newMemory = m + a * (s - m);
        const float ratio = clamp01(newMemory / std::max(s, liveScore));
        const float stability = clamp01(1.0f - std::fabs(s - m) / row.stabilityRange);
        const float widthPosition =
            clamp01((widthOct[bin] - row.widthLowOct) / std::max(row.widthHighOct - row.widthLowOct, 0.001f));
        const float target = 0.5f * ratio + 0.3f * stability + 0.2f * (1.0f - smoothstep01(widthPosition));
        const float b = adaptToHop(rising ? row.confidenceAttack : row.confidenceRelease, hopSamples, referenceHop);
        m = newMemory;
        q = flushSubnormal(q + b * (target - q));

        const float factor = clampf(ramp(q, row.confidenceLow, row.confidenceHigh) +
                                        row.scoreWeight * ramp(s, row.scoreLow, row.scoreHigh),
                                    row.factorFloor, 1.0f);
        score[bin] = s * factor;
    }
}

void confirmHighBandPersistence(ShortSpectrumArray& score, const ShortSpectrumArray& widthOct,
                                ShortSpectrumArray& memory, ShortSpectrumArray& confidence, float binHz, int hopSamples,
                                float deepCut, bool precision)
{
    const float p = precision ? 1.0f : 0.0f;
    const float d = deepCut;

    for (int k = firstTemporalBin; k <= lastTemporalBin; ++k)
    {
        const auto bin = (std::size_t) k;
        const float f = static_cast<float>(k) * binHz;
        float& h = memory[bin];
        float& g = confidence[bin];

        if (f < highBandLowHz)
        {
            h = flushSubnormal(h * belowHighBandMemoryDecay);
            g = flushSubnormal(g * belowHighBandConfidenceDecay);
            continue;
        }

        const auto& row = bandRow(highBandTable, f);
        const float s = score[bin];
        if (s <= liveScore)
        {
            h = flushSubnormal(h * row.memoryDecay);
            g = flushSubnormal(g * row.confidenceDecay);
            score[bin] = 0.0f;
            continue;
        }

        const float a = adaptToHop(s > h ? row.memoryAttack : row.memoryRelease, hopSamples, referenceHop);
        const float newMemory = h + a * (s - h);
        const float wide = row.wideOct - p * precisionWideOffsetOct;
        const float narrow = row.narrowOct - p * precisionNarrowOffsetOct;
        const float widthPosition = clamp01((widthOct[bin] - narrow) / std::max(wide - narrow, 0.001f));
        const float stabilityRange = row.stabilityRange * (1.0f - 0.16f * d) * (1.0f - 0.08f * p);
        const float stability = clamp01(1.0f - std::fabs(s - h) / stabilityRange);
        const float b = adaptToHop(clamp01(row.confidenceRate * (1.0f - 0.18f * d)), hopSamples, referenceHop);
        h = newMemory;
        g = flushSubnormal(g + b * ((1.0f - smoothstep01(widthPosition)) * stability - g));

        const float gLo = row.confidenceLow + row.confidenceLowPrecision * p;
        const float gHi = row.confidenceHigh + row.confidenceHighPrecision * p;
        const float sLo = row.scoreLow + row.scoreLowDepth * d + row.scoreLowPrecision * p;
        const float sHi = row.scoreHigh + row.scoreHighDepth * d + row.scoreHighPrecision * p;
        const float floor = row.factorFloor * (1.0f - 0.22f * d) * (1.0f - 0.16f * p);
        const float factor = clampf(row.confidenceWeight * ramp(g, gLo, gHi) + ramp(s, sLo, sHi), floor, 1.0f);
        score[bin] = s * factor;
    }
}

void smoothScoresWithWidthMemory(const ShortSpectrumArray& score, const ShortSpectrumArray& widthOct,
                                 ShortSpectrumArray& smoothed, ShortSpectrumArray& widthMemory, float binHz,
                                 int hopSamples, float sharpness)
{
    // Adapted once per band rather than once per bin: the adaptation costs a pow at long hops.
    constexpr std::size_t rows = std::size(smoothingTable);
    std::array<float, rows> attack{}, release{};
    for (std::size_t r = 0; r < rows; ++r)
    {
        attack[r] = adaptToHop(clamp01(smoothingTable[r].attack * (1.0f - attackSharpnessSlope * sharpness)),
                               hopSamples, referenceHop);
        release[r] = adaptToHop(clamp01(smoothingTable[r].release * (1.0f - releaseSharpnessSlope * sharpness)),
                                hopSamples, referenceHop);
    }

    for (int k = 0; k < shortBinCount; ++k)
    {
        const auto bin = (std::size_t) k;
        const auto r =
            static_cast<std::size_t>(&bandRow(smoothingTable, static_cast<float>(k) * binHz) - smoothingTable);
        const float s = score[bin];
        float& y = smoothed[bin];
        y = snap(y + (s > y ? attack[r] : release[r]) * (s - y));

        // A fading cut keeps the width it was last seen with until it has fully gone.
        if (s > liveScore)
            widthMemory[bin] = widthOct[bin];
        else if (y == 0.0f)
            widthMemory[bin] = 0.0f;
    }
}
} // namespace orvane

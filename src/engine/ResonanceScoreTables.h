#pragma once

#include "engine/ResonanceSuppressorDSP.h"

#include <cmath>

// Constants and small pieces shared by the short-spectrum scores and the low-tracker scores.
// Engine-internal: included only by the score stages.
namespace orvane
{
// By band: the weight of a bin's score, how far its contrast threshold is raised, and the weight of the
// body path (broad bumps).
struct ScoreBandRow
{
    float upperLimitHz, scoreWeight, thresholdRaiseDb, bodyWeight;
};

inline constexpr ScoreBandRow scoreBandTable[] = {
    {45.0f, 0.58f, 2.4f, 0.0f},           {60.0f, 0.82f, 1.4f, 0.0f},    {80.0f, 0.86f, 1.2f, 0.0f},
    {115.0f, 0.84f, 1.0f, 0.0f},          {150.0f, 0.80f, 1.2f, 0.0f},   {300.0f, 0.76f, 1.4f, 0.30f},
    {600.0f, 0.64f, 2.2f, 0.18f},         {1200.0f, 0.66f, 1.8f, 0.0f},  {2500.0f, 0.68f, 1.6f, 0.0f},
    {4000.0f, 1.12f, -0.9f, 0.0f},        {8000.0f, 1.12f, -1.0f, 0.0f}, {12000.0f, 1.08f, -0.7f, 0.0f},
    {noUpperLimitHz, 0.90f, 0.35f, 0.0f},
};

// Widest resonance that still counts, in octaves: base - sharpnessSlope * widthSharpness.
struct MaxWidthRow
{
    float upperLimitHz, baseOct, sharpnessSlope;
};

inline constexpr MaxWidthRow maxWidthTable[] = {
    {80.0f, 1.34f, 0.35f},   {150.0f, 1.18f, 0.42f},  {300.0f, 1.1f, 1.0f},    {600.0f, 0.74f, 1.0f},
    {1200.0f, 0.52f, 0.75f}, {2500.0f, 0.44f, 0.55f}, {8000.0f, 0.34f, 0.35f}, {noUpperLimitHz, 0.3f, 0.25f},
};

// Harmonic and tonal protection: how strongly it lowers a score, the least it leaves, the width range over
// which a wide resonance is protected more, and how much a peak that dominates its family is relieved.
struct ProtectionRow
{
    float upperLimitHz, strength, floor, widthRangeOct, reliefStrength;
};

inline constexpr ProtectionRow protectionTable[] = {
    {160.0f, 0.70f, 0.16f, 0.6f, 0.42f},    {300.0f, 0.60f, 0.24f, 0.6f, 0.52f},
    {600.0f, 0.52f, 0.30f, 0.22f, 0.52f},   {1200.0f, 0.48f, 0.30f, 0.22f, 0.64f},
    {2500.0f, 0.40f, 0.34f, 0.22f, 0.64f},  {8000.0f, 0.30f, 0.30f, 0.22f, 0.72f},
    {12000.0f, 0.46f, 0.22f, 0.22f, 0.84f}, {noUpperLimitHz, 0.54f, 0.18f, 0.22f, 0.84f},
};

// How a coarse or long prominence turns into support: a ramp from offset to offset + range, weighted
// below 250 Hz by how tonal the frame is.
struct SupportRow
{
    float upperLimitHz, offset, range;
    bool flatnessWeighted;
};

inline constexpr SupportRow supportTable[] = {
    {80.0f, 0.36f, 4.8f, true},   {160.0f, 0.42f, 4.8f, true},          {250.0f, 0.52f, 5.6f, true},
    {300.0f, 0.52f, 5.6f, false}, {noUpperLimitHz, 0.72f, 6.4f, false},
};

// Settings-derived terms, computed once per frame.
struct ScoreDrive
{
    float depth = 0.0f;          // Depth, 0 to 1
    float sensitivity = 0.0f;    // Sensitivity, 0 to 1
    float sharpness = 0.0f;      // Sharpness, 0 to 1
    float widthSharpness = 0.0f; // 0.22 x sharpness: how much Sharpness narrows the widest resonance that counts
    float deepCut = 0.0f;        // 0 up to Depth 68 %, 1 at 100 %
    float noisiness = 0.0f;      // 0 for tonal frames, 1 for noise-like ones
};

inline ScoreDrive scoreDriveFor(const SuppressorSettings& settings, float spectralFlatnessDb)
{
    ScoreDrive drive;
    drive.depth = clamp01(finiteOr(settings.depth, 0.0f) / 100.0f);
    drive.sensitivity = clamp01(finiteOr(settings.sensitivity, 0.0f) / 100.0f);
    drive.sharpness = clamp01(finiteOr(settings.sharpness, 0.0f) / 100.0f);
    drive.widthSharpness = 0.22f * drive.sharpness;
    drive.deepCut = ramp(drive.depth, 0.68f, 1.0f);
    drive.noisiness = smoothstep01((finiteOr(spectralFlatnessDb, 0.0f) + 24.0f) / 12.0f);
    return drive;
}

inline float maxWidthOct(float frequencyHz, float widthSharpness)
{
    const auto& row = bandRow(maxWidthTable, frequencyHz);
    return row.baseOct - row.sharpnessSlope * widthSharpness;
}

// 1 up to 64 % of the widest allowed width, then falling smoothly to 0 at it.
inline float widthShape(float widthOct, float maxWidth)
{
    if (widthOct <= 0.64f * maxWidth)
        return 1.0f;
    return smoothstep01((maxWidth - widthOct) / std::max(0.36f * maxWidth, 0.001f));
}

// A peak that dominates its harmonic family is less protected by it.
inline float familyRelief(const HarmonicFamilyContext& family, float frequencyHz)
{
    if (!(family.familyEvidence >= 0.12f && family.dominance > 0.0f))
        return 1.0f;
    const float reliefStrength = bandRow(protectionTable, frequencyHz).reliefStrength;
    return clampf(1.0f - reliefStrength * family.dominance * clamp01(1.18f * family.familyEvidence), 0.24f, 1.0f);
}

// Score factor for a protection value: strong evidence cuts a score to the band's floor, wide ones more.
inline float protectionFactor(float protection, float widthOct, float frequencyHz)
{
    const auto& row = bandRow(protectionTable, frequencyHz);
    const float wide = ramp(widthOct, 0.36f, 0.36f + row.widthRangeOct);
    return clampf(1.0f - row.strength * protection - 0.28f * protection * wide, row.floor, 1.0f);
}

// Support in [0, 1] from a coarse or long prominence.
inline float prominenceSupport(float prominence, float frequencyHz, float noisiness)
{
    const auto& row = bandRow(supportTable, frequencyHz);
    const float flatnessWeight = row.flatnessWeighted ? 0.72f + 0.36f * (1.0f - noisiness) : 1.0f;
    return clamp01(flatnessWeight * ramp(prominence, row.offset, row.offset + row.range));
}

// Long decays would otherwise pass through the slow subnormal range on the worker thread.
inline float flushSubnormal(float x)
{
    return std::fabs(x) < 1.0e-30f ? 0.0f : x;
}

// What the scores read from the signal under analysis: the input, or the sidechain key when enabled.
struct ScoreInputs
{
    const ShortSpectrumArray& spectrumDb;
    const ShortSpectrumArray& envelopeDb;
    float frameLevelDb;
    const SpectralViews& views;
};

inline ScoreInputs scoreInputsFor(const ResonanceSuppressorDSP& engine, bool sidechain)
{
    if (sidechain)
        return {engine.sidechainShortSpectrumDb, engine.sidechainShortEnvelopeDb, engine.sidechainFrameLevelDb,
                engine.sidechainViews};
    return {engine.shortSpectrumDb, engine.shortEnvelopeDb, engine.frameLevelDb, engine.inputViews};
}

// A bin's score after confirmation by the outline, constant-Q, long and coarse views (each stage only
// while the score is above 0). contrastDb and widthOct are the bin's contrast and resonance width.
float confirmByOtherResolutions(float score, int bin, float frequencyHz, float contrastDb, float widthOct,
                                const SpectralViews& views, const ViewTables& tables, float noisiness);

// Temporal stages of the short-spectrum scores, in the order they run after the scoring loop.
// binHz is the short-bin spacing, hopSamples the current analysis hop.
void confirmScoresOverTime(ShortSpectrumArray& score, const ShortSpectrumArray& widthOct, ShortSpectrumArray& memory,
                           ShortSpectrumArray& confidence, float binHz, int hopSamples);
void confirmHighBandPersistence(ShortSpectrumArray& score, const ShortSpectrumArray& widthOct,
                                ShortSpectrumArray& memory, ShortSpectrumArray& confidence, float binHz, int hopSamples,
                                float deepCut, bool precision);
void smoothScoresWithWidthMemory(const ShortSpectrumArray& score, const ShortSpectrumArray& widthOct,
                                 ShortSpectrumArray& smoothed, ShortSpectrumArray& widthMemory, float binHz,
                                 int hopSamples, float sharpness);
} // namespace orvane

#include "engine/ResonanceScoreTables.h"

// Confirmation of a short-spectrum score by the other analysis resolutions: the log outline, the
// constant-Q bands, the long spectrum and the coarse band sets. A resonance that stands out in them
// too keeps its score (some stages add a small bonus); one that does not is scaled down to a floor.
namespace orvane
{
namespace
{
// Confirmation by the log outline (from 150 Hz).
constexpr float outlineLowHz = 150.0f;
struct OutlineStageRow
{
    float upperLimitHz, contrastLow, contrastHigh, prominenceOffset, prominenceRange, widthLow, widthHigh, floor;
};
constexpr OutlineStageRow outlineStageTable[] = {
    {600.0f, 7.2f, 15.0f, 0.52f, 3.8f, 0.52f, 0.98f, 0.56f},
    {2500.0f, 6.0f, 13.2f, 0.72f, 3.8f, 0.38f, 0.72f, 0.48f},
    {8000.0f, 4.8f, 10.4f, 0.92f, 3.8f, 0.25f, 0.50f, 0.40f},
    {12000.0f, 5.6f, 12.0f, 1.30f, 4.8f, 0.16f, 0.32f, 0.28f},
    {noUpperLimitHz, 7.4f, 15.5f, 1.75f, 4.8f, 0.16f, 0.32f, 0.14f},
};

// Confirmation by the constant-Q bands (150 Hz to 18 kHz); the factor may exceed 1 by the bonus.
constexpr float cqtLowHz = 150.0f, cqtHighHz = 18000.0f;
struct CqtStageRow
{
    float upperLimitHz, prominenceOffset, base, prominenceRange;
    float contrastOffset, widthOffset, contrastRange, widthRange; // where each smooth step starts and how long it runs
    float bonus;
};
constexpr CqtStageRow cqtStageTable[] = {
    {300.0f, 0.34f, 0.74f, 4.2f, 8.0f, 0.52f, 8.0f, 0.5f, 0.08f},
    {600.0f, 0.48f, 0.68f, 4.2f, 8.0f, 0.52f, 8.0f, 0.5f, 0.08f},
    {2500.0f, 0.7f, 0.62f, 5.2f, 6.2f, 0.3f, 7.3f, 0.32f, 0.12f},
    {8000.0f, 0.92f, 0.54f, 5.2f, 6.2f, 0.3f, 7.3f, 0.32f, 0.12f},
    {noUpperLimitHz, 1.2f, 0.46f, 5.2f, 6.2f, 0.3f, 7.3f, 0.32f, 0.06f},
};

// Confirmation by the long (4096-point) spectrum (150 Hz to 5 kHz).
constexpr float longLowHz = 150.0f, longHighHz = 5000.0f;
struct LongStageRow
{
    float upperLimitHz, widthLow, widthHigh, prominenceOffset, prominenceRange, contrastLow, contrastHigh, floor;
};
constexpr LongStageRow longStageTable[] = {
    {300.0f, 0.72f, 1.20f, 0.34f, 3.2f, 8.2f, 17.0f, 0.58f},
    {600.0f, 0.56f, 0.94f, 0.46f, 3.2f, 7.2f, 15.0f, 0.52f},
    {2500.0f, 0.34f, 0.66f, 0.62f, 3.8f, 6.0f, 13.0f, 0.46f},
    {noUpperLimitHz, 0.22f, 0.42f, 0.82f, 3.8f, 5.2f, 11.2f, 0.42f},
};

// Confirmation by the coarse band sets (45 to 360 Hz); the factor may exceed 1 by the boost.
constexpr float coarseLowHz = 45.0f, coarseHighHz = 360.0f;
struct CoarseStageRow
{
    float upperLimitHz;
    float widthOffset, contrastOffset, widthRange, contrastRange; // where each smooth step starts and how long it runs
    float base, boost;
};
constexpr CoarseStageRow coarseStageTable[] = {
    {80.0f, 1.18f, 7.0f, 0.44f, 9.0f, 0.86f, 0.32f},
    {160.0f, 1.18f, 7.0f, 0.44f, 9.0f, 0.88f, 0.32f},
    {noUpperLimitHz, 0.96f, 5.8f, 0.38f, 7.2f, 0.84f, 0.24f},
};
} // namespace

float confirmByOtherResolutions(float score, int bin, float frequencyHz, float contrastDb, float widthOct,
                                const SpectralViews& views, const ViewTables& tables, float noisiness)
{
    const auto k = (std::size_t) bin;
    const float f = frequencyHz, C = contrastDb, K = widthOct, Fl = noisiness;

    if (score > 0.0f && f >= outlineLowHz)
    {
        const auto& row = bandRow(outlineStageTable, f);
        const float op =
            valueAtBin(views.outlineProminence, tables.binToOutlineIndex[k], tables.binToOutlineFraction[k]);
        const float wK = 0.68f + 0.32f * (1.0f - ramp(K, row.widthLow, row.widthHigh));
        score *= clampf(std::max(0.92f * ramp(C, row.contrastLow, row.contrastHigh),
                                 wK * ramp(op, row.prominenceOffset, row.prominenceOffset + row.prominenceRange)),
                        row.floor, 1.0f);
    }

    if (score > 0.0f && f >= cqtLowHz && f < cqtHighHz)
    {
        const auto& row = bandRow(cqtStageTable, f);
        const float cp = valueAtBin(views.cqtProminence, tables.binToCqtIndex[k], tables.binToCqtFraction[k]);
        const float sP = ramp(cp, row.prominenceOffset, row.prominenceOffset + row.prominenceRange);
        const float sC = smoothstep01((C - row.contrastOffset) / row.contrastRange);
        const float sK = smoothstep01((K - row.widthOffset) / row.widthRange);
        score *= clampf(row.base + (1.0f - row.base) * sP * (0.66f + 0.34f * (1.0f - sK)) + row.bonus * sC, row.base,
                        1.0f + row.bonus);
    }

    if (score > 0.0f && f >= longLowHz && f < longHighHz)
    {
        const auto& row = bandRow(longStageTable, f);
        const float lp = valueAtBin(views.longProminence, tables.binToLongIndex[k], tables.binToLongFraction[k]);
        const float narrowness = 0.58f + 0.42f * (1.0f - ramp(K, row.widthLow, row.widthHigh));
        score *=
            clampf(std::max(0.9f * ramp(C, row.contrastLow, row.contrastHigh),
                            ramp(lp, row.prominenceOffset, row.prominenceOffset + row.prominenceRange) * narrowness),
                   row.floor, 1.0f);
    }

    if (score > 0.0f && f >= coarseLowHz && f < coarseHighHz)
    {
        const auto& row = bandRow(coarseStageTable, f);
        const float cv =
            Fl * valueAtBin(views.coarseProminenceA, tables.binToCoarseIndexA[k], tables.binToCoarseFractionA[k]) +
            (1.0f - Fl) *
                valueAtBin(views.coarseProminenceB, tables.binToCoarseIndexB[k], tables.binToCoarseFractionB[k]);
        const float u = prominenceSupport(cv, f, Fl);
        const float m = std::max(0.72f * smoothstep01((C - row.contrastOffset) / row.contrastRange),
                                 (1.0f - smoothstep01((K - row.widthOffset) / row.widthRange)) * u);
        score *= clampf(row.base + m * (1.0f - row.base + row.boost), row.base, 1.0f + row.boost);
    }

    return score;
}
} // namespace orvane

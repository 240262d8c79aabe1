#include "engine/GuideCurves.h"
#include "engine/DetectorMath.h"

#include <cmath>

namespace orvane
{
namespace
{
constexpr float lowestHz = 20.0f, highestHz = 20000.0f;
constexpr float lowestQ = 0.25f, highestQ = 8.0f;

// Bell width in octaves and step slope, both from Q and kept within usable limits.
constexpr float bellWidthTimesQ = 0.72f, narrowestBellOct = 0.08f, widestBellOct = 2.4f;
constexpr float slopePerQ = 2.2f, gentlestSlope = 1.2f, steepestSlope = 12.0f;

constexpr float cutShapeDepthDb = -24.0f;   // low and high cut
constexpr float bandPassSkirtDb = -18.0f;   // band pass, far from its centre
constexpr float bandRejectMinimumDb = 6.0f; // band reject depth when the gain is smaller
constexpr float tiltSpanOct = 4.0f;         // tilt reaches its full gain this far from its centre

// A cut this deep closes a region: positive guide gains fade out as the summed cut approaches it.
constexpr float boostClosingCutDb = -18.0f;

// Clamped to [lo, hi]; a value that is not a number takes the fallback.
float limited(float x, float lo, float hi, float fallback)
{
    return std::isnan(x) ? fallback : clampf(x, lo, hi);
}

GuideShape shapeOf(int shape)
{
    return static_cast<GuideShape>(std::min(std::max(shape, 0), static_cast<int>(GuideShape::tilt)));
}
} // namespace

GuideTerms guideBandTermsAtFrequency(const GuideBandSettings& band, float frequencyHz)
{
    GuideTerms terms;
    if (!band.active)
        return terms;

    const GuideBandSettings defaults;
    const float x = limited(frequencyHz, lowestHz, highestHz, lowestHz);
    const float f0 = limited(band.frequencyHz, lowestHz, highestHz, defaults.frequencyHz);
    const float gain = limited(band.gainDb, -guideLimitDb, guideLimitDb, defaults.gainDb);
    const float q = limited(band.q, lowestQ, highestQ, defaults.q);

    // A boost-only shape at 0 dB adds nothing wherever it is (every sum starts at +0, so not even the
    // sign of its zero shows): skip the logarithm and exponentials, which the default bands would pay.
    const auto shape = shapeOf(band.shape);
    if (gain == 0.0f && (shape == GuideShape::bell || shape == GuideShape::lowShelf || shape == GuideShape::highShelf ||
                         shape == GuideShape::tilt))
        return terms;

    const float octaves = std::log2(x / f0);
    const float width = clampf(bellWidthTimesQ / q, narrowestBellOct, widestBellOct);
    const float bell = std::exp(-0.5f * octaves * octaves / (width * width));
    const float slope = clampf(slopePerQ * q, gentlestSlope, steepestSlope);
    const float step = 1.0f / (1.0f + std::exp(-octaves * slope)); // 0 below f0, 1 above

    switch (shape)
    {
    case GuideShape::bell:
        terms.boostDb = gain * bell;
        break;
    case GuideShape::lowShelf:
        terms.boostDb = gain * (1.0f - step);
        break;
    case GuideShape::highShelf:
        terms.boostDb = gain * step;
        break;
    case GuideShape::lowCut:
        terms.cutDb = cutShapeDepthDb * (1.0f - step);
        break;
    case GuideShape::highCut:
        terms.cutDb = cutShapeDepthDb * step;
        break;
    case GuideShape::bandPass:
        terms.boostDb = gain * bell;
        terms.cutDb = bandPassSkirtDb * (1.0f - bell);
        break;
    case GuideShape::bandReject:
        terms.cutDb = -std::max(std::abs(gain), bandRejectMinimumDb) * bell;
        break;
    case GuideShape::tilt:
        terms.boostDb = clampf(gain * clampf(octaves / tiltSpanOct, -1.0f, 1.0f), -guideLimitDb, guideLimitDb);
        break;
    }
    return terms;
}

float combineGuideTerms(GuideTerms sums)
{
    const float fade = smoothstep01((sums.cutDb - boostClosingCutDb) / -boostClosingCutDb);
    const float result = std::min(sums.boostDb, 0.0f) + sums.cutDb + std::max(sums.boostDb, 0.0f) * fade;
    return clampf(result, -guideLimitDb, guideLimitDb);
}

float guideDbAtFrequency(const SuppressorSettings& settings, float frequencyHz)
{
    GuideTerms sums;
    for (const auto& band : settings.guides)
    {
        const auto terms = guideBandTermsAtFrequency(band, frequencyHz);
        sums.boostDb += terms.boostDb;
        sums.cutDb += terms.cutDb;
    }
    return combineGuideTerms(sums);
}
} // namespace orvane

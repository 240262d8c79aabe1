/*
 * Checks the combined dB value that guideDbAtFrequency returns for a set of guide bands. Most
 * expectations sit in a table: settingsWith turns a row's bands into SuppressorSettings, and one
 * test compares the curve at the row's query frequency with the hand-worked value. The other tests
 * build settings the same way and look at switched-off bands, non-finite or extreme parameters,
 * and queries beyond 20 Hz to 20 kHz. The engine is not needed, because the curve depends on the
 * settings and the frequency alone.
 */
#include "engine/GuideCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using orvane::GuideBandSettings;
using orvane::guideDbAtFrequency;
using orvane::SuppressorSettings;

namespace
{
// The order is part of the test: the enumerators convert to the plain int in Band, running from 0
// for bell to 7 for tilt. Numbers past either end act as the nearest end, so 9 behaves as tilt and
// -3 as bell.
enum Shape
{
    bell,
    lowShelf,
    highShelf,
    lowCut,
    highCut,
    bandPass,
    bandReject,
    tilt
};

struct Band
{
    // An int rather than Shape, so that rows can hold numbers that no enumerator has.
    int shape;
    float gainDb;
    float q;
    float frequencyHz;
};

// Fills the guide slots from the front, in the order given, and switches them on. Later slots keep
// their defaults, which must add nothing: the "no band" row expects exactly 0 dB. The index is not
// checked, so a list must not be longer than the guides array.
SuppressorSettings settingsWith(const std::vector<Band>& bands)
{
    SuppressorSettings s;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        auto& g = s.guides[i];
        g.active = true;
        g.shape = bands[i].shape;
        g.gainDb = bands[i].gainDb;
        g.q = bands[i].q;
        g.frequencyHz = bands[i].frequencyHz;
    }
    return s;
}

struct GuideCase
{
    const char* name;
    std::vector<Band> bands;
    float queryHz;
    // For the bell an octave from its centre at Q 1 this is 6 * exp(-0.5 * (1 / 0.72)^2) = 2.287
    // dB.
    float expectedDb;
    // Zero demands the exact value; rows whose expected value was rounded allow about 0.001 dB.
    float toleranceDb;
};

// Expected values worked out by hand from the curve's definition (Gaussian bell of width 0.72 / Q
// octaves, logistic step of slope 2.2 Q, cut shapes at -24 dB, fade of positive gains as the cut nears -18 dB).
const std::vector<GuideCase> guideCases = {
    {"no band", {}, 1000.0f, 0.0f, 0.0f},
    {"bell centre", {{bell, 6.0f, 1.0f, 1000.0f}}, 1000.0f, 6.0f, 1e-4f},
    {"bell octave above", {{bell, 6.0f, 1.0f, 1000.0f}}, 2000.0f, 2.28703f, 1e-3f},
    {"bell octave below", {{bell, 6.0f, 1.0f, 1000.0f}}, 500.0f, 2.28703f, 1e-3f},
    {"low cut at its frequency", {{lowCut, 0.0f, 1.0f, 100.0f}}, 100.0f, -12.0f, 1e-4f},
    {"low cut octave below", {{lowCut, 0.0f, 1.0f, 100.0f}}, 50.0f, -21.60599f, 1e-3f},
    {"low cut at 20 Hz", {{lowCut, 0.0f, 1.0f, 100.0f}}, 20.0f, -23.85575f, 1e-3f},
    {"steep low cut far below", {{lowCut, 0.0f, 8.0f, 1000.0f}}, 100.0f, -24.0f, 1e-3f},
    {"low cut ignores its gain", {{lowCut, 20.0f, 1.0f, 100.0f}}, 100.0f, -12.0f, 1e-4f},
    {"band reject, gain 0", {{bandReject, 0.0f, 1.0f, 1000.0f}}, 1000.0f, -6.0f, 1e-4f},
    {"band reject, depth from |gain|", {{bandReject, -10.0f, 1.0f, 1000.0f}}, 1000.0f, -10.0f, 1e-4f},
    {"band pass centre, gain 0", {{bandPass, 0.0f, 1.0f, 1000.0f}}, 1000.0f, 0.0f, 1e-4f},
    {"band pass far away", {{bandPass, 0.0f, 1.0f, 1000.0f}}, 20.0f, -18.0f, 1e-3f},
    {"band pass skirt with a boost", {{bandPass, 6.0f, 2.0f, 1000.0f}}, 1200.0f, -0.26079f, 1e-3f},
    {"cut closes a boost", {{lowCut, 0.0f, 1.0f, 200.0f}, {bell, 12.0f, 1.0f, 60.0f}}, 60.0f, -23.48569f, 1e-3f},
    {"tilt two octaves up", {{tilt, 12.0f, 1.0f, 1000.0f}}, 4000.0f, 6.0f, 1e-3f},
    {"tilt at 16 kHz", {{tilt, 12.0f, 1.0f, 1000.0f}}, 16000.0f, 12.0f, 1e-3f},
    {"tilt above its span", {{tilt, 12.0f, 1.0f, 1000.0f}}, 20000.0f, 12.0f, 1e-3f},
    {"tilt two octaves down", {{tilt, 12.0f, 1.0f, 1000.0f}}, 250.0f, -6.0f, 1e-3f},
    {"negative tilt near its centre", {{tilt, -8.0f, 1.0f, 500.0f}}, 700.0f, -0.97085f, 1e-3f},
    {"shape 9 is a tilt", {{9, 12.0f, 1.0f, 1000.0f}}, 4000.0f, 6.0f, 1e-3f},
    {"shape -3 is a bell", {{-3, 6.0f, 1.0f, 1000.0f}}, 2000.0f, 2.28703f, 1e-3f},
    {"5 Hz reads as 20 Hz", {{bell, 6.0f, 1.0f, 20.0f}}, 5.0f, 6.0f, 1e-4f},
    {"a 5 Hz band sits at 20 Hz", {{bell, 6.0f, 1.0f, 5.0f}}, 20.0f, 6.0f, 1e-4f},
    {"two +24 dB bells are limited",
     {{bell, 24.0f, 1.0f, 1000.0f}, {bell, 24.0f, 1.0f, 1000.0f}},
     1000.0f,
     24.0f,
     1e-4f},
    {"high shelf, gentlest slope", {{highShelf, 9.0f, 0.5f, 2000.0f}}, 1500.0f, 3.40200f, 1e-3f},
    {"low shelf, negative gain", {{lowShelf, -6.0f, 2.0f, 300.0f}}, 400.0f, -0.83217f, 1e-3f},
    {"high cut below its frequency", {{highCut, 0.0f, 0.7f, 8000.0f}}, 5000.0f, -6.24803f, 1e-3f},
    {"Q above 8 acts as 8", {{bell, 5.0f, 1000.0f, 1000.0f}}, 1071.7735f, 2.69704f, 2e-3f},
    {"half-closed boost fades halfway",
     {{highShelf, 12.0f, 1.0f, 1000.0f}, {bandReject, -9.0f, 1.0f, 3000.0f}},
     3000.0f,
     -3.17812f,
     1e-3f},
    {"negative boosts count in full under a cut",
     {{bell, -6.0f, 1.0f, 1000.0f}, {lowCut, 0.0f, 1.0f, 1000.0f}},
     1000.0f,
     -18.0f,
     1e-3f},
    {"gain beyond 24 dB acts as 24", {{bell, 100.0f, 1.0f, 1000.0f}}, 1000.0f, 24.0f, 1e-4f},
};
} // namespace

TEST(GuideCurves, ValuesMatchTheCurveDefinition)
{
    for (const auto& c : guideCases)
        EXPECT_NEAR(guideDbAtFrequency(settingsWith(c.bands), c.queryHz), c.expectedDb, c.toleranceDb) << c.name;
}

TEST(GuideCurves, InactiveBandsContributeNothing)
{
    auto s = settingsWith({{bell, 12.0f, 1.0f, 1000.0f}, {lowCut, 0.0f, 1.0f, 500.0f}});
    // Clears every slot, including those settingsWith left alone. With the bands on, the 12 dB
    // bell would show clearly at 1 kHz, so an exact 0 there means the flag is respected.
    for (auto& g : s.guides)
        g.active = false;
    for (const float f : {20.0f, 500.0f, 1000.0f, 20000.0f})
        EXPECT_EQ(guideDbAtFrequency(s, f), 0.0f);
}

TEST(GuideCurves, OutOfRangeSettingsStayFiniteAndLimited)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Each row spoils one or more of gain, Q, frequency and shape. The last two shapes lie far
    // outside the enumerators on both sides, so using them directly as an index would read out of
    // bounds.
    const std::vector<Band> oddBands = {
        {bell, nan, 1.0f, 1000.0f},        {bell, 6.0f, nan, 1000.0f},    {bell, 6.0f, 1.0f, nan},
        {bell, inf, 1.0f, 1000.0f},        {bell, -inf, 1.0f, 1000.0f},   {bell, 6.0f, inf, 1000.0f},
        {bell, 6.0f, 0.0f, 1000.0f},       {bell, 6.0f, -4.0f, 1000.0f},  {bell, 6.0f, 1.0f, 0.0f},
        {lowCut, 6.0f, 1.0f, -50.0f},      {highCut, 6.0f, 1.0e9f, inf},  {tilt, nan, nan, nan},
        {bandReject, -inf, 0.0f, 0.0f},    {bandPass, inf, inf, 1.0e30f}, {1 << 30, 6.0f, 1.0f, 1000.0f},
        {-(1 << 30), 6.0f, 1.0f, 1000.0f},
    };
    for (size_t i = 0; i < oddBands.size(); ++i)
    {
        // The steep 18 dB shelf at 20 Hz adds nearly its full gain over most of the range. Next to
        // a bell that reaches 24 dB the plain sum would be about 42 dB, so the limit on the total
        // is exercised as well as the handling of the odd band.
        const auto s = settingsWith({oddBands[i], {highShelf, 18.0f, 8.0f, 20.0f}});
        for (const float f : {nan, -inf, -1.0f, 0.0f, 20.0f, 1000.0f, 20000.0f, 1.0e9f, inf})
        {
            const float g = guideDbAtFrequency(s, f);
            // Asked separately from the limit so that a failure tells a NaN or infinity from a
            // finite value that is merely too large.
            EXPECT_TRUE(std::isfinite(g)) << "band " << i << " at " << f;
            EXPECT_LE(std::abs(g), orvane::guideLimitDb) << "band " << i << " at " << f;
        }
    }
}

TEST(GuideCurves, QueriesOutsideTheAudioRangeReadTheRangeEnds)
{
    // Both bands still shape the curve at 20 Hz: the tilt is 3.9 octaves below its centre, just
    // short of its four-octave span, and the bell sits close by at 25 Hz. A query below 20 Hz that
    // was not held at the range end would therefore give a different value.
    const auto s = settingsWith({{tilt, 10.0f, 1.0f, 300.0f}, {bell, -5.0f, 2.0f, 25.0f}});
    EXPECT_EQ(guideDbAtFrequency(s, 0.0f), guideDbAtFrequency(s, 20.0f));
    EXPECT_EQ(guideDbAtFrequency(s, -100.0f), guideDbAtFrequency(s, 20.0f));
    EXPECT_EQ(guideDbAtFrequency(s, 96000.0f), guideDbAtFrequency(s, 20000.0f));
}

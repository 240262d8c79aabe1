// The engine's shortcuts against the plain computations they stand for, bit for bit: the
// harmonic-family estimate against its member-by-member form, the front end's phase remainder against
// the library's, the anchor protection against every harmonic of every anchor, the filter bank's
// remembered rates against fresh ones, and a guide band at 0 dB against no band at all.
#include "engine/CandidateShaping.h"
#include "engine/DetectorMath.h"
#include "engine/GuideCurves.h"
#include "engine/HarmonicProtection.h"
#include "engine/ResonanceSuppressorDSP.h"
#include "signals/SignalGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace
{
using orvane::ResonanceSuppressorDSP;
using Spectrum = std::array<float, orvane::shortBinCount>;

// Compares representation, not value: 0.0f and -0.0f differ here although == calls them equal, and
// a NaN matches a NaN with the same bits, which == would reject.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Goes field by field, so padding bytes could not decide the result.
bool sameBits(const orvane::HarmonicFamilyContext& a, const orvane::HarmonicFamilyContext& b)
{
    return sameBits(a.protection, b.protection) && sameBits(a.familyEvidence, b.familyEvidence) &&
           sameBits(a.dominance, b.dominance) && sameBits(a.fundamentalHz, b.fundamentalHz) &&
           sameBits(a.harmonicNumber, b.harmonicNumber);
}

//==============================================================================
// Spectra of the kinds the detector meets: noise with a falling slope (pink-like), harmonic series
// over it, a flat floor, and steep random ones.
enum class SpectrumKind
{
    pinkNoise,
    harmonicSeries,
    floorOnly,
    rough,
};

// The generator is taken by reference and moves on with each call, so repeated calls for one of
// the random kinds give different spectra, while a fixed seed keeps the whole sequence repeatable.
Spectrum makeSpectrum(SpectrumKind kind, std::mt19937& random)
{
    std::normal_distribution<float> jitter(0.0f, 4.0f);
    std::uniform_real_distribution<float> uniform(-120.0f, 0.0f);
    Spectrum s{};
    for (int k = 0; k < orvane::shortBinCount; ++k)
    {
        // Falls by 10 dB for each doubling of k + 1: bin 0 sits at -30 dB, bin 7 at -60 dB.
        const float slope = -30.0f - 10.0f * std::log2(1.0f + static_cast<float>(k));
        switch (kind)
        {
        case SpectrumKind::pinkNoise:
        // The harmonic kind starts from the same noise; its peaks are written over it once the
        // loop is done.
        case SpectrumKind::harmonicSeries:
            s[(size_t) k] = slope + jitter(random);
            break;
        case SpectrumKind::floorOnly:
            s[(size_t) k] = orvane::dbFloor;
            break;
        case SpectrumKind::rough:
            s[(size_t) k] = uniform(random);
            break;
        }
    }
    if (kind == SpectrumKind::harmonicSeries)
    {
        std::uniform_int_distribution<int> fundamentalBin(3, 40);
        // Peaks land on whole multiples of this bin and lose 3 dB each: with f0 = 10, bins 10, 20
        // and 30 get about -23, -26 and -29 dB before jitter.
        const int f0 = fundamentalBin(random);
        for (int n = 1; n * f0 < orvane::shortBinCount; ++n)
            s[(size_t) (n * f0)] = -20.0f - 3.0f * static_cast<float>(n) + jitter(random);
    }
    return s;
}

struct FamilyCase
{
    SpectrumKind kind;
    double sampleRate;
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which
// kind and whole-number rate together give, as in pinkNoiseAt48000.
std::string familyCaseName(const ::testing::TestParamInfo<FamilyCase>& info)
{
    // Indexed by the enumerator's value, so the order has to match SpectrumKind.
    constexpr const char* kinds[] = {"pinkNoise", "harmonicSeries", "floorOnly", "rough"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) + "At" +
           std::to_string(static_cast<int>(info.param.sampleRate));
}

class HarmonicFamilyShortcuts : public ::testing::TestWithParam<FamilyCase>
{
};

TEST_P(HarmonicFamilyShortcuts, GiveTheBitsOfThePlainEstimate)
{
    const auto [kind, sampleRate] = GetParam();
    const auto fs = static_cast<float>(sampleRate);
    // The seed depends on both parameters, so each case draws its own repeatable sequence.
    std::mt19937 random(static_cast<std::uint32_t>(sampleRate) + static_cast<std::uint32_t>(kind));
    // Uniform in log frequency, so each octave is equally likely. The range starts below 20 Hz and
    // ends at half the rate, so some calls can fall outside what the estimate handles.
    std::uniform_real_distribution<float> logFrequency(std::log2(15.0f), std::log2(0.5f * fs));
    std::uniform_real_distribution<float> width(0.0f, 1.6f);
    std::uniform_real_distribution<float> levelOffset(-30.0f, 30.0f);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    int compared = 0, protectedSomewhere = 0;
    for (int spectrumIndex = 0; spectrumIndex < 12; ++spectrumIndex)
    {
        const auto s = makeSpectrum(kind, random);
        for (int call = 0; call < 150; ++call)
        {
            float f = std::exp2(logFrequency(random));
            // Peaks on bins, as the detector's own calls mostly are, and at the edges of the range.
            if (call % 5 == 0)
                f = std::round(f * 2048.0f / fs) * fs / 2048.0f;
            // The upper edge: 20000 Hz at a rate of 48000, but 0.48 * 8000 = 3840 Hz at the lowest
            // rate. It replaces the bin-rounded value that call 0 has just been given.
            if (call == 0)
                f = std::min(0.48f * fs, 20000.0f);
            if (call == 1)
                f = 20.0f;
            // Nearest bin for a spacing of fs / 2048, held to the last entry so that a frequency
            // near half the rate cannot index past the array.
            const int bin = std::min(static_cast<int>(std::lround(f * 2048.0f / fs)), orvane::shortBinCount - 1);
            // A third of the calls pass the level the spectrum really has at that bin; the rest
            // are up to 30 dB away from it, so level and spectrum also disagree.
            const float v = call % 3 == 0 ? s[(size_t) bin] : s[(size_t) bin] + levelOffset(random);
            // One call per spectrum passes a NaN width, for which both forms must still agree.
            const float w = call == 2 ? nan : width(random);

            const auto fast = orvane::harmonicFamilyContext(s, f, v, w, fs);
            const auto plain = orvane::plainHarmonicFamilyContext(s, f, v, w, fs);
            ASSERT_TRUE(sameBits(fast, plain)) << "f " << f << " v " << v << " width " << w << ": protection "
                                               << fast.protection << " against " << plain.protection;
            ++compared;
            protectedSomewhere += plain.protection > 0.0f ? 1 : 0;
        }
    }
    EXPECT_EQ(compared, 12 * 150);
    // Two forms that both return zero would agree trivially, so at least one call has to find
    // protection. The flat floor is left out of this demand.
    if (kind != SpectrumKind::floorOnly)
    {
        EXPECT_GT(protectedSomewhere, 0) << "the cases should reach the estimate's winning paths";
    }
}

// The low rates bring the upper edge of the range below 20000 Hz: 0.48 * 22050 is 10584 Hz and
// 0.48 * 8000 is 3840 Hz.
INSTANTIATE_TEST_SUITE_P(
    SpectraAndRates, HarmonicFamilyShortcuts,
    ::testing::Values(FamilyCase{SpectrumKind::pinkNoise, 48000.0}, FamilyCase{SpectrumKind::pinkNoise, 44100.0},
                      FamilyCase{SpectrumKind::pinkNoise, 96000.0}, FamilyCase{SpectrumKind::harmonicSeries, 48000.0},
                      FamilyCase{SpectrumKind::harmonicSeries, 22050.0}, FamilyCase{SpectrumKind::floorOnly, 48000.0},
                      FamilyCase{SpectrumKind::rough, 48000.0}, FamilyCase{SpectrumKind::rough, 8000.0}),
    familyCaseName);

TEST(HarmonicFamilyShortcuts, GiveTheDefaultsOutsideTheRange)
{
    Spectrum s{};
    s.fill(-40.0f);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The other arguments are ordinary, so the frequency alone puts these calls out of range.
    // 23100 Hz lies just above 0.48 * 48000 = 23040.
    for (const float f : {nan, 10.0f, 19.99f, 23100.0f, std::numeric_limits<float>::infinity()})
    {
        const auto fast = orvane::harmonicFamilyContext(s, f, -40.0f, 0.2f, 48000.0f);
        EXPECT_TRUE(sameBits(fast, orvane::plainHarmonicFamilyContext(s, f, -40.0f, 0.2f, 48000.0f)));
        EXPECT_TRUE(sameBits(fast, orvane::HarmonicFamilyContext{})) << f;
    }
    // A NaN level gives the defaults even at a frequency well inside the range.
    EXPECT_TRUE(
        sameBits(orvane::harmonicFamilyContext(s, 1000.0f, nan, 0.2f, 48000.0f), orvane::HarmonicFamilyContext{}));
}

//==============================================================================
// The front end's phase remainder against the library's, over the range of phase differences (and
// beyond, where it hands over), densely, at ties and next to them, at signed zeros and non-finite values.
bool sameBits(double a, double b)
{
    // Two NaNs count as equal whatever their sign or payload, since the shortcut and the library
    // may produce different ones.
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST(PhaseRemainderShortcut, GivesTheBitsOfTheLibraryRemainder)
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    // A failed ASSERT returns from this lambda, not from the test, so the sweeps below go on to
    // the next value.
    const auto expectSame = [](double x)
    {
        ASSERT_TRUE(sameBits(orvane::remainderOfTwoPi(x), std::remainder(x, twoPi)))
            << std::hexfloat << x << ": " << orvane::remainderOfTwoPi(x) << " against " << std::remainder(x, twoPi);
    };

    // Phase differences lie within (-5 pi, 3 pi); the sweep goes past the shortcut's own limit.
    for (int step = -2000000; step <= 2000000; ++step)
        expectSame(step * (50.0 / 2000000.0));
    // The sweep above covers -50 to 50 in steps of 0.000025; the random values reach 60 on either
    // side and fall between those steps.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> anywhere(-60.0, 60.0);
    for (int call = 0; call < 2000000; ++call)
        expectSame(anywhere(random));

    // Odd and even multiples of pi (ties go to the even quotient), their neighbours, and multiples of 2 pi.
    for (int m = -16; m <= 16; ++m)
    {
        // With m = 1 this is exactly half of twoPi, a tie that goes to quotient 0 and leaves +pi.
        // For larger odd m the product may be rounded to one side of the tie, so its neighbours
        // matter too.
        double x = 0.5 * twoPi * m;
        // Goes four representable values down, so that the nine values of the next loop run from
        // four below the multiple to four above. Around m = 0 these are zero and the smallest
        // subnormal numbers of either sign.
        for (int k = 0; k < 4; ++k)
            x = std::nextafter(x, -100.0);
        for (int k = 0; k < 9; ++k, x = std::nextafter(x, 100.0))
            expectSame(x);
    }
    for (const double x : {0.0, -0.0, 1.0e-300, -1.0e-300, 1.0e6, -3.0e12, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        expectSame(x);
}

//==============================================================================
// Anchor protection written out from its definition: every harmonic of every anchor in range, with no
// window around the frequency and the library's floor and ceiling nowhere.
float anchorWeight(int n, bool highBand)
{
    // The first four harmonics weigh 1, about 0.57, about 0.46 and 0.4, the same in both bands.
    switch (n)
    {
    case 1:
        return 1.0f;
    case 2:
        return 0.8f / std::sqrt(2.0f);
    case 3:
        return 0.8f / std::sqrt(3.0f);
    case 4:
        return 0.4f;
    default:
        break;
    }
    // From the fifth harmonic on the bands part: at n = 5 the high band gives 0.7 / 2.236 = 0.313
    // and the low band 0.233. In the high band the floor of 0.16 takes over from n = 20.
    const float root = std::sqrt(static_cast<float>(n));
    return highBand ? std::max(0.7f / root, 0.16f) : 0.52f / root;
}

// The result is the strongest single match: a match fades linearly with its distance in octaves,
// and the harmonics of all usable anchors compete through max instead of adding up.
float anchorProtectionByDefinition(const ResonanceSuppressorDSP& engine, float frequencyHz, float widthOct)
{
    if (!std::isfinite(frequencyHz))
        return 0.0f;
    // Frequencies outside the range are judged at its nearest edge, so 15 Hz counts as 20 Hz.
    // Non-finite ones have already left with 0, because a clamp gives no useful answer for NaN.
    const float f = orvane::clampf(frequencyHz, 20.0f, 20000.0f);
    // A non-finite width counts as 0 and leaves the base tolerance of 0.025 octave.
    const float base = 0.055f * (std::isfinite(widthOct) ? widthOct : 0.0f) + 0.025f;
    // Decided by the clamped query frequency, not by the anchor, so one anchor can use different
    // weights and harmonic counts for different queries.
    const bool highBand = f >= 8000.0f;
    const float limitHz = std::min(20000.0f, 0.48f * engine.sampleRate);
    float best = 0.0f;
    for (const auto& anchor : engine.tonalAnchors)
    {
        const float a = anchor.frequencyHz;
        // The negated comparisons also reject NaN, for which >= is false.
        if (!(anchor.strength >= 0.055f) || !(a >= 20.0f) || a > 20000.0f || a > limitHz)
            continue;
        // An anchor gains weight with age: 0.35 up to 1.75 frames, 0.5 at 2.5 frames and full
        // weight from 5.
        const float maturity = orvane::clampf(anchor.ageFrames / 5.0f, 0.35f, 1.0f);
        // In range as the engine counts it: n up to floor(limit / a).
        const int highestInRange = static_cast<int>(std::floor(limitHz / a));
        for (int n = 1; n <= std::min(highBand ? 40 : 22, highestInRange); ++n)
        {
            const float harmonicHz = static_cast<float>(n) * a;
            // The window widens with n: for a width of 0.2 octave the fifth harmonic gets 0.011 +
            // 0.025 + 0.008 = 0.044 octave, which lies within the clamp.
            const float tolerance = orvane::clampf(base + 0.0016f * static_cast<float>(n), 0.018f, 0.092f);
            const float d = std::abs(std::log2(f / harmonicHz));
            // An exact hit counts fully and the edge of the window counts 0. Halfway out, a mature
            // anchor of strength 0.8 gives 0.5 * 0.8 = 0.4 at n = 1. The order of the factors
            // matters, since the rounding of float products depends on it.
            if (d <= tolerance)
                best = std::max(best, (1.0f - d / tolerance) * anchor.strength * maturity * anchorWeight(n, highBand));
        }
    }
    return orvane::clamp01(best);
}

TEST(TonalAnchorShortcuts, GiveTheBitsOfEveryHarmonicOfEveryAnchor)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        auto engine = std::make_unique<ResonanceSuppressorDSP>(false);
        engine->prepare(sampleRate, 512, 1);
        std::mt19937 random(5);
        // Reaches past both ends of the clamped range of 20 to 20000 Hz.
        std::uniform_real_distribution<float> logHz(std::log2(15.0f), std::log2(25000.0f));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int matched = 0;
        for (int round = 0; round < 40; ++round)
        {
            // Anchors low and high, weak and strong, young and mature, some on exact harmonics of others.
            for (size_t k = 0; k < engine->tonalAnchors.size(); ++k)
            {
                auto& anchor = engine->tonalAnchors[k];
                // Every fourth anchor sits at three times its predecessor, which this pass has
                // already set, so harmonics of the two coincide and compete. The others fall
                // between about 17 and 6600 Hz, which reaches below the 20 Hz minimum.
                anchor.frequencyHz = k % 4 == 3 ? 3.0f * engine->tonalAnchors[k - 1].frequencyHz
                                                : std::exp2(logHz(random) * 0.8f + 1.0f);
                // The range includes strengths under 0.055, at which an anchor has to be ignored.
                anchor.strength = unit(random) * 0.8f;
                anchor.ageFrames = 8.0f * unit(random);
            }
            for (int call = 0; call < 200; ++call)
            {
                const auto& a = engine->tonalAnchors[(size_t) call % engine->tonalAnchors.size()];
                // Even calls go anywhere; odd ones aim at harmonic 1 to 9 of an anchor, up to 0.05
                // octave off, which can land inside or outside the window depending on width and
                // harmonic.
                const float f = call % 2 == 0 ? std::exp2(logHz(random))
                                              : a.frequencyHz * static_cast<float>(1 + call % 9) *
                                                    std::exp2(0.1f * (unit(random) - 0.5f));
                const float width = call % 17 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.4f * unit(random);
                const float shortcut = engine->tonalAnchorProtectionAtFrequency(f, width);
                const float definition = anchorProtectionByDefinition(*engine, f, width);
                ASSERT_TRUE(sameBits(shortcut, definition))
                    << "fs " << sampleRate << ", f " << f << ": " << shortcut << " against " << definition;
                matched += definition > 0.0f ? 1 : 0;
            }
        }
        // Each rate makes 8000 calls, half of them aimed at a harmonic, so 500 leaves room for
        // weak anchors and misses.
        EXPECT_GT(matched, 500) << "most calls near an anchor's harmonic should find it";
    }
}

//==============================================================================
// The filter bank remembers each band's last gain step and glide rates with their arguments. A bank
// that forgets them before every retune must end every retune with the same bits.
TEST(FilterBankShortcuts, RememberedRatesGiveTheBitsOfFreshOnes)
{
    for (const bool live : {false, true})
    {
        auto remembering = std::make_unique<ResonanceSuppressorDSP>(false);
        auto forgetting = std::make_unique<ResonanceSuppressorDSP>(false);
        remembering->prepare(48000.0, 512, 2);
        forgetting->prepare(48000.0, 512, 2);
        orvane::SuppressorSettings settings;
        settings.liveMode = live;
        remembering->precisionMode = forgetting->precisionMode = !live;

        std::mt19937 random(9);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int retune = 0; retune < 3000; ++retune)
        {
            // New targets every 32 retunes, as a worker frame brings them; some bands jump, some glide.
            if (retune % 32 == 0)
                for (int k = 0; k < orvane::numBands; ++k)
                {
                    const auto b = (size_t) k;
                    // About 40 percent of the bands are sent to 0 dB each time, so bands move both
                    // into and out of a cut during the run.
                    const float gain = unit(random) < 0.4f ? 0.0f : -12.0f * unit(random);
                    // Within 0.3 octave either side of the band's home, a factor of about 0.81 to
                    // 1.23.
                    const float frequency =
                        remembering->bandHomeFrequencyHz[b] * std::exp2(0.6f * (unit(random) - 0.5f));
                    const float q = 0.5f + 20.0f * unit(random);
                    // Each value is drawn once and written to both engines; a draw per engine
                    // would give them different targets.
                    for (auto* engine : {remembering.get(), forgetting.get()})
                    {
                        engine->bandTargetGainDb[b] = gain;
                        engine->bandTargetFrequencyHz[b] = frequency;
                        engine->bandTargetQ[b] = q;
                    }
                }
            // The attack time changes at retunes 250, 750 and so on up to 2750, none of them a
            // multiple of 32. A value remembered for the old attack therefore has to be refused
            // although the targets stand still.
            if (retune % 500 == 250)
                settings.attackMs = 1.0f + 30.0f * unit(random);

            // Emptied before each retune, so this engine has to work out its steps and rates anew
            // while the other may reuse them.
            forgetting->gainStepMemo.fill({});
            forgetting->frequencyRateMemo.fill({});
            forgetting->qRateMemo.fill({});
            // The worker's own retune uses its hop as the interval; the audio thread uses 32 samples.
            const int elapsed = retune % 7 == 0 ? -1 : orvane::coefficientIntervalSamples;
            // Every seventh retune passes -1 as the interval and the one after it goes back, so
            // remembered values also have to notice a changed interval.
            remembering->updateFilterCoefficients(settings, elapsed);
            forgetting->updateFilterCoefficients(settings, elapsed);

            for (int k = 0; k < orvane::numBands; ++k)
            {
                const auto b = (size_t) k;
                // The glided values are the starting point of the next retune, so a differing bit
                // could carry on; comparing after each retune shows where it began.
                ASSERT_TRUE(sameBits(remembering->bandGainDb[b], forgetting->bandGainDb[b])) << retune << " " << k;
                ASSERT_TRUE(sameBits(remembering->bandFrequencyHz[b], forgetting->bandFrequencyHz[b]));
                ASSERT_TRUE(sameBits(remembering->bandQ[b], forgetting->bandQ[b]));
                ASSERT_TRUE(sameBits(remembering->bandFilters[0][b].b0, forgetting->bandFilters[0][b].b0));
                ASSERT_TRUE(sameBits(remembering->bandFilters[0][b].a1, forgetting->bandFilters[0][b].a1));
                ASSERT_TRUE(sameBits(remembering->bandFilters[0][b].a2, forgetting->bandFilters[0][b].a2));
            }
            ASSERT_EQ(remembering->engagedBandCount, forgetting->engagedBandCount);
        }
    }
}

// processBandsForStereo runs each channel's chain with the same arithmetic as processBandsForChannel.
TEST(FilterBankShortcuts, StereoChainsGiveTheBitsOfOneChannelAtATime)
{
    auto stereo = std::make_unique<ResonanceSuppressorDSP>(false);
    auto single = std::make_unique<ResonanceSuppressorDSP>(false);
    stereo->prepare(48000.0, 512, 2);
    single->prepare(48000.0, 512, 2);
    orvane::SuppressorSettings settings;
    // Even bands are cut by 6 to 10.6 dB while odd ones keep the target they had after prepare, so
    // the chains have to pass over unused bands between used ones.
    for (int k = 0; k < orvane::numBands; k += 2)
        stereo->bandTargetGainDb[(size_t) k] = single->bandTargetGainDb[(size_t) k] =
            -6.0f - 0.1f * static_cast<float>(k);
    // Gains glide towards their targets, and repeated retunes give them time to engage: 40
    // intervals of 32 samples make 1280 samples, about 27 ms at 48000 Hz.
    for (int retune = 0; retune < 40; ++retune)
    {
        stereo->updateFilterCoefficients(settings, orvane::coefficientIntervalSamples);
        single->updateFilterCoefficients(settings, orvane::coefficientIntervalSamples);
    }
    ASSERT_EQ(stereo->engagedBandCount, orvane::numBands / 2);

    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (int i = 0; i < 4000; ++i)
    {
        float left = sample(random), right = sample(random);
        // The expected values are taken first, because processBandsForStereo overwrites left and
        // right in place.
        const float expectedLeft = single->processBandsForChannel(0, left);
        const float expectedRight = single->processBandsForChannel(1, right);
        stereo->processBandsForStereo(left, right);
        ASSERT_TRUE(sameBits(left, expectedLeft) && sameBits(right, expectedRight)) << i;
    }
}

//==============================================================================
// A boost-only guide band at 0 dB is skipped without its curve being computed: the guide must be what
// it is with that band switched off, whatever the other bands do. A cut shape at 0 dB still cuts, so
// it must not be skipped.
TEST(GuideShortcuts, ABoostShapeAtZeroDecibelsAddsNothingAndACutShapeStillCuts)
{
    using orvane::GuideShape;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Each shape takes its turn in one chosen band while the other bands stay random.
    for (int shapeIndex = 0; shapeIndex <= static_cast<int>(GuideShape::tilt); ++shapeIndex)
    {
        const auto shape = static_cast<GuideShape>(shapeIndex);
        const bool boostOnly = shape == GuideShape::bell || shape == GuideShape::lowShelf ||
                               shape == GuideShape::highShelf || shape == GuideShape::tilt;
        // Counted over all rounds and points of one shape, since a cut may leave many frequencies
        // untouched.
        int differing = 0;
        for (int round = 0; round < 30; ++round)
        {
            orvane::SuppressorSettings settings;
            for (auto& band : settings.guides)
            {
                band.active = unit(random) < 0.7f;
                // A float draw can round up to 1.0, and the remainder then turns 8 into shape 0.
                band.shape = static_cast<int>(8.0f * unit(random)) % 8;
                band.frequencyHz = 20.0f * std::exp2(10.0f * unit(random));
                // Every third round sets all bands to 0 dB, so several skipped bands can meet in
                // one guide.
                band.gainDb = round % 3 == 0 ? 0.0f : 48.0f * unit(random) - 24.0f;
                band.q = 0.25f + 7.0f * unit(random);
            }
            // The chosen band moves on with each round. Its fields are set after the loop, which
            // would otherwise overwrite them with random values.
            const auto chosen = (size_t) round % settings.guides.size();
            settings.guides[chosen].active = true;
            settings.guides[chosen].shape = shapeIndex;
            // The two zeros compare equal but differ in the sign bit, so a boost shape has to be
            // skipped for -0.0f as well.
            settings.guides[chosen].gainDb = round % 2 == 0 ? 0.0f : -0.0f;
            // Copied after the chosen band is set, so its active flag is the one difference
            // between the two settings.
            auto without = settings;
            without.guides[chosen].active = false;

            for (int point = 0; point < 64; ++point)
            {
                // The points are evenly spaced over ten octaves, from 20 to 20480 Hz.
                const float f = 20.0f * std::exp2(10.0f * static_cast<float>(point) / 63.0f);
                const float with = orvane::guideDbAtFrequency(settings, f);
                const float off = orvane::guideDbAtFrequency(without, f);
                if (boostOnly)
                {
                    ASSERT_TRUE(sameBits(with, off)) << "shape " << shapeIndex << " at " << f << " Hz";
                }
                differing += sameBits(with, off) ? 0 : 1;
            }
        }
        if (!boostOnly)
        {
            EXPECT_GT(differing, 0) << "shape " << shapeIndex << " at 0 dB should still shape the guide";
        }
    }
}
} // namespace

//==============================================================================
// Reduction candidates whose cut cannot reach the minimum even unprotected are dropped before the
// protection estimators run (the family context is still read, in order). Two engines on the same
// signal, one with the shortcut off, must hold the same candidates, targets and family cache after
// every frame.
TEST(CandidateShortcuts, TheCutBoundDropsOnlyWhatTheFullComputationDrops)
{
    struct Case
    {
        bool live;
        float depth;
    };
    for (const auto c : {Case{false, 35.0f}, Case{true, 35.0f}, Case{false, 100.0f}, Case{true, 10.0f}})
    {
        auto fast = std::make_unique<ResonanceSuppressorDSP>(false);
        auto full = std::make_unique<ResonanceSuppressorDSP>(false);
        fast->prepare(48000.0, 512, 1);
        full->prepare(48000.0, 512, 1);
        orvane::AnalyzerDataBridge bridge;
        orvane::SuppressorSettings settings;
        settings.liveMode = c.live;
        settings.depth = c.depth;

        std::mt19937 random(31u);
        orvane::signals::PinkNoise pink;
        orvane::signals::PeakingResonator low(300.0, 20.0, 14.0, 48000.0), mid(2200.0, 30.0, 16.0, 48000.0),
            high(7000.0, 30.0, 12.0, 48000.0);
        int frames = 0, candidates = 0;
        // Two seconds of signal give 94 frames at a hop of 1024 and 375 at a hop of 256, so both
        // modes pass the demand for more than 80 at the end.
        for (int i = 0; i < 48000 * 2; ++i)
        {
            const double t = i / 48000.0;
            // Six harmonics of 196 Hz, with amplitudes falling from 0.04 to 0.04 / 6, put a
            // harmonic series beside the resonances and give the family estimate something to
            // find.
            double tone = 0.0;
            for (int h = 1; h <= 6; ++h)
                tone += 0.04 / h * std::sin(2.0 * M_PI * 196.0 * h * t);
            const auto x = static_cast<float>(
                0.8 * high.process(mid.process(low.process(pink.next(orvane::signals::whiteSample(random))))) + tone);

            // The flag is shared by both engines, so it is switched around each push. It is back
            // to true before the first ASSERT, so a failed check cannot leave it off for other
            // tests.
            orvane::candidateCutBoundEnabled = true;
            fast->pushAnalysisSample(x, 0.0f, settings, bridge);
            orvane::candidateCutBoundEnabled = false;
            full->pushAnalysisSample(x, 0.0f, settings, bridge);
            orvane::candidateCutBoundEnabled = true;
            ASSERT_EQ(fast->frameCompleted, full->frameCompleted);
            if (!fast->frameCompleted)
                continue;
            // Cleared on both engines, or a later sample could be taken for another frame.
            fast->frameCompleted = full->frameCompleted = false;
            ++frames;

            // Checked before the loop, which indexes both lists by the count of the first.
            ASSERT_EQ(fast->peakCandidateCount, full->peakCandidateCount) << "frame " << frames;
            candidates += fast->peakCandidateCount;
            for (int k = 0; k < fast->peakCandidateCount; ++k)
            {
                const auto& a = fast->peakCandidates[(size_t) k];
                const auto& b = full->peakCandidates[(size_t) k];
                ASSERT_EQ(a.bin, b.bin);
                ASSERT_TRUE(sameBits(a.frequencyHz, b.frequencyHz) && sameBits(a.gainDb, b.gainDb) &&
                            sameBits(a.q, b.q) && sameBits(a.widthOct, b.widthOct) &&
                            sameBits(a.protection, b.protection))
                    << "frame " << frames << " candidate " << k;
            }
            for (int k = 0; k < orvane::shortBinCount; ++k)
            {
                // Both engines must have filled the same entries, which shows that dropping a
                // candidate early did not skip its family read. Width and context are compared for
                // valid entries, since an invalid one makes no promise about its other fields.
                const auto& a = fast->harmonicFamilyCache[(size_t) k];
                const auto& b = full->harmonicFamilyCache[(size_t) k];
                ASSERT_EQ(a.valid, b.valid) << "frame " << frames << " cache entry " << k;
                ASSERT_TRUE(!a.valid || (sameBits(a.widthOct, b.widthOct) && sameBits(a.context, b.context)))
                    << "frame " << frames << " cache entry " << k;
            }
            for (int k = 0; k < orvane::numBands; ++k)
                ASSERT_TRUE(sameBits(fast->bandTargetGainDb[(size_t) k], full->bandTargetGainDb[(size_t) k]) &&
                            sameBits(fast->bandTargetFrequencyHz[(size_t) k], full->bandTargetFrequencyHz[(size_t) k]))
                    << "frame " << frames << " band " << k;
        }
        EXPECT_GT(frames, 80);
        // More candidates than frames means an average above one per frame, so the comparisons of
        // frequency, gain and protection did not run on empty lists.
        EXPECT_GT(candidates, frames) << "the signal must bring candidates";
    }
}

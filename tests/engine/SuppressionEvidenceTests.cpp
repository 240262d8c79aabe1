// What the whole processor does to generated material: narrow resonances in pink noise are cut
// and the rest of the spectrum is left alone, a resonance that comes and goes is followed, the
// partials of a harmonic tone are protected, and offline renders repeat exactly.
#include "presets/FactoryPresets.h"
#include "support/SignalLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <string>

using namespace orvane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr int signalSamples = (int) (8.0 * fs);
constexpr size_t settleSamples = (size_t) fs; // detector start-up, left out of every measurement
constexpr double resonanceBandOct = 1.0 / 12.0;
constexpr double collateralExclusionOct = 1.0 / 3.0;

const std::vector<double> resonanceHz{350.0, 2500.0, 6300.0};
constexpr size_t burstResonance = 1; // 2.5 kHz

struct Setting
{
    std::string name;
    std::vector<std::pair<std::string, float>> parameters;
};

const Setting& defaultSetting()
{
    static const Setting setting{"default", {}};
    return setting;
}

// A factory preset made for narrow resonances: deeper and sharper than the defaults, with guides.
const Setting& presetSetting()
{
    static const Setting setting = []
    {
        Setting s{"Surgical Focus", {}};
        for (const auto& spec : orvane::factoryPresetSpecs())
            if (s.name == spec.name)
                for (const auto& assignment : orvane::factoryPresetAssignments(spec))
                    s.parameters.emplace_back(assignment.parameterId.toStdString(), assignment.value);
        return s;
    }();
    return setting;
}

struct Render
{
    Channels output;
    size_t latency = 0;
    // Filter-bank magnitude at each resonance frequency after every block (output time).
    std::vector<std::vector<double>> responseDb;
};

using BlockHook = std::function<void(ProcessorHarness&, size_t blockStart)>;

Render render(const Channels& input, const Setting& setting, bool live, const BlockHook& beforeBlock = {})
{
    ProcessorHarness host;
    for (const auto& [id, value] : setting.parameters)
        host.setParameter(id.c_str(), value);
    host.setParameter("live_mode", live ? 1.0f : 0.0f);
    host.prepare(fs, blockSize);

    Render result;
    const size_t total = input[0].size();
    result.output.assign(input.size(), std::vector<float>(total));
    result.responseDb.resize(resonanceHz.size());
    Channels block(input.size());
    for (size_t start = 0; start < total; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock(host, start);
        const size_t n = std::min((size_t) blockSize, total - start);
        for (size_t c = 0; c < input.size(); ++c)
            block[c].assign(input[c].begin() + (long) start, input[c].begin() + (long) (start + n));
        const auto out = host.process(block, {}, blockSize);
        for (size_t c = 0; c < input.size(); ++c)
            std::copy(out[c].begin(), out[c].end(), result.output[c].begin() + (long) start);
        for (size_t r = 0; r < resonanceHz.size(); ++r)
            result.responseDb[r].push_back(filterBankResponseDb(host.processor.getEngine(), resonanceHz[r], fs));
    }
    result.latency = (size_t) host.processor.getLatencySamples();
    return result;
}

const Channels& steadyResonances()
{
    static const Channels signal = []
    {
        std::vector<Resonance> resonances;
        for (const double f : resonanceHz)
            resonances.push_back({f});
        return resonantPinkNoise(signalSamples, fs, resonances, 1234u);
    }();
    return signal;
}

const Channels& burstingResonance()
{
    static const Channels signal = []
    {
        std::vector<Resonance> resonances;
        for (const double f : resonanceHz)
            resonances.push_back({f});
        resonances[burstResonance].presence = burstPresence;
        return resonantPinkNoise(signalSamples, fs, resonances, 4321u);
    }();
    return signal;
}

constexpr double toneFundamentalHz = 110.0;
constexpr int tonePartials = 20;

const Channels& harmonicToneOverNoise()
{
    // Partials at 1/n of a 0.15 fundamental (peaks near -6 dBFS) over pink noise about 34 dB below it.
    static const Channels signal = harmonicTone(signalSamples, fs, toneFundamentalHz, tonePartials, 0.15, 0.003, 99u);
    return signal;
}

const Render& rendered(const std::string& signalName, const Setting& setting, bool live)
{
    static std::map<std::string, Render> cache;
    const auto key = signalName + "/" + setting.name + (live ? "/live" : "/precision");
    auto found = cache.find(key);
    if (found == cache.end())
    {
        const auto& input = signalName == "steady"  ? steadyResonances()
                            : signalName == "burst" ? burstingResonance()
                                                    : harmonicToneOverNoise();
        found = cache.emplace(key, render(input, setting, live)).first;
    }
    return found->second;
}

// Long-term spectra of the input and of the latency-aligned output, after the start-up second.
struct AlignedSpectra
{
    PowerSpectrum input, output;
};

AlignedSpectra alignedSpectra(const Channels& input, const Render& r)
{
    const size_t count = input[0].size() - settleSamples - r.latency;
    return {PowerSpectrum(input, settleSamples, count, fs),
            PowerSpectrum(r.output, settleSamples + r.latency, count, fs)};
}

const char* modeName(bool live)
{
    return live ? "Live" : "Precision";
}
} // namespace

// Steady Q 30, +18 dB resonances in pink noise: each is cut, and away from them (outside a third
// of an octave on either side) the spectrum keeps its level. The cut at 350 Hz is small: a Q 30
// peak there is half a bin wide in the short analysis, so it stands only about 9 dB above the
// envelope, against a threshold raised to about 6.8 dB in the 300-600 Hz band; its score stays
// near 2 and asks for a cut of a few tenths of a dB. Its bound guards that it is still found at all.
TEST(SuppressionEvidence, SteadyResonancesAreCutAndTheRestIsLeftAlone)
{
    ASSERT_FALSE(presetSetting().parameters.empty()) << "factory preset not found";

    struct Case
    {
        const Setting& setting;
        bool live;
        std::array<double, 3> minimumCutDb; // at 350 Hz, 2.5 kHz, 6.3 kHz
        double collateralLimitDb;
    };
    const Case cases[] = {
        {defaultSetting(), false, {0.15, 1.5, 1.5}, 0.75},
        {defaultSetting(), true, {0.15, 1.5, 1.5}, 0.75},
        {presetSetting(), false, {0.3, 2.5, 2.5}, 0.75},
        {presetSetting(), true, {0.3, 2.5, 2.5}, 0.75},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting.name + " " + modeName(c.live));
        const auto& r = rendered("steady", c.setting, c.live);
        const auto spectra = alignedSpectra(steadyResonances(), r);
        std::printf("%-15s %-9s", c.setting.name.c_str(), modeName(c.live));
        for (size_t k = 0; k < resonanceHz.size(); ++k)
        {
            const double change = changeAroundDb(spectra.input, spectra.output, resonanceHz[k], resonanceBandOct);
            std::printf("  %5.0f Hz %6.2f dB", resonanceHz[k], change);
            EXPECT_LE(change, -c.minimumCutDb[k]) << "resonance at " << resonanceHz[k] << " Hz";
        }
        const auto away = largestChangeAway(spectra.input, spectra.output, resonanceHz, collateralExclusionOct);
        std::printf("  elsewhere %5.2f dB at %.0f Hz\n", away.worstDb, away.worstCentreHz);
        EXPECT_LT(std::abs(away.worstDb), c.collateralLimitDb) << "at " << away.worstCentreHz << " Hz";
    }
}

// Mean of a per-block trace over the blocks whose input-aligned time falls in [from, to) seconds
// of every burst period after the first two.
double meanOverBurstPhase(const std::vector<double>& trace, size_t latency, double from, double to)
{
    double sum = 0.0;
    int count = 0;
    for (size_t b = 0; b < trace.size(); ++b)
    {
        const double seconds = ((double) ((b + 1) * blockSize) - (double) latency) / fs;
        const double phase = std::fmod(seconds, 1.0);
        if (seconds >= 2.0 && phase >= from && phase < to)
        {
            sum += trace[b];
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

// Energy change in the resonance's band over [from, to) seconds of every burst period after the first two.
double burstPhaseChangeDb(const Channels& input, const Render& r, double from, double to)
{
    std::vector<Segment> inputSegments, outputSegments;
    for (int period = 2; (period + 1) * fs <= (double) input[0].size() - (double) r.latency; ++period)
    {
        const auto start = (size_t) ((period + from) * fs), count = (size_t) ((to - from) * fs);
        inputSegments.push_back({start, count});
        outputSegments.push_back({start + r.latency, count});
    }
    const PowerSpectrum in(input, inputSegments, fs, 2048), out(r.output, outputSegments, fs, 2048);
    return changeAroundDb(in, out, resonanceHz[burstResonance], resonanceBandOct);
}

// The 2.5 kHz resonance sounds for 250 ms of every second. Its band is cut while it sounds (the
// first 100 ms are left out: attack, and the track confirming) and has let go again 400 ms after
// it stopped (release time plus the track's hold frames).
TEST(SuppressionEvidence, BurstingResonanceIsCutWhilePresentAndReleasedBetween)
{
    struct Case
    {
        const Setting& setting;
        bool live;
        double minimumCutDb;
    };
    const Case cases[] = {
        {defaultSetting(), false, 1.5},
        {defaultSetting(), true, 1.5},
        {presetSetting(), false, 2.5},
        {presetSetting(), true, 2.5},
    };
    constexpr double onFrom = 0.1, onTo = 0.25, offFrom = 0.65, offTo = 1.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting.name + " " + modeName(c.live));
        const auto& r = rendered("burst", c.setting, c.live);
        const auto& bank = r.responseDb[burstResonance];
        const double bankOn = meanOverBurstPhase(bank, r.latency, onFrom, onTo);
        const double bankOff = meanOverBurstPhase(bank, r.latency, offFrom, offTo);
        const double energyOn = burstPhaseChangeDb(burstingResonance(), r, onFrom, onTo);
        const double energyOff = burstPhaseChangeDb(burstingResonance(), r, offFrom, offTo);
        std::printf("%-15s %-9s  2.5 kHz while sounding %6.2f dB (bank %6.2f), between bursts %6.2f dB (bank %6.2f)\n",
                    c.setting.name.c_str(), modeName(c.live), energyOn, bankOn, energyOff, bankOff);

        EXPECT_LE(energyOn, -c.minimumCutDb);
        EXPECT_LE(bankOn, -c.minimumCutDb);
        EXPECT_GT(energyOff, -0.6);
        EXPECT_GT(bankOff, -0.6);
        EXPECT_LT(std::abs(bankOff), 0.25 * std::abs(bankOn)) << "the cut must let go between bursts";
    }
}

// A sustained 110 Hz tone with 20 partials at 1/n over quiet noise is what the detector's harmonic
// and tonal protection is for: its partials stand 20 to 50 dB above the noise, yet most of them
// stay almost untouched. Partials 2 to 10 hold tonal anchors and keep their level; the fundamental
// takes the deepest cut (its peak bin lies further from its anchor than the anchor's tolerance),
// and partials 11 to 20 (1.2 to 2.2 kHz) are cut by up to about 2 dB.
TEST(SuppressionEvidence, HarmonicTonePartialsAreLargelyProtected)
{
    struct Case
    {
        const Setting& setting;
        double meanLimitDb;     // average change over the 20 partials
        double anchoredLimitDb; // change of each of partials 2 to 10
        double anyPartialLimitDb;
    };
    const Case cases[] = {
        {defaultSetting(), 1.0, 0.5, 5.0},
        {presetSetting(), 1.6, 2.0, 5.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting.name);
        const auto& r = rendered("tone", c.setting, false);
        const auto spectra = alignedSpectra(harmonicToneOverNoise(), r);
        std::vector<double> changes;
        std::printf("%-15s partials (dB):", c.setting.name.c_str());
        for (int n = 1; n <= tonePartials; ++n)
        {
            const double f = n * toneFundamentalHz;
            changes.push_back(bandChangeDb(spectra.input, spectra.output, f - 15.0, f + 15.0));
            std::printf(" %.2f", changes.back());
            EXPECT_GT(changes.back(), -c.anyPartialLimitDb) << "partial " << n;
            if (n >= 2 && n <= 10)
            {
                EXPECT_GT(changes.back(), -c.anchoredLimitDb) << "partial " << n;
            }
        }
        const double mean = std::accumulate(changes.begin(), changes.end(), 0.0) / (double) changes.size();
        std::printf("  mean %.2f\n", mean);
        EXPECT_GT(mean, -c.meanLimitDb);
    }
}

// With no input the output is exact digital silence, in every mode and setting.
TEST(SuppressionEvidence, SilenceInGivesSilenceOut)
{
    const Channels silence(2, std::vector<float>((size_t) (2.0 * fs), 0.0f));
    for (const Setting* setting : {&defaultSetting(), &presetSetting()})
        for (const bool live : {false, true})
        {
            SCOPED_TRACE(setting->name + " " + modeName(live));
            const auto r = render(silence, *setting, live);
            for (const auto& channel : r.output)
                EXPECT_EQ(maxAbsDifference(channel, silence[0]), 0.0f);
        }
}

// Depth turned to 0 mid-stream: no new cuts are made, every band releases, and from then on the
// output is the input delayed by the latency.
TEST(SuppressionEvidence, DepthZeroReleasesToTheDrySignal)
{
    const size_t switchAt = (size_t) (3.0 * fs) / blockSize * blockSize; // on a block boundary
    const auto& input = steadyResonances();
    for (const bool live : {false, true})
    {
        SCOPED_TRACE(modeName(live));
        const auto r = render(input, defaultSetting(), live,
                              [switchAt](ProcessorHarness& host, size_t start)
                              {
                                  if (start == switchAt)
                                      host.setParameter("depth", 0.0f);
                              });
        const auto switchBlock = switchAt / blockSize;
        ASSERT_LT(r.responseDb[burstResonance][switchBlock - 1], -1.0) << "cutting before the switch";
        std::printf("%s after depth 0:", modeName(live));
        for (double after : {0.1, 0.25, 0.5, 1.0, 2.0})
        {
            const auto from = switchAt + (size_t) (after * fs);
            float worst = 0.0f;
            for (size_t c = 0; c < input.size(); ++c)
                worst = std::max(worst, maxAbsDifference(r.output[c], input[c], from + r.latency, from));
            std::printf("  +%.2fs %.2e", after, worst);
        }
        std::printf("\n");
        const auto settled = switchAt + (size_t) (1.0 * fs);
        for (size_t c = 0; c < input.size(); ++c)
            EXPECT_EQ(maxAbsDifference(r.output[c], input[c], settled + r.latency, settled), 0.0f) << "channel " << c;
        for (const auto& trace : r.responseDb)
            EXPECT_NEAR(trace.back(), 0.0, 1e-6);
    }
}

// Offline renders run the analysis in step with the audio, so the same input renders to the same
// samples, bit for bit, in both modes.
TEST(SuppressionEvidence, NonRealtimeRendersAreBitIdentical)
{
    Channels excerpt = steadyResonances();
    for (auto& channel : excerpt)
        channel.resize((size_t) (3.0 * fs));
    for (const bool live : {false, true})
    {
        SCOPED_TRACE(modeName(live));
        const auto first = render(excerpt, presetSetting(), live);
        const auto second = render(excerpt, presetSetting(), live);
        ASSERT_LT(first.responseDb[burstResonance].back(), -1.0) << "the renders must be cutting";
        for (size_t c = 0; c < excerpt.size(); ++c)
            EXPECT_EQ(first.output[c], second.output[c]) << "channel " << c;
    }
}

// Golden renders, held to a tolerance no listener or meter can tell apart. Eight generated signals
// (and the demo with shaped guides) are rendered offline through the processor in both modes at Depth
// 35 and 100, and each render is compared with a reference render made once and kept beside this file:
// - the difference from the reference, as RMS, at most -60 dB relative to the reference's RMS (over
//   the stored excerpt of samples);
// - the long-term spectrum, in every 1/3-octave band from 25 Hz to 20 kHz, within 0.05 dB (whole render);
// - the band-target trace (48 target gains per analysis frame): median absolute difference at most
//   0.05 dB over the entries where either render cuts, and at most 0.5 % of the frames with a band
//   more than 1 dB apart.
//
// The references do not move with each change: every later change is checked against the same ones.
// A change that alters the sound on purpose rewrites them with
//     ORVANE_UPDATE_GOLDEN=1 ./GoldenRenderTests
// and says why. GoldenRenderSummary.txt (readable: RMS and 1/3-octave spectrum per case) and
// GoldenRenderReference.bin.gz (the traces and sample excerpts) are written together. They hold for
// the platform they were written on (the signals use sin, the engine log10, atan2 and others).
#include "signals/SignalGenerators.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using orvane::test::Channels;
using orvane::test::ProcessorHarness;

constexpr double sampleRate = 48000.0;
constexpr int renderSamples = 2 * 48000;
constexpr int excerptStart = 48000, excerptSamples = 4800; // 0.1 s from 1 s in, once the detector has settled
constexpr int thirdOctaveBands = 30;                       // 25 Hz .. 20 kHz
constexpr double traceQuantumDb = 1.0e-4;

const std::string referenceDir = std::string(ORVANE_GOLDEN_VALUES_DIR);
const std::string summaryPath = referenceDir + "/GoldenRenderSummary.txt";
const std::string referencePath = referenceDir + "/GoldenRenderReference.bin.gz";

bool updating()
{
    const char* flag = std::getenv("ORVANE_UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

//==============================================================================
// Signals, from fixed seeds and fixed arithmetic: a platform gives the same samples every run.
Channels silentChannels()
{
    return Channels(2, std::vector<float>((size_t) renderSamples));
}

// Like the renderer's demo: pink noise with narrow resonances at 350 Hz, 2.5 kHz and 6.3 kHz under a
// quiet 220 Hz harmonic tone.
Channels demoLike()
{
    auto out = silentChannels();
    std::mt19937 random(20240611u);
    for (auto& channel : out)
    {
        orvane::signals::PinkNoise pink;
        orvane::signals::PeakingResonator low(350.0, 30.0, 16.0, sampleRate), mid(2500.0, 30.0, 18.0, sampleRate),
            high(6300.0, 30.0, 15.0, sampleRate);
        for (int i = 0; i < renderSamples; ++i)
        {
            const double white = orvane::signals::whiteSample(random);
            const double t = i / sampleRate;
            double tone = 0.0;
            for (int h = 1; h <= 5; ++h)
                tone += 0.05 / h * std::sin(2.0 * M_PI * 220.0 * h * t);
            channel[(size_t) i] =
                static_cast<float>(0.8 * high.process(mid.process(low.process(pink.next(white)))) + tone);
        }
    }
    return out;
}

// Pink noise with four narrow resonances from the low mids to the air band, nothing tonal.
Channels pinkWithResonances()
{
    auto out = silentChannels();
    std::mt19937 random(4711u);
    for (auto& channel : out)
    {
        orvane::signals::PinkNoise pink;
        orvane::signals::PeakingResonator a(180.0, 20.0, 15.0, sampleRate), b(1200.0, 30.0, 18.0, sampleRate),
            c(4500.0, 25.0, 14.0, sampleRate), d(9000.0, 30.0, 12.0, sampleRate);
        for (int i = 0; i < renderSamples; ++i)
            channel[(size_t) i] = static_cast<float>(
                0.9 * d.process(c.process(b.process(a.process(pink.next(orvane::signals::whiteSample(random)))))));
    }
    return out;
}

// A sustained 164.8 Hz tone with twelve harmonics over a faint noise floor.
Channels harmonicTone()
{
    auto out = silentChannels();
    std::mt19937 random(99u);
    for (size_t c = 0; c < out.size(); ++c)
        for (int i = 0; i < renderSamples; ++i)
        {
            const double t = i / sampleRate;
            double tone = 0.0;
            for (int h = 1; h <= 12; ++h)
                tone += 0.3 / std::pow(h, 0.7) *
                        std::sin(2.0 * M_PI * 164.81 * h * t + 0.4 * h + 0.2 * static_cast<double>(c));
            out[c][(size_t) i] = static_cast<float>(0.35 * tone + 0.001 * orvane::signals::whiteSample(random));
        }
    return out;
}

// A voiced sound: a 110 Hz pulse train through a fixed first formant at 700 Hz and a second formant
// sweeping from 900 Hz to 2.2 kHz and back, each a resonant state-variable band-pass.
Channels formantVoice()
{
    struct BandPass
    {
        double low = 0.0, band = 0.0;
        double process(double x, double frequencyHz, double q)
        {
            const double f = 2.0 * std::sin(M_PI * frequencyHz / sampleRate);
            const double high = x - low - band / q;
            band += f * high;
            low += f * band;
            return band;
        }
    };
    auto out = silentChannels();
    std::mt19937 random(31337u);
    for (size_t c = 0; c < out.size(); ++c)
    {
        BandPass first, second;
        double phase = 0.1 * static_cast<double>(c);
        for (int i = 0; i < renderSamples; ++i)
        {
            const double t = i / sampleRate;
            phase += 110.0 * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.0 * t)) / sampleRate;
            phase -= std::floor(phase);
            const double pulse = (phase < 0.08 ? 1.0 : 0.0) - 0.08 + 0.02 * orvane::signals::whiteSample(random);
            const double sweep = 0.5 - 0.5 * std::cos(2.0 * M_PI * t / 2.0);
            const double f2 = 900.0 * std::pow(2200.0 / 900.0, sweep);
            const double y = 0.5 * first.process(pulse, 700.0, 8.0) + 0.6 * second.process(pulse, f2, 14.0);
            out[c][(size_t) i] = static_cast<float>(0.6 * y);
        }
    }
    return out;
}

// Bursts of resonant pink noise, 120 ms on and 280 ms off with 10 ms ramps.
Channels bursts()
{
    auto out = silentChannels();
    std::mt19937 random(2025u);
    for (auto& channel : out)
    {
        orvane::signals::PinkNoise pink;
        orvane::signals::PeakingResonator low(450.0, 25.0, 15.0, sampleRate), high(2500.0, 30.0, 18.0, sampleRate);
        for (int i = 0; i < renderSamples; ++i)
        {
            const double inCycle = std::fmod(i / sampleRate, 0.4);
            const double gate = std::clamp(std::min(inCycle, 0.12 - inCycle) / 0.01, 0.0, 1.0);
            channel[(size_t) i] = static_cast<float>(
                gate * 1.2 * high.process(low.process(pink.next(orvane::signals::whiteSample(random)))));
        }
    }
    return out;
}

// Dense: pink noise under a four-note chord of ten harmonics each (the sidechain case's input).
Channels dense()
{
    auto out = silentChannels();
    std::mt19937 random(777u);
    constexpr double chord[4] = {130.81, 164.81, 196.0, 261.63};
    for (size_t c = 0; c < out.size(); ++c)
    {
        orvane::signals::PinkNoise pink;
        for (int i = 0; i < renderSamples; ++i)
        {
            const double white = orvane::signals::whiteSample(random);
            const double t = i / sampleRate;
            double notes = 0.0;
            for (int k = 0; k < 4; ++k)
                for (int h = 1; h <= 10; ++h)
                    notes += 0.03 / h * std::sin(2.0 * M_PI * chord[k] * h * t + 0.3 * k + static_cast<double>(c));
            out[c][(size_t) i] = static_cast<float>(0.8 * pink.next(white) + notes);
        }
    }
    return out;
}

// Full scale: an exponential saw sweep from 40 Hz to 8 kHz plus noise, hard clipped at 0 dBFS.
Channels fullScaleStress()
{
    auto out = silentChannels();
    std::mt19937 random(8u);
    for (size_t c = 0; c < out.size(); ++c)
    {
        double phase = 0.0;
        for (int i = 0; i < renderSamples; ++i)
        {
            const double t = i / sampleRate;
            phase += 40.0 * std::pow(200.0, t / 2.0) / sampleRate;
            phase -= std::floor(phase);
            const double x = 1.6 * (2.0 * phase - 1.0) + 0.5 * orvane::signals::whiteSample(random);
            out[c][(size_t) i] = static_cast<float>(std::clamp(x, -1.0, 1.0));
        }
    }
    return out;
}

enum class Signal
{
    demo,
    pinkResonances,
    harmonicTone,
    formant,
    bursts,
    sidechain,
    silence,
    stress,
};

struct SignalInfo
{
    Signal signal;
    const char* name;
};

constexpr SignalInfo signalSet[] = {
    {Signal::demo, "demo"},
    {Signal::pinkResonances, "pink_resonances"},
    {Signal::harmonicTone, "harmonic_tone"},
    {Signal::formant, "formant"},
    {Signal::bursts, "bursts"},
    {Signal::sidechain, "dense_sidechain"},
    {Signal::silence, "silence"},
    {Signal::stress, "full_scale"},
};

Channels inputFor(Signal signal)
{
    switch (signal)
    {
    case Signal::demo:
        return demoLike();
    case Signal::pinkResonances:
        return pinkWithResonances();
    case Signal::harmonicTone:
        return harmonicTone();
    case Signal::formant:
        return formantVoice();
    case Signal::bursts:
        return bursts();
    case Signal::sidechain:
        return dense();
    case Signal::silence:
        return silentChannels();
    case Signal::stress:
        return fullScaleStress();
    }
    return silentChannels();
}

//==============================================================================
struct GoldenCase
{
    std::string name;
    Signal signal;
    bool live;
    float depth;
    bool shapedGuides;
};

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    for (const auto& info : signalSet)
        for (const bool live : {false, true})
            for (const float depth : {35.0f, 100.0f})
                cases.push_back({std::string(live ? "live_" : "precision_") + info.name + "_" +
                                     std::to_string(static_cast<int>(depth)),
                                 info.signal, live, depth, false});
    cases.push_back({"precision_demo_guides_35", Signal::demo, false, 35.0f, true});
    return cases;
}

struct TraceRecorder : orvane::AnalysisFrameListener
{
    std::vector<float> gains; // 48 per frame

    void analysisFrameCompleted(std::int64_t, const std::array<float, orvane::numBands>&,
                                const std::array<float, orvane::numBands>&,
                                const std::array<float, orvane::numBands>& gainDb) override
    {
        gains.insert(gains.end(), gainDb.begin(), gainDb.end());
    }
};

// What a render is kept as.
struct Reference
{
    double rms = 0.0; // both channels
    std::array<double, thirdOctaveBands> thirdOctaveDb{};
    std::vector<float> trace;   // target gains, 48 per frame
    std::vector<float> excerpt; // left then right, excerptSamples each
};

//==============================================================================
// Long-term spectrum in 1/3-octave bands: 8192-point Hann frames with half overlap, the power of both
// channels summed per band (edges at the centre times 2^(+-1/6)), in dB.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / static_cast<double>(length));
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

double bandCentreHz(int band)
{
    return 1000.0 * std::pow(2.0, (band - 16) / 3.0);
}

std::array<double, thirdOctaveBands> thirdOctaveSpectrum(const Channels& signal)
{
    constexpr int size = 8192, hop = size / 2;
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<double> window(size);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / size);
    std::vector<std::complex<double>> frame(size);
    for (const auto& channel : signal)
        for (size_t start = 0; start + size <= channel.size(); start += hop)
        {
            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = channel[start + (size_t) i] * window[(size_t) i];
            fft(frame);
            for (int k = 0; k <= size / 2; ++k)
                power[(size_t) k] += std::norm(frame[(size_t) k]);
        }

    std::array<double, thirdOctaveBands> bands{};
    for (int b = 0; b < thirdOctaveBands; ++b)
    {
        const double centre = bandCentreHz(b);
        const double low = centre * std::pow(2.0, -1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (int k = 0; k <= size / 2; ++k)
        {
            const double f = k * sampleRate / size;
            if (f >= low && f < high)
                sum += power[(size_t) k];
        }
        bands[(size_t) b] = 10.0 * std::log10(sum + 1.0e-30);
    }
    return bands;
}

Reference render(const GoldenCase& golden)
{
    const bool withKey = golden.signal == Signal::sidechain;
    ProcessorHarness harness(2, withKey ? 2 : 0);
    harness.setParameter("live_mode", golden.live ? 1.0f : 0.0f);
    harness.setParameter("depth", golden.depth);
    if (withKey)
        harness.setParameter("sidechain", 1.0f);
    if (golden.shapedGuides)
    {
        harness.setParameter("guide_1_gain", 6.0f);
        harness.setParameter("guide_2_shape", 2.0f); // high shelf
        harness.setParameter("guide_2_gain", -4.0f);
        harness.setParameter("guide_3_shape", 7.0f); // tilt
        harness.setParameter("guide_3_gain", 3.0f);
        harness.setParameter("guide_4_shape", 3.0f); // low cut
        harness.setParameter("guide_6_shape", 6.0f); // band reject
    }
    TraceRecorder recorder;
    harness.processor.setAnalysisFrameListener(&recorder);
    harness.prepare(sampleRate, 512, true);
    const auto output = harness.process(inputFor(golden.signal), withKey ? demoLike() : Channels{});
    harness.processor.setAnalysisFrameListener(nullptr);

    Reference r;
    double squares = 0.0;
    for (const auto& channel : output)
        for (const float x : channel)
            squares += static_cast<double>(x) * x;
    r.rms = std::sqrt(squares / (2.0 * renderSamples));
    r.thirdOctaveDb = thirdOctaveSpectrum(output);
    r.trace = std::move(recorder.gains);
    for (const auto& channel : output)
        r.excerpt.insert(r.excerpt.end(), channel.begin() + excerptStart,
                         channel.begin() + excerptStart + excerptSamples);
    return r;
}

//==============================================================================
// Storage: the summary as text, the traces (1e-4 dB steps) and excerpts (16-bit) in one gzip stream.
void writeReferences(const std::vector<GoldenCase>& cases, const std::vector<Reference>& refs)
{
    std::ofstream summary(summaryPath, std::ios::trunc);
    summary << "# Written by GoldenRenderTests with ORVANE_UPDATE_GOLDEN=1, with GoldenRenderReference.bin.gz.\n"
            << "# case  rms_db frames  1/3-octave levels in dB, 25 Hz .. 20 kHz\n";
    juce::MemoryOutputStream data;
    data.writeInt(static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& r = refs[i];
        char line[64];
        std::snprintf(line, sizeof line, "%.6f %d", 20.0 * std::log10(r.rms + 1.0e-30),
                      static_cast<int>(r.trace.size() / orvane::numBands));
        summary << cases[i].name << ' ' << line;
        for (const double level : r.thirdOctaveDb)
        {
            std::snprintf(line, sizeof line, " %.6f", level);
            summary << line;
        }
        summary << '\n';

        data.writeString(cases[i].name);
        data.writeDouble(r.rms);
        for (const double level : r.thirdOctaveDb)
            data.writeDouble(level);
        data.writeInt(static_cast<int>(r.trace.size()));
        for (const float g : r.trace)
            data.writeInt(static_cast<int>(std::lround(g / traceQuantumDb)));
        // The excerpt as 16-bit steps of its own peak: the steps lie about 90 dB under its RMS.
        float peak = 0.0f;
        for (const float x : r.excerpt)
            peak = std::max(peak, std::abs(x));
        data.writeInt(static_cast<int>(r.excerpt.size()));
        data.writeFloat(peak);
        for (const float x : r.excerpt)
            data.writeShort(static_cast<short>(peak > 0.0f ? std::lround(32767.0f * x / peak) : 0));
    }
    ASSERT_TRUE(summary.good()) << "cannot write " << summaryPath;

    const juce::File file(referencePath);
    juce::TemporaryFile temporary(file);
    {
        auto stream = temporary.getFile().createOutputStream();
        ASSERT_TRUE(stream != nullptr) << "cannot write " << referencePath;
        juce::GZIPCompressorOutputStream zipped(*stream, 9);
        zipped.write(data.getData(), data.getDataSize());
        zipped.flush();
    }
    ASSERT_TRUE(temporary.overwriteTargetFileWithTemporary()) << "cannot write " << referencePath;
}

std::map<std::string, Reference> readReferences()
{
    std::map<std::string, Reference> refs;
    juce::FileInputStream file{juce::File(referencePath)};
    if (!file.openedOk())
        return refs;
    juce::GZIPDecompressorInputStream in(file);
    const int count = in.readInt();
    for (int c = 0; c < count && !in.isExhausted(); ++c)
    {
        const auto name = in.readString().toStdString();
        Reference r;
        r.rms = in.readDouble();
        for (auto& level : r.thirdOctaveDb)
            level = in.readDouble();
        r.trace.resize((size_t) std::max(in.readInt(), 0));
        for (auto& g : r.trace)
            g = static_cast<float>(in.readInt() * traceQuantumDb);
        r.excerpt.resize((size_t) std::max(in.readInt(), 0));
        const float peak = in.readFloat();
        for (auto& x : r.excerpt)
            x = peak * static_cast<float>(in.readShort()) / 32767.0f;
        refs[name] = std::move(r);
    }
    return refs;
}

//==============================================================================
// The comparison, and the figures it rests on (printed for every case).
struct Difference
{
    double excerptDb = -400.0; // difference RMS re the reference's RMS, over the excerpt
    double worstBandDb = 0.0;  // largest 1/3-octave difference
    int worstBand = 0;         // where it is, and how far that band lies below the loudest band
    double worstBandDepthDb = 0.0;
    double traceMedianDb = 0.0; // median absolute target difference where either render cuts
    double traceFarShare = 0.0; // share of frames with a band more than 1 dB apart
    bool sameFrameCount = true;
};

Difference compare(const Reference& now, const Reference& ref)
{
    Difference d;
    double diff = 0.0, signal = 0.0;
    for (size_t i = 0; i < ref.excerpt.size() && i < now.excerpt.size(); ++i)
    {
        const double e = static_cast<double>(now.excerpt[i]) - ref.excerpt[i];
        diff += e * e;
        signal += static_cast<double>(ref.excerpt[i]) * ref.excerpt[i];
    }
    if (diff > 0.0)
        d.excerptDb = signal > 0.0 ? 10.0 * std::log10(diff / signal) : 400.0;

    const double loudestBandDb = *std::max_element(ref.thirdOctaveDb.begin(), ref.thirdOctaveDb.end());
    for (int b = 0; b < thirdOctaveBands; ++b)
    {
        const double e = std::abs(now.thirdOctaveDb[(size_t) b] - ref.thirdOctaveDb[(size_t) b]);
        if (e > d.worstBandDb)
        {
            d.worstBandDb = e;
            d.worstBand = b;
            d.worstBandDepthDb = loudestBandDb - ref.thirdOctaveDb[(size_t) b];
        }
    }

    d.sameFrameCount = now.trace.size() == ref.trace.size();
    const size_t frames = std::min(now.trace.size(), ref.trace.size()) / orvane::numBands;
    std::vector<double> active;
    size_t far = 0;
    for (size_t f = 0; f < frames; ++f)
    {
        double worst = 0.0;
        for (size_t k = 0; k < (size_t) orvane::numBands; ++k)
        {
            const double a = now.trace[f * orvane::numBands + k], b = ref.trace[f * orvane::numBands + k];
            const double e = std::abs(a - b);
            worst = std::max(worst, e);
            if (a < -traceQuantumDb || b < -traceQuantumDb)
                active.push_back(e);
        }
        if (worst > 1.0)
            ++far;
    }
    if (!active.empty())
    {
        std::nth_element(active.begin(), active.begin() + (long) (active.size() / 2), active.end());
        d.traceMedianDb = active[active.size() / 2];
    }
    d.traceFarShare = frames > 0 ? static_cast<double>(far) / static_cast<double>(frames) : 0.0;
    return d;
}

TEST(GoldenRenders, EveryCaseStaysWithinTheToleranceOfItsReference)
{
    const auto cases = goldenCases();
    std::vector<Reference> renders;
    for (const auto& golden : cases)
        renders.push_back(render(golden));

    if (updating())
    {
        writeReferences(cases, renders);
        std::printf("Golden references rewritten in %s\n", referenceDir.c_str());
        return;
    }

    const auto refs = readReferences();
    ASSERT_FALSE(refs.empty()) << "no references in " << referencePath << "; write them with ORVANE_UPDATE_GOLDEN=1";
    std::printf("%-34s %10s %9s %9s %8s\n", "case", "diff dB", "band dB", "median", "far %");
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& name = cases[i].name;
        const auto found = refs.find(name);
        ASSERT_NE(found, refs.end()) << name << " has no reference";
        const auto d = compare(renders[i], found->second);
        std::printf("%-34s %10.1f %9.5f %9.5f %8.3f\n", name.c_str(), d.excerptDb, d.worstBandDb, d.traceMedianDb,
                    100.0 * d.traceFarShare);
        EXPECT_TRUE(d.sameFrameCount) << name;
        EXPECT_LE(d.excerptDb, -60.0) << name << ": the output moved away from the reference";
        EXPECT_LE(d.worstBandDb, 0.05) << name << ": the 1/3-octave band at " << std::lround(bandCentreHz(d.worstBand))
                                       << " Hz of the long-term spectrum moved (it lies "
                                       << std::lround(d.worstBandDepthDb) << " dB below the loudest band)";
        EXPECT_LE(d.traceMedianDb, 0.05) << name << ": the band targets moved";
        EXPECT_LE(d.traceFarShare, 0.005) << name << ": too many frames with a band target more than 1 dB off";
    }
}

// The comparison itself: a render matches its own reference exactly, and a small gain change or a
// shifted target trace is caught.
TEST(GoldenRenders, TheComparisonCatchesSmallChanges)
{
    Reference ref;
    ref.excerpt.resize(2 * excerptSamples);
    std::mt19937 random(5u);
    for (auto& x : ref.excerpt)
        x = static_cast<float>(0.2 * orvane::signals::whiteSample(random));
    ref.thirdOctaveDb.fill(-20.0);
    ref.trace.assign(100 * orvane::numBands, 0.0f);
    for (size_t f = 0; f < 100; ++f)
        ref.trace[f * orvane::numBands + 3] = -4.0f;

    const auto same = compare(ref, ref);
    EXPECT_EQ(same.excerptDb, -400.0);
    EXPECT_EQ(same.worstBandDb, 0.0);
    EXPECT_EQ(same.traceMedianDb, 0.0);

    auto louder = ref;
    for (auto& x : louder.excerpt)
        x *= 1.002f; // +0.017 dB: a difference at -54 dB
    for (auto& level : louder.thirdOctaveDb)
        level += 0.06;
    const auto gain = compare(louder, ref);
    EXPECT_GT(gain.excerptDb, -60.0);
    EXPECT_GT(gain.worstBandDb, 0.05);

    auto shifted = ref;
    shifted.trace[3] = -5.5f; // one frame of 100 more than 1 dB off: 1 %
    for (size_t f = 0; f < 100; ++f)
        shifted.trace[f * orvane::numBands + 3] -= 0.1f;
    const auto trace = compare(shifted, ref);
    EXPECT_NEAR(trace.traceMedianDb, 0.1, 1.0e-5);
    EXPECT_NEAR(trace.traceFarShare, 0.01, 1.0e-12);
}
} // namespace

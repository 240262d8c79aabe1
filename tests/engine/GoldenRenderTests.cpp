// Golden renders: short fixed signals rendered offline through the processor, in both modes, with a
// sidechain key and with shaped guides; each case's output and band targets reduced to a few numbers
// and compared with the values stored in GoldenRenderValues.txt beside this file.
//
// A change that is meant to leave the output alone (a faster path, a refactoring) must pass unchanged.
// A change that alters the output on purpose rewrites the stored values with
//     ORVANE_UPDATE_GOLDEN=1 ./GoldenRenderTests
// and the diff of GoldenRenderValues.txt goes up for review with it. The values depend on the
// platform's maths library and compiler (the signals use sin, the engine log10, atan2 and others), so
// they hold for the build they were written on; another platform rewrites them once.
#include "signals/SignalGenerators.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace
{
using orvane::test::Channels;
using orvane::test::ProcessorHarness;

constexpr double sampleRate = 48000.0;
constexpr int seconds = 3;

const std::string valuesPath = std::string(ORVANE_GOLDEN_VALUES_DIR) + "/GoldenRenderValues.txt";

bool updating()
{
    const char* flag = std::getenv("ORVANE_UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

//==============================================================================
// Signals, from fixed seeds; the arithmetic is fixed, so a platform gives the same samples every run.
// Like the renderer's demo: pink noise with narrow resonances at 350 Hz, 2.5 kHz and 6.3 kHz under a
// quiet 220 Hz harmonic tone.
Channels demoLike()
{
    const int length = seconds * static_cast<int>(sampleRate);
    Channels out(2, std::vector<float>((size_t) length));
    std::mt19937 random(20240611u);
    for (auto& channel : out)
    {
        orvane::signals::PinkNoise pink;
        orvane::signals::PeakingResonator low(350.0, 30.0, 16.0, sampleRate), mid(2500.0, 30.0, 18.0, sampleRate),
            high(6300.0, 30.0, 15.0, sampleRate);
        for (int i = 0; i < length; ++i)
        {
            const double white = orvane::signals::whiteSample(random);
            const double t = i / sampleRate;
            double tone = 0.0;
            for (int h = 1; h <= 5; ++h)
                tone += 0.05 / h * std::sin(2.0 * M_PI * 220.0 * h * t);
            channel[(size_t) i] = static_cast<float>(0.8 * high.process(mid.process(low.process(pink.next(white)))) + tone);
        }
    }
    return out;
}

// Dense: pink noise under a four-note chord of ten harmonics each.
Channels dense()
{
    const int length = seconds * static_cast<int>(sampleRate);
    Channels out(2, std::vector<float>((size_t) length));
    std::mt19937 random(777u);
    constexpr double chord[4] = {130.81, 164.81, 196.0, 261.63};
    for (size_t c = 0; c < out.size(); ++c)
    {
        orvane::signals::PinkNoise pink;
        for (int i = 0; i < length; ++i)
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

//==============================================================================
// What a render is reduced to: per channel the sum and RMS of the output, and over all analysis frames
// a hash of the 48 bands' frequency, Q and gain targets rounded to 1e-4.
struct Summary
{
    double sum[2] {}, rms[2] {};
    int frames = 0;
    std::uint64_t targetHash = 0;
};

struct TargetHasher : orvane::AnalysisFrameListener
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    int frames = 0;

    void add(float value)
    {
        const auto rounded = static_cast<std::int64_t>(std::llround(static_cast<double>(value) * 1.0e4));
        for (int byte = 0; byte < 8; ++byte)
        {
            hash ^= static_cast<std::uint64_t>(rounded >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    void analysisFrameCompleted(std::int64_t, const std::array<float, orvane::numBands>& frequencyHz,
                                const std::array<float, orvane::numBands>& q,
                                const std::array<float, orvane::numBands>& gainDb) override
    {
        ++frames;
        for (int k = 0; k < orvane::numBands; ++k)
        {
            add(frequencyHz[(size_t) k]);
            add(q[(size_t) k]);
            add(gainDb[(size_t) k]);
        }
    }
};

struct GoldenCase
{
    const char* name;
    bool live;
    bool withKey;
    bool shapedGuides;
};

Summary render(const GoldenCase& golden)
{
    ProcessorHarness harness(2, golden.withKey ? 2 : 0);
    harness.setParameter("live_mode", golden.live ? 1.0f : 0.0f);
    if (golden.withKey)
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
    TargetHasher hasher;
    harness.processor.setAnalysisFrameListener(&hasher);
    harness.prepare(sampleRate, 512, true);

    const auto input = golden.withKey ? dense() : demoLike();
    const auto output = harness.process(input, golden.withKey ? demoLike() : Channels{});
    harness.processor.setAnalysisFrameListener(nullptr);

    Summary summary;
    for (size_t c = 0; c < 2; ++c)
    {
        double sum = 0.0, squares = 0.0;
        for (const float x : output[c])
        {
            sum += x;
            squares += static_cast<double>(x) * x;
        }
        summary.sum[c] = sum;
        summary.rms[c] = std::sqrt(squares / static_cast<double>(output[c].size()));
    }
    summary.frames = hasher.frames;
    summary.targetHash = hasher.hash;
    return summary;
}

std::string format(const Summary& s)
{
    char line[256];
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %d %016" PRIx64, s.sum[0], s.sum[1], s.rms[0], s.rms[1],
                  s.frames, s.targetHash);
    return line;
}

std::map<std::string, std::string> storedValues()
{
    std::map<std::string, std::string> values;
    std::ifstream file(valuesPath);
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const auto space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

constexpr GoldenCase goldenCases[] = {
    {"precision_demo", false, false, false},
    {"live_demo", true, false, false},
    {"precision_dense_sidechain", false, true, false},
    {"live_dense_sidechain", true, true, false},
    {"precision_demo_guides", false, false, true},
};

TEST(GoldenRenders, OutputAndTargetsMatchTheStoredValues)
{
    std::map<std::string, std::string> computed;
    for (const auto& golden : goldenCases)
        computed[golden.name] = format(render(golden));

    if (updating())
    {
        std::ofstream file(valuesPath, std::ios::trunc);
        file << "# Written by GoldenRenderTests with ORVANE_UPDATE_GOLDEN=1.\n"
             << "# case  sum_left sum_right rms_left rms_right frames target_hash\n";
        for (const auto& golden : goldenCases)
            file << golden.name << ' ' << computed[golden.name] << '\n';
        ASSERT_TRUE(file.good()) << "cannot write " << valuesPath;
        std::printf("Golden values rewritten in %s\n", valuesPath.c_str());
        return;
    }

    const auto stored = storedValues();
    ASSERT_FALSE(stored.empty()) << "no stored values in " << valuesPath
                                 << "; write them with ORVANE_UPDATE_GOLDEN=1";
    for (const auto& golden : goldenCases)
    {
        const auto found = stored.find(golden.name);
        ASSERT_NE(found, stored.end()) << golden.name << " has no stored values";
        EXPECT_EQ(computed[golden.name], found->second)
            << golden.name << ": the render changed (sums, RMS, frames, target hash); if on purpose, rewrite the "
            << "stored values with ORVANE_UPDATE_GOLDEN=1";
    }
}
} // namespace

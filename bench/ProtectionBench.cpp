#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

// Cost of the tonal context refresh (anchor search and protection memories) on a frame of musical
// material, and of single protection estimates, at 48 kHz.
namespace
{
std::unique_ptr<orvane::ResonanceSuppressorDSP> engineWithChord()
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    orvane::SuppressorSettings settings;
    orvane::AnalyzerDataBridge bridge;
    std::mt19937 generator(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    // Three notes with 12 partials each over a little noise: many peaks pass the gates.
    const float fundamentalsHz[] = {110.0f, 164.8f, 277.2f};
    for (int n = 0; n < 16384; ++n)
    {
        const float t = static_cast<float>(n) / 48000.0f;
        float x = noise(generator);
        for (const float f0 : fundamentalsHz)
            for (int h = 1; h <= 12; ++h)
                x += 0.05f / static_cast<float>(h) * std::sin(6.2831853f * f0 * static_cast<float>(h) * t);
        engine->pushAnalysisSample(x, 0.0f, settings, bridge);
    }
    return engine;
}

void tonalContextRefresh(benchmark::State& state)
{
    auto engine = engineWithChord();
    const orvane::SuppressorSettings settings;
    for (auto _ : state)
    {
        engine->invalidateHarmonicFamilyCache();
        engine->refreshTonalContext(settings);
        benchmark::DoNotOptimize(engine->protectionMemory.data());
    }
}
BENCHMARK(tonalContextRefresh);

void tonalContextDecay(benchmark::State& state)
{
    auto engine = engineWithChord();
    for (auto _ : state)
    {
        engine->decayTonalContext();
        benchmark::DoNotOptimize(engine->protectionMemory.data());
    }
}
BENCHMARK(tonalContextDecay);

// The family estimate's largest case: a peak above 8 kHz tries 36 fundamentals of up to 36 members.
void harmonicFamilyAt(benchmark::State& state)
{
    auto engine = engineWithChord();
    const float f = static_cast<float>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->estimateHarmonicFamilyContext(engine->shortSpectrumDb, f, -40.0f, 0.1f));
}
BENCHMARK(harmonicFamilyAt)->Arg(440)->Arg(3000)->Arg(9000);

void partialAndAnchorProtection(benchmark::State& state)
{
    auto engine = engineWithChord();
    engine->refreshTonalContext({});
    float f = 150.0f;
    for (auto _ : state)
    {
        f = f > 15000.0f ? 150.0f : f * 1.01f;
        benchmark::DoNotOptimize(engine->partialContextProtectionAtFrequency(f, 0.2f) +
                                 engine->tonalAnchorProtectionAtFrequency(f, 0.2f));
    }
}
BENCHMARK(partialAndAnchorProtection);
} // namespace

BENCHMARK_MAIN();

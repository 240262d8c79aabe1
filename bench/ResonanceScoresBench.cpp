#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

// Cost of the detector's scoring call per analysis frame at 48 kHz: silence (every bin gated), a
// harmonic note over noise (many peaks reach the protection estimators), and the same with the
// context refresh forced on every frame.
namespace
{
std::unique_ptr<orvane::ResonanceSuppressorDSP> engineAfter(bool harmonicNote,
                                                            const orvane::SuppressorSettings& settings)
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    orvane::AnalyzerDataBridge bridge;
    std::mt19937 generator(23);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int n = 0; n < 32768; ++n)
    {
        float x = 0.0f;
        if (harmonicNote)
        {
            const float t = static_cast<float>(n) / 48000.0f;
            x = noise(generator);
            for (int h = 1; h <= 12; ++h)
                x += 0.3f / static_cast<float>(h) * std::sin(6.2831853f * 110.0f * static_cast<float>(h) * t);
            x += 0.15f * std::sin(6.2831853f * 2870.0f * t); // a resonance between the partials
        }
        engine->pushAnalysisSample(x, 0.0f, settings, bridge);
    }
    return engine;
}

void scores(benchmark::State& state, bool harmonicNote, bool refreshEveryFrame)
{
    orvane::SuppressorSettings settings;
    settings.depth = 80.0f;
    auto engine = engineAfter(harmonicNote, settings);
    for (auto _ : state)
    {
        if (refreshEveryFrame)
            engine->contextCountdown = 0;
        engine->updateContextAndScoresForCurrentFrame(settings);
        benchmark::DoNotOptimize(engine->smoothedResonanceScore.data());
    }
}
BENCHMARK_CAPTURE(scores, silence, false, false);
BENCHMARK_CAPTURE(scores, harmonicNote, true, false);
BENCHMARK_CAPTURE(scores, harmonicNoteWithContextRefresh, true, true);
} // namespace

BENCHMARK_MAIN();

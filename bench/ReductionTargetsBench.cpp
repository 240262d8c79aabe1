#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// A worker engine whose detector reports `regions` separate short-spectrum resonances spread from
// 200 Hz to 12 kHz over a flat spectrum, plus one low-tracker mode.
std::unique_ptr<orvane::ResonanceSuppressorDSP> engineWithResonances(int regions)
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    engine->shortSpectrumDb.fill(-80.0f);
    engine->longSpectrumDb.fill(-80.0f);
    engine->inputViews.lowTrackerDb.fill(-80.0f);
    const float firstBin = 200.0f * 2048.0f / 48000.0f, lastBin = 12000.0f * 2048.0f / 48000.0f;
    for (int r = 0; r < regions; ++r)
    {
        const auto bin =
            (size_t) (firstBin * std::pow(lastBin / firstBin,
                                          static_cast<float>(r) / std::max(static_cast<float>(regions) - 1.0f, 1.0f)));
        engine->smoothedResonanceScore[bin] = 3.0f + 0.1f * static_cast<float>(r % 7);
        engine->resonanceWidthMemory[bin] = 0.08f;
        engine->shortSpectrumDb[bin] = -40.0f;
    }
    if (regions > 0)
    {
        engine->smoothedTrackerScore[30] = 3.0f;
        engine->trackerWidthMemory[30] = 0.2f;
        engine->inputViews.lowTrackerDb[30] = -40.0f;
    }
    return engine;
}

// One frame of candidates, matching and band assignment. After the first frames the tracks are
// established, so this is the steady cost with the given number of resonances.
void BM_ReductionTargets(benchmark::State& state)
{
    auto engine = engineWithResonances(static_cast<int>(state.range(0)));
    orvane::SuppressorSettings settings;
    settings.depth = 80.0f;
    for (int i = 0; i < 8; ++i)
        engine->updateReductionTargets(settings);
    for (auto _ : state)
    {
        engine->updateReductionTargets(settings);
        benchmark::DoNotOptimize(engine->bandTargetGainDb.data());
    }
    state.counters["candidates"] = static_cast<double>(engine->peakCandidateCount);
}
BENCHMARK(BM_ReductionTargets)->Arg(0)->Arg(8)->Arg(47);
} // namespace

BENCHMARK_MAIN();

#include "engine/AnalyzerSnapshotReader.h"
#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Audio-thread cost of one analyzer publication (map from the engaged bands, then the bridge's
// atomic stores), and the message thread's copy and smoothing step.
namespace
{
std::unique_ptr<orvane::ResonanceSuppressorDSP> engineWithCuts(int bands)
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 2);
    engine->engagedBandCount = 0;
    for (int k = 0; k < bands; ++k)
    {
        // Spread over the audible range, moderately narrow, as a busy mix would have them.
        engine->bandFrequencyHz[(size_t) k] = 40.0f * std::pow(400.0f, static_cast<float>(k) / 48.0f);
        engine->bandQ[(size_t) k] = 6.0f;
        engine->bandGainDb[(size_t) k] = -6.0f;
        engine->bandTracked[(size_t) k] = true;
        engine->engagedBands[(size_t) engine->engagedBandCount++] = k;
    }
    return engine;
}
} // namespace

static void BM_PublishAnalyzer(benchmark::State& state)
{
    auto engine = engineWithCuts(static_cast<int>(state.range(0)));
    orvane::AnalyzerDataBridge bridge;
    for (auto _ : state)
    {
        engine->publishAnalyzer(bridge);
        benchmark::ClobberMemory();
    }
    state.counters["bands"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PublishAnalyzer)->Arg(0)->Arg(12)->Arg(48);

static void BM_ReaderTick(benchmark::State& state)
{
    auto engine = engineWithCuts(48);
    orvane::AnalyzerDataBridge bridge;
    orvane::AnalyzerSnapshotReader reader(bridge);
    for (auto _ : state)
    {
        engine->publishAnalyzer(bridge); // a new publication every tick: the copy is always taken
        benchmark::DoNotOptimize(reader.smoothToLatestSnapshot());
    }
}
BENCHMARK(BM_ReaderTick);

BENCHMARK_MAIN();

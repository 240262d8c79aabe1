#include "engine/AnalyzerSnapshotReader.h"
#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Audio-thread cost of one analyzer publication (map from the engaged bands, then the bridge's
// atomic stores, spectra and bands included), the worker's extra work per analysis frame while an
// editor is open (its spectra resampled to the display points), and the message thread's copy and
// smoothing step.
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

// The worker's extra cost per frame while an editor is open: input and key spectra (range 1) or the
// input's alone (range 0, Sidechain off: the key is filled with silence).
static void BM_WorkerDisplaySpectra(benchmark::State& state)
{
    auto engine = engineWithCuts(0);
    for (size_t k = 0; k < engine->shortSpectrumDb.size(); ++k)
        engine->shortSpectrumDb[k] = engine->sidechainShortSpectrumDb[k] = -60.0f + static_cast<float>(k % 7);
    for (size_t k = 0; k < engine->longSpectrumDb.size(); ++k)
        engine->longSpectrumDb[k] = engine->sidechainLongSpectrumDb[k] = -60.0f + static_cast<float>(k % 5);
    engine->sidechainWasEnabled = state.range(0) != 0;
    orvane::DisplaySpectrum input{}, key{};
    for (auto _ : state)
    {
        engine->makeDisplaySpectra(input, key);
        benchmark::DoNotOptimize(input.data());
        benchmark::DoNotOptimize(key.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WorkerDisplaySpectra)->ArgName("key")->Arg(0)->Arg(1);

BENCHMARK_MAIN();

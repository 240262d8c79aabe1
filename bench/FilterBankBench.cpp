#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

namespace
{
constexpr int blockSize = 512;
constexpr int retuneInterval = 32;

std::unique_ptr<orvane::ResonanceSuppressorDSP> preparedEngine()
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, blockSize, 2);
    return engine;
}

// Cuts `count` bands spread over the layout, each settled at its home frequency.
void engageBands(orvane::ResonanceSuppressorDSP& engine, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) (i * orvane::numBands / count);
        engine.bandFrequencyHz[k] = engine.bandTargetFrequencyHz[k] = engine.bandHomeFrequencyHz[k];
        engine.bandQ[k] = engine.bandTargetQ[k] = 4.0f;
        engine.bandGainDb[k] = engine.bandTargetGainDb[k] = -6.0f;
    }
}

orvane::SuppressorSettings defaultSettings()
{
    return {};
}

// One block of stereo audio through the engaged bands, as the processor's sample loop does it.
void BM_ProcessBands(benchmark::State& state)
{
    const auto engaged = static_cast<int>(state.range(0));
    auto engine = preparedEngine();
    engageBands(*engine, engaged);
    engine->updateFilterCoefficients(defaultSettings(), retuneInterval);
    if (engine->engagedBandCount != engaged)
        state.SkipWithError("unexpected number of engaged bands");

    std::array<std::array<float, blockSize>, 2> block{};
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (auto& channel : block)
        for (auto& sample : channel)
            sample = noise(random);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const float y = engine->processBandsForChannel(c, block[(size_t) c][(size_t) i]);
                benchmark::DoNotOptimize(y);
            }
    }
    state.SetItemsProcessed(state.iterations() * blockSize * 2);
    state.counters["engaged"] = engine->engagedBandCount;
}
BENCHMARK(BM_ProcessBands)->Arg(0)->Arg(12)->Arg(48);

// One retune of the whole bank. "moving": every band's target drifts 0.025 octave away each call,
// far enough for the catch-up glide, so every band recomputes its coefficients (the worst case).
// "settled": every band cuts but stays put, so the cache spares all trigonometry.
void BM_UpdateFilterCoefficients(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    auto engine = preparedEngine();
    engageBands(*engine, orvane::numBands);
    const auto settings = defaultSettings();
    engine->updateFilterCoefficients(settings, retuneInterval);

    const float up = std::exp2(0.025f), down = std::exp2(-0.025f);
    std::int64_t recomputedBands = 0;
    bool upwards = true;
    for (auto _ : state)
    {
        if (moving)
        {
            for (size_t k = 0; k < (size_t) orvane::numBands; ++k)
                engine->bandTargetFrequencyHz[k] = engine->bandFrequencyHz[k] * (upwards ? up : down);
            upwards = !upwards;
        }
        const auto before = engine->bandCoefficientFrequencyHz;
        engine->updateFilterCoefficients(settings, retuneInterval);
        benchmark::DoNotOptimize(engine->bandFilters);
        for (size_t k = 0; k < (size_t) orvane::numBands; ++k)
            recomputedBands += before[k] != engine->bandCoefficientFrequencyHz[k] ? 1 : 0;
    }
    state.counters["recomputedPerCall"] =
        benchmark::Counter(static_cast<double>(recomputedBands) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UpdateFilterCoefficients)->ArgName("moving")->Arg(1)->Arg(0);
} // namespace

BENCHMARK_MAIN();

/*
 * Measures the whole processor callback rather than one engine stage. Gain targets are written
 * straight into the processor's own engine, then untimed blocks of noise run until the bands have
 * engaged. Only after the engaged count matches the request does the timed loop start.
 */
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

// Audio-thread cost of processBlock: 512 stereo samples with a given number of engaged bands.
// The worker is stopped so the bands keep the targets set here.
static void BM_ProcessBlock(benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    OrvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    auto& engine = processor.getEngine();
    engine.stopAsyncAnalyzer();

    const int engaged = static_cast<int>(state.range(0));
    for (int k = 0; k < engaged; ++k)
        engine.bandTargetGainDb[(size_t) k] = -9.0f;

    juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    auto refill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, uniform(random));
    };
    // 400 blocks are about 4.3 s of audio, time for the gains to move from rest to their targets
    // before the count is checked.
    for (int warm = 0; warm < 400; ++warm)
    {
        refill();
        processor.processBlock(buffer, midi);
    }
    if (engine.engagedBandCount != engaged)
        state.SkipWithError("bands did not engage as set up");

    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["engaged"] = engine.engagedBandCount;
    // Counts 512 per block, so the rate is in stereo frames, not single channel samples.
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ProcessBlock)->Arg(0)->Arg(12)->Arg(48);

BENCHMARK_MAIN();

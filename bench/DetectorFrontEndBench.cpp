/*
 * Times the detector's analysis stages one at a time, outside the audio path. Every case except
 * the guide curve first builds its own engine and feeds it a fixed test signal through the normal
 * sample entry point, so the spectra are filled before timing starts. The timed loop then calls a
 * single stage repeatedly on that state, with results landing in the engine's inputViews.
 * DoNotOptimize on one output array keeps the compiler from discarding the work. The guide curve
 * case needs only settings and a frequency.
 */
#include "engine/GuideCurves.h"
#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

// Cost of each detector view stage on one frame of a broadband signal with a few peaks, at 48 kHz
// with the Precision hop, and of the low tracker per decimated sample.
namespace
{
std::unique_ptr<orvane::ResonanceSuppressorDSP> engineWithSpectra()
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    orvane::SuppressorSettings settings;
    orvane::AnalyzerDataBridge bridge;
    // The fixed seed gives each case the same noise, so timings of different stages and runs refer
    // to identical input.
    std::mt19937 generator(17);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    // 16384 samples are about 0.34 s at 48 kHz. The stages read what these pushes leave in the
    // engine, so the feed has to finish before any of them is timed.
    for (int n = 0; n < 16384; ++n)
    {
        const float t = static_cast<float>(n) / 48000.0f;
        const float x = noise(generator) + 0.2f * std::sin(6.2831853f * 90.0f * t) +
                        0.2f * std::sin(6.2831853f * 1250.0f * t) + 0.1f * std::sin(6.2831853f * 4400.0f * t);
        engine->pushAnalysisSample(x, 0.0f, settings, bridge);
    }
    return engine;
}

void logOutline(benchmark::State& state)
{
    auto engine = engineWithSpectra();
    for (auto _ : state)
    {
        engine->updateLogSpectrumOutline(engine->shortSpectrumDb, engine->inputViews);
        benchmark::DoNotOptimize(engine->inputViews.outlineProminence.data());
    }
}
BENCHMARK(logOutline);

void coarseContext(benchmark::State& state)
{
    auto engine = engineWithSpectra();
    for (auto _ : state)
    {
        engine->updateCoarseSpectralContext(engine->shortSpectrumDb, engine->inputViews);
        benchmark::DoNotOptimize(engine->inputViews.coarseProminenceB.data());
    }
}
BENCHMARK(coarseContext);

void constantQ(benchmark::State& state)
{
    auto engine = engineWithSpectra();
    for (auto _ : state)
    {
        engine->updateCqtAnalysisMagnitudes(engine->shortSpectrumDb, engine->inputViews);
        benchmark::DoNotOptimize(engine->inputViews.cqtProminence.data());
    }
}
BENCHMARK(constantQ);

void longProminence(benchmark::State& state)
{
    auto engine = engineWithSpectra();
    for (auto _ : state)
    {
        // Unlike the short spectrum stages, this one also takes an envelope that must already
        // match the long spectrum; both come from the feed.
        engine->updateLongResolutionProminence(engine->longSpectrumDb, engine->longEnvelopeDb, engine->inputViews);
        benchmark::DoNotOptimize(engine->inputViews.longProminence.data());
    }
}
BENCHMARK(longProminence);

void lowTrackerLevels(benchmark::State& state)
{
    auto engine = engineWithSpectra();
    for (auto _ : state)
    {
        engine->updateLowTrackerLevels(engine->inputViews);
        benchmark::DoNotOptimize(engine->inputViews.lowTrackerEnvelopeDb.data());
    }
}
BENCHMARK(lowTrackerLevels);

// One decimated sample: 56 complex updates and the oscillator rotation; Arg(1) adds the sidechain twin.
void lowTrackerUpdate(benchmark::State& state)
{
    auto engine = engineWithSpectra();
    const bool sidechain = state.range(0) != 0;
    float x = 0.1f;
    int count = 0;
    for (auto _ : state)
    {
        // Flipping the sign makes the input alternate between -0.1 and 0.1, so the trackers never
        // see a constant value.
        x = -x;
        // The last argument is true on calls 128, 256 and so on, which spreads the cost of that
        // path over the average.
        engine->updateLowTrackers(x, x, sidechain, ++count % 128 == 0);
        benchmark::DoNotOptimize(engine->inputViews.lowTrackerRe.data());
    }
}
BENCHMARK(lowTrackerUpdate)->Arg(0)->Arg(1);

// The editor draws the guide curve at every display point; six active bands is the worst case.
void guideCurve(benchmark::State& state)
{
    orvane::SuppressorSettings settings;
    for (int i = 0; i < orvane::numGuideBands; ++i)
    {
        auto& g = settings.guides[(size_t) i];
        g.active = true;
        g.shape = i;
        g.frequencyHz = 100.0f * static_cast<float>(i + 1);
        g.gainDb = 6.0f;
        g.q = 1.5f;
    }
    float f = 20.0f;
    for (auto _ : state)
    {
        // Steps 1% per call, so a sweep from 20 Hz to 20 kHz takes about 695 calls and the average
        // covers frequencies near and far from the bands at 100 Hz and up.
        f = f > 20000.0f ? 20.0f : f * 1.01f;
        benchmark::DoNotOptimize(orvane::guideDbAtFrequency(settings, f));
    }
}
BENCHMARK(guideCurve);
} // namespace

BENCHMARK_MAIN();

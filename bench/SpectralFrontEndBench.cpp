/*
 * Measures the cost of spectral analysis at three levels: the bare forward transform, one spectrum
 * with its envelope, and a complete frame fed sample by sample. Where FFTW is built in, it runs on
 * the same input as a yardstick for the first level. Inputs come from fixed seeds and are made
 * before the timed loops, so repeated runs do the same work. The middle level fills the engine's
 * rings directly and calls its analysis steps itself, while the last goes through
 * pushAnalysisSample as a stream would.
 */
#include "engine/ResonanceSuppressorDSP.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#if ORVANE_BENCH_WITH_FFTW
#include <fftw3.h>
#endif

namespace
{
using orvane::Radix2FFTImpl;

// Serves both as the untouched input and as the work area. The fixed seed gives both transforms
// identical data at equal size.
template <int Size> struct RandomFrame
{
    // Real and imaginary parts sit in separate arrays, the split layout both transforms work on.
    std::array<float, static_cast<size_t>(Size)> real{}, imag{};

    RandomFrame()
    {
        std::mt19937 generator(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int n = 0; n < Size; ++n)
        {
            real[(size_t) n] = value(generator);
            imag[(size_t) n] = value(generator);
        }
    }
};

// The input is restored each iteration (an in-place transform of its own output would run away);
// the copy costs under 1 % of a transform.
template <int Log2Size, int Size> void ownTransform(benchmark::State& state)
{
    auto fft = std::make_unique<Radix2FFTImpl<Log2Size, Size>>();
    const RandomFrame<Size> input;
    auto work = std::make_unique<RandomFrame<Size>>();
    for (auto _ : state)
    {
        *work = input;
        fft->performOwnForward(work->real, work->imag);
        benchmark::DoNotOptimize(work->real.data());
        // Makes the compiler treat the results in memory as read, so it cannot drop the
        // transform's writes.
        benchmark::ClobberMemory();
    }
}
// The first number must be the base-2 logarithm of the second: 2^11 = 2048 and 2^12 = 4096.
BENCHMARK_TEMPLATE(ownTransform, 11, 2048);
BENCHMARK_TEMPLATE(ownTransform, 12, 4096);

#if ORVANE_BENCH_WITH_FFTW
// FFTW's split-complex in-place forward transform, the same layout and result as the own transform.
template <int Size> void fftwTransform(benchmark::State& state)
{
    const RandomFrame<Size> input;
    auto work = std::make_unique<RandomFrame<Size>>();
    // Length, input stride and output stride: adjacent elements on both sides.
    fftwf_iodim dimension{Size, 1, 1};
    const auto flags = static_cast<unsigned>(state.range(0));
    // Passing the same arrays as input and output makes the plan in-place. Planning with
    // FFTW_MEASURE overwrites them, which does no harm because each iteration copies the input in
    // again. Planning time falls outside the measured loop.
    fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dimension, 0, nullptr, work->real.data(), work->imag.data(),
                                                work->real.data(), work->imag.data(), flags);
    if (plan == nullptr)
    {
        state.SkipWithError("no FFTW plan");
        return;
    }
    for (auto _ : state)
    {
        *work = input;
        // This call requires arrays laid out and aligned like the planned ones; here they are the
        // very same arrays.
        fftwf_execute_split_dft(plan, work->real.data(), work->imag.data(), work->real.data(), work->imag.data());
        benchmark::DoNotOptimize(work->real.data());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    state.SetLabel(flags == FFTW_MEASURE ? "FFTW_MEASURE" : "FFTW_ESTIMATE");
}
BENCHMARK_TEMPLATE(fftwTransform, 2048)->Arg(FFTW_ESTIMATE)->Arg(FFTW_MEASURE);
BENCHMARK_TEMPLATE(fftwTransform, 4096)->Arg(FFTW_ESTIMATE)->Arg(FFTW_MEASURE);
#endif

// Broadband input, so every bin clears the phase threshold: the front end's most expensive case.
std::unique_ptr<orvane::ResonanceSuppressorDSP> makeFilledWorkerEngine()
{
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    std::mt19937 generator(11);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    // Writing the rings directly means that no frame is analysed before the timed loop.
    for (auto& sample : engine->inputShortRing)
        sample = noise(generator);
    for (auto& sample : engine->inputLongRing)
        sample = noise(generator);
    return engine;
}

void shortSpectrumAndEnvelope(benchmark::State& state)
{
    auto engine = makeFilledWorkerEngine();
    auto& e = *engine;
    for (auto _ : state)
    {
        // Must run before the envelope step, which takes the spectrum stored here. The ring stays
        // unchanged, so every iteration transforms the same samples.
        e.frameLevelDb = e.analyseRingMagnitude(e.inputShortRing, e.shortSpectrumDb, e.shortBinFrequencyHz,
                                                e.shortBinPhase, e.shortPhaseValid);
        e.estimateSpectralEnvelope(e.shortSpectrumDb, e.shortLowerEnvelopeDb, e.shortEnvelopeDb);
        benchmark::DoNotOptimize(e.shortEnvelopeDb.data());
    }
}
BENCHMARK(shortSpectrumAndEnvelope);

void longSpectrumAndEnvelope(benchmark::State& state)
{
    auto engine = makeFilledWorkerEngine();
    auto& e = *engine;
    for (auto _ : state)
    {
        // The same pair of steps on the long ring, with its own spectrum, phase and envelope
        // arrays.
        e.longFrameLevelDb = e.analyseLongRingMagnitude(e.inputLongRing, e.longSpectrumDb, e.longBinFrequencyHz,
                                                        e.longBinPhase, e.longPhaseValid);
        e.estimateLongSpectralEnvelope(e.longSpectrumDb, e.longLowerEnvelopeDb, e.longEnvelopeDb);
        benchmark::DoNotOptimize(e.longEnvelopeDb.data());
    }
}
BENCHMARK(longSpectrumAndEnvelope);

// One hop of samples per iteration, so each iteration is one frame of the mode, with the long frames
// spread over the iterations at their own cadence (every 4th Precision frame, every 8th Live frame).
void workerFrame(benchmark::State& state)
{
    const bool live = state.range(0) != 0;
    auto engine = std::make_unique<orvane::ResonanceSuppressorDSP>(false);
    engine->prepare(48000.0, 512, 1);
    orvane::SuppressorSettings settings;
    settings.liveMode = live;
    auto bridge = std::make_unique<orvane::AnalyzerDataBridge>();

    std::mt19937 generator(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    // The length is a power of two so that the index can wrap with a mask: after 4095 comes 4096 &
    // 4095 = 0.
    std::array<float, 4096> signal{};
    for (auto& sample : signal)
        sample = noise(generator);

    // Must match the hop the engine uses in this mode, or an iteration would no longer be one
    // frame.
    const int hop = live ? 256 : 1024;
    size_t position = 0;
    // 8192 samples are 8 Precision hops or 32 Live hops and exactly two passes through the signal,
    // so timing starts on a hop boundary with the position back at 0.
    for (int n = 0; n < 8192; ++n) // settle into the mode's hop and fill both rings
    {
        engine->pushAnalysisSample(signal[position], 0.0f, settings, *bridge);
        position = (position + 1) & 4095;
    }

    for (auto _ : state)
    {
        // The position carries on across iterations, so the noise repeats after 4 Precision or 16
        // Live iterations.
        for (int n = 0; n < hop; ++n)
        {
            engine->pushAnalysisSample(signal[position], 0.0f, settings, *bridge);
            position = (position + 1) & 4095;
        }
        benchmark::DoNotOptimize(engine->shortEnvelopeDb.data());
    }
    state.SetLabel(live ? "Live, 256-sample hop" : "Precision, 1024-sample hop");
}
// Argument 0 is Precision, 1 is Live.
BENCHMARK(workerFrame)->Arg(0)->Arg(1);
} // namespace

BENCHMARK_MAIN();

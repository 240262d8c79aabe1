// Whole-plug-in cost against its floor, the audio thread against a bare filter cascade, and memory.
//
// The floor is the work no implementation can avoid: per analysis hop one 2048-point transform (and
// one 4096-point transform per long hop), plus a 48-band stereo biquad cascade on every sample.
// Each case renders a 10 s stereo signal at 48 kHz the way a host bounces (non-realtime, so the
// analysis runs on the calling thread and its CPU time is counted), measures the floor over the same
// length in the same run, and reports both per second of audio and their ratio. Thread CPU time is
// used, and the smallest of several alternating trials, so that other load on the machine counts
// as little as possible.
#include "../tools/render/DemoSignal.h"
#include "ReferencePlugin.h"
#include "ThreadCpuTime.h"
#include "processor/PluginProcessor.h"
#include "signals/SignalGenerators.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

//==============================================================================
// Counting allocator: live heap bytes and allocation calls of the whole process.
namespace
{
std::atomic<long long> liveHeapBytes{0};
std::atomic<long long> allocationCalls{0};

void* countedAllocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    liveHeapBytes += static_cast<long long>(malloc_usable_size(p));
    ++allocationCalls;
    return p;
}

void countedFree(void* p) noexcept
{
    if (p == nullptr)
        return;
    liveHeapBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocate(size);
}
void operator delete(void* p) noexcept
{
    countedFree(p);
}
void operator delete[](void* p) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    countedFree(p);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int trials = 3;

using orvane::bench::threadCpuSeconds;

// The smallest of `trials` alternating runs of a reference and of the plug-in, in CPU seconds each:
// alternating puts both under the same conditions, the minimum keeps other load out.
struct BestTimes
{
    double reference = 1.0e9, plugin = 1.0e9;
};

template <typename RunReference, typename RunPlugin>
BestTimes bestOfTrials(RunReference&& runReference, RunPlugin&& runPlugin)
{
    BestTimes best;
    for (int trial = 0; trial < trials; ++trial)
    {
        best.reference = std::min(best.reference, runReference());
        best.plugin = std::min(best.plugin, runPlugin());
    }
    return best;
}

long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

//==============================================================================
// Signals: 10 s stereo at 48 kHz, fixed seeds.

// Pink noise (Paul Kellet's refined method) plus two alternating four-note chords of ten harmonics each.
juce::AudioBuffer<float> makeDenseSignal()
{
    const int length = static_cast<int>(10.0 * sampleRate);
    juce::AudioBuffer<float> signal(2, length);
    std::mt19937 generator(777);
    constexpr double chords[2][4] = {{130.81, 164.81, 196.0, 261.63}, {146.83, 174.61, 220.0, 293.66}};
    for (int c = 0; c < 2; ++c)
    {
        orvane::signals::PinkNoise pinkNoise;
        for (int i = 0; i < length; ++i)
        {
            const double pink = pinkNoise.next(orvane::signals::whiteSample(generator));
            const double t = i / sampleRate;
            const int which = static_cast<int>(t / 2.5) & 1;
            double chord = 0.0;
            for (int k = 0; k < 4; ++k)
                for (int h = 1; h <= 10; ++h)
                    chord += 0.03 / h *
                             std::sin(juce::MathConstants<double>::twoPi * chords[which][k] * h * t + 0.3 * k + c);
            signal.setSample(c, i, static_cast<float>(0.8 * pink + chord));
        }
    }
    return signal;
}

enum class SignalKind
{
    demo,
    dense
};

const juce::AudioBuffer<float>& signalFor(SignalKind kind)
{
    static const auto demo = orvane::render::synthesiseDemo();
    static const auto dense = makeDenseSignal();
    return kind == SignalKind::demo ? demo : dense;
}

//==============================================================================
// The floor.

// Peaking biquad coefficients (audio EQ cookbook) for a -9 dB cut, as the filter bank designs them.
orvane::BiquadState peakingCut(double frequencyHz, double q)
{
    const double a = std::pow(10.0, -9.0 / 40.0);
    const double omega = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    const double alpha = std::sin(omega) / (2.0 * q);
    const double a0 = 1.0 + alpha / a;
    orvane::BiquadState s;
    s.b0 = static_cast<float>((1.0 + alpha * a) / a0);
    s.b1 = s.a1 = static_cast<float>(-2.0 * std::cos(omega) / a0);
    s.b2 = static_cast<float>((1.0 - alpha * a) / a0);
    s.a2 = static_cast<float>((1.0 - alpha / a) / a0);
    return s;
}

// 48 bands per channel, both channels advanced band by band so that their two chains overlap.
struct BareCascade
{
    std::array<std::array<orvane::BiquadState, orvane::numBands>, 2> bands{};

    BareCascade()
    {
        for (int k = 0; k < orvane::numBands; ++k)
            bands[0][(size_t) k] = bands[1][(size_t) k] = peakingCut(35.0 * std::pow(18000.0 / 35.0, k / 47.0), 8.0);
    }

    void process(float* left, float* right, int numSamples)
    {
        auto& l = bands[0];
        auto& r = bands[1];
        for (int i = 0; i < numSamples; ++i)
        {
            float x = left[i], y = right[i];
            for (size_t k = 0; k < (size_t) orvane::numBands; ++k)
            {
                x = l[k].process(x);
                y = r[k].process(y);
            }
            left[i] = x;
            right[i] = y;
        }
    }
};

struct FloorWork
{
    orvane::Radix2FFTImpl<11, orvane::shortFftSize> shortFft;
    orvane::Radix2FFTImpl<12, orvane::longFftSize> longFft;
    std::array<float, orvane::shortFftSize> shortReal{}, shortImag{};
    std::array<float, orvane::longFftSize> longReal{}, longImag{};
    BareCascade cascade;
    juce::AudioBuffer<float> work;

    // CPU seconds of the unavoidable work for the whole signal.
    double run(const juce::AudioBuffer<float>& signal, bool live)
    {
        const int length = signal.getNumSamples();
        const int hop = live ? 256 : 1024, longHop = live ? 2048 : 4096;
        work.makeCopyOf(signal);
        const float* mono = signal.getReadPointer(0);

        // A frame ends every hop once the ring is full, as in the engine.
        int nextShortEnd = orvane::shortFftSize, nextLongEnd = orvane::longFftSize;
        const double start = threadCpuSeconds();
        for (int position = 0; position + blockSize <= length; position += blockSize)
        {
            for (; nextShortEnd <= position + blockSize; nextShortEnd += hop)
            {
                std::copy(mono + nextShortEnd - orvane::shortFftSize, mono + nextShortEnd, shortReal.begin());
                shortImag.fill(0.0f);
                shortFft.performForward(shortReal, shortImag);
            }
            for (; nextLongEnd <= position + blockSize; nextLongEnd += longHop)
            {
                std::copy(mono + nextLongEnd - orvane::longFftSize, mono + nextLongEnd, longReal.begin());
                longImag.fill(0.0f);
                longFft.performForward(longReal, longImag);
            }
            cascade.process(work.getWritePointer(0, position), work.getWritePointer(1, position), blockSize);
        }
        const double elapsed = threadCpuSeconds() - start;
        benchmark::DoNotOptimize(work.getReadPointer(0));
        benchmark::DoNotOptimize(shortReal.data());
        benchmark::DoNotOptimize(longReal.data());
        return elapsed;
    }
};

//==============================================================================
// The plug-in, as a host bouncing offline drives it.

void setParameter(OrvaneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

std::unique_ptr<OrvaneAudioProcessor> makeProcessor(bool live, bool sidechain)
{
    auto processor = std::make_unique<OrvaneAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.inputBuses.add(sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    processor->setBusesLayout(layout);
    setParameter(*processor, "live_mode", live ? 1.0f : 0.0f);
    setParameter(*processor, "sidechain", sidechain ? 1.0f : 0.0f);
    processor->setNonRealtime(true);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}

// CPU seconds to render the whole signal (the key, when given, on the sidechain bus).
double renderSignal(OrvaneAudioProcessor& processor, const juce::AudioBuffer<float>& signal,
                    const juce::AudioBuffer<float>* key, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    const int length = signal.getNumSamples();
    double elapsed = 0.0;
    for (int position = 0; position + blockSize <= length; position += blockSize)
    {
        for (int c = 0; c < 2; ++c)
        {
            block.copyFrom(c, 0, signal, c, position, blockSize);
            if (key != nullptr)
                block.copyFrom(2 + c, 0, *key, c, position, blockSize);
        }
        const double start = threadCpuSeconds();
        processor.processBlock(block, midi);
        elapsed += threadCpuSeconds() - start;
    }
    benchmark::DoNotOptimize(block.getReadPointer(0));
    return elapsed;
}

// Whole plug-in against the floor. Arguments: live (0/1), signal (0 demo, 1 dense), sidechain (0/1).
void wholePlugin(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool live = state.range(0) != 0;
    const auto kind = state.range(1) == 0 ? SignalKind::demo : SignalKind::dense;
    const bool sidechain = state.range(2) != 0;
    const auto& signal = signalFor(kind);
    const auto* key = sidechain ? &signalFor(kind == SignalKind::demo ? SignalKind::dense : SignalKind::demo) : nullptr;
    const double audioSeconds = std::floor(signal.getNumSamples() / blockSize) * blockSize / sampleRate;

    auto floorWork = std::make_unique<FloorWork>();
    juce::AudioBuffer<float> block(sidechain ? 4 : 2, blockSize);
    double floorSeconds = 1.0e9, pluginSeconds = 1.0e9;
    for (auto _ : state)
    {
        const auto best = bestOfTrials([&] { return floorWork->run(signal, live); }, [&]
                                       { return renderSignal(*makeProcessor(live, sidechain), signal, key, block); });
        floorSeconds = best.reference;
        pluginSeconds = best.plugin;
        state.SetIterationTime(pluginSeconds);
    }
    state.counters["floor_ms_per_s"] = 1000.0 * floorSeconds / audioSeconds;
    state.counters["plugin_ms_per_s"] = 1000.0 * pluginSeconds / audioSeconds;
    state.counters["ratio"] = pluginSeconds / floorSeconds;
    state.counters["rtf"] = pluginSeconds / audioSeconds;
    state.SetLabel(std::string(live ? "Live" : "Precision") + (kind == SignalKind::demo ? ", demo" : ", dense") +
                   (sidechain ? ", sidechain on" : ", sidechain off"));
}
BENCHMARK(wholePlugin)
    ->ArgNames({"live", "dense", "sidechain"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Digital silence, rendered the same way: the detector rests after about 50 ms of it. Reported per
// second of audio and against the floor, as the music cases are. Argument: live (0/1).
void silence(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const bool live = state.range(0) != 0;
    juce::AudioBuffer<float> signal(2, static_cast<int>(10.0 * sampleRate));
    signal.clear();
    const double audioSeconds = std::floor(signal.getNumSamples() / blockSize) * blockSize / sampleRate;
    auto floorWork = std::make_unique<FloorWork>();
    juce::AudioBuffer<float> block(2, blockSize);
    double floorSeconds = 1.0e9, pluginSeconds = 1.0e9;
    for (auto _ : state)
    {
        const auto best = bestOfTrials([&] { return floorWork->run(signalFor(SignalKind::demo), live); }, [&]
                                       { return renderSignal(*makeProcessor(live, false), signal, nullptr, block); });
        floorSeconds = best.reference;
        pluginSeconds = best.plugin;
        state.SetIterationTime(pluginSeconds);
    }
    state.counters["floor_ms_per_s"] = 1000.0 * floorSeconds / audioSeconds;
    state.counters["plugin_ms_per_s"] = 1000.0 * pluginSeconds / audioSeconds;
    state.counters["ratio"] = pluginSeconds / floorSeconds;
    state.SetLabel(live ? "Live, digital silence" : "Precision, digital silence");
}
BENCHMARK(silence)->ArgNames({"live"})->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Orvane against an open-source 8-band multiband compressor, in the same run on the same machine: the
// dense signal through Orvane in Precision (stereo, as a host bounces it) and its left channel
// through Debian's lsp-plugins-lv2 mono multiband compressor with its spectrum displays off.
// Argument: 0 for the compressor's defaults (one band), 1 for all 8 bands on at ratio 4. Skipped
// where that package is not installed.
void multibandComparison(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const std::string compressorUri = "http://lsp-plug.in/plugins/lv2/mb_compressor_mono";
    const bool allBands = state.range(0) != 0;
    std::map<std::string, float> controls{{"ife", 0.0f}, {"ofe", 0.0f}};
    for (int band = 0; allBands && band < 8; ++band)
    {
        if (band > 0)
            controls["cbe_" + std::to_string(band)] = 1.0f;
        controls["cr_" + std::to_string(band)] = 4.0f;
    }
    const auto& signal = signalFor(SignalKind::dense);
    const std::vector<float> left(signal.getReadPointer(0), signal.getReadPointer(0) + signal.getNumSamples());
    const double audioSeconds = std::floor(signal.getNumSamples() / blockSize) * blockSize / sampleRate;

    std::string problem;
    if (!orvane::bench::timeLv2Plugin(compressorUri, controls, {}, sampleRate, blockSize, problem))
        state.SkipWithError(problem.c_str());
    juce::AudioBuffer<float> block(2, blockSize);
    double compressorSeconds = 1.0e9, pluginSeconds = 1.0e9;
    for (auto _ : state)
    {
        const auto best = bestOfTrials(
            [&] {
                return orvane::bench::timeLv2Plugin(compressorUri, controls, left, sampleRate, blockSize, problem)
                    .value_or(1.0e9);
            },
            [&] { return renderSignal(*makeProcessor(false, false), signal, nullptr, block); });
        compressorSeconds = best.reference;
        pluginSeconds = best.plugin;
        state.SetIterationTime(pluginSeconds);
    }
    state.counters["compressor_ms_per_s"] = 1000.0 * compressorSeconds / audioSeconds;
    state.counters["plugin_ms_per_s"] = 1000.0 * pluginSeconds / audioSeconds;
    state.counters["ratio"] = pluginSeconds / compressorSeconds;
    state.SetLabel(allBands ? "Precision, dense, against the compressor with 8 bands"
                            : "Precision, dense, against the compressor at its defaults");
}
BENCHMARK(multibandComparison)
    ->ArgNames({"all_bands"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Prepared instances that get no audio (transport stopped), each with its worker thread running in
// real-time mode: the process CPU time they take per second and per instance.
void idleInstances(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int instances = 8;
    constexpr double seconds = 2.0;
    double cpuPerSecond = 0.0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<OrvaneAudioProcessor>> processors;
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back(makeProcessor(false, false));
            processors.back()->setNonRealtime(false);
        }
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        const double start = static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        const double end = static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
        cpuPerSecond = (end - start) / seconds;
        state.SetIterationTime(end - start);
    }
    state.counters["idle_cpu_us_per_s_per_instance"] = 1.0e6 * cpuPerSecond / instances;
}
BENCHMARK(idleInstances)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

//==============================================================================
// Audio thread: processBlock with all 48 bands engaged against the bare cascade over the same block.
// The worker is stopped so the bands keep the targets set here (and no samples are queued for it).
void audioThread(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrvaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    auto& engine = processor.getEngine();
    engine.stopAsyncAnalyzer();
    for (int k = 0; k < orvane::numBands; ++k)
        engine.bandTargetGainDb[(size_t) k] = -9.0f;

    const auto& signal = signalFor(SignalKind::dense);
    juce::AudioBuffer<float> buffer(4, blockSize), bare(2, blockSize);
    juce::MidiBuffer midi;
    BareCascade cascade;
    int position = 0;
    auto nextBlock = [&]
    {
        position = position + 2 * blockSize <= signal.getNumSamples() ? position + blockSize : 0;
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom(c, 0, signal, c, position, blockSize);
            bare.copyFrom(c, 0, signal, c, position, blockSize);
        }
    };
    for (int warm = 0; warm < 400; ++warm)
    {
        nextBlock();
        processor.processBlock(buffer, midi);
    }
    if (engine.engagedBandCount != orvane::numBands)
        state.SkipWithError("bands did not engage as set up");

    constexpr int blocksPerTrial = 2000;
    double pluginSeconds = 1.0e9, bareSeconds = 1.0e9;
    for (auto _ : state)
    {
        for (int trial = 0; trial < 5; ++trial)
        {
            double plugin = 0.0, cascadeOnly = 0.0;
            for (int b = 0; b < blocksPerTrial; ++b)
            {
                nextBlock();
                double start = threadCpuSeconds();
                processor.processBlock(buffer, midi);
                plugin += threadCpuSeconds() - start;
                start = threadCpuSeconds();
                cascade.process(bare.getWritePointer(0), bare.getWritePointer(1), blockSize);
                cascadeOnly += threadCpuSeconds() - start;
            }
            pluginSeconds = std::min(pluginSeconds, plugin / blocksPerTrial);
            bareSeconds = std::min(bareSeconds, cascadeOnly / blocksPerTrial);
        }
        state.SetIterationTime(pluginSeconds);
    }
    benchmark::DoNotOptimize(bare.getReadPointer(0));
    state.counters["engaged"] = engine.engagedBandCount;
    state.counters["processBlock_us"] = 1.0e6 * pluginSeconds;
    state.counters["bare_cascade_us"] = 1.0e6 * bareSeconds;
    state.counters["ratio"] = pluginSeconds / bareSeconds;
}
BENCHMARK(audioThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

//==============================================================================
// Memory: bytes one instance owns (the processor and everything it allocates once prepared, the
// worker engine included), then heap and resident size over ten minutes of Precision rendering.
void memory(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto& signal = signalFor(SignalKind::demo);
    juce::AudioBuffer<float> block(2, blockSize);
    for (auto _ : state)
    {
        const long long heapBefore = liveHeapBytes.load();
        auto processor = makeProcessor(false, false);
        const long long instanceBytes = liveHeapBytes.load() - heapBefore;

        renderSignal(*processor, signal, nullptr, block); // first 10 s: everything lazily created exists now
        const long long heapAfterFirst = liveHeapBytes.load();
        const long long callsAfterFirst = allocationCalls.load();
        const long residentAfterFirst = residentKilobytes();
        constexpr int passes = 59; // with the first, ten minutes of audio
        for (int pass = 0; pass < passes; ++pass)
            renderSignal(*processor, signal, nullptr, block);

        // Read everything before the first counter is set: the counters themselves allocate.
        const long long heapGrowth = liveHeapBytes.load() - heapAfterFirst;
        const long long laterAllocations = allocationCalls.load() - callsAfterFirst;
        const long residentGrowth = residentKilobytes() - residentAfterFirst;
        state.counters["instance_bytes"] = static_cast<double>(instanceBytes);
        state.counters["processor_sizeof"] = static_cast<double>(sizeof(OrvaneAudioProcessor));
        state.counters["engine_sizeof"] = static_cast<double>(sizeof(orvane::ResonanceSuppressorDSP));
        state.counters["heap_growth_bytes"] = static_cast<double>(heapGrowth);
        state.counters["allocations_after_10s"] = static_cast<double>(laterAllocations);
        state.counters["rss_growth_kB"] = static_cast<double>(residentGrowth);
        state.counters["rss_kB"] = static_cast<double>(residentKilobytes());
    }
}
BENCHMARK(memory)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();

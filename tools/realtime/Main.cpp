// orvane-realtime: how many instances keep up in real time on this machine.
//
//   orvane-realtime [--instances N[,N...]] [--seconds S] [--rate HZ] [--block SAMPLES] [--live] [--sidechain]
//
// Runs N processors at once, each on its own "audio" thread that processes one block and then
// sleeps until that block's real-time deadline, the way a host's audio callback is paced. Each
// processor's worker thread analyses in the background. At the end it reports, per N, how many
// analysis samples the workers lost to a full queue (the front engine's drop counter), how many
// blocks finished after their deadline, and the slowest block. An instance keeps up when its
// worker drops nothing; the exit status is 1 when any instance of any N dropped samples.

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    std::vector<int> instanceCounts{1, 4, 8, 16};
    double seconds = 20.0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool live = false;
    bool sidechain = false;
};

struct InstanceResult
{
    std::uint64_t pushed = 0, dropped = 0;
    int blocks = 0, lateBlocks = 0;
    double slowestBlockMs = 0.0;
    bool finite = true;
};

// One second of program material (noise and a few partials), looped by every instance.
std::vector<float> programLoop(double sampleRate, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-0.1f, 0.1f);
    std::vector<float> loop((size_t) sampleRate);
    for (size_t i = 0; i < loop.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        loop[i] =
            white(random) + (float) (0.2 * std::sin(2.0 * M_PI * 440.0 * t) + 0.15 * std::sin(2.0 * M_PI * 3150.0 * t));
    }
    return loop;
}

InstanceResult runInstance(const Options& options, int index, std::chrono::steady_clock::time_point start)
{
    using clock = std::chrono::steady_clock;
    OrvaneAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.inputBuses.add(options.sidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    processor.setBusesLayout(layout);
    const auto set = [&processor](const char* id, float value)
    {
        auto* parameter = processor.getParameterTree().getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    };
    set("live_mode", options.live ? 1.0f : 0.0f);
    set("sidechain", options.sidechain ? 1.0f : 0.0f);
    set("depth", 80.0f);
    processor.setNonRealtime(false);
    processor.setRateAndBufferSizeDetails(options.sampleRate, options.blockSize);
    processor.prepareToPlay(options.sampleRate, options.blockSize);

    const auto loop = programLoop(options.sampleRate, (std::uint32_t) index + 1);
    const int channels = options.sidechain ? 4 : 2;
    juce::AudioBuffer<float> buffer(channels, options.blockSize);
    juce::MidiBuffer midi;
    const auto blockDuration = std::chrono::duration<double>(options.blockSize / options.sampleRate);
    const int blocks = (int) std::ceil(options.seconds * options.sampleRate / options.blockSize);

    InstanceResult result;
    size_t loopPosition = (size_t) index * 997;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < options.blockSize; ++i)
                buffer.setSample(c, i, loop[(loopPosition + (size_t) i + (size_t) c * 131) % loop.size()]);
        loopPosition = (loopPosition + (size_t) options.blockSize) % loop.size();

        const auto before = clock::now();
        processor.processBlock(buffer, midi);
        const auto after = clock::now();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < options.blockSize; ++i)
                result.finite = result.finite && std::isfinite(buffer.getSample(c, i));

        const auto deadline = start + std::chrono::duration_cast<clock::duration>(blockDuration * (b + 1));
        result.slowestBlockMs =
            std::max(result.slowestBlockMs, std::chrono::duration<double, std::milli>(after - before).count());
        if (after > deadline)
            ++result.lateBlocks;
        std::this_thread::sleep_until(deadline);
    }
    result.blocks = blocks;
    // The audio thread is idle now; the counters are read on the thread that wrote them.
    result.pushed = processor.getEngine().samplesPushed;
    result.dropped = processor.getEngine().droppedSamples;
    return result;
}

bool parseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--instances" && hasValue)
        {
            options.instanceCounts.clear();
            for (const auto& n : juce::StringArray::fromTokens(argv[++i], ",", ""))
                if (n.getIntValue() > 0)
                    options.instanceCounts.push_back(n.getIntValue());
        }
        else if (arg == "--seconds" && hasValue)
            options.seconds = juce::String(argv[++i]).getDoubleValue();
        else if (arg == "--rate" && hasValue)
            options.sampleRate = juce::String(argv[++i]).getDoubleValue();
        else if (arg == "--block" && hasValue)
            options.blockSize = juce::String(argv[++i]).getIntValue();
        else if (arg == "--live")
            options.live = true;
        else if (arg == "--sidechain")
            options.sidechain = true;
        else
            return false;
    }
    return !options.instanceCounts.empty() && options.seconds > 0.0 && options.sampleRate >= 8000.0 &&
           options.blockSize > 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseArguments(argc, argv, options))
    {
        std::fprintf(stderr, "usage: orvane-realtime [--instances N[,N...]] [--seconds S] [--rate HZ] "
                             "[--block SAMPLES] [--live] [--sidechain]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf("%.0f Hz, %d-sample blocks, %s mode%s, %.1f s per run, %u hardware threads\n", options.sampleRate,
                options.blockSize, options.live ? "live" : "precision", options.sidechain ? ", sidechain" : "",
                options.seconds, std::thread::hardware_concurrency());
    std::printf("%9s %12s %14s %15s %11s %16s\n", "instances", "keeps up", "dropped", "of pushed", "late blocks",
                "slowest block");

    bool anyDropped = false;
    for (const int count : options.instanceCounts)
    {
        std::vector<InstanceResult> results((size_t) count);
        std::vector<std::thread> threads;
        threads.reserve((size_t) count);
        const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        for (int n = 0; n < count; ++n)
            threads.emplace_back([&, n] { results[(size_t) n] = runInstance(options, n, start); });
        for (auto& thread : threads)
            thread.join();

        InstanceResult total;
        int keepingUp = 0;
        bool finite = true;
        for (const auto& r : results)
        {
            total.pushed += r.pushed;
            total.dropped += r.dropped;
            total.blocks += r.blocks;
            total.lateBlocks += r.lateBlocks;
            total.slowestBlockMs = std::max(total.slowestBlockMs, r.slowestBlockMs);
            keepingUp += r.dropped == 0 ? 1 : 0;
            finite = finite && r.finite;
        }
        anyDropped = anyDropped || total.dropped > 0;
        std::printf("%9d %7d of %2d %14llu %14.2f%% %5d of %5d %13.2f ms%s\n", count, keepingUp, count,
                    (unsigned long long) total.dropped,
                    total.pushed > 0 ? 100.0 * (double) total.dropped / (double) total.pushed : 0.0, total.lateBlocks,
                    total.blocks, total.slowestBlockMs, finite ? "" : "  NON-FINITE OUTPUT");
        std::fflush(stdout);
    }
    return anyDropped ? 1 : 0;
}

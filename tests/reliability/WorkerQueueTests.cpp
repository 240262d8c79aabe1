#include "support/StreamHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The worker must keep up with real time: at a host's pace no analysis sample may be lost.
// (How many instances keep up on a given machine is measured by tools/realtime.)
using namespace orvane::test;

namespace
{
struct PacedRun
{
    std::uint64_t pushed = 0, dropped = 0;
    StreamStats stats;
};

// Processes blocks on the calling thread, sleeping after each until its real-time deadline.
PacedRun runAtRealTimePace(double sampleRate, int blockSize, double seconds, bool live,
                           std::chrono::steady_clock::time_point start, std::uint32_t seed)
{
    OrvaneAudioProcessor processor;
    setLayout(processor, 2, 2);
    setPlain(processor, "live_mode", live ? 1.0f : 0.0f);
    setPlain(processor, "sidechain", live ? 1.0f : 0.0f);
    prepareFor(processor, sampleRate, blockSize, false);
    StreamHost host(processor, 2, 2, blockSize);
    ProgramSource source(sampleRate, 4, seed);
    const auto blockDuration = std::chrono::duration<double>(blockSize / sampleRate);

    PacedRun run;
    const int blocks = (int) (seconds * sampleRate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        run.stats.add(host.processOne(blockSize, source));
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockDuration * (b + 1)));
    }
    run.pushed = processor.getEngine().samplesPushed;
    run.dropped = processor.getEngine().droppedSamples;
    return run;
}
} // namespace

TEST(WorkerQueue, TwoInstancesAtRealTimePaceLoseNoAnalysisSample)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer slows the worker below real time";
#endif
    // Two instances at once, one in each mode (live analyses four times as often, with a key).
    std::array<PacedRun, 2> runs;
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    std::thread second([&] { runs[1] = runAtRealTimePace(48000.0, 256, 3.0, true, start, 2); });
    runs[0] = runAtRealTimePace(48000.0, 256, 3.0, false, start, 1);
    second.join();

    for (size_t i = 0; i < runs.size(); ++i)
    {
        EXPECT_GT(runs[i].pushed, 100000u) << i;
        EXPECT_EQ(runs[i].dropped, 0u) << i;
        EXPECT_EQ(runs[i].stats.nonFinite, 0) << i;
    }
}

TEST(WorkerQueue, AFloodedQueueCountsEverySampleItDrops)
{
    // Far faster than real time the queue overflows (live mode analyses every 256 samples, so the
    // worker needs seconds for what the audio thread queues in a fraction of one); the first
    // queue-full of samples always gets in.
    OrvaneAudioProcessor processor;
    setLayout(processor, 2, 0);
    setPlain(processor, "live_mode", 1.0f);
    prepareFor(processor, 192000.0, 4096, false);
    StreamHost host(processor, 2, 0, 4096);
    ProgramSource source(192000.0, 2);
    host.stream(100 * 4096, {4096}, source);

    const auto& engine = processor.getEngine();
    EXPECT_EQ(engine.samplesPushed, 100u * 4096u);
    EXPECT_GT(engine.droppedSamples, 0u);
    EXPECT_LE(engine.droppedSamples, engine.samplesPushed - (std::uint64_t)(orvane::sampleQueueSize - 1));
}

// The worker sleeps until the audio thread has queued work: an instance that is prepared but gets no
// audio (transport stopped) wakes its worker not at all, and a played instance's queue is emptied.
TEST(WorkerQueue, TheWorkerSleepsUntilThereIsWork)
{
#if !defined(__linux__)
    GTEST_SKIP() << "the worker polls where POSIX semaphores are missing";
#endif
    OrvaneAudioProcessor processor;
    setLayout(processor, 2, 0);
    prepareFor(processor, 48000.0, 512, false);
    auto& engine = processor.getEngine();

    const auto idleStart = engine.workerWake.wakeUpCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(engine.workerWake.wakeUpCount(), idleStart) << "a stopped instance's worker woke up";

    StreamHost host(processor, 2, 0, 512);
    ProgramSource source(48000.0, 2);
    host.stream(40 * 512, {512}, source); // fewer than the queue holds: nothing is dropped
    const auto pending = [&]
    { return (engine.queueWritePos.load() - engine.queueReadPos.load()) & orvane::sampleQueueMask; };
    for (int wait = 0; wait < 400 && pending() >= 128; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(pending(), 128) << "samples left behind beyond one wake interval";
    EXPECT_GT(engine.workerWake.wakeUpCount(), idleStart);
    EXPECT_GT(engine.samplesPushed, 10000u);
    EXPECT_EQ(engine.droppedSamples, 0u);
    EXPECT_GT(engine.getWorkerEngine()->samplesPushed + 128u, engine.samplesPushed);
}

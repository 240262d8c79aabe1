/*
 * Drives the engine one sample at a time and checks when analysis frames complete, what prepare
 * leaves behind and how results reach the front engine. An engine built with false analyses inside
 * pushAnalysisSample, while one built with true hands its samples through a queue to a worker
 * engine, unless synchronous analysis is switched on. Results are counted by
 * workerResultsSequence, and taking them over brings adoptedResultsSequence level with it. Each
 * test prepares the engine first, then pushes samples with its settings and reads the engine's
 * fields directly.
 */
#include "engine/ResonanceSuppressorDSP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using orvane::ResonanceSuppressorDSP;
using orvane::SuppressorSettings;

namespace
{
SuppressorSettings settingsFor(bool live)
{
    SuppressorSettings s;
    s.liveMode = live;
    // The latency goes with the mode, so the two fields are set together.
    s.latencySamples = live ? 0 : 2048;
    return s;
}

// Pushes n samples into an analysing engine and returns the positions (1-based) at which frames completed.
std::vector<int> pushAndCollectFrames(ResonanceSuppressorDSP& engine, int n, const SuppressorSettings& settings,
                                      orvane::AnalyzerDataBridge& bridge, int firstIndex = 1)
{
    std::vector<int> frames;
    for (int i = 0; i < n; ++i)
    {
        // The sine starts again from phase zero on each call; the tests rely on the number of
        // samples, not on a continuous waveform.
        engine.pushAnalysisSample(0.1f * std::sin(0.05f * (float) i), 0.0f, settings, bridge);
        if (engine.frameCompleted)
        {
            // Clearing the flag makes the next true reading mean a new frame; left set, it would
            // make later samples look like completions too.
            engine.frameCompleted = false;
            frames.push_back(firstIndex + i);
        }
    }
    return frames;
}

struct CadenceCase
{
    bool live;
    // Expected distance in samples between frames once the first has completed.
    int hop;
};
} // namespace

TEST(EngineFrame, FramesCompleteEveryHopAfterTheResetHop)
{
    for (const auto c : {CadenceCase{false, 1024}, CadenceCase{true, 256}})
    {
        ResonanceSuppressorDSP engine(false);
        engine.prepare(48000.0, 512, 1);
        orvane::AnalyzerDataBridge bridge;
        // The first frame takes 256 samples in both modes and four hops follow, so the last sample
        // pushed completes the fifth frame: 256 + 4 * 1024 = 4352 when not live, 256 + 4 * 256 =
        // 1280 when live.
        const auto frames = pushAndCollectFrames(engine, 256 + 4 * c.hop, settingsFor(c.live), bridge);
        ASSERT_EQ(frames.size(), 5u) << "live " << c.live;
        EXPECT_EQ(frames[0], 256) << "first frame after the reset hop";
        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_EQ(frames[i] - frames[i - 1], c.hop);
        EXPECT_EQ(engine.analysisHopSamples, c.hop);
        EXPECT_EQ(engine.longHopSamples, c.live ? 2048 : 4096);
    }
}

TEST(EngineFrame, ModeSwitchClampsTheCountdowns)
{
    ResonanceSuppressorDSP engine(false);
    engine.prepare(48000.0, 512, 1);
    orvane::AnalyzerDataBridge bridge;
    pushAndCollectFrames(engine, 256 + 100, settingsFor(false), bridge); // 924 samples left to the next frame
    // The 924 samples still due must shrink to one live hop of 256. Positions count from the start
    // of this second call, so the frame is expected at 256 and 300 samples are enough to see it.
    const auto frames = pushAndCollectFrames(engine, 300, settingsFor(true), bridge);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], 256) << "never further than one new hop away";
    EXPECT_LE(engine.longCountdown, 2048);
}

TEST(EngineFrame, PrepareTablesAndDefaults)
{
    struct Case
    {
        double rate;
        int maxLongBin, decimation;
        float effectiveRate;
    };
    // The highest bin falls as the rate rises, 614 * 48000 being close to 307 * 96000, so it marks
    // a nearly fixed frequency. At 8000 Hz the same proportion would give about 3684, but the
    // value stops at 2048. A rate of 0 falls back to 44100.
    const Case cases[] = {{48000.0, 614, 4, 48000.0f},
                          {44100.0, 669, 4, 44100.0f},
                          {96000.0, 307, 8, 96000.0f},
                          {0.0, 669, 4, 44100.0f},
                          {8000.0, 2048, 4, 8000.0f}};
    for (const auto& c : cases)
    {
        ResonanceSuppressorDSP engine(false);
        EXPECT_FALSE(engine.prepared);
        // Five channels are asked for and two are expected, so prepare has to cap the count.
        engine.prepare(c.rate, 512, 5);
        EXPECT_TRUE(engine.prepared);
        EXPECT_EQ(engine.sampleRate, c.effectiveRate);
        EXPECT_EQ(engine.maxLongBin, c.maxLongBin) << c.rate;
        EXPECT_EQ(engine.lowTrackerDecimation, c.decimation);
        EXPECT_EQ(engine.numChannels, 2);
    }
    ResonanceSuppressorDSP engine(false);
    engine.prepare(48000.0, 512, 1);
    EXPECT_FLOAT_EQ(engine.displayFrequencyHz[0], 20.0f);
    EXPECT_NEAR(engine.displayFrequencyHz[767], 20000.0f, 0.01f);
    EXPECT_NEAR(engine.bandHomeFrequencyHz[0], 35.0f, 1e-4f);
    EXPECT_NEAR(engine.bandHomeFrequencyHz[47], 18000.0f, 0.05f);
}

TEST(EngineFrame, PublicationIntervalFollowsTheHop)
{
    ResonanceSuppressorDSP engine(false);
    engine.prepare(48000.0, 512, 1);
    orvane::AnalyzerDataBridge bridge;
    // Ten samples are too few for a frame, so the interval has to follow from the settings of the
    // push itself. Both expected values span 2048 samples: 2 frames of 1024 or 8 frames of 256.
    pushAndCollectFrames(engine, 10, settingsFor(false), bridge);
    EXPECT_EQ(engine.publishIntervalFrames, 2);
    pushAndCollectFrames(engine, 10, settingsFor(true), bridge);
    EXPECT_EQ(engine.publishIntervalFrames, 8);
    EXPECT_EQ(bridge.publishSequence.load(), 0u) << "an inactive bridge is never published to";
}

TEST(EngineFrame, AsynchronousWorkerDeliversTargetsAndStopsPromptly)
{
    ResonanceSuppressorDSP front(true);
    front.prepare(48000.0, 512, 2);
    ASSERT_NE(front.getWorkerEngine(), nullptr);
    orvane::AnalyzerDataBridge bridge;
    const auto settings = settingsFor(true);
    // The worker needs the live settings before the samples arrive: with a hop of 256, 2048
    // samples give 8 frames, whereas a hop of 1024 would give 2.
    front.offerSettingsToWorker(settings);
    for (int i = 0; i < 256 * 8; ++i)
        front.pushAnalysisSample(0.1f, 0.0f, settings, bridge);

    // The worker runs on its own thread, so the test polls, and the deadline turns a stalled
    // worker into a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (front.workerResultsSequence.load() < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(front.workerResultsSequence.load(), 8u) << "one staged result per 256-sample frame";
    front.adoptWorkerTargets(bridge);
    EXPECT_EQ(front.adoptedResultsSequence, front.workerResultsSequence.load());

    // Keep the worker busy, then stop it.
    for (int i = 0; i < orvane::sampleQueueSize - 1; ++i)
        front.pushAnalysisSample(0.1f, 0.0f, settings, bridge);
    const auto start = std::chrono::steady_clock::now();
    front.stopAsyncAnalyzer();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1500);
    EXPECT_EQ(front.getWorkerEngine(), nullptr);
    front.stopAsyncAnalyzer(); // safe when there is none
}

TEST(EngineFrame, FullQueueDropsSamplesInsteadOfBlocking)
{
    ResonanceSuppressorDSP front(true);
    front.prepare(48000.0, 512, 1);
    orvane::AnalyzerDataBridge bridge;
    const auto settings = settingsFor(false);
    for (int i = 0; i < 3 * orvane::sampleQueueSize; ++i)
        front.pushAnalysisSample(0.0f, 0.0f, settings, bridge);
    // The mask folds a negative difference back into the queue after the write position has
    // wrapped: with a mask of 15, write 3 and read 10 give -7 & 15 = 9 samples.
    const int used = (front.queueWritePos.load() - front.queueReadPos.load()) & orvane::sampleQueueMask;
    EXPECT_LE(used, orvane::sampleQueueSize - 1);
}

namespace
{
// Records the position of each completed frame and ignores the three band arrays handed over with
// it.
struct CountingListener : orvane::AnalysisFrameListener
{
    std::vector<std::int64_t> positions;
    void analysisFrameCompleted(std::int64_t position, const std::array<float, orvane::numBands>&,
                                const std::array<float, orvane::numBands>&,
                                const std::array<float, orvane::numBands>&) override
    {
        positions.push_back(position);
    }
};
} // namespace

TEST(EngineFrame, SynchronousAnalysisAdoptsEachFrameAsItCompletes)
{
    ResonanceSuppressorDSP front(true);
    front.prepare(48000.0, 512, 2);
    CountingListener listener;
    front.setAnalysisFrameListener(&listener);
    front.setSynchronousAnalysis(true);
    orvane::AnalyzerDataBridge bridge;
    const auto settings = settingsFor(false);
    for (int i = 0; i < 256 + 3 * 1024; ++i)
    {
        // Set before the push, because the frame's callback reports this position. It counts from
        // 0, so the first frame, due on the 256th sample, reports 255 and the later ones follow
        // 1024 apart.
        front.streamSamplePosition = i;
        front.pushAnalysisSample(0.1f, 0.0f, settings, bridge);
    }
    EXPECT_EQ(listener.positions, (std::vector<std::int64_t>{255, 1279, 2303, 3327}));
    EXPECT_EQ(front.workerResultsSequence.load(), 4u);
    EXPECT_EQ(front.adoptedResultsSequence, 4u) << "adopted at once, not at the next retune";
    EXPECT_EQ(front.queueWritePos.load(), 0) << "nothing goes through the queue";
}

TEST(EngineFrame, ResetWhileTheWorkerRunsLeavesAnEmptyExchange)
{
    ResonanceSuppressorDSP front(true);
    front.prepare(44100.0, 512, 2);
    orvane::AnalyzerDataBridge bridge;
    const auto settings = settingsFor(true);
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 5000; ++i)
            front.pushAnalysisSample(0.2f, 0.0f, settings, bridge);
        // No samples are pushed between the reset and the checks, so a position other than 0 would
        // mean the old exchange was still in use. Repeating the round lets the reset meet the
        // worker at different points of its work.
        front.reset();
        EXPECT_EQ(front.queueWritePos.load(), 0);
        EXPECT_EQ(front.queueReadPos.load(), 0);
        EXPECT_EQ(front.adoptedResultsSequence, 0u);
    }
}

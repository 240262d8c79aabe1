/*
 * Feeds queued audio samples to an analysis engine and brings its per-band gain, frequency and Q
 * targets back, with the work done on a worker thread or on the calling thread. Three atomic flags
 * each guard one thing: the settings copy, the engine, and the staged results. Whoever holds the
 * engine flag drains the queue and stages results when a frame completes; adoptWorkerTargets then
 * spots them by their sequence number. On shutdown the thread has to be gone before the engine it
 * uses is destroyed.
 */
#include "engine/AsyncAnalysisThread.h"

#include <thread>

namespace orvane
{
namespace
{
constexpr int maxSamplesPerPass = 2048;
constexpr int stopTimeoutMs = 1000;

// Makes one attempt and never blocks, so a caller can skip its work when the flag is held. The
// acquire pairs with the release in release(), which makes data written under the flag visible to
// the next holder. A second take by the thread that already holds the flag fails too.
bool tryTake(std::atomic<int>& flag)
{
    int expected = 0;
    return flag.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void release(std::atomic<int>& flag)
{
    flag.exchange(0, std::memory_order_release);
}

// Only off the real-time path: offline rendering and reset.
void takeWaiting(std::atomic<int>& flag)
{
    while (!tryTake(flag))
        std::this_thread::yield();
}
} // namespace

void ResonanceSuppressorDSP::AsyncAnalysisThread::run()
{
    auto& engine = *owner;
    SuppressorSettings local;
    if (tryTake(engine.workerSettingsBusy))
    {
        local = engine.workerSettings;
        release(engine.workerSettingsBusy);
    }

    while (!threadShouldExit())
    {
        if (tryTake(engine.workerSettingsBusy))
        {
            local = engine.workerSettings;
            release(engine.workerSettingsBusy);
        }

        // Emptiness is sampled before draining, so the worker sleeps only after a look that found
        // nothing; after a pass it looks again first.
        const bool wasEmpty =
            engine.queueReadPos.load(std::memory_order_relaxed) == engine.queueWritePos.load(std::memory_order_acquire);
        if (!wasEmpty && tryTake(engine.workerEngineBusy))
        {
            engine.drainQueueIntoWorker(local);
            release(engine.workerEngineBusy);
        }

        if (wasEmpty)
            engine.workerWake.wait();
    }
}

void ResonanceSuppressorDSP::startWorkerThread()
{
    workerThread->startThread(juce::Thread::Priority::normal);
}

void ResonanceSuppressorDSP::drainQueueIntoWorker(const SuppressorSettings& settings)
{
    auto& worker = *workerEngine;
    // The cap lets run() free the engine flag and pick up newer settings between passes: a backlog
    // of 5000 samples takes passes of 2048, 2048 and 904.
    for (int n = 0; n < maxSamplesPerPass; ++n)
    {
        const int read = queueReadPos.load(std::memory_order_relaxed);
        if (read == queueWritePos.load(std::memory_order_acquire))
            break;
        // The pair is copied out before the read position moves, because that store gives the slot
        // back to the writer. The mask wraps the index: with a mask of 7, position 7 is followed
        // by 0.
        const SamplePair pair = sampleQueue[(size_t) read];
        queueReadPos.store((read + 1) & sampleQueueMask, std::memory_order_release);

        worker.pushAnalysisSample(pair.input, pair.sidechain, settings, workerBridge);
        if (worker.frameCompleted)
        {
            worker.frameCompleted = false;
            stageWorkerResults();
        }
    }
}

bool ResonanceSuppressorDSP::stageWorkerResults()
{
    // When the flag is held elsewhere, this frame's results are not staged and not retried; the
    // next completed frame brings newer ones.
    if (!tryTake(workerResultsBusy))
        return false;
    stagedTargetGainDb = workerEngine->bandTargetGainDb;
    stagedTargetFrequencyHz = workerEngine->bandTargetFrequencyHz;
    stagedTargetQ = workerEngine->bandTargetQ;
    if (displaySpectraWanted.load(std::memory_order_relaxed))
        workerEngine->makeDisplaySpectra(displayData.inputSpectrumDb, displayData.keySpectrumDb);
    workerResultsSequence.fetch_add(1, std::memory_order_acq_rel);
    release(workerResultsBusy);
    return true;
}

void ResonanceSuppressorDSP::offerSettingsToWorker(const SuppressorSettings& settings)
{
    if (!tryTake(workerSettingsBusy))
        return;
    workerSettings = settings;
    release(workerSettingsBusy);
}

void ResonanceSuppressorDSP::adoptWorkerTargets(AnalyzerDataBridge& bridge)
{
    displaySpectraWanted.store(bridge.editorActive.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Read before the flag is taken: if another frame is staged in between, the older number is
    // remembered and the next call just adopts the same results again, so no frame is missed.
    const auto sequence = workerResultsSequence.load(std::memory_order_acquire);
    if (sequence == adoptedResultsSequence || !tryTake(workerResultsBusy))
        return;
    bandTargetGainDb = stagedTargetGainDb;
    bandTargetFrequencyHz = stagedTargetFrequencyHz;
    bandTargetQ = stagedTargetQ;
    adoptedResultsSequence = sequence;
    publicationCountdown(bridge);
    release(workerResultsBusy);
}

void ResonanceSuppressorDSP::setSynchronousAnalysis(bool shouldRunSynchronously)
{
    synchronousAnalysis = shouldRunSynchronously;
}

void ResonanceSuppressorDSP::runSynchronousSample(float input, float sidechain, const SuppressorSettings& settings,
                                                  AnalyzerDataBridge& bridge)
{
    // Same work as the worker thread, on the calling thread, so an offline render is complete and repeatable.
    takeWaiting(workerEngineBusy);
    drainQueueIntoWorker(settings); // samples queued before the switch keep their order

    auto& worker = *workerEngine;
    worker.pushAnalysisSample(input, sidechain, settings, workerBridge);
    if (worker.frameCompleted)
    {
        worker.frameCompleted = false;
        if (stageWorkerResults())
            adoptWorkerTargets(bridge);
        if (frameListener != nullptr)
            frameListener->analysisFrameCompleted(streamSamplePosition, worker.bandTargetFrequencyHz,
                                                  worker.bandTargetQ, worker.bandTargetGainDb);
    }
    release(workerEngineBusy);
}

void ResonanceSuppressorDSP::stopAsyncAnalyzer()
{
    if (workerThread != nullptr)
    {
        workerThread->signalThreadShouldExit();
        // The exit signal comes first, so a worker woken by this post finds it and leaves its
        // loop.
        workerWake.postForExit();
        workerThread->stopThread(stopTimeoutMs);
        workerThread.reset();
    }
    workerEngine.reset();
    resetExchange();
}

void ResonanceSuppressorDSP::resetExchange()
{
    // The worker may be mid-pass; hold it off while both queue positions change.
    const bool workerRunning = workerThread != nullptr;
    if (workerRunning)
        takeWaiting(workerEngineBusy);

    queueWritePos.store(0, std::memory_order_relaxed);
    samplesSinceWake = 0;
    queueReadPos.store(0, std::memory_order_relaxed);
    // Both counters return to 0 together; equal numbers tell adoptWorkerTargets that nothing is
    // waiting until the next staged frame makes the shared one 1.
    workerResultsSequence.store(0, std::memory_order_relaxed);
    adoptedResultsSequence = 0;
    stagedTargetGainDb.fill(0.0f);
    stagedTargetFrequencyHz = bandHomeFrequencyHz;
    stagedTargetQ.fill(1.0f);
    displayData.inputSpectrumDb = silentSpectrum();
    displayData.keySpectrumDb = silentSpectrum();

    if (workerRunning)
        release(workerEngineBusy);
}
} // namespace orvane

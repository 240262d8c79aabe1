#include "support/StreamHost.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

// Counts every heap allocation and every lock acquisition made by a thread while it is marked
// as "processing". Both are interposed here, in the test executable, so calls from JUCE and the
// standard library inlined into it are seen too.
namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsWhileProcessing{0};
std::atomic<long> locksWhileProcessing{0};

void noteAllocation()
{
    if (countingThisThread)
        allocationsWhileProcessing.fetch_add(1, std::memory_order_relaxed);
}

void noteLock()
{
    if (countingThisThread)
        locksWhileProcessing.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// glibc's own entry points, reached by symbol version because they are not meant for new links.
extern "C" int realMutexLock(pthread_mutex_t*);
extern "C" int realMutexTrylock(pthread_mutex_t*);
extern "C" int realRwlockRdlock(pthread_rwlock_t*);
extern "C" int realRwlockWrlock(pthread_rwlock_t*);
__asm__(".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver realMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver realRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver realRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    noteLock();
    return realMutexLock(mutex);
}

// A try-lock never waits, but it still contends with the owner's cache line and its unlock may
// have to wake a waiter: it counts as a lock.
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    noteLock();
    return realMutexTrylock(mutex);
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    noteLock();
    return realRwlockRdlock(lock);
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    noteLock();
    return realRwlockWrlock(lock);
}

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

extern "C" void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc(pointer, size);
}

void* operator new(size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

using namespace orvane::test;

namespace
{
struct Counts
{
    long allocations, locks;
};

// With waitForWorker, each block starts with an empty queue, as in a session where the worker
// keeps up: every block then hands the worker fresh samples while it may be draining them.
Counts countsDuring(ProcessorHarness& host, juce::AudioBuffer<float>& buffer, int blocks, bool waitForWorker = false)
{
    auto& engine = host.processor.getEngine();
    juce::MidiBuffer midi;
    allocationsWhileProcessing = 0;
    locksWhileProcessing = 0;
    for (int b = 0; b < blocks; ++b)
    {
        auto noiseBlock = noise(buffer.getNumChannels(), buffer.getNumSamples(), (std::uint32_t) b);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom(c, 0, noiseBlock[(size_t) c].data(), buffer.getNumSamples());
        countingThisThread = true;
        host.processor.processBlock(buffer, midi);
        countingThisThread = false;
        while (waitForWorker && engine.queueReadPos.load() != engine.queueWritePos.load())
            std::this_thread::yield();
    }
    return {allocationsWhileProcessing.load(), locksWhileProcessing.load()};
}
} // namespace

TEST(Allocation, ProcessBlockNeverAllocatesOrLocksAfterPrepare)
{
    // With an editor open the audio thread publishes the analyzer's data and the worker makes display
    // spectra; offline, the worker's part runs on the counted thread.
    struct Case
    {
        bool nonRealtime, live, sidechain, waitForWorker, editorOpen;
    };
    const Case cases[] = {{false, false, false, false, false}, {false, true, true, false, false},
                          {false, false, false, true, false},  {false, true, true, true, false},
                          {true, false, false, false, false},  {true, true, true, false, false},
                          {false, false, false, true, true},   {false, true, true, false, true},
                          {true, false, false, false, true},   {true, true, true, false, true}};
    for (const auto& c : cases)
    {
        ProcessorHarness host(2, 2);
        host.setParameter("live_mode", c.live ? 1.0f : 0.0f);
        host.setParameter("sidechain", c.sidechain ? 1.0f : 0.0f);
        host.prepare(48000.0, 512, c.nonRealtime);
        host.processor.getAnalyzerBridge().editorActive = c.editorOpen;
        juce::AudioBuffer<float> buffer(4, 512);
        countsDuring(host, buffer, 2); // the first block reports the latency to the host
        const auto counts = countsDuring(host, buffer, 200, c.waitForWorker);
        const auto where = ::testing::Message()
                           << "nonRealtime " << c.nonRealtime << " live " << c.live << " sidechain " << c.sidechain
                           << " wait " << c.waitForWorker << " editor " << c.editorOpen;
        EXPECT_EQ(counts.allocations, 0) << where;
        EXPECT_EQ(counts.locks, 0) << where;
        if (c.editorOpen && c.nonRealtime)
        {
            // The counted blocks really did publish, spectra included.
            EXPECT_GT(host.processor.getAnalyzerBridge().publishSequence.load(), 10u) << where;
            EXPECT_NE(host.processor.getEngine().displayData.inputSpectrumDb, orvane::silentSpectrum()) << where;
        }
    }
}

TEST(Allocation, CountersSeeAnAllocationAndALock)
{
    std::mutex mutex;
    juce::CriticalSection section;
    countingThisThread = true;
    allocationsWhileProcessing = 0;
    locksWhileProcessing = 0;
    auto* p = new std::vector<int>(100);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const juce::ScopedLock juceLock(section);
    }
    countingThisThread = false;
    delete p;
    EXPECT_GE(allocationsWhileProcessing.load(), 1);
    EXPECT_EQ(locksWhileProcessing.load(), 2);
}

TEST(Allocation, AMinuteOfAutomationNeverAllocatesOrLocks)
{
    // Sixty seconds of audio in blocks of changing size with a parameter change before every block
    // and a mode switch now and then. Realtime: the worker analyses what it can take, the rest of
    // the queue overflows. Offline: twenty seconds, with the worker's whole analysis running on the
    // counted thread, so its frame path is checked too. The processor has a listener, as in a
    // host. The only lock allowed is the framework's listener lock inside setLatencySamples, on the
    // block where a mode switch changes the reported latency.
    using namespace orvane::test;
    struct QuietListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;

    for (const bool nonRealtime : {false, true})
    {
        OrvaneAudioProcessor processor;
        ASSERT_TRUE(setLayout(processor, 2, 2));
        processor.addListener(&listener);
        prepareFor(processor, 48000.0, 1024, nonRealtime);
        StreamHost host(processor, 2, 2, 1024);
        ProgramSource source(48000.0, 4);
        host.stream(4096, {512}, source); // latency reported once before counting

        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto& parameters = processor.getParameterTree();
        const auto& all = parameters.processor.getParameters();
        auto* liveMode = parameters.getParameter("live_mode");
        const size_t blocks[] = {512, 1024, 64, 7, 300, 1, 1000, 256};

        long allocations = 0, locks = 0, latencyChanges = 0, blockCount = 0;
        StreamStats stats;
        const std::int64_t totalSamples = (nonRealtime ? 20 : 60) * 48000;
        for (std::int64_t done = 0; done < totalSamples; ++blockCount)
        {
            // Parameter writes happen outside the counted region: they are the host's doing.
            auto* parameter = all[(int) (random() % (unsigned) all.size())];
            if (parameter != liveMode)
                parameter->setValueNotifyingHost(unit(random));
            if (blockCount % 200 == 199)
                liveMode->setValueNotifyingHost(liveMode->getValue() < 0.5f ? 1.0f : 0.0f);
            const int latencyBefore = processor.getLatencySamples();

            allocationsWhileProcessing = 0;
            locksWhileProcessing = 0;
            countingThisThread = true;
            stats.add(host.processOne((int) blocks[(size_t) blockCount % std::size(blocks)], source));
            countingThisThread = false;

            const bool latencyChanged = processor.getLatencySamples() != latencyBefore;
            latencyChanges += latencyChanged ? 1 : 0;
            allocations += allocationsWhileProcessing.load();
            locks += locksWhileProcessing.load() - (latencyChanged ? 1 : 0);
            done += (std::int64_t) blocks[(size_t) blockCount % std::size(blocks)];
        }
        processor.removeListener(&listener);
        EXPECT_EQ(allocations, 0) << (nonRealtime ? "offline" : "realtime");
        EXPECT_EQ(locks, 0) << (nonRealtime ? "offline" : "realtime");
        EXPECT_EQ(stats.nonFinite, 0);
        EXPECT_GT(latencyChanges, 4) << "the run should switch modes a few times";
    }
}

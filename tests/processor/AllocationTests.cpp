#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts every heap allocation made by a thread while it is marked as "processing".
namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsWhileProcessing { 0 };

void noteAllocation()
{
    if (countingThisThread)
        allocationsWhileProcessing.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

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
long allocationsDuring(ProcessorHarness& host, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer midi;
    allocationsWhileProcessing = 0;
    for (int b = 0; b < blocks; ++b)
    {
        auto noiseBlock = noise(buffer.getNumChannels(), buffer.getNumSamples(), (std::uint32_t) b);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom(c, 0, noiseBlock[(size_t) c].data(), buffer.getNumSamples());
        countingThisThread = true;
        host.processor.processBlock(buffer, midi);
        countingThisThread = false;
    }
    return allocationsWhileProcessing.load();
}
} // namespace

TEST(Allocation, ProcessBlockNeverAllocatesAfterPrepare)
{
    struct Case
    {
        bool nonRealtime, live, sidechain;
    };
    const Case cases[] = { { false, false, false }, { false, true, true }, { true, false, false },
                           { true, true, true } };
    for (const auto& c : cases)
    {
        ProcessorHarness host(2, 2);
        host.setParameter("live_mode", c.live ? 1.0f : 0.0f);
        host.setParameter("sidechain", c.sidechain ? 1.0f : 0.0f);
        host.prepare(48000.0, 512, c.nonRealtime);
        juce::AudioBuffer<float> buffer(4, 512);
        allocationsDuring(host, buffer, 2); // the first block reports the latency to the host
        EXPECT_EQ(allocationsDuring(host, buffer, 200), 0)
            << "nonRealtime " << c.nonRealtime << " live " << c.live << " sidechain " << c.sidechain;
    }
}

TEST(Allocation, CounterSeesAnAllocation)
{
    countingThisThread = true;
    allocationsWhileProcessing = 0;
    auto* p = new std::vector<int>(100);
    countingThisThread = false;
    delete p;
    EXPECT_GE(allocationsWhileProcessing.load(), 1);
}

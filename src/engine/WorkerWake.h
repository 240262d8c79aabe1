#pragma once

#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <cerrno>
#include <semaphore.h>
#else
#include <juce_core/juce_core.h>
#endif

namespace orvane
{
// How the audio thread wakes the worker: a POSIX semaphore, whose post neither locks nor waits (it is
// async-signal-safe; glibc's is an atomic increment, plus a futex wake only when the worker sleeps).
// The worker sleeps in wait() until a post, so an instance with nothing to analyse costs no wake-ups.
// Where unnamed POSIX semaphores are missing, the worker polls every 2 ms instead and post() does
// nothing (the framework's event takes a lock).
class WorkerWake
{
  public:
#if defined(__linux__)
    WorkerWake()
    {
        sem_init(&semaphore, 0, 0);
    }
    ~WorkerWake()
    {
        sem_destroy(&semaphore);
    }

    void post() noexcept
    {
        sem_post(&semaphore);
    }
    void postForExit() noexcept
    {
        sem_post(&semaphore);
    }
    void wait() noexcept
    {
        while (sem_wait(&semaphore) != 0 && errno == EINTR)
        {
        }
        wakeUps.fetch_add(1, std::memory_order_relaxed);
    }
#else
    void post() noexcept {}
    void postForExit() noexcept
    {
        event.signal();
    }
    void wait() noexcept
    {
        event.wait(2);
        wakeUps.fetch_add(1, std::memory_order_relaxed);
    }
#endif

    WorkerWake(const WorkerWake&) = delete;
    WorkerWake& operator=(const WorkerWake&) = delete;

    // Times the worker came out of wait(), for tests and diagnostics.
    std::uint64_t wakeUpCount() const
    {
        return wakeUps.load(std::memory_order_relaxed);
    }

  private:
#if defined(__linux__)
    sem_t semaphore;
#else
    juce::WaitableEvent event{false};
#endif
    std::atomic<std::uint64_t> wakeUps{0};
};
} // namespace orvane

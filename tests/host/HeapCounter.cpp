/*
 * Puts its own versions of the C allocation functions in front of glibc's and forwards each call
 * to the internal entry point. On a thread whose flag is set, a call also adds to one of two
 * totals shared by the whole process. A guard object sets that flag for its lifetime, so a caller
 * reads the totals before and after a guarded stretch and subtracts.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocations{0};
std::atomic<long> frees{0};

void noteAllocation()
{
    if (countingThisThread)
    {
        // Relaxed order is enough: the totals are plain sums, and no other data is published
        // through them.
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

void noteFree(void* pointer)
{
    // free(nullptr) does nothing, so it is not counted.
    if (countingThisThread && pointer != nullptr)
        frees.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if ORVANE_REPLACE_ALLOCATOR
// glibc's own entry points under their internal names.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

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
    // Counts as one allocation and no free, even when the block moves.
    noteAllocation();
    return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer)
{
    noteFree(pointer);
    __libc_free(pointer);
}

extern "C" int posix_memalign(void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

extern "C" void* memalign(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

#endif

namespace orvane::test
{
bool heapCountingWorks()
{
#if ORVANE_REPLACE_ALLOCATOR
    return true;
#else
    return false;
#endif
}

CountHeapOnThisThread::CountHeapOnThisThread()
{
    countingThisThread = true;
}

CountHeapOnThisThread::~CountHeapOnThisThread()
{
    // The flag is a bool, not a depth: an inner guard's end also stops the counting for an outer
    // one.
    countingThisThread = false;
}

HeapCount countedHeapTotal()
{
    return {allocations.load(), frees.load()};
}
} // namespace orvane::test

#pragma once

// Counts the heap allocations and frees made by one thread while it is marked, wherever in the
// process they come from: this program replaces the C allocator, so a plug-in loaded into it
// reaches these functions for its own malloc, new, free and delete as well.
namespace orvane::test
{
struct HeapCount
{
    long allocations = 0;
    long frees = 0;
};

// True where this program replaces the allocator (glibc, no sanitizer); elsewhere nothing is counted.
bool heapCountingWorks();

// Marks the calling thread as counted from construction to destruction.
class CountHeapOnThisThread
{
  public:
    CountHeapOnThisThread();
    ~CountHeapOnThisThread();

    CountHeapOnThisThread(const CountHeapOnThisThread&) = delete;
    CountHeapOnThisThread& operator=(const CountHeapOnThisThread&) = delete;
};

// Totals over every counted stretch since the program started.
HeapCount countedHeapTotal();
} // namespace orvane::test

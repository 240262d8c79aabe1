#pragma once

#include <ctime>

namespace orvane::bench
{
// CPU seconds the calling thread has used: other load on the machine counts as little as possible.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}
} // namespace orvane::bench

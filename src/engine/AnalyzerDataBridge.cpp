#include "engine/AnalyzerDataBridge.h"

namespace orvane
{
namespace
{
float displayableAmount(float amount)
{
    // Written so that not-a-number becomes 0.
    return amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f;
}
} // namespace

AnalyzerDataBridge::AnalyzerDataBridge()
{
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        analyzer.frequencyHz[(size_t) i].store(0.0f, std::memory_order_relaxed);
        analyzer.reductionAmount[(size_t) i].store(0.0f, std::memory_order_relaxed);
    }
}

void AnalyzerDataBridge::publish(const std::array<float, analyzerPointCount>& reductionAmount,
                                 const std::array<float, analyzerPointCount>& frequencyAxisHz)
{
    // Single writer: nobody else changes either counter, so a relaxed read of our own count is exact.
    const auto next = publishSequence.load(std::memory_order_relaxed) + 1;
    writeSequence.store(next, std::memory_order_relaxed);

    if (!frequencyAxisWritten)
    {
        for (int i = 0; i < analyzerPointCount; ++i)
            analyzer.frequencyHz[(size_t) i].store(frequencyAxisHz[(size_t) i], std::memory_order_release);
        frequencyAxisWritten = true;
    }
    for (int i = 0; i < analyzerPointCount; ++i)
        analyzer.reductionAmount[(size_t) i].store(displayableAmount(reductionAmount[(size_t) i]),
                                                   std::memory_order_release);

    publishSequence.fetch_add(1, std::memory_order_seq_cst);
}

bool AnalyzerDataBridge::copyLatest(AnalyzerSnapshot& destination, std::uint64_t& sequence) const
{
    for (int attempt = 0; attempt < copyAttempts; ++attempt)
    {
        const auto published = publishSequence.load(std::memory_order_acquire);
        for (int i = 0; i < analyzerPointCount; ++i)
        {
            destination.frequencyHz[(size_t) i] = analyzer.frequencyHz[(size_t) i].load(std::memory_order_acquire);
            destination.reductionAmount[(size_t) i] =
                analyzer.reductionAmount[(size_t) i].load(std::memory_order_acquire);
        }
        // Acquire loads above keep this load after them.
        if (writeSequence.load(std::memory_order_relaxed) == published)
        {
            sequence = published;
            return true;
        }
    }
    return false;
}
} // namespace orvane

/*
 * Moves each finished analysis from the audio thread to its readers through atomic cells, whole or
 * not at all. The writer raises one counter before touching the cells and the other after the last
 * of them. A reader takes the second counter first and the first counter last, and keeps its copy
 * only if they agree. Values are brought into displayable range on the way in, so readers need not
 * check levels or amounts again.
 */
#include "engine/AnalyzerDataBridge.h"

#include <algorithm>

namespace orvane
{
namespace
{
float displayableAmount(float amount)
{
    // Written so that not-a-number becomes 0.
    return amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f;
}

float displayableLevel(float levelDb)
{
    // Written so that not-a-number becomes the floor.
    return levelDb > spectrumFloorDb ? (levelDb < spectrumCeilingDb ? levelDb : spectrumCeilingDb) : spectrumFloorDb;
}

// Stands in when the caller has only a reduction map: floor spectra, no bands and a sample rate of
// 0.
const SpectraAndBands nothingAnalysed{};
} // namespace

AnalyzerDataBridge::AnalyzerDataBridge()
{
    // Spectra start at the floor because a zeroed cell would read as 0 dB, a full-scale sine.
    // Relaxed stores are enough, as no other thread can use the bridge during construction.
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        analyzer.frequencyHz[(size_t) i].store(0.0f, std::memory_order_relaxed);
        analyzer.reductionAmount[(size_t) i].store(0.0f, std::memory_order_relaxed);
        analyzer.inputSpectrumDb[(size_t) i].store(spectrumFloorDb, std::memory_order_relaxed);
        analyzer.keySpectrumDb[(size_t) i].store(spectrumFloorDb, std::memory_order_relaxed);
    }
    for (auto& value : analyzer.bandValues)
        value.store(0.0f, std::memory_order_relaxed);
}

void AnalyzerDataBridge::publish(const std::array<float, analyzerPointCount>& reductionAmount,
                                 const std::array<float, analyzerPointCount>& frequencyAxisHz)
{
    publish(reductionAmount, frequencyAxisHz, nothingAnalysed);
}

void AnalyzerDataBridge::publish(const std::array<float, analyzerPointCount>& reductionAmount,
                                 const std::array<float, analyzerPointCount>& frequencyAxisHz,
                                 const SpectraAndBands& spectraAndBands)
{
    // Single writer: nobody else changes either counter, so a relaxed read of our own count is exact.
    const auto next = publishSequence.load(std::memory_order_relaxed) + 1;
    // Must come before the first cell. With 7 publications done this becomes 8 while
    // publishSequence stays 7, so a reader that starts or ends its copy during the write sees 7
    // against 8 and discards it.
    writeSequence.store(next, std::memory_order_relaxed);

    // The axis from the first call stands for the life of the bridge; later calls' axes are not
    // read.
    if (!frequencyAxisWritten)
    {
        for (int i = 0; i < analyzerPointCount; ++i)
            analyzer.frequencyHz[(size_t) i].store(frequencyAxisHz[(size_t) i], std::memory_order_release);
        frequencyAxisWritten = true;
    }
    for (int i = 0; i < analyzerPointCount; ++i)
        analyzer.reductionAmount[(size_t) i].store(displayableAmount(reductionAmount[(size_t) i]),
                                                   std::memory_order_release);
    for (int i = 0; i < analyzerPointCount; ++i)
    {
        analyzer.inputSpectrumDb[(size_t) i].store(displayableLevel(spectraAndBands.inputSpectrumDb[(size_t) i]),
                                                   std::memory_order_release);
        analyzer.keySpectrumDb[(size_t) i].store(displayableLevel(spectraAndBands.keySpectrumDb[(size_t) i]),
                                                 std::memory_order_release);
    }
    // Held to the array's size, so the loop below stays inside both the source bands and the
    // cells.
    const int bandCount = spectraAndBands.bandCount < 0 ? 0 : std::min(spectraAndBands.bandCount, maxPublishedBands);
    for (int b = 0; b < bandCount; ++b)
    {
        const auto& band = spectraAndBands.bands[(size_t) b];
        // Three cells per band: band 2 uses 6, 7 and 8. Cells past the count keep older values,
        // which readers do not copy.
        analyzer.bandValues[(size_t) (3 * b)].store(band.frequencyHz, std::memory_order_release);
        analyzer.bandValues[(size_t) (3 * b + 1)].store(band.q, std::memory_order_release);
        analyzer.bandValues[(size_t) (3 * b + 2)].store(band.gainDb, std::memory_order_release);
    }
    analyzer.bandCount.store(bandCount, std::memory_order_release);
    analyzer.sampleRate.store(spectraAndBands.sampleRate, std::memory_order_release);

    // Must come last: raised any earlier, both counters would agree while cells were still being
    // written, and a reader would accept a mixed copy.
    publishSequence.fetch_add(1, std::memory_order_seq_cst);
}

bool AnalyzerDataBridge::copyLatest(AnalyzerSnapshot& destination, std::uint64_t& sequence) const
{
    // The fixed number of attempts keeps a reader from spinning when writes keep overlapping its
    // copies.
    for (int attempt = 0; attempt < copyAttempts; ++attempt)
    {
        // Loaded before any cell; the acquire makes everything stored up to that publication
        // visible to the loads below.
        const auto published = publishSequence.load(std::memory_order_acquire);
        for (int i = 0; i < analyzerPointCount; ++i)
        {
            destination.frequencyHz[(size_t) i] = analyzer.frequencyHz[(size_t) i].load(std::memory_order_acquire);
            destination.reductionAmount[(size_t) i] =
                analyzer.reductionAmount[(size_t) i].load(std::memory_order_acquire);
            destination.inputSpectrumDb[(size_t) i] =
                analyzer.inputSpectrumDb[(size_t) i].load(std::memory_order_acquire);
            destination.keySpectrumDb[(size_t) i] = analyzer.keySpectrumDb[(size_t) i].load(std::memory_order_acquire);
        }
        // A count from a later write is caught below like any other cell; held in range so the copy stays inside.
        const int bandCount =
            std::min(std::max(analyzer.bandCount.load(std::memory_order_acquire), 0), maxPublishedBands);
        // Bands past this count keep whatever the destination held before.
        destination.bandCount = bandCount;
        for (int b = 0; b < bandCount; ++b)
            destination.bands[(size_t) b] = {analyzer.bandValues[(size_t) (3 * b)].load(std::memory_order_acquire),
                                             analyzer.bandValues[(size_t) (3 * b + 1)].load(std::memory_order_acquire),
                                             analyzer.bandValues[(size_t) (3 * b + 2)].load(std::memory_order_acquire)};
        destination.sampleRate = analyzer.sampleRate.load(std::memory_order_acquire);
        // Acquire loads above keep this load after them.
        if (writeSequence.load(std::memory_order_relaxed) == published)
        {
            // Set only on success. Before the first publication both counters are 0, so the copy
            // succeeds with sequence 0 and the constructor's values.
            sequence = published;
            return true;
        }
    }
    // The destination may now mix publications and must not be used, while the caller's sequence
    // is untouched.
    return false;
}
} // namespace orvane

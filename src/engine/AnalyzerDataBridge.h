#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The one exchange between the audio thread (writer) and the editor's timers on the message
// thread (readers). Neither side ever locks or waits.
//
// Tearing: the analyzer half (reduction map, spectra, bands) is thousands of floats, far too large for one atomic
// store, and a reader may be interrupted at any point of its copy. The map is therefore a sequence lock whose cells are
// themselves atomics, so there is no data race anywhere under the C++ memory model:
// - the writer stores `writeSequence` = n + 1 (relaxed), then every cell with a release store,
//   then increments `publishSequence` to n + 1 (a full-barrier read-modify-write);
// - a reader loads `publishSequence` (acquire) as s, copies every cell with acquire loads, then
//   loads `writeSequence`. If that is still s, no later write had begun when the copy ended and
//   the copy is exactly publication s; otherwise it is discarded and retried a few times.
// Any cell read from a later write carries (through its release/acquire pair) that write's
// `writeSequence` store, so a torn copy is always detected. The audio thread's share is one
// relaxed store and about 3500 release stores (plain moves on x86), at most 24 times a second.
// The meters are single values with no relation that must hold between them; each is a relaxed
// atomic, read and written whole.
namespace orvane
{
constexpr int analyzerPointCount = 768;

// The audio thread must never fall back on a lock hidden inside an atomic.
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free);

// Display point i stands for 20 * 1000^(i / 767) Hz: 20 Hz to 20 kHz, evenly spaced in log frequency.
inline double analyzerPointFrequencyHz(int index)
{
    return std::exp(std::log(20.0) + (static_cast<double>(index) / (analyzerPointCount - 1)) * std::log(1000.0));
}

constexpr int maxPublishedBands = 48; // the filter bank's band count

// Spectrum levels are dBFS as a sine reads: a full-scale sine peaks at 0 dB. Nothing reads below the floor.
constexpr float spectrumFloorDb = -120.0f;
constexpr float spectrumCeilingDb = 24.0f;

using DisplaySpectrum = std::array<float, analyzerPointCount>;

constexpr DisplaySpectrum silentSpectrum()
{
    DisplaySpectrum s{};
    for (auto& v : s)
        v = spectrumFloorDb;
    return s;
}

// One engaged band of the filter bank as the display draws it, in the bank's own terms.
struct PublishedBand
{
    float frequencyHz = 0.0f; // present centre, above 0
    float q = 1.0f;           // present Q (the bank holds it to 0.38..30 when it designs the filter)
    float gainDb = 0.0f;      // present gain, negative for a cut
};

// What the worker's analysis and the bank hand to the editor beside the reduction map.
struct SpectraAndBands
{
    // Levels at the display points of what the detector hears (the input's channel mean) and of the
    // sidechain key; the floor everywhere when nothing was analysed (no editor open, or no key).
    DisplaySpectrum inputSpectrumDb = silentSpectrum();
    DisplaySpectrum keySpectrumDb = silentSpectrum();
    // The bands publishAnalyzer draws: engaged, active, centre above 0 Hz, finite values; band order.
    int bandCount = 0; // 0..maxPublishedBands; entries past it are unspecified
    std::array<PublishedBand, maxPublishedBands> bands{};
    float sampleRate = 0.0f; // the bank's sample rate; 0 until the first publication
};

// What a reader holds: plain values, copied by value.
struct AnalyzerSnapshot : SpectraAndBands
{
    std::array<float, analyzerPointCount> frequencyHz{};     // all zero until the first publication
    std::array<float, analyzerPointCount> reductionAmount{}; // 0 no cut, 1 a cut of 18 dB or more
};

struct MeterSnapshot
{
    std::array<float, 2> inputPeakDb{-120.0f, -120.0f};  // dBFS, [-120, 12]
    std::array<float, 2> outputPeakDb{-120.0f, -120.0f}; // dBFS, [-120, 12]
    float gainReductionDb = 0.0f;                        // deepest current cut, positive dB, [0, 48]
    float keyPeakDb = -120.0f; // the sidechain key the detector hears (filtered), dBFS, [-120, 12]; -120 with none
};

// A float shared between threads: reads and writes are whole (relaxed atomic) and read like a float.
class SharedFloat
{
  public:
    constexpr SharedFloat() = default;
    constexpr explicit SharedFloat(float initial) : value(initial) {}
    SharedFloat(const SharedFloat&) = delete;

    SharedFloat& operator=(float v)
    {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    SharedFloat& operator=(const SharedFloat& other) { return *this = static_cast<float>(other); }
    operator float() const { return value.load(std::memory_order_relaxed); }

  private:
    std::atomic<float> value{0.0f};
};

// Left and right of one meter; assignable from a plain pair.
struct SharedFloatPair
{
    constexpr explicit SharedFloatPair(float initial) : channels{SharedFloat(initial), SharedFloat(initial)} {}

    SharedFloatPair& operator=(const std::array<float, 2>& values)
    {
        channels[0] = values[0];
        channels[1] = values[1];
        return *this;
    }
    SharedFloat& operator[](std::size_t channel) { return channels[channel]; }
    const SharedFloat& operator[](std::size_t channel) const { return channels[channel]; }
    std::array<float, 2> load() const { return {channels[0], channels[1]}; }

  private:
    std::array<SharedFloat, 2> channels;
};

struct SharedMeters
{
    SharedFloatPair inputPeakDb{-120.0f};
    SharedFloatPair outputPeakDb{-120.0f};
    SharedFloat gainReductionDb{0.0f};
    SharedFloat keyPeakDb{-120.0f};

    void store(const MeterSnapshot& values)
    {
        inputPeakDb = values.inputPeakDb;
        outputPeakDb = values.outputPeakDb;
        gainReductionDb = values.gainReductionDb;
        keyPeakDb = values.keyPeakDb;
    }

    MeterSnapshot load() const { return {inputPeakDb.load(), outputPeakDb.load(), gainReductionDb, keyPeakDb}; }
};

// The analyzer half as it sits in the bridge: every cell an atomic (see the note at the top).
struct SharedAnalyzerMap
{
    std::array<std::atomic<float>, analyzerPointCount> frequencyHz{};
    std::array<std::atomic<float>, analyzerPointCount> reductionAmount{};
    std::array<std::atomic<float>, analyzerPointCount> inputSpectrumDb{};
    std::array<std::atomic<float>, analyzerPointCount> keySpectrumDb{};
    std::atomic<int> bandCount{0};
    std::array<std::atomic<float>, 3 * maxPublishedBands> bandValues{}; // frequency, Q, gain per band
    std::atomic<float> sampleRate{0.0f};
};

struct AnalyzerDataBridge
{
    AnalyzerDataBridge();
    AnalyzerDataBridge(const AnalyzerDataBridge&) = delete;
    AnalyzerDataBridge& operator=(const AnalyzerDataBridge&) = delete;

    SharedAnalyzerMap analyzer;
    SharedMeters meters;
    std::atomic<std::uint64_t> publishSequence{0}; // publications so far; +1 after each
    std::atomic<bool> editorActive{false};         // set by the editor; gates publishing and meters
    bool frequencyAxisWritten = false;             // audio thread only
    std::atomic<std::uint64_t> writeSequence{0};   // the publication being written (== publishSequence when idle)

    // Audio thread: stores the map (values clamped to [0, 1], not-a-number as 0), the frequency
    // axis on the first call, the spectra (held to [spectrumFloorDb, spectrumCeilingDb], not-a-number
    // as the floor) and the bands, and counts one publication. Without spectra and bands, silent
    // spectra and no band are published.
    void publish(const std::array<float, analyzerPointCount>& reductionAmount,
                 const std::array<float, analyzerPointCount>& frequencyAxisHz, const SpectraAndBands& spectraAndBands);
    void publish(const std::array<float, analyzerPointCount>& reductionAmount,
                 const std::array<float, analyzerPointCount>& frequencyAxisHz);

    // Any thread: copies the newest complete publication and returns its sequence number, or
    // returns false (destination unspecified) when writes kept overlapping every attempt.
    bool copyLatest(AnalyzerSnapshot& destination, std::uint64_t& sequence) const;

    static constexpr int copyAttempts = 4;
};
} // namespace orvane

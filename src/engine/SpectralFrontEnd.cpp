#include "engine/ResonanceSuppressorDSP.h"

#include <cmath>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr float notTracked = std::numeric_limits<float>::quiet_NaN();

// What differs between the short and the long frame besides their size.
struct FrameShape
{
    double powerScale;           // undoes the frame size and window gain: a full-scale sine peaks at -6 dB
    float thresholdBelowLevelDb; // bins this far below the frame level stop tracking phase...
    float thresholdFloorDb;      // ...but never below this level
};
constexpr FrameShape shortFrameShape{0x1p-20, 58.0f, -104.0f};
constexpr FrameShape longFrameShape{0x1p-22, 62.0f, -108.0f};

// Long envelope widths and clip offset by frequency (upper limit exclusive, last row open).
struct LongEnvelopeBand
{
    double upperHz;
    int lowerHalfWidth;
    float clipOffsetDb;
    int smoothingHalfWidth;
};
constexpr LongEnvelopeBand longEnvelopeBands[] = {
    {300.0, 9, 7.8f, 18},
    {600.0, 12, 7.8f, 24},
    {2500.0, 18, 6.4f, 34},
    {std::numeric_limits<double>::infinity(), 26, 6.4f, 48},
};

const LongEnvelopeBand& longEnvelopeBandFor(double frequencyHz)
{
    for (const auto& band : longEnvelopeBands)
        if (frequencyHz < band.upperHz)
            return band;
    return longEnvelopeBands[std::size(longEnvelopeBands) - 1];
}

// Last bin, at most topBin, of the run of bins from first on that falls in one band.
int lastBinInSameBand(int first, int topBin, double binWidthHz)
{
    const auto& band = longEnvelopeBandFor(first * binWidthHz);
    int last = first;
    while (last < topBin && &longEnvelopeBandFor((last + 1) * binWidthHz) == &band)
        ++last;
    return last;
}

constexpr int shortLowerMaxHalfWidth = 3 + 39;
constexpr int longLowerMaxHalfWidth = 26;
constexpr int longSmoothingMaxHalfWidth = 48;

// Distance weights 1 / (slope * d + 1) and their running sums, so the weight total of a
// window cut short by the spectrum's edge is two lookups.
template <int MaxDistance> struct DistanceWeights
{
    std::array<float, static_cast<size_t>(MaxDistance) + 1> weight{};
    std::array<float, static_cast<size_t>(MaxDistance) + 1> cumulative{}; // weight[1] + ... + weight[d]

    constexpr explicit DistanceWeights(double slope)
    {
        double sum = 0.0;
        for (int d = 0; d <= MaxDistance; ++d)
        {
            const double w = 1.0 / (slope * d + 1.0);
            weight[(size_t) d] = static_cast<float>(w);
            if (d > 0)
                sum += w;
            cumulative[(size_t) d] = static_cast<float>(sum);
        }
    }

    float windowTotal(int below, int above) const
    {
        return weight[0] + cumulative[(size_t) below] + cumulative[(size_t) above];
    }
};

constexpr DistanceWeights<shortLowerMaxHalfWidth> shortLowerWeights{1.0};
constexpr DistanceWeights<longLowerMaxHalfWidth> longLowerWeights{0.32};
constexpr DistanceWeights<longSmoothingMaxHalfWidth> longSmoothingWeights{0.18};

// Weighted mean of min(values[i], values[j] + clipOffsetDb) over i = j - halfWidth .. j + halfWidth within
// 0 .. topBin, for every j of first .. last (bins sharing one half-width). It is summed as deviations from
// the centre value, so a flat spectrum (silence at the floor) comes back exactly, distance by distance
// and the lower neighbour first.
template <int MaxDistance, size_t Count>
void clippedNeighbourMean(const std::array<float, Count>& values, std::array<float, Count>& mean, int first, int last,
                          int topBin, int halfWidth, float clipOffsetDb, const DistanceWeights<MaxDistance>& weights)
{
    const float* v = values.data();
    float* out = mean.data();

    // Written as a < b ? a : b, the clip compiles to a single min instruction (what _mm_min_ps computes).
    const auto clip = [clipOffsetDb](float deviation) { return deviation < clipOffsetDb ? deviation : clipOffsetDb; };
#if defined(__SSE2__)
    // One bin per vector lane, four bins at a time where their whole windows lie inside the spectrum; each
    // lane keeps its sum in a register and adds its terms in the order above. The others one at a time.
    const auto sumOneBin = [&](int j)
    {
        float sum = 0.0f; // the centre's own deviation
        for (int d = 1; d <= halfWidth; ++d)
        {
            const float w = weights.weight[(size_t) d];
            if (j - d >= 0)
                sum += w * clip(v[j - d] - v[j]);
            if (j + d <= topBin)
                sum += w * clip(v[j + d] - v[j]);
        }
        out[j] = sum;
    };
    int j = first;
    for (; j < std::min(halfWidth, last + 1); ++j)
        sumOneBin(j);
    const __m128 clipLanes = _mm_set1_ps(clipOffsetDb);
    for (; j + 3 <= last && j + 3 + halfWidth <= topBin; j += 4)
    {
        const __m128 centre = _mm_loadu_ps(v + j);
        __m128 sum = _mm_setzero_ps();
        for (int d = 1; d <= halfWidth; ++d)
        {
            const __m128 w = _mm_set1_ps(weights.weight[(size_t) d]);
            const __m128 below = _mm_min_ps(_mm_sub_ps(_mm_loadu_ps(v + j - d), centre), clipLanes);
            const __m128 above = _mm_min_ps(_mm_sub_ps(_mm_loadu_ps(v + j + d), centre), clipLanes);
            sum = _mm_add_ps(sum, _mm_mul_ps(w, below));
            sum = _mm_add_ps(sum, _mm_mul_ps(w, above));
        }
        _mm_storeu_ps(out + j, sum);
    }
    for (; j <= last; ++j)
        sumOneBin(j);
#else
    // Distance by distance over all the bins, so that the inner loops walk neighbouring bins and vectorise.
    for (int j = first; j <= last; ++j)
        out[j] = 0.0f; // the centre's own deviation
    for (int d = 1; d <= halfWidth; ++d)
    {
        const float w = weights.weight[(size_t) d];
        for (int j = std::max(first, d); j <= last; ++j)
            out[j] += w * clip(v[j - d] - v[j]);
        for (int j = first, end = std::min(last, topBin - d); j <= end; ++j)
            out[j] += w * clip(v[j + d] - v[j]);
    }
#endif

    for (int k = first; k <= last; ++k)
        out[k] = v[k] + out[k] / weights.windowTotal(std::min(halfWidth, k), std::min(halfWidth, topBin - k));
}

template <size_t Size> void fillHannWindow(std::array<float, Size>& window)
{
    // Symmetric: both ends are exactly zero.
    const double denominator = static_cast<double>(Size - 1);
    for (size_t n = 0; n < Size; ++n)
        window[n] = static_cast<float>(0.5 - 0.5 * std::cos(twoPi * static_cast<double>(n) / denominator));
}

template <size_t BinCount>
void fillNominalFrequencies(std::array<float, BinCount>& binFrequencyHz, int fftSize, float sampleRate)
{
    for (size_t k = 0; k < BinCount; ++k)
        binFrequencyHz[k] = static_cast<float>(static_cast<double>(k) * sampleRate / fftSize);
}

// Windowed frame in time order (oldest sample first) into the transform buffers; returns the
// mean power of the unwindowed samples.
template <size_t Size>
double loadWindowedFrame(const std::array<float, Size>& ring, int ringPos, const std::array<float, Size>& window,
                         std::array<float, Size>& real, std::array<float, Size>& imag)
{
    const auto start = static_cast<size_t>(ringPos) & (Size - 1);
    const size_t firstPart = Size - start;
    double energy = 0.0;
    for (size_t n = 0; n < firstPart; ++n)
    {
        const float x = ring[start + n];
        energy += static_cast<double>(x) * x;
        real[n] = x * window[n];
    }
    for (size_t n = firstPart; n < Size; ++n)
    {
        const float x = ring[n - firstPart];
        energy += static_cast<double>(x) * x;
        real[n] = x * window[n];
    }
    imag.fill(0.0f);
    return energy / static_cast<double>(Size);
}

// Magnitudes in dB, and for loud enough bins the phase-vocoder frequency from the phase advance
// since the previous frame. Bins 0 .. topBin are analysed; the caller fills the rest.
template <size_t Size, size_t BinCount>
void analyseBins(const std::array<float, Size>& real, const std::array<float, Size>& imag, const FrameShape& shape,
                 float levelDb, int topBin, int hopSamples, float sampleRate, std::array<float, BinCount>& spectrumDb,
                 std::array<float, BinCount>& binFrequencyHz, std::array<float, BinCount>& binPhase, bool phaseValid)
{
    constexpr int fftSize = static_cast<int>(Size);
    constexpr int lastEligibleBin = fftSize / 2 - 1; // the DC and Nyquist bins have no usable phase
    const float thresholdDb = std::max(levelDb - shape.thresholdBelowLevelDb, shape.thresholdFloorDb);
    const double binWidthHz = static_cast<double>(sampleRate) / fftSize;
    const int hop = std::max(hopSamples, 1);
    const double minimumHz = 20.0;
    const double maximumHz = 0.48 * sampleRate;

    for (int k = 0; k <= topBin; ++k)
    {
        const auto bin = (size_t) k;
        const double re = real[bin];
        const double im = imag[bin];
        spectrumDb[bin] = powerToDb((re * re + im * im) * shape.powerScale);

        const double nominalHz = k * binWidthHz;
        double frequencyHz = nominalHz;
        if (k >= 1 && k <= lastEligibleBin && spectrumDb[bin] >= thresholdDb)
        {
            const double phase = std::atan2(im, re);
            const float previousPhase = binPhase[bin];
            if (phaseValid && std::isfinite(previousPhase))
            {
                // The bin centre's advance over one hop, k * 2 pi * hop / N, taken modulo 2 pi in
                // integers first: remainder() gives the same deviation and stays exact and fast.
                const double expectedAdvance = twoPi * ((k * hop) % fftSize) / fftSize;
                double deviation = remainderOfTwoPi(phase - previousPhase - expectedAdvance);
                if (!std::isfinite(deviation))
                    deviation = 0.0;
                frequencyHz = (deviation * fftSize / (hop * twoPi) + k) * binWidthHz;
                frequencyHz = std::min(std::max(frequencyHz, minimumHz), maximumHz);
            }
            binPhase[bin] = static_cast<float>(phase);
        }
        else
        {
            binPhase[bin] = notTracked;
        }
        binFrequencyHz[bin] = static_cast<float>(std::isfinite(frequencyHz) ? frequencyHz : nominalHz);
    }
}
} // namespace

void ResonanceSuppressorDSP::prepareSpectralFrontEnd()
{
    fillHannWindow(shortWindow);
    fillHannWindow(longWindow);
}

void ResonanceSuppressorDSP::resetSpectralFrontEnd()
{
    shortFftReal.fill(0.0f);
    shortFftImag.fill(0.0f);
    longFftReal.fill(0.0f);
    longFftImag.fill(0.0f);

    for (auto* spectrum : {&shortSpectrumDb, &shortLowerEnvelopeDb, &shortEnvelopeDb, &sidechainShortSpectrumDb,
                           &sidechainShortLowerEnvelopeDb, &sidechainShortEnvelopeDb})
        spectrum->fill(dbFloor);
    for (auto* spectrum : {&longSpectrumDb, &longLowerEnvelopeDb, &longEnvelopeDb, &sidechainLongSpectrumDb,
                           &sidechainLongLowerEnvelopeDb, &sidechainLongEnvelopeDb})
        spectrum->fill(dbFloor);

    shortBinPhase.fill(notTracked);
    sidechainShortBinPhase.fill(notTracked);
    longBinPhase.fill(notTracked);
    sidechainLongBinPhase.fill(notTracked);

    fillNominalFrequencies(shortBinFrequencyHz, shortFftSize, sampleRate);
    fillNominalFrequencies(sidechainShortBinFrequencyHz, shortFftSize, sampleRate);
    fillNominalFrequencies(longBinFrequencyHz, longFftSize, sampleRate);
    fillNominalFrequencies(sidechainLongBinFrequencyHz, longFftSize, sampleRate);

    shortPhaseValid = longPhaseValid = false;
    sidechainShortPhaseValid = sidechainLongPhaseValid = false;
}

float ResonanceSuppressorDSP::analyseRingMagnitude(const std::array<float, shortFftSize>& ring,
                                                   std::array<float, shortBinCount>& spectrumDb,
                                                   std::array<float, shortBinCount>& binFrequencyHz,
                                                   std::array<float, shortBinCount>& binPhase, bool& phaseValid)
{
    const double meanPower = loadWindowedFrame(ring, shortRingPos, shortWindow, shortFftReal, shortFftImag);
    shortFft.performForward(shortFftReal, shortFftImag);

    const float levelDb = powerToDb(meanPower);
    analyseBins(shortFftReal, shortFftImag, shortFrameShape, levelDb, shortBinCount - 1, analysisHopSamples, sampleRate,
                spectrumDb, binFrequencyHz, binPhase, phaseValid);
    phaseValid = true;
    return levelDb;
}

void ResonanceSuppressorDSP::estimateSpectralEnvelope(const std::array<float, shortBinCount>& spectrumDb,
                                                      std::array<float, shortBinCount>& lowerEnvelope,
                                                      std::array<float, shortBinCount>& envelope)
{
    constexpr int lastBin = shortBinCount - 1;

    // Lower envelope: the window widens with frequency from +-3 to +-42 bins, one step every 18 bins;
    // clipping each neighbour at 8 dB above the centre keeps a narrow peak from lifting its own envelope.
    for (int first = 0; first <= lastBin;)
    {
        const int widening = std::min(first / 18, 39);
        const int last = widening < 39 ? std::min(first + 17, lastBin) : lastBin;
        clippedNeighbourMean(spectrumDb, lowerEnvelope, first, last, lastBin, 3 + widening, 8.0f, shortLowerWeights);
        first = last + 1;
    }

    // Box smoothing through prefix sums, so its cost does not grow with the width.
    envelopePrefixSum[0] = 0.0;
    for (int j = 0; j <= lastBin; ++j)
        envelopePrefixSum[(size_t) j + 1] = envelopePrefixSum[(size_t) j] + lowerEnvelope[(size_t) j];

    for (int j = 0; j <= lastBin; ++j)
    {
        const int halfWidth = std::min(j / 14, 53) + 5;
        const int lo = std::max(j - halfWidth, 0);
        const int hi = std::min(j + halfWidth, lastBin);
        const double sum = envelopePrefixSum[(size_t) hi + 1] - envelopePrefixSum[(size_t) lo];
        envelope[(size_t) j] = static_cast<float>(sum / (hi - lo + 1));
    }
}

float ResonanceSuppressorDSP::analyseLongRingMagnitude(const std::array<float, longFftSize>& ring,
                                                       std::array<float, longBinCount>& spectrumDb,
                                                       std::array<float, longBinCount>& binFrequencyHz,
                                                       std::array<float, longBinCount>& binPhase, bool& phaseValid)
{
    const int topBin = std::min(std::max(maxLongBin, 1), longBinCount - 1);

    const double meanPower = loadWindowedFrame(ring, longRingPos, longWindow, longFftReal, longFftImag);
    longFft.performForward(longFftReal, longFftImag);

    const float levelDb = powerToDb(meanPower);
    analyseBins(longFftReal, longFftImag, longFrameShape, levelDb, topBin, longHopSamples, sampleRate, spectrumDb,
                binFrequencyHz, binPhase, phaseValid);

    // Above the top bin (7200 Hz) the long spectrum is not used: skip the dB and phase work.
    const double binWidthHz = static_cast<double>(sampleRate) / longFftSize;
    for (int k = topBin + 1; k < longBinCount; ++k)
    {
        spectrumDb[(size_t) k] = dbFloor;
        binPhase[(size_t) k] = notTracked;
        binFrequencyHz[(size_t) k] = static_cast<float>(k * binWidthHz);
    }
    phaseValid = true;
    return levelDb;
}

void ResonanceSuppressorDSP::estimateLongSpectralEnvelope(const std::array<float, longBinCount>& spectrumDb,
                                                          std::array<float, longBinCount>& lowerEnvelope,
                                                          std::array<float, longBinCount>& envelope)
{
    const int topBin = std::min(std::max(maxLongBin, 1), longBinCount - 1);
    const double binWidthHz = static_cast<double>(sampleRate) / longFftSize;

    // Runs of bins in one frequency band share their widths and offset.
    for (int first = 0; first <= topBin;)
    {
        const auto& band = longEnvelopeBandFor(first * binWidthHz);
        const int last = lastBinInSameBand(first, topBin, binWidthHz);
        clippedNeighbourMean(spectrumDb, lowerEnvelope, first, last, topBin, band.lowerHalfWidth, band.clipOffsetDb,
                             longLowerWeights);
        first = last + 1;
    }

    constexpr float noClip = std::numeric_limits<float>::infinity();
    for (int first = 0; first <= topBin;)
    {
        const auto& band = longEnvelopeBandFor(first * binWidthHz);
        const int last = lastBinInSameBand(first, topBin, binWidthHz);
        clippedNeighbourMean(lowerEnvelope, envelope, first, last, topBin, band.smoothingHalfWidth, noClip,
                             longSmoothingWeights);
        first = last + 1;
    }

    for (int k = topBin + 1; k < longBinCount; ++k)
    {
        lowerEnvelope[(size_t) k] = dbFloor;
        envelope[(size_t) k] = dbFloor;
    }
}
} // namespace orvane

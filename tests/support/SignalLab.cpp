/*
 * Builds repeatable test signals and measures how a processed signal's spectrum differs from its
 * input. The generators work in double precision and return float channels. A PowerSpectrum
 * averages windowed frames of a signal; bandPower sums its bins, and the change functions build on
 * each other from there, up to a sweep for the largest change away from given frequencies.
 * filterBankResponseDb takes the other route and computes the response from the engine's current
 * filter coefficients, with no audio involved.
 */
#include "support/SignalLab.h"

#include "engine/ResonanceSuppressorDSP.h"
#include "signals/SignalGenerators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>

namespace orvane::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// In-place radix-2 transform; the helper measures the engine, so it does not borrow the engine's.
void fftInPlace(std::vector<std::complex<double>>& x)
{
    // The size must be a power of two, because both the reordering and the doubling butterfly
    // lengths rely on it.
    const size_t n = x.size();
    // Puts the samples in bit-reversed order, with j counting in reversed bits beside i. For n =
    // 8, i = 1 gives j = 4 and i = 3 gives j = 6; swapping only when i < j keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * pi / (double) length);
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = x[i + k];
                const auto v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

using signals::whiteSample;

Channels scaledToPeak(const std::vector<std::vector<double>>& signal, double peak)
{
    double largest = 0.0;
    for (const auto& channel : signal)
        for (const double x : channel)
            largest = std::max(largest, std::abs(x));
    // One gain for all channels keeps their relative levels, and a silent signal keeps gain 1
    // instead of dividing by zero.
    const double gain = largest > 0.0 ? peak / largest : 1.0;
    Channels out(signal.size());
    for (size_t c = 0; c < signal.size(); ++c)
    {
        out[c].resize(signal[c].size());
        for (size_t i = 0; i < signal[c].size(); ++i)
            out[c][i] = (float) (signal[c][i] * gain);
    }
    return out;
}
} // namespace

std::vector<double> pinkNoise(int samples, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    signals::PinkNoise pink;
    std::vector<double> out((size_t) samples);
    for (auto& x : out)
        x = pink.next(whiteSample(generator));
    return out;
}

// Gives 0 to 1 for a burst that repeats each second, with raised-cosine edges of 10 ms. It reaches
// 0.5 at 0.005 s and 1 at 0.01 s, starts to fall at 0.25 s and is back to 0 at 0.26 s.
double burstPresence(double seconds)
{
    constexpr double period = 1.0, onTime = 0.25, edge = 0.01;
    const double t = std::fmod(seconds, period);
    const auto rise = [](double x) { return 0.5 - 0.5 * std::cos(pi * std::clamp(x, 0.0, 1.0)); };
    if (t < onTime)
        return rise(t / edge);
    return 1.0 - rise((t - onTime) / edge);
}

Channels resonantPinkNoise(int samples, double sampleRate, const std::vector<Resonance>& resonances, std::uint32_t seed,
                           double peak)
{
    std::vector<std::vector<double>> signal(2);
    for (size_t c = 0; c < signal.size(); ++c)
    {
        // A different seed per channel gives each its own noise, while the resonances are the same
        // in both.
        signal[c] = pinkNoise(samples, seed + 7919u * (std::uint32_t) c);
        for (const auto& resonance : resonances)
        {
            signals::PeakingResonator filter(resonance.frequencyHz, resonance.q, resonance.gainDb, sampleRate);
            for (int i = 0; i < samples; ++i)
            {
                auto& x = signal[c][(size_t) i];
                // The filter runs even where presence is 0, so its state follows the signal and
                // the resonance can fade in without a restart. Each resonance works on the output
                // of the one before.
                const double ringing = filter.process(x);
                const double presence = resonance.presence ? resonance.presence(i / sampleRate) : 1.0;
                x += (ringing - x) * presence;
            }
        }
    }
    return scaledToPeak(signal, peak);
}

Channels harmonicTone(int samples, double sampleRate, double fundamentalHz, int partialCount,
                      double fundamentalAmplitude, double noiseRms, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    // The phases are drawn once and shared, so the tone is identical in both channels and only the
    // noise differs.
    std::vector<double> phases((size_t) partialCount);
    for (auto& phase : phases)
        phase = pi * (whiteSample(generator) + 1.0);

    Channels out(2, std::vector<float>((size_t) samples));
    for (size_t c = 0; c < out.size(); ++c)
    {
        // Kellet's pink noise is about 0.1 RMS.
        const auto noise = pinkNoise(samples, seed + 104729u * (std::uint32_t)(c + 1));
        // Partial n has 1/n of the fundamental's amplitude. Nothing stops partials above half the
        // sample rate, which would alias, so the caller picks a count that fits. The sum is not
        // rescaled to a peak.
        for (int i = 0; i < samples; ++i)
        {
            double x = noise[(size_t) i] * noiseRms / 0.1;
            for (int n = 1; n <= partialCount; ++n)
                x += fundamentalAmplitude / n *
                     std::sin(2.0 * pi * fundamentalHz * n * i / sampleRate + phases[(size_t) n - 1]);
            out[c][(size_t) i] = (float) x;
        }
    }
    return out;
}

PowerSpectrum::PowerSpectrum(const Channels& signal, size_t start, size_t count, double rate, int size)
    : PowerSpectrum(signal, std::vector<Segment>{{start, count}}, rate, size)
{
}

PowerSpectrum::PowerSpectrum(const Channels& signal, const std::vector<Segment>& segments, double rate, int size)
    : sampleRate(rate), fftSize(size), power((size_t) size / 2 + 1, 0.0)
{
    std::vector<double> window((size_t) size);
    // Dividing by size, not size - 1, makes the window periodic, so frames half a window apart add
    // up to an even weight.
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos(2.0 * pi * i / size);

    std::vector<std::complex<double>> frame((size_t) size);
    int frames = 0;
    for (const auto& channel : signal)
        for (const auto& segment : segments)
        {
            const size_t end = std::min(channel.size(), segment.start + segment.count);
            // Only whole frames inside one segment count, and none spans two segments. With size
            // 1024, a segment of 2560 samples gives 4 frames, at offsets 0, 512, 1024 and 1536;
            // one shorter than 1024 gives none.
            for (size_t at = segment.start; at + (size_t) size <= end; at += (size_t) size / 2)
            {
                for (size_t i = 0; i < (size_t) size; ++i)
                    frame[i] = {channel[at + i] * window[i], 0.0};
                fftInPlace(frame);
                for (size_t k = 0; k < power.size(); ++k)
                    power[k] += std::norm(frame[k]);
                ++frames;
            }
        }
    // With no frame at all the spectrum stays zero. The window's gain is not divided out, so
    // compare only spectra of the same size.
    for (auto& p : power)
        p /= std::max(frames, 1);
}

double PowerSpectrum::bandPower(double lowHz, double highHz) const
{
    const auto last = (long) power.size() - 1;
    long first = std::clamp((long) std::ceil(lowHz / binHz()), 0L, last);
    long final = std::clamp((long) std::floor(highHz / binHz()), 0L, last);
    // A band that falls between two bins would be empty, so it takes the bin nearest its middle.
    // With bins 10 Hz apart, 41 to 47 Hz gives first = 5 and final = 4, and both become 4.
    if (final < first)
        first = final = std::clamp(std::lround(0.5 * (lowHz + highHz) / binHz()), 0L, last);
    double sum = 0.0;
    for (long k = first; k <= final; ++k)
        sum += power[(size_t) k];
    return sum;
}

double bandChangeDb(const PowerSpectrum& input, const PowerSpectrum& output, double lowHz, double highHz)
{
    const double in = input.bandPower(lowHz, highHz);
    const double out = output.bandPower(lowHz, highHz);
    // The floors keep the result finite, and silence on both sides reads as 0 dB. A fall to a
    // quarter of the power gives about -6 dB.
    return 10.0 * std::log10(std::max(out, 1e-30) / std::max(in, 1e-30));
}

double changeAroundDb(const PowerSpectrum& input, const PowerSpectrum& output, double centreHz, double widthOct)
{
    // Half the width goes to each side on a log scale: one octave around 1000 Hz runs from about
    // 707 to 1414 Hz.
    const double half = std::pow(2.0, 0.5 * widthOct);
    return bandChangeDb(input, output, centreHz / half, centreHz * half);
}

CollateralChange largestChangeAway(const PowerSpectrum& input, const PowerSpectrum& output,
                                   const std::vector<double>& excludedHz, double excludeOct, double lowHz,
                                   double highHz)
{
    constexpr double bandOct = 1.0 / 6.0, stepOct = 1.0 / 24.0;
    CollateralChange worst;
    // lowHz must be above zero, because the sweep moves by multiplying and would never leave 0.
    for (double centre = lowHz; centre <= highHz; centre *= std::pow(2.0, stepOct))
    {
        // The extra half band keeps the whole measured band, not just its centre, outside the
        // excluded zone: with excludeOct 0.5, centres must be at least 0.583 octaves away.
        const bool clear =
            std::all_of(excludedHz.begin(), excludedHz.end(),
                        [&](double f) { return std::abs(std::log2(centre / f)) >= excludeOct + 0.5 * bandOct; });
        if (!clear)
            continue;
        const double change = changeAroundDb(input, output, centre, bandOct);
        // Compares sizes but stores the signed change, so a cut stays negative. If no centre is
        // clear, the default result is returned.
        if (std::abs(change) > std::abs(worst.worstDb))
            worst = {change, centre};
    }
    return worst;
}

double filterBankResponseDb(const ResonanceSuppressorDSP& engine, double frequencyHz, double sampleRate)
{
    const double omega = 2.0 * pi * frequencyHz / sampleRate;
    // Evaluates each biquad at this point on the unit circle, with its leading denominator
    // coefficient taken as 1.
    const std::complex<double> z1 = std::polar(1.0, -omega), z2 = z1 * z1;
    double db = 0.0;
    // The filters act in series, so their decibels add; with no band engaged the response is 0 dB.
    for (int e = 0; e < engine.engagedBandCount; ++e)
    {
        const auto& f = engine.bandFilters[0][(size_t) engine.engagedBands[(size_t) e]];
        const auto h =
            ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2) / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
        db += 20.0 * std::log10(std::max(std::abs(h), 1e-12));
    }
    return db;
}

double energy(const Channels& signal, size_t start, size_t count)
{
    double sum = 0.0;
    // The range is cut at each channel's end, so a start beyond it adds nothing.
    for (const auto& channel : signal)
        for (size_t i = start; i < std::min(channel.size(), start + count); ++i)
            sum += (double) channel[i] * channel[i];
    return sum;
}
} // namespace orvane::test

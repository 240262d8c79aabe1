#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__APPLE__)
#include <Accelerate/Accelerate.h>
#endif

namespace orvane
{
// Fixed-size complex forward transform, unscaled: X[k] = sum x[n] e^(-2 pi i n k / Size).
// Uses vDSP where the platform has it, otherwise the radix-2 transform below.
template <int Log2Size, int Size> class Radix2FFTImpl
{
    static_assert((1 << Log2Size) == Size, "Size must be 2^Log2Size");
    static_assert(Size >= 4, "the first pass does two stages at once");

  public:
    using Buffer = std::array<float, static_cast<std::size_t>(Size)>;

    Radix2FFTImpl()
    {
#if defined(__APPLE__)
        platformSetup = vDSP_create_fftsetup(Log2Size, kFFTRadix2);
#endif
        // Tables are always built so the own transform is ready if the platform one is absent.
        for (int i = 0; i < Size; ++i)
        {
            int reversed = 0;
            for (int bit = 0; bit < Log2Size; ++bit)
                if (i & (1 << bit))
                    reversed |= 1 << (Log2Size - 1 - bit);
            bitReverse[(size_t) i] = reversed;
        }
        for (int k = 0; k < Size / 2; ++k)
        {
            const double angle = -2.0 * pi * k / Size;
            twiddleCos[(size_t) k] = static_cast<float>(std::cos(angle));
            twiddleSin[(size_t) k] = static_cast<float>(std::sin(angle));
        }
        // Stage with half-size h (h < Size / 2) keeps its h twiddles contiguous at [h, 2h), so the
        // butterfly loops read them in order and vectorise; the last stage reads twiddleCos/Sin.
        for (int half = 1; half < Size / 2; half <<= 1)
            for (int k = 0; k < half; ++k)
            {
                stageTwiddleCos[(size_t) half + (size_t) k] = twiddleCos[(size_t) k * (size_t) (Size / (2 * half))];
                stageTwiddleSin[(size_t) half + (size_t) k] = twiddleSin[(size_t) k * (size_t) (Size / (2 * half))];
            }
    }

    ~Radix2FFTImpl()
    {
#if defined(__APPLE__)
        if (platformSetup != nullptr)
            vDSP_destroy_fftsetup(platformSetup);
#endif
    }

    Radix2FFTImpl(const Radix2FFTImpl&) = delete;
    Radix2FFTImpl& operator=(const Radix2FFTImpl&) = delete;

    void performForward(Buffer& real, Buffer& imag) const
    {
#if defined(__APPLE__)
        if (platformSetup != nullptr)
        {
            DSPSplitComplex split{real.data(), imag.data()};
            vDSP_fft_zip(platformSetup, &split, 1, Log2Size, kFFTDirection_Forward);
            return;
        }
#endif
        performOwnForward(real, imag);
    }

    // The engine's own transform, also used to check a platform transform: bit-reversal permutation,
    // then iterative decimation-in-time radix-2 butterflies.
    void performOwnForward(Buffer& real, Buffer& imag) const
    {
        for (int i = 0; i < Size; ++i)
        {
            const int j = bitReverse[(size_t) i];
            if (i < j)
            {
                std::swap(real[(size_t) i], real[(size_t) j]);
                std::swap(imag[(size_t) i], imag[(size_t) j]);
            }
        }

        float* re = real.data();
        float* im = imag.data();

        // The first two stages have the twiddles 1 and -i: one multiplication-free pass.
        for (int b = 0; b < Size; b += 4)
        {
            const float sum01Re = re[b] + re[b + 1], sum01Im = im[b] + im[b + 1];
            const float diff01Re = re[b] - re[b + 1], diff01Im = im[b] - im[b + 1];
            const float sum23Re = re[b + 2] + re[b + 3], sum23Im = im[b + 2] + im[b + 3];
            const float diff23Re = re[b + 2] - re[b + 3], diff23Im = im[b + 2] - im[b + 3];
            re[b] = sum01Re + sum23Re;
            im[b] = sum01Im + sum23Im;
            re[b + 2] = sum01Re - sum23Re;
            im[b + 2] = sum01Im - sum23Im;
            // -i * (diff23Re + i diff23Im) = diff23Im - i diff23Re
            re[b + 1] = diff01Re + diff23Im;
            im[b + 1] = diff01Im - diff23Re;
            re[b + 3] = diff01Re - diff23Im;
            im[b + 3] = diff01Im + diff23Re;
        }

        for (int half = 4; half < Size; half <<= 1)
        {
            const bool lastStage = half == Size / 2;
            const float* c = lastStage ? twiddleCos.data() : stageTwiddleCos.data() + half;
            const float* d = lastStage ? twiddleSin.data() : stageTwiddleSin.data() + half;
            for (int b = 0; b < Size; b += 2 * half)
                butterflies(re + b, im + b, re + b + half, im + b + half, c, d, half);
        }
    }

    bool hasPlatformTransform() const
    {
        return platformSetup != nullptr;
    }

  private:
    static constexpr double pi = 3.14159265358979323846;

    // The top and bottom halves never overlap each other or the twiddles; saying so lets the loop vectorise.
    static void butterflies(float* __restrict topRe, float* __restrict topIm, float* __restrict bottomRe,
                            float* __restrict bottomIm, const float* __restrict c, const float* __restrict d, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            const float tr = c[k] * bottomRe[k] - d[k] * bottomIm[k];
            const float ti = c[k] * bottomIm[k] + d[k] * bottomRe[k];
            bottomRe[k] = topRe[k] - tr;
            bottomIm[k] = topIm[k] - ti;
            topRe[k] += tr;
            topIm[k] += ti;
        }
    }

#if defined(__APPLE__)
    FFTSetup platformSetup = nullptr;
#else
    void* platformSetup = nullptr;
#endif
    std::array<int, static_cast<std::size_t>(Size)> bitReverse{};
    std::array<float, static_cast<std::size_t>(Size / 2)> twiddleCos{};
    std::array<float, static_cast<std::size_t>(Size / 2)> twiddleSin{};
    std::array<float, static_cast<std::size_t>(Size / 2)> stageTwiddleCos{};
    std::array<float, static_cast<std::size_t>(Size / 2)> stageTwiddleSin{};
};
} // namespace orvane

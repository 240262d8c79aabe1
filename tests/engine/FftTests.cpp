#include "engine/Radix2FFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Spectrum = std::vector<std::complex<double>>;

template <size_t Size> void fillRandom(std::array<float, Size>& real, std::array<float, Size>& imag, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (size_t n = 0; n < Size; ++n)
    {
        real[n] = value(generator);
        imag[n] = value(generator);
    }
}

// Direct O(N^2) forward DFT in double precision; the phase index n*k is reduced modulo N exactly.
template <size_t Size> Spectrum directDft(const std::array<float, Size>& real, const std::array<float, Size>& imag)
{
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> rootOfUnity(Size);
    for (size_t m = 0; m < Size; ++m)
        rootOfUnity[m] = std::polar(1.0, -2.0 * pi * static_cast<double>(m) / Size);

    Spectrum result(Size);
    for (size_t k = 0; k < Size; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < Size; ++n)
            sum += std::complex<double>(real[n], imag[n]) * rootOfUnity[(n * k) % Size];
        result[k] = sum;
    }
    return result;
}

template <size_t Size>
double maxDeviation(const std::array<float, Size>& real, const std::array<float, Size>& imag, const Spectrum& expected)
{
    double worst = 0.0;
    for (size_t k = 0; k < Size; ++k)
        worst = std::max(worst, std::abs(std::complex<double>(real[k], imag[k]) - expected[k]));
    return worst;
}

template <typename Fft> class FftTest : public ::testing::Test
{
};

template <int Log2Size, int Size> struct FftSize
{
    using Transform = orvane::Radix2FFTImpl<Log2Size, Size>;
    static constexpr size_t size = static_cast<size_t>(Size);
};
using FftSizes = ::testing::Types<FftSize<11, 2048>, FftSize<12, 4096>>;
TYPED_TEST_SUITE(FftTest, FftSizes);

// Unit-amplitude random complex input: bins reach about 100 to 140 in magnitude, and single-precision
// rounding over 11 or 12 stages stays near 2e-5. The tolerance, 1e-4 absolute (under 1e-6 of the largest
// bin), is far below any indexing, sign or twiddle fault, which shows up at the order of the bins.
constexpr double dftTolerance = 1.0e-4;

TYPED_TEST(FftTest, ForwardTransformMatchesDirectDft)
{
    constexpr size_t size = TypeParam::size;
    auto fft = std::make_unique<typename TypeParam::Transform>();
    for (unsigned seed : {1u, 2u, 3u})
    {
        std::array<float, size> real{}, imag{};
        fillRandom(real, imag, seed);
        const Spectrum expected = directDft(real, imag);

        auto ownReal = real, ownImag = imag;
        fft->performOwnForward(ownReal, ownImag);
        EXPECT_LT(maxDeviation(ownReal, ownImag, expected), dftTolerance) << "own transform, seed " << seed;

        fft->performForward(real, imag);
        EXPECT_LT(maxDeviation(real, imag, expected), dftTolerance) << "engine transform, seed " << seed;
    }
}

// Single complex exponentials e^(+2 pi i m n / N) land in bin m with height N: the forward sign and the
// absence of scaling, at the edges of the index range and in between.
TYPED_TEST(FftTest, ComplexExponentialLandsInItsBinUnscaled)
{
    constexpr size_t size = TypeParam::size;
    auto fft = std::make_unique<typename TypeParam::Transform>();
    const double pi = 3.14159265358979323846;
    for (size_t bin : {size_t{0}, size_t{1}, size / 4 + 3, size / 2, size - 1})
    {
        std::array<float, size> real{}, imag{};
        for (size_t n = 0; n < size; ++n)
        {
            const double angle = 2.0 * pi * static_cast<double>((n * bin) % size) / size;
            real[n] = static_cast<float>(std::cos(angle));
            imag[n] = static_cast<float>(std::sin(angle));
        }
        fft->performForward(real, imag);
        const double tolerance = 1.0e-6 * static_cast<double>(size);
        for (size_t k = 0; k < size; ++k)
        {
            const double expected = k == bin ? static_cast<double>(size) : 0.0;
            ASSERT_NEAR(real[k], expected, tolerance) << "bin " << bin << ", k " << k;
            ASSERT_NEAR(imag[k], 0.0, tolerance) << "bin " << bin << ", k " << k;
        }
    }
}

// Where a platform transform exists it must agree with the engine's own one.
TYPED_TEST(FftTest, PlatformTransformMatchesOwnTransform)
{
    constexpr size_t size = TypeParam::size;
    auto fft = std::make_unique<typename TypeParam::Transform>();
    if (!fft->hasPlatformTransform())
        GTEST_SKIP() << "no platform transform on this system; the own transform is the only one";

    std::array<float, size> real{}, imag{};
    fillRandom(real, imag, 9);
    auto ownReal = real, ownImag = imag;
    fft->performOwnForward(ownReal, ownImag);
    fft->performForward(real, imag);

    Spectrum own(size);
    for (size_t k = 0; k < size; ++k)
        own[k] = {ownReal[k], ownImag[k]};
    EXPECT_LT(maxDeviation(real, imag, own), dftTolerance);
}
} // namespace

#include "dsp/fft/ComplexMultiplyAccumulate.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

using Orvanta::dsp::ComplexMultiplyAccumulate;

TEST(ComplexMultiplyAccumulate, CountZeroLeavesTheAccumulatorAlone)
{
    const std::vector<float> x = {1, 2, 3, 4};
    const std::vector<float> y = {5, 6, 7, 8};
    std::vector<float> acc = {9, 10, 11, 12};
    EXPECT_EQ(ComplexMultiplyAccumulate(x.data(), y.data(), acc.data(), 0), x.data());
    EXPECT_EQ(acc, (std::vector<float>{9, 10, 11, 12}));
}

TEST(ComplexMultiplyAccumulate, UnitSpectrumAddsTheOtherOne)
{
    std::vector<float> x(16);
    for (size_t i = 0; i < x.size(); i += 2)
        x[i] = 1.0f;
    std::vector<float> y(16), acc(16, 0.5f);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = float(i) - 7.0f;
    EXPECT_EQ(ComplexMultiplyAccumulate(x.data(), y.data(), acc.data(), 16), x.data() + 16);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ(acc[i], y[i] + 0.5f);
}

TEST(ComplexMultiplyAccumulate, AddsTheComplexProductOfEveryBin)
{
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> distribution(-2.0f, 2.0f);
    const size_t count = 4 * 33;
    std::vector<float> x(count), y(count), acc(count);
    for (size_t i = 0; i < count; ++i)
    {
        x[i] = distribution(generator);
        y[i] = distribution(generator);
        acc[i] = distribution(generator);
    }
    const std::vector<float> before = acc;
    ComplexMultiplyAccumulate(x.data(), y.data(), acc.data(), count);
    for (size_t k = 0; k < count / 2; ++k)
    {
        const std::complex<double> expected = std::complex<double>(before[2 * k], before[2 * k + 1]) +
                                              std::complex<double>(x[2 * k], x[2 * k + 1]) *
                                                  std::complex<double>(y[2 * k], y[2 * k + 1]);
        EXPECT_NEAR(acc[2 * k], expected.real(), 1e-5);
        EXPECT_NEAR(acc[2 * k + 1], expected.imag(), 1e-5);
    }
}

#pragma once
// IIR sections in transposed direct form II with coefficients shared by the
// channels that run them, and the analogue designs the modulation effects
// map through the bilinear transform.

#include <array>
#include <cstddef>

namespace Orvanta::dsp
{

// y = b0 x + s1; s_i = b_i x - a_i y + s_(i+1), the last without successor.
template <size_t Order>
struct FilterSection
{
    using State = std::array<float, Order>;

    std::array<float, Order + 1> mB{};
    // a1 .. aN (a0 is 1).
    std::array<float, Order> mA{};

    float Run(float x, State& s) const
    {
        const float y = mB[0] * x + s[0];
        for (size_t i = 0; i + 1 < Order; ++i)
            s[i] = mB[i + 1] * x - mA[i] * y + s[i + 1];
        s[Order - 1] = mB[Order] * x - mA[Order - 1] * y;
        return y;
    }
};

// One-pole high-pass from the bilinear transform without pre-warping, k being
// fs times the analogue time constant (fs / (2 pi fc) for a corner fc).
inline FilterSection<1> OnePoleHighPass(double k)
{
    FilterSection<1> section;
    section.mB[0] = static_cast<float>(k / (1.0 + k));
    section.mB[1] = -section.mB[0];
    section.mA[0] = static_cast<float>((1.0 - k) / (1.0 + k));
    return section;
}

// One-pole low-pass, e being tan(pi fc / fs) for a pre-warped corner fc (or
// 1 / k for a time constant k as above).
inline FilterSection<1> OnePoleLowPass(double e)
{
    FilterSection<1> section;
    section.mB[0] = section.mB[1] = static_cast<float>(e / (1.0 + e));
    section.mA[0] = static_cast<float>((e - 1.0) / (e + 1.0));
    return section;
}

// The bilinear transform s = g (1 - 1/z) / (1 + 1/z) of the all-pole
// prototype gain / (1 + c1 s + ... + cN s^N), normalized so that a0 = 1.
template <size_t Order>
FilterSection<Order> BilinearAllPole(double gain, const std::array<double, Order>& c, double g)
{
    std::array<double, Order + 1> numerator{};
    std::array<double, Order + 1> denominator{};
    // (1 + 1/z)^(N - k) (1 - 1/z)^k as polynomials in 1/z.
    auto product = [](size_t minus) {
        std::array<double, Order + 1> poly{};
        poly[0] = 1.0;
        for (size_t factor = 0; factor < Order; ++factor)
        {
            const double sign = factor < minus ? -1.0 : 1.0;
            for (size_t i = Order; i > 0; --i)
                poly[i] += sign * poly[i - 1];
        }
        return poly;
    };
    const std::array<double, Order + 1> plain = product(0);
    for (size_t i = 0; i <= Order; ++i)
    {
        numerator[i] = gain * plain[i];
        denominator[i] = plain[i];
    }
    double power = 1.0;
    for (size_t k = 1; k <= Order; ++k)
    {
        power *= g;
        const std::array<double, Order + 1> term = product(k);
        for (size_t i = 0; i <= Order; ++i)
            denominator[i] += c[k - 1] * power * term[i];
    }
    FilterSection<Order> section;
    for (size_t i = 0; i <= Order; ++i)
        section.mB[i] = static_cast<float>(numerator[i] / denominator[0]);
    for (size_t i = 1; i <= Order; ++i)
        section.mA[i - 1] = static_cast<float>(denominator[i] / denominator[0]);
    return section;
}

} // namespace Orvanta::dsp

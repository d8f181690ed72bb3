#include "tables/OversamplingDesigns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

namespace
{

using Orvanta::dsp::ConvolverOversamplingDesigns;
using Orvanta::dsp::DistortionOversamplingDesigns;
using Orvanta::dsp::OversamplingFilterDesign;

using Complex = std::complex<double>;

// Response in dB at f, a fraction of the low rate, for a design running at F times that rate.
double ResponseDb(const OversamplingFilterDesign& design, int factor, double f)
{
    const double omega = 2.0 * std::numbers::pi * f / factor;
    const Complex z1 = std::polar(1.0, -omega);
    const Complex z2 = z1 * z1;
    const std::span<const float> b1 = design.Numerator();
    const std::span<const float> a = design.Denominator();
    Complex h = design.mGain;
    for (size_t k = 0; k < b1.size(); ++k)
        h *= (1.0 + double(b1[k]) * z1 + z2) / (1.0 + double(a[2 * k]) * z1 + double(a[2 * k + 1]) * z2);
    return 20.0 * std::log10(std::abs(h));
}

// First frequency above from where the response falls through level dB.
double CrossingBelow(const OversamplingFilterDesign& design, int factor, double level, double from)
{
    const double step = 1e-5;
    for (double f = from; f < factor / 2.0; f += step)
        if (ResponseDb(design, factor, f) < level)
            return f;
    return -1.0;
}

// Pass-band maxima between 0 and edge (fractions of the low rate).
std::vector<double> PeakLevels(const OversamplingFilterDesign& design, int factor, double edge)
{
    std::vector<double> peaks;
    const double step = 1e-5;
    double before = ResponseDb(design, factor, 0.0);
    double here = ResponseDb(design, factor, step);
    for (double f = 2 * step; f < edge; f += step)
    {
        const double next = ResponseDb(design, factor, f);
        if (here > before && here >= next)
            peaks.push_back(here);
        before = here;
        here = next;
    }
    return peaks;
}

// The section recurrence, transposed direct form II with unit outer numerator
// coefficients, over one state pair per section.
class SectionCascade
{
public:
    explicit SectionCascade(const OversamplingFilterDesign& design)
        : mDesign(design)
        , mStates(2 * design.mSectionCount, 0.0f)
    {
    }

    float Step(float x)
    {
        for (uint32_t k = 0; k < mDesign.mSectionCount; ++k)
        {
            float& s1 = mStates[2 * k];
            float& s2 = mStates[2 * k + 1];
            const float y = x + s1;
            s1 = mDesign.mNumerator[k] * x - mDesign.mDenominator[2 * k] * y + s2;
            s2 = x - mDesign.mDenominator[2 * k + 1] * y;
            x = y;
        }
        return x;
    }

private:
    OversamplingFilterDesign mDesign;
    std::vector<float> mStates;
};

// n low-rate samples to n * F: each input times F * g at every F-th position, then filtered.
std::vector<float> UpSample(const OversamplingFilterDesign& design, int factor, const std::vector<float>& input)
{
    SectionCascade cascade(design);
    const float upGain = static_cast<float>(factor) * design.mGain;
    std::vector<float> output(input.size() * factor, 0.0f);
    for (size_t j = 0; j < input.size(); ++j)
        output[j * factor] = input[j] * upGain;
    for (float& sample : output)
        sample = cascade.Step(sample);
    return output;
}

// n * F high-rate samples to n: every sample times g filtered, the first of each group kept.
std::vector<float> DownSample(const OversamplingFilterDesign& design, int factor, const std::vector<float>& input)
{
    SectionCascade cascade(design);
    std::vector<float> output(input.size() / factor);
    for (size_t j = 0; j < output.size(); ++j)
        for (int i = 0; i < factor; ++i)
        {
            const float y = cascade.Step(input[j * factor + i] * design.mGain);
            if (i == 0)
                output[j] = y;
        }
    return output;
}

double RmsDb(const std::vector<float>& signal, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < signal.size(); ++i)
        sum += double(signal[i]) * signal[i];
    return 10.0 * std::log10(sum / double(signal.size() - from) + 1e-300);
}

std::vector<float> Sine(double cyclesPerSample, size_t count)
{
    std::vector<float> signal(count);
    for (size_t i = 0; i < count; ++i)
        signal[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * double(i)));
    return signal;
}

TEST(OversamplingDesigns, MapsHoldTheirFactorsInRisingOrder)
{
    std::vector<int32_t> convolver;
    for (const auto& entry : ConvolverOversamplingDesigns.Entries())
        convolver.push_back(entry.mFactor);
    std::vector<int32_t> distortion;
    for (const auto& entry : DistortionOversamplingDesigns.Entries())
        distortion.push_back(entry.mFactor);
    EXPECT_EQ((std::vector<int32_t>{2, 4, 6, 8}), convolver);
    EXPECT_EQ((std::vector<int32_t>{2, 4, 6, 8, 16, 32}), distortion);

    EXPECT_EQ(2u, ConvolverOversamplingDesigns.At(2).mSectionCount);
    for (int32_t factor : {4, 6, 8})
        EXPECT_EQ(4u, ConvolverOversamplingDesigns.At(factor).mSectionCount) << factor;
    for (int32_t factor : distortion)
        EXPECT_EQ(8u, DistortionOversamplingDesigns.At(factor).mSectionCount) << factor;
}

TEST(OversamplingDesigns, ConvolverLookupOfAMissingFactorThrowsOutOfRange)
{
    for (int32_t factor : {0, 1, 3, 16, -2})
    {
        EXPECT_EQ(nullptr, ConvolverOversamplingDesigns.Find(factor));
        EXPECT_THROW(ConvolverOversamplingDesigns.At(factor), std::out_of_range) << factor;
    }
    try
    {
        ConvolverOversamplingDesigns.At(3);
        FAIL();
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ("invalid unordered_map<K, T> key", error.what());
    }
}

TEST(OversamplingDesigns, DistortionFactorsAreClampedAndFallBackToSilence)
{
    EXPECT_EQ(&DistortionOversamplingDesigns.At(32), &Orvanta::dsp::DistortionOversamplingDesignFor(40));
    EXPECT_EQ(&DistortionOversamplingDesigns.At(32), &Orvanta::dsp::DistortionOversamplingDesignFor(UINT32_MAX));
    EXPECT_EQ(&DistortionOversamplingDesigns.At(2), &Orvanta::dsp::DistortionOversamplingDesignFor(2));
    for (uint32_t factor : {0u, 1u, 3u, 12u, 31u})
    {
        const OversamplingFilterDesign& design = Orvanta::dsp::DistortionOversamplingDesignFor(factor);
        EXPECT_EQ(&Orvanta::dsp::FallbackOversamplingDesign, &design) << factor;
    }

    const OversamplingFilterDesign& fallback = Orvanta::dsp::FallbackOversamplingDesign;
    EXPECT_EQ(1u, fallback.mSectionCount);
    const std::vector<float> ones(64, 1.0f);
    for (float sample : UpSample(fallback, 3, ones))
        ASSERT_EQ(0.0f, sample);
    for (float sample : DownSample(fallback, 3, std::vector<float>(192, 1.0f)))
        ASSERT_EQ(0.0f, sample);
}

TEST(OversamplingDesigns, EveryDesignPassesZeroFrequencyAtUnity)
{
    for (const auto* map : {&ConvolverOversamplingDesigns, &DistortionOversamplingDesigns})
        for (const auto& entry : map->Entries())
        {
            const double gain = std::pow(10.0, ResponseDb(*entry.mDesign, entry.mFactor, 0.0) / 20.0);
            EXPECT_NEAR(1.0, gain, 1e-5) << "factor " << entry.mFactor;
        }
}

TEST(OversamplingDesigns, ConvolverFactorTwoRipplesToTheEdgeAndNullsAtTheHighNyquist)
{
    const OversamplingFilterDesign& design = ConvolverOversamplingDesigns.At(2);
    const std::vector<double> peaks = PeakLevels(design, 2, 0.4535);
    ASSERT_EQ(2u, peaks.size());
    for (double peak : peaks)
        EXPECT_NEAR(1.0, peak, 0.02);
    EXPECT_NEAR(1.0, ResponseDb(design, 2, 0.203), 0.02);
    EXPECT_NEAR(1.0, ResponseDb(design, 2, 0.429), 0.02);
    EXPECT_NEAR(0.0, ResponseDb(design, 2, 0.4535), 0.02);
    EXPECT_NEAR(0.476, CrossingBelow(design, 2, -3.0, 0.4535), 0.001);
    EXPECT_NEAR(-7.2, ResponseDb(design, 2, 0.5), 0.05);
    EXPECT_LT(ResponseDb(design, 2, 1.0), -150.0);
}

TEST(OversamplingDesigns, ConvolverHigherFactorsRippleToTheEdgeAndFallBeyondIt)
{
    struct Case
    {
        int factor;
        double minus3Db;
        double atHalf;
    };
    for (const Case& c : {Case{4, 0.4612, -19.9}, Case{6, 0.4615, -19.0}, Case{8, 0.4617, -18.7}})
    {
        const OversamplingFilterDesign& design = ConvolverOversamplingDesigns.At(c.factor);
        const std::vector<double> peaks = PeakLevels(design, c.factor, 0.4535);
        ASSERT_EQ(4u, peaks.size()) << c.factor;
        for (double peak : peaks)
            EXPECT_NEAR(1.0, peak, 0.02) << c.factor;
        EXPECT_NEAR(0.0, ResponseDb(design, c.factor, 0.4535), 0.02) << c.factor;
        EXPECT_NEAR(c.minus3Db, CrossingBelow(design, c.factor, -3.0, 0.4535), 0.0002) << c.factor;
        EXPECT_NEAR(c.atHalf, ResponseDb(design, c.factor, 0.5), 0.05) << c.factor;
    }
}

TEST(OversamplingDesigns, DistortionDesignsFallMonotonicallyAndStayBelowMinus100DbFromTheStopEdge)
{
    struct Case
    {
        int factor;
        double minus3Db;
    };
    for (const Case& c :
         {Case{2, 0.471}, Case{4, 0.437}, Case{6, 0.431}, Case{8, 0.428}, Case{16, 0.426}, Case{32, 0.426}})
    {
        const OversamplingFilterDesign& design = DistortionOversamplingDesigns.At(c.factor);
        EXPECT_NEAR(c.minus3Db, CrossingBelow(design, c.factor, -3.0, 0.0), 0.0006) << c.factor;

        // Monotonic to within the rounding of the stored floats.
        double before = ResponseDb(design, c.factor, 0.0);
        for (double f = 0.001; f < c.minus3Db; f += 0.001)
        {
            const double level = ResponseDb(design, c.factor, f);
            ASSERT_LE(level, before + 1e-6) << "factor " << c.factor << " at " << f;
            before = level;
        }
        double worst = -1000.0;
        for (double f = 5.0 / 9.0; f <= c.factor / 2.0; f += 1e-4)
            worst = std::max(worst, ResponseDb(design, c.factor, f));
        // 100 dB down, to the rounding of the stored floats.
        EXPECT_LE(worst, -99.99) << c.factor;
    }

    const OversamplingFilterDesign& two = DistortionOversamplingDesigns.At(2);
    EXPECT_NEAR(-0.1, ResponseDb(two, 2, 0.446), 0.02);
    EXPECT_NEAR(-21.3, ResponseDb(two, 2, 0.5), 0.05);
}

// The stored coefficients against the design rules, derived here in double.
struct DerivedSection
{
    double b1;
    double a1;
    double a2;
};

Complex Bilinear(Complex s)
{
    return (2.0 + s) / (2.0 - s);
}

std::vector<DerivedSection> DeriveChebyshevOne(int order, int factor)
{
    const double edge = 2.0 * std::tan(std::numbers::pi * (20.0 / 44.1) / factor);
    const double epsilon = std::sqrt(std::pow(10.0, 0.1) - 1.0);
    const double mu = std::asinh(1.0 / epsilon) / order;
    std::vector<DerivedSection> sections;
    for (int k = 0; k < order / 2; ++k)
    {
        const double theta = std::numbers::pi * (2 * k + 1) / (2.0 * order);
        const Complex pole =
            Bilinear(edge * Complex(-std::sinh(mu) * std::sin(theta), std::cosh(mu) * std::cos(theta)));
        sections.push_back({2.0, -2.0 * pole.real(), std::norm(pole)});
    }
    std::sort(sections.begin(), sections.end(), [](const auto& x, const auto& y) { return x.a2 > y.a2; });
    return sections;
}

std::vector<DerivedSection> DeriveChebyshevTwo(int order, double attenuationDb, int factor)
{
    const double edge = 2.0 * std::tan(std::numbers::pi * (5.0 / 9.0) / factor);
    const double epsilon = 1.0 / std::sqrt(std::pow(10.0, attenuationDb / 10.0) - 1.0);
    const double mu = std::asinh(1.0 / epsilon) / order;
    std::vector<DerivedSection> poles;
    std::vector<double> zeroAngles;
    for (int k = 0; k < order / 2; ++k)
    {
        const double theta = std::numbers::pi * (2 * k + 1) / (2.0 * order);
        const Complex pole =
            Bilinear(edge / Complex(-std::sinh(mu) * std::sin(theta), std::cosh(mu) * std::cos(theta)));
        poles.push_back({0.0, -2.0 * pole.real(), std::norm(pole)});
        zeroAngles.push_back(2.0 * std::atan(edge / std::cos(theta) / 2.0));
    }
    std::sort(poles.begin(), poles.end(), [](const auto& x, const auto& y) { return x.a2 < y.a2; });
    std::sort(zeroAngles.begin(), zeroAngles.end(), std::greater<>());
    for (size_t k = 0; k < poles.size(); ++k)
        poles[k].b1 = -2.0 * std::cos(zeroAngles[k]);
    return poles;
}

double GainForUnityAtZero(const std::vector<DerivedSection>& sections)
{
    double gain = 1.0;
    for (const DerivedSection& s : sections)
        gain *= (1.0 + s.a1 + s.a2) / (2.0 + s.b1);
    return gain;
}

void ExpectMatches(const std::vector<DerivedSection>& derived, const OversamplingFilterDesign& design, int factor)
{
    ASSERT_EQ(derived.size(), design.mSectionCount) << factor;
    EXPECT_NEAR(1.0, design.mGain / GainForUnityAtZero(derived), 2e-5) << "gain, factor " << factor;
    for (size_t k = 0; k < derived.size(); ++k)
    {
        EXPECT_NEAR(derived[k].b1, design.mNumerator[k], 3e-6) << "b1 of " << k << ", factor " << factor;
        EXPECT_NEAR(derived[k].a1, design.mDenominator[2 * k], 3e-6) << "a1 of " << k << ", factor " << factor;
        EXPECT_NEAR(derived[k].a2, design.mDenominator[2 * k + 1], 3e-6) << "a2 of " << k << ", factor " << factor;
    }
}

TEST(OversamplingDesigns, StoredCoefficientsFollowTheirDesignRules)
{
    for (const auto& entry : ConvolverOversamplingDesigns.Entries())
        ExpectMatches(DeriveChebyshevOne(entry.mFactor == 2 ? 4 : 8, entry.mFactor), *entry.mDesign, entry.mFactor);
    for (const auto& entry : DistortionOversamplingDesigns.Entries())
        ExpectMatches(DeriveChebyshevTwo(16, 100.0, entry.mFactor), *entry.mDesign, entry.mFactor);
}

TEST(OversamplingDesigns, ConstantOneSettlesToOneThroughBothPathsOfTheDistortionFactorTwo)
{
    const OversamplingFilterDesign& design = DistortionOversamplingDesigns.At(2);
    const std::vector<float> up = UpSample(design, 2, std::vector<float>(512, 1.0f));
    for (size_t i = 400; i < up.size(); ++i)
        ASSERT_NEAR(1.0f, up[i], 1e-4f) << i;
    const std::vector<float> down = DownSample(design, 2, std::vector<float>(1024, 1.0f));
    for (size_t i = 200; i < down.size(); ++i)
        ASSERT_NEAR(1.0f, down[i], 1e-4f) << i;
}

TEST(OversamplingDesigns, RoundTripKeepsPassBandAndRejectsImagesAndAliases)
{
    for (const auto& entry : DistortionOversamplingDesigns.Entries())
    {
        const int factor = entry.mFactor;
        const OversamplingFilterDesign& design = *entry.mDesign;
        // A pass-band tone up and back down keeps its level.
        const std::vector<float> tone = Sine(0.1, 4096);
        const std::vector<float> roundTrip = DownSample(design, factor, UpSample(design, factor, tone));
        EXPECT_NEAR(RmsDb(tone, 2048), RmsDb(roundTrip, 2048), 0.05) << factor;

        // A high-rate tone in the stop band leaves next to nothing after down-sampling.
        const std::vector<float> high = Sine(0.7 / factor, 4096 * factor);
        EXPECT_LT(RmsDb(DownSample(design, factor, high), 2048), -90.0) << factor;
    }
}

} // namespace

#include "effects/eq/ParamEq.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using Orvanta::dsp::ParamEq;
using Orvanta::dsp::SvfEqBand;
using namespace ProcessorTest;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
using Eq = ParamEq<5>;

struct BandSetting
{
    uint32_t mBand;
    int mMode;
    float mFrequency;
    float mGain;
    float mQ;
};

void Configure(Eq& eq, const BandSetting& setting, float scale = 1.0f)
{
    eq.SetParameterMapped(Eq::kScale, scale);
    eq.SetParameterMapped(Eq::OnId(setting.mBand), 1.0f);
    eq.SetParameterMapped(Eq::ModeId(setting.mBand), static_cast<float>(setting.mMode));
    eq.SetParameterMapped(Eq::CutoffId(setting.mBand), setting.mFrequency);
    eq.SetParameterMapped(Eq::GainId(setting.mBand), setting.mGain);
    eq.SetParameterMapped(Eq::QId(setting.mBand), setting.mQ);
}

// The gain in dB of a steady tone through the module.
double ToneGainDb(Eq& eq, float frequency)
{
    const uint32_t frames = 48000;
    const Signal tone = Sine(frequency, kRate, frames, 0.25f);
    const Channels out = Render(eq, {tone, tone}, 2, kBlock);
    const uint32_t begin = frames / 2;
    return ToDecibels(ToneAmplitude(out[0], begin, frames, frequency, kRate) / 0.25);
}

Signal Noise(uint32_t frames, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
    Signal signal(frames);
    for (float& x : signal)
        x = distribution(generator);
    return signal;
}

} // namespace

class ParamEqBandGain : public testing::TestWithParam<BandSetting>
{
};

TEST_P(ParamEqBandGain, BellReachesItsGainAtTheCentre)
{
    Eq eq("ParamEq");
    eq.Prepare(kRate, kBlock);
    Configure(eq, GetParam());
    EXPECT_NEAR(GetParam().mGain, ToneGainDb(eq, GetParam().mFrequency), 0.1);
}

INSTANTIATE_TEST_SUITE_P(EveryBand, ParamEqBandGain,
                         testing::Values(BandSetting{0, 4, 100.0f, 12.0f, 2.0f}, BandSetting{1, 4, 500.0f, -6.0f, 0.7f},
                                         BandSetting{2, 4, 1000.0f, 3.0f, 4.0f},
                                         BandSetting{3, 4, 5000.0f, -15.0f, 1.0f},
                                         BandSetting{4, 4, 12000.0f, 20.0f, 8.0f}),
                         [](const testing::TestParamInfo<BandSetting>& info) {
                             return "Band" + std::to_string(info.param.mBand + 1);
                         });

TEST(ParamEq, ShelvesReachTheirGainFarFromTheCornerAndHalfAtIt)
{
    struct Case
    {
        int mMode;
        float mFar;
    };
    for (const Case& shelf : {Case{3, 20.0f}, Case{5, 19000.0f}})
    {
        Eq eq("ParamEq");
        eq.Prepare(kRate, kBlock);
        Configure(eq, {1, shelf.mMode, 1000.0f, 12.0f, 0.7071f});
        EXPECT_NEAR(12.0, ToneGainDb(eq, shelf.mFar), 0.2) << "mode " << shelf.mMode;
        eq.Reset(true);
        EXPECT_NEAR(6.0, ToneGainDb(eq, 1000.0f), 0.1) << "mode " << shelf.mMode;
    }
}

TEST(ParamEq, FlatBandsAreTransparent)
{
    struct Case
    {
        float mGain;
        float mScale;
        int mMode;
    };
    const Signal left = Noise(4096, 1);
    const Signal right = Noise(4096, 2);
    for (const Case& flat : {Case{0.0f, 1.0f, 4}, Case{18.0f, 0.0f, 4}, Case{-20.0f, 0.0f, 3}, Case{15.0f, 0.0f, 5}})
    {
        Eq eq("ParamEq");
        eq.Prepare(kRate, kBlock);
        for (uint32_t band = 0; band < 5; ++band)
            Configure(eq, {band, flat.mMode, 200.0f + 2000.0f * band, flat.mGain, 0.5f + band}, flat.mScale);
        const Channels out = Render(eq, {left, right}, 2, kBlock);
        for (uint32_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR(left[i], out[0][i], 1e-6) << "gain " << flat.mGain << " scale " << flat.mScale << " at " << i;
            ASSERT_NEAR(right[i], out[1][i], 1e-6);
        }
    }
}

TEST(ParamEq, MonoLeavesTheSecondOutputAndNoBandCopiesTheInput)
{
    const Signal tone = Sine(300.0f, kRate, 1024);
    Eq eq("ParamEq");
    eq.Prepare(kRate, kBlock);
    Channels out = Render(eq, {tone, tone}, 2, kBlock);
    EXPECT_EQ(tone, out[0]);
    EXPECT_EQ(tone, out[1]);

    eq.SetParameterMapped(Eq::kStereo, 0.0f);
    Configure(eq, {2, 4, 300.0f, 6.0f, 1.0f});
    out = Render(eq, {tone, tone}, 2, kBlock, {}, 7.0f);
    EXPECT_TRUE(std::all_of(out[1].begin(), out[1].end(), [](float x) { return x == 7.0f; }));
    EXPECT_GT(ToneAmplitude(out[0], 512, 1024, 300.0, kRate), 1.5);

    // A stereo setting with one input channel filters that channel only.
    Eq single("ParamEq");
    single.Prepare(kRate, kBlock);
    Configure(single, {2, 4, 300.0f, 6.0f, 1.0f});
    out = Render(single, {tone}, 2, kBlock, {}, 7.0f);
    EXPECT_EQ(7.0f, out[1].back());
    EXPECT_GT(ToneAmplitude(out[0], 512, 1024, 300.0, kRate), 1.5);
}

TEST(ParamEq, SwitchingBellToLowPassUsesTheLowPassDampingAtOnce)
{
    Eq eq("ParamEq");
    eq.Prepare(kRate, kBlock);
    Configure(eq, {0, 4, 2000.0f, 12.0f, 4.0f});
    ToneGainDb(eq, 2000.0f);
    eq.SetParameterMapped(Eq::ModeId(0), 0.0f);
    // A low-pass peaks at Q at its cut-off.
    EXPECT_NEAR(ToDecibels(4.0), ToneGainDb(eq, 2000.0f), 0.1);
}

TEST(ParamEq, ProcessingAllocatesNothing)
{
    Eq eq("ParamEq");
    eq.Prepare(kRate, kBlock);
    SignalBuffers in(Eq::kInputCount, kBlock, 0.1f);
    SignalBuffers out(2, kBlock);
    in.SetActive(3, true);
    AllocationCounter allocations;
    for (uint32_t block = 0; block < 64; ++block)
    {
        Configure(eq, {block % 5, static_cast<int>(block % 6), 100.0f + 50.0f * block, 3.0f, 1.0f});
        eq.SetParameterMapped(Eq::kSmoothOn, static_cast<float>(block / 16 % 2));
        auto context = MakeContext(&in, &out, kBlock);
        eq.RunBlock(context);
    }
    EXPECT_EQ(0u, allocations.Count());
}

TEST(SvfEqBand, ACutoffChangeRampsTheCoefficientAcrossOneBlock)
{
    SvfEqBand band;
    band.SetBlockSize(8);
    band.SetParameters(SvfEqBand::kBell, 1.0f, 0.01f, 1.0f);
    band.PrepareBlock();
    const float g0 = std::tan(3.14159265f * 0.01f);
    const float g1 = std::tan(3.14159265f * 0.02f);
    EXPECT_NEAR(g0, band.GetGRamp()[7], 1e-6);

    band.SetParameters(SvfEqBand::kBell, 1.0f, 0.02f, 1.0f);
    band.PrepareBlock();
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_NEAR(g0 + j * (g1 - g0) / 8.0f, band.GetGRamp()[j], 1e-6);

    band.PrepareBlock();
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_NEAR(g1, band.GetGRamp()[j], 1e-6);
}

TEST(SvfEqBand, HighShelfToBellDropsTheShelfScaleOnG)
{
    SvfEqBand band;
    band.SetBlockSize(4);
    band.SetParameters(SvfEqBand::kHighShelf, 2.0f, 0.05f, 1.0f);
    band.PrepareBlock();
    EXPECT_NEAR(std::tan(3.14159265f * 0.05f) * std::sqrt(2.0f), band.GetGRamp()[0], 1e-6);
    band.SetParameters(SvfEqBand::kBell, 2.0f, 0.05f, 1.0f);
    band.PrepareBlock();
    EXPECT_NEAR(std::tan(3.14159265f * 0.05f), band.GetGRamp()[0], 1e-6);
    EXPECT_NEAR(0.25f, band.GetDampingRamp()[0], 1e-7) << "k / (2 A) for the bell";
}

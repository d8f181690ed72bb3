#include "effects/eq/TiltEQ.h"

#include "effects/filter/FilterTestSignals.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::dsp::ParamEq;
using Orvanta::dsp::TiltEQ;
using ProcessorTest::Impulse;
using ProcessorTest::Render;
using ProcessorTest::ResponseDb;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kTilt = TiltEQ::kChildParameterCount + TiltEQ::kTilt;
constexpr uint32_t kStereo = TiltEQ::kChildParameterCount + TiltEQ::kStereo;
constexpr size_t kLength = 1 << 16;

std::vector<Signal> TiltResponse(float tiltDb, float modulation = 0.0f, bool stereo = true)
{
    TiltEQ tilt("TiltEQ");
    tilt.SetParameterMapped(kTilt, tiltDb);
    tilt.SetParameterMapped(kStereo, stereo ? 1.0f : 0.0f);
    tilt.Prepare(kRate, kBlock);
    return Render(tilt, {Impulse(kLength), Impulse(kLength)}, TiltEQ::kInputCount, 2, kBlock,
                  [modulation](SignalBuffers& inputs, uint32_t) {
                      inputs.SetActive(TiltEQ::kInputTiltModulation, modulation != 0.0f);
                      std::fill(inputs[TiltEQ::kInputTiltModulation],
                                inputs[TiltEQ::kInputTiltModulation] + kBlock, modulation);
                  });
}

} // namespace

TEST(TiltEQ, ZeroTiltIsFlat)
{
    const Signal response = TiltResponse(0.0f)[0];
    for (const double f : {20.0, 63.0, 630.0, 2000.0, 6300.0, 18000.0})
        EXPECT_NEAR(0.0, ResponseDb(response, f, kRate), 0.01) << f << " Hz";
}

TEST(TiltEQ, FullTiltLowersTheLowsAndLiftsTheHighs)
{
    TiltEQ tilt("TiltEQ");
    tilt.SetParameterMapped(kTilt, 12.0f);
    tilt.Prepare(kRate, kBlock);
    SignalBuffers inputs(TiltEQ::kInputCount, kBlock);
    SignalBuffers outputs(2, kBlock);
    auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
    tilt.RunBlock(context);
    auto& eq = tilt.GetEqualiser();
    EXPECT_FLOAT_EQ(1.0f, eq.GetParameterMapped(TiltEQ::Equaliser::kScale));
    EXPECT_FLOAT_EQ(-4.0f, eq.GetParameterMapped(TiltEQ::Equaliser::GainId(0)));
    EXPECT_FLOAT_EQ(4.0f, eq.GetParameterMapped(TiltEQ::Equaliser::GainId(1)));
    EXPECT_FLOAT_EQ(4.0f, eq.GetParameterMapped(TiltEQ::Equaliser::GainId(2)));

    // -4 dB of low shelf and -2 dB of output gain at the bottom; both high
    // shelves near the top of the band.
    const Signal up = TiltResponse(12.0f)[0];
    EXPECT_NEAR(-6.0, ResponseDb(up, 2.0, kRate), 0.1);
    EXPECT_GT(ResponseDb(up, 20000.0, kRate), 5.0);
    EXPECT_LT(ResponseDb(up, 20000.0, kRate), 6.0);

    // Opposite tilts are mirror images.
    const Signal down = TiltResponse(-12.0f)[0];
    for (const double f : {2.0, 63.0, 200.0, 630.0, 2000.0, 6300.0, 16000.0})
        EXPECT_NEAR(0.0, ResponseDb(up, f, kRate) + ResponseDb(down, f, kRate), 0.01) << f << " Hz";
}

TEST(TiltEQ, ModulationOfTheTiltCountsOnce)
{
    // Tilt 0 dB (normalized 0.5) plus +0.5 of modulation is the full tilt.
    const Signal modulated = TiltResponse(0.0f, 0.5f)[0];
    const Signal full = TiltResponse(12.0f)[0];
    for (const double f : {2.0, 630.0, 6300.0, 20000.0})
        EXPECT_NEAR(ResponseDb(full, f, kRate), ResponseDb(modulated, f, kRate), 0.001) << f << " Hz";
}

TEST(TiltEQ, MonoFiltersAndScalesOnlyTheLeftChannel)
{
    const auto out = TiltResponse(12.0f, 0.0f, false);
    EXPECT_NEAR(-6.0, ResponseDb(out[0], 2.0, kRate), 0.1);
    EXPECT_EQ(Signal(kLength, 0.0f), out[1]);
}

TEST(TiltEQ, ProcessingAllocatesNothing)
{
    TiltEQ tilt("TiltEQ");
    tilt.Prepare(kRate, kBlock);
    SignalBuffers inputs(TiltEQ::kInputCount, kBlock, 0.5f);
    SignalBuffers outputs(2, kBlock);
    ProcessorTest::AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        tilt.SetParameter(kTilt, 0.05f * b);
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
        tilt.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}

// The three-band equaliser as the tilt configures it, one band at a time.
TEST(TiltEQ, EqualiserBandsReachTheirGainsAtTheirFrequencies)
{
    struct BandCase
    {
        int mMode;
        float mCutoff;
        float mGain;
        double mMeasuredAt;
        double mExpected;
    };
    const BandCase cases[] = {
        {4, 1000.0f, 6.0f, 1000.0, 6.0},   {4, 1000.0f, -9.0f, 1000.0, -9.0}, {3, 63.0f, -4.0f, 1.0, -4.0},
        {3, 63.0f, -4.0f, 63.0, -2.0},     {5, 630.0f, 4.0f, 630.0, 2.0},     {5, 630.0f, 4.0f, 23000.0, 4.0},
        {1, 1000.0f, 0.0f, 1000.0, ProcessorTest::ToDb(0.43)},
    };
    for (const BandCase& c : cases)
    {
        ParamEq<3> eq("ParamEq");
        eq.SetParameterMapped(ParamEq<3>::kScale, 1.0f);
        eq.SetParameterMapped(ParamEq<3>::OnId(0), 1.0f);
        eq.SetParameterMapped(ParamEq<3>::ModeId(0), static_cast<float>(c.mMode));
        eq.SetParameterMapped(ParamEq<3>::CutoffId(0), c.mCutoff);
        eq.SetParameterMapped(ParamEq<3>::QId(0), 0.43f);
        eq.SetParameterMapped(ParamEq<3>::GainId(0), c.mGain);
        eq.Prepare(kRate, kBlock);
        const Signal response = Render(eq, {Impulse(kLength)}, ParamEq<3>::kInputCount, 2, kBlock)[0];
        EXPECT_NEAR(c.mExpected, ResponseDb(response, c.mMeasuredAt, kRate), 0.1)
            << "mode " << c.mMode << " at " << c.mMeasuredAt << " Hz";
    }
}

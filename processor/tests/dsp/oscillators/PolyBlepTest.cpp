#include "dsp/oscillators/PolyBlepPhaseGen.h"
#include "dsp/oscillators/PolyBlepResiduals.h"
#include "dsp/oscillators/PolyBlepShapers.h"
#include "dsp/oscillators/PolyBlepSine.h"
#include "support/BlockRunner.h"
#include "dsp/oscillators/SpectrumProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Orvanta::dsp;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kMax = kNoDiscontinuity;

// A shaper fed by the test: inputs phase, increment, sync, to-next, since-last, PWM.
struct ShaperRig
{
    explicit ShaperRig(std::unique_ptr<PolyBlepEdgeShaper> shaper, uint32_t blockSize = 4)
        : mShaper(std::move(shaper))
        , mRunner(*mShaper, mShaper->GetInputCount(), 1, blockSize)
    {
        mShaper->SetParameter(PolyBlepEdgeShaper::kOn, 1.0f);
        mShaper->SetParameter(PolyBlepEdgeShaper::kAAOn, 1.0f);
        if (mShaper->GetParameterCount() > 5)
            mShaper->SetParameter(4, 0.5f);
        mShaper->Prepare(48000.0f, blockSize);
        for (uint32_t i = 2; i < mShaper->GetInputCount(); ++i)
            std::fill(mRunner.Inputs()[i], mRunner.Inputs()[i] + blockSize, i == 2 || i == 5 ? 0.0f : kMax);
    }

    // Renders one block with the given phases and a constant increment.
    std::vector<float> Render(const std::vector<float>& phases, float increment)
    {
        std::copy(phases.begin(), phases.end(), mRunner.Inputs()[0]);
        std::fill(mRunner.Inputs()[1], mRunner.Inputs()[1] + mRunner.BlockSize(), increment);
        mRunner.Run();
        return {mRunner.Outputs()[0], mRunner.Outputs()[0] + mRunner.BlockSize()};
    }

    std::unique_ptr<PolyBlepEdgeShaper> mShaper;
    BlockRunner mRunner;
};

std::unique_ptr<PolyBlepEdgeShaper> MakeShaper(PolyBlepShape shape)
{
    switch (shape)
    {
    case PolyBlepShape::kSaw:
        return std::make_unique<PolyBlepSaw>("PolyBlepSaw");
    case PolyBlepShape::kSquare:
        return std::make_unique<PolyBlepSquare>("PolyBlepSquare");
    case PolyBlepShape::kTriangle:
        return std::make_unique<PolyBlepTriangle>("PolyBlepTriangle");
    }
    return nullptr;
}

struct PhaseGenRig
{
    explicit PhaseGenRig(float frequency, uint32_t blockSize = 64)
        : mRunner(mGen, 4, 5, blockSize)
    {
        mGen.SetParameter(PolyBlepPhaseGen::kOn, 1.0f);
        mGen.SetParameterMapped(PolyBlepPhaseGen::kFrequency, frequency);
        mGen.Prepare(48000.0f, blockSize);
    }
    PolyBlepPhaseGen mGen{"PolyBlepPhaseGen"};
    BlockRunner mRunner;
};

} // namespace

TEST(PolyBlepResiduals, EndPointsOfTheTwoSampleWindow)
{
    EXPECT_FLOAT_EQ(BlepResidual(0.0f), -1.0f);
    EXPECT_NEAR(BlepResidual(2.0f), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(BlampResidual(0.0f), 0.49667034f);
    EXPECT_NEAR(BlampResidual(2.0f), 0.0f, 1e-5f);
    // The ramp residual integrates the step residual.
    double integral = 0.0;
    for (int i = 0; i < 2000; ++i)
        integral += BlepResidual((static_cast<float>(i) + 0.5f) * 0.001f) * 0.001;
    EXPECT_NEAR(integral, BlampResidual(2.0f) - BlampResidual(0.0f), 1e-4);
}

TEST(PolyBlepPhaseGen, OffGivesSilenceAndNoDiscontinuityAndKeepsPhase)
{
    PhaseGenRig rig(1000.0f);
    rig.mRunner.Run();
    rig.mGen.SetParameter(PolyBlepPhaseGen::kOn, 0.0f);
    rig.mRunner.Run();
    const float phase = rig.mGen.GetPhase();
    rig.mRunner.Run();
    for (uint32_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(rig.mRunner.Outputs()[0][i], 0.0f);
        EXPECT_EQ(rig.mRunner.Outputs()[2][i], 0.0f);
        EXPECT_EQ(rig.mRunner.Outputs()[3][i], kMax);
        EXPECT_EQ(rig.mRunner.Outputs()[4][i], kMax);
    }
    EXPECT_EQ(rig.mGen.GetPhase(), phase);
}

TEST(PolyBlepPhaseGen, MasterFlagsEachWrapWithItsDistances)
{
    PhaseGenRig rig(100.0f);
    rig.mGen.SetParameter(PolyBlepPhaseGen::kHSMaster, 1.0f);
    std::vector<float> flags, toNext, since;
    for (int b = 0; b < 30; ++b)
    {
        rig.mRunner.Run();
        for (uint32_t i = 0; i < 64; ++i)
        {
            flags.push_back(rig.mRunner.Outputs()[2][i]);
            toNext.push_back(rig.mRunner.Outputs()[3][i]);
            since.push_back(rig.mRunner.Outputs()[4][i]);
        }
    }
    std::vector<size_t> wraps;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == 1.0f)
            wraps.push_back(i);
    ASSERT_GE(wraps.size(), 3u);
    for (size_t k = 1; k < wraps.size(); ++k)
        EXPECT_NEAR(static_cast<double>(wraps[k] - wraps[k - 1]), 480.0, 1.0);
    for (size_t i = wraps[0] + 1; i < wraps[1]; ++i)
    {
        EXPECT_NEAR(toNext[i - 1] - toNext[i], 1.0f, 1e-2f);
        EXPECT_NEAR(since[i] - since[i - 1], 1.0f, 1e-2f);
    }
    EXPECT_LT(since[wraps[1]], 1.0f);
    EXPECT_LT(toNext[wraps[1] - 1], 1.0f);
}

TEST(PolyBlepPhaseGen, SlaveRestartsAtSubSampleResetPhaseAndPassesMasterEvents)
{
    PhaseGenRig rig(480.0f, 8);
    rig.mGen.SetParameter(PolyBlepPhaseGen::kHSSlave, 1.0f);
    rig.mGen.SetParameter(PolyBlepPhaseGen::kHSPhase0, 0.3f);
    auto& in = rig.mRunner.Inputs();
    std::fill(in[0], in[0] + 8, 0.0f);
    std::fill(in[1], in[1] + 8, 7.0f);
    std::fill(in[2], in[2] + 8, 9.0f);
    in[0][3] = 1.0f;
    in[2][3] = 0.25f;
    rig.mRunner.Run();
    auto& out = rig.mRunner.Outputs();
    EXPECT_NEAR(out[0][3], 0.3f + 0.25f * 0.01f, 1e-6f);
    EXPECT_NEAR(out[0][4], 0.3f + 1.25f * 0.01f, 1e-6f);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(out[2][i], in[0][i]);
        EXPECT_EQ(out[3][i], in[1][i]);
        EXPECT_EQ(out[4][i], in[2][i]);
    }
}

TEST(PolyBlepPhaseGen, NegativeFrequencyRunsDownAndSwapsDistances)
{
    PhaseGenRig rig(1.0f, 16);
    rig.mGen.SetParameterMapped(PolyBlepPhaseGen::kFrequency, -4800.0f);
    rig.mGen.SetParameter(PolyBlepPhaseGen::kHSMaster, 1.0f);
    rig.mGen.SetParameter(PolyBlepPhaseGen::kPhase0, 0.55f);
    rig.mGen.Reset(true);
    rig.mRunner.Run();
    auto& out = rig.mRunner.Outputs();
    EXPECT_NEAR(out[0][0], 0.45f, 1e-5f);
    EXPECT_NEAR(out[1][0], -0.1f, 1e-7f);
    EXPECT_NEAR(out[3][0], 4.5f, 1e-3f); // phase / |increment|
    EXPECT_NEAR(out[4][0], 5.5f, 1e-3f);
    EXPECT_EQ(out[2][5], 1.0f); // 0.45 - 0.5 wraps at the fifth step
}

TEST(PolyBlepPhaseGen, ZeroFrequencyModulationMatchesThePlainPath)
{
    PhaseGenRig plain(441.3f);
    PhaseGenRig fm(441.3f);
    fm.mGen.SetParameter(PolyBlepPhaseGen::kFMOn, 1.0f);
    const std::vector<float> a = plain.mRunner.Render(40);
    const std::vector<float> b = fm.mRunner.Render(40);
    for (size_t i = 0; i < a.size(); ++i)
    {
        const float d = std::fabs(a[i] - b[i]);
        EXPECT_LT(std::min(d, 1.0f - d), 1e-3f) << i;
    }
}

TEST(PolyBlepShapers, WithoutAntiAliasingTheWaveformsAreNaive)
{
    const std::vector<float> phases = {0.0f, 0.25f, 0.5f, 0.75f};
    struct Case
    {
        PolyBlepShape mShape;
        std::vector<float> mExpected;
    };
    const Case cases[] = {
        {PolyBlepShape::kSaw, {-1.0f, -0.5f, 0.0f, 0.5f}},
        {PolyBlepShape::kSquare, {1.0f, 1.0f, -1.0f, -1.0f}},
        {PolyBlepShape::kTriangle, {-1.0f, 0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        ShaperRig rig(MakeShaper(c.mShape));
        rig.mShaper->SetParameter(PolyBlepEdgeShaper::kAAOn, 0.0f);
        const std::vector<float> out = rig.Render(phases, 0.3f);
        for (size_t i = 0; i < phases.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.mExpected[i]) << static_cast<int>(c.mShape) << " at " << phases[i];
    }
}

TEST(PolyBlepShapers, FreeRunningSawCorrectsOnlyNearTheWrap)
{
    ShaperRig rig(MakeShaper(PolyBlepShape::kSaw));
    const std::vector<float> out = rig.Render({0.995f, 0.005f, 0.5f, 0.3f}, 0.01f);
    EXPECT_NEAR(out[0], 0.99f + BlepResidual(0.5f), 1e-5f);
    EXPECT_NEAR(out[0], 0.99f - 0.43037f, 1e-4f);
    EXPECT_NEAR(out[1], -0.99f - BlepResidual(0.5f), 1e-5f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], -0.4f);
}

TEST(PolyBlepShapers, FreeRunningSquarePassesTheMidPointOfEachEdgeUnclamped)
{
    ShaperRig rig(MakeShaper(PolyBlepShape::kSquare));
    const std::vector<float> out = rig.Render({0.0f, 0.5f, 0.9995f, 0.0015f}, 0.001f);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);
    // Just before the wrap the correction overshoots past -1 and is not clamped.
    EXPECT_NEAR(out[2], -1.0f - BlepResidual(0.5f), 1e-4f);
    EXPECT_NEAR(out[3], 1.0f + BlepResidual(1.5f), 1e-4f);
}

TEST(PolyBlepShapers, FreeRunningTriangleRoundsItsCorners)
{
    ShaperRig rig(MakeShaper(PolyBlepShape::kTriangle));
    const float a = 0.01f;
    const float c = 4.0f; // 1 / (pw (1 - pw)) at pw 0.5
    const std::vector<float> out = rig.Render({0.5f, 0.0f, 0.25f, 0.75f}, a);
    EXPECT_NEAR(out[0], 1.0f - 0.49667034f * a * c, 1e-6f);
    EXPECT_NEAR(out[1], -1.0f + 0.49667034f * a * c, 1e-6f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
}

TEST(PolyBlepShapers, ZeroFirstIncrementWithoutModulationRendersTheNaiveBlock)
{
    ShaperRig rig(MakeShaper(PolyBlepShape::kSquare));
    auto& in = rig.mRunner.Inputs();
    const float phases[4] = {0.0f, 0.4999f, 0.5f, 0.9999f};
    std::copy(phases, phases + 4, in[0]);
    const float increments[4] = {0.0f, 0.01f, 0.01f, 0.01f};
    std::copy(increments, increments + 4, in[1]);
    rig.mRunner.Run();
    EXPECT_EQ(rig.mRunner.Outputs()[0][0], 1.0f);
    EXPECT_EQ(rig.mRunner.Outputs()[0][1], 1.0f);
    EXPECT_EQ(rig.mRunner.Outputs()[0][2], -1.0f);
    EXPECT_EQ(rig.mRunner.Outputs()[0][3], -1.0f);
}

TEST(PolyBlepShapers, SyncedSawCorrectsTheResetOnBothSides)
{
    ShaperRig rig(MakeShaper(PolyBlepShape::kSaw));
    rig.mShaper->SetParameter(PolyBlepEdgeShaper::kHSSlave, 1.0f);
    rig.mShaper->SetParameter(PolyBlepEdgeShaper::kHSPhase0, 0.2f);
    auto& in = rig.mRunner.Inputs();
    // Sample 0 is half a sample before a reset from 0.8 to 0.2.
    const float sync[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float toNext[4] = {0.5f, 100.0f, 100.0f, 100.0f};
    const float since[4] = {100.0f, 0.5f, 1.5f, 2.5f};
    std::copy(sync, sync + 4, in[2]);
    std::copy(toNext, toNext + 4, in[3]);
    std::copy(since, since + 4, in[4]);
    const std::vector<float> out = rig.Render({0.795f, 0.205f, 0.215f, 0.225f}, 0.01f);
    const float q = BlepResidual(0.5f);
    EXPECT_NEAR(out[0], 0.59f + 0.6f * q, 1e-5f);
    EXPECT_NEAR(out[1], -0.59f - 0.6f * q, 1e-5f);
    EXPECT_NEAR(out[2], -0.57f - 0.6f * BlepResidual(1.5f), 1e-5f);
    EXPECT_FLOAT_EQ(out[3], -0.55f);
}

TEST(PolyBlepShapers, SyncedWithZeroIncrementCorrectsOnlyTheReset)
{
    ShaperRig rig(MakeShaper(PolyBlepShape::kSaw));
    rig.mShaper->SetParameter(PolyBlepEdgeShaper::kHSSlave, 1.0f);
    rig.mShaper->SetParameter(PolyBlepEdgeShaper::kHSPhase0, 0.2f);
    auto& in = rig.mRunner.Inputs();
    const float sync[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float toNext[4] = {0.5f, 100.0f, 100.0f, 100.0f};
    const float since[4] = {100.0f, 0.5f, 100.0f, 100.0f};
    std::copy(sync, sync + 4, in[2]);
    std::copy(toNext, toNext + 4, in[3]);
    std::copy(since, since + 4, in[4]);
    const std::vector<float> out = rig.Render({0.8f, 0.2f, 0.2f, 0.999f}, 0.0f);
    const float q = BlepResidual(0.5f);
    EXPECT_NEAR(out[0], 0.6f + 0.6f * q, 1e-5f);
    EXPECT_NEAR(out[1], -0.6f - 0.6f * q, 1e-5f);
    EXPECT_FLOAT_EQ(out[2], -0.6f);
    EXPECT_FLOAT_EQ(out[3], 0.998f); // no wrap correction without motion
}

TEST(PolyBlepShapers, TrianglePulseWidthAtTheEndsStaysFinite)
{
    for (const float width : {0.0f, 1.0f})
    {
        ShaperRig rig(MakeShaper(PolyBlepShape::kTriangle));
        rig.mShaper->SetParameter(4, width);
        for (const float phase : {0.0f, 0.0005f, 0.5f, 0.9995f})
        {
            const std::vector<float> out = rig.Render({phase, phase, phase, phase}, 0.001f);
            EXPECT_TRUE(std::isfinite(out[0])) << width << " " << phase;
            EXPECT_LE(std::fabs(out[0]), 1.01f) << width << " " << phase;
        }
    }
}

namespace
{

// Master phase generator -> slave phase generator -> shaper, all anti-aliased.
std::vector<float> RenderHardSync(Module& shaper, float masterHz, float slaveHz, float rate, uint32_t samples,
                                  bool antiAliasing)
{
    const uint32_t block = 64;
    PolyBlepPhaseGen master("Master");
    PolyBlepPhaseGen slave("Slave");
    master.SetParameter(PolyBlepPhaseGen::kOn, 1.0f);
    master.SetParameterMapped(PolyBlepPhaseGen::kFrequency, masterHz);
    master.SetParameter(PolyBlepPhaseGen::kHSMaster, 1.0f);
    slave.SetParameter(PolyBlepPhaseGen::kOn, 1.0f);
    slave.SetParameterMapped(PolyBlepPhaseGen::kFrequency, slaveHz);
    slave.SetParameter(PolyBlepPhaseGen::kHSSlave, 1.0f);
    shaper.SetParameter(0, 1.0f);
    shaper.SetParameter(1, 1.0f);
    shaper.SetParameter(3, antiAliasing ? 1.0f : 0.0f);
    master.Prepare(rate, block);
    slave.Prepare(rate, block);
    shaper.Prepare(rate, block);
    ProcessorTest::SignalBuffers masterOut(5, block), slaveOut(5, block), out(1, block), none(4, block);
    std::vector<float> result;
    for (uint32_t done = 0; done < samples; done += block)
    {
        auto c1 = ProcessorTest::MakeContext(&none, &masterOut, block);
        master.RunBlock(c1);
        float* slaveInputs[4] = {masterOut[2], masterOut[3], masterOut[4], none[0]};
        auto c2 = ProcessorTest::MakeContext(nullptr, &slaveOut, block);
        c2.mInputs = slaveInputs;
        c2.mNumInputs = 4;
        slave.RunBlock(c2);
        float* shaperInputs[6] = {slaveOut[0], slaveOut[1], slaveOut[2], slaveOut[3], slaveOut[4], none[0]};
        auto c3 = ProcessorTest::MakeContext(nullptr, &out, block);
        c3.mInputs = shaperInputs;
        c3.mNumInputs = shaper.GetInputCount();
        shaper.RunBlock(c3);
        result.insert(result.end(), out[0], out[0] + block);
    }
    return result;
}

// Energy outside the harmonics of f0 relative to the energy on them, in dB.
double InharmonicRatioDb(const std::vector<float>& signal, double rate, double f0)
{
    const std::vector<double> spectrum = ProcessorTest::MagnitudeSpectrum(signal);
    const double binWidth = rate / static_cast<double>(signal.size());
    double harmonic = 0.0, other = 0.0;
    for (size_t i = 1; i < spectrum.size(); ++i)
    {
        const double f = static_cast<double>(i) * binWidth;
        const double distance = std::fabs(f - std::round(f / f0) * f0);
        (distance <= 3.0 * binWidth ? harmonic : other) += spectrum[i] * spectrum[i];
    }
    return 10.0 * std::log10(other / harmonic);
}

} // namespace

TEST(PolyBlepShapers, HardSyncCorrectionsLowerTheAliases)
{
    const float rate = 48000.0f;
    // A period of no whole number of samples, so aliases fall between the harmonics.
    const float master = 1234.5f;
    for (const PolyBlepShape shape : {PolyBlepShape::kSaw, PolyBlepShape::kSquare, PolyBlepShape::kTriangle})
    {
        auto withAA = MakeShaper(shape);
        auto withoutAA = MakeShaper(shape);
        if (shape != PolyBlepShape::kSaw)
        {
            withAA->SetParameter(4, 0.5f);
            withoutAA->SetParameter(4, 0.5f);
        }
        const auto a = RenderHardSync(*withAA, master, 2345.0f, rate, 32768 + 4096, true);
        const auto b = RenderHardSync(*withoutAA, master, 2345.0f, rate, 32768 + 4096, false);
        const std::vector<float> tailA(a.end() - 32768, a.end()), tailB(b.end() - 32768, b.end());
        const double aliasA = InharmonicRatioDb(tailA, rate, master);
        const double aliasB = InharmonicRatioDb(tailB, rate, master);
        EXPECT_LT(aliasA, aliasB - 6.0) << static_cast<int>(shape) << ": " << aliasA << " vs " << aliasB;
    }
}

TEST(PolyBlepSine, SlavedSineWithNegativeIncrementMirrorsThePositiveOne)
{
    // A phase running down from p0 is the mirror of one running up from 1 - p0;
    // the corrected outputs must mirror too.
    PolyBlepSine up("Up");
    PolyBlepSine down("Down");
    for (PolyBlepSine* sine : {&up, &down})
    {
        sine->SetParameter(PolyBlepSine::kOn, 1.0f);
        sine->SetParameter(PolyBlepSine::kAAOn, 1.0f);
        sine->SetParameter(PolyBlepSine::kHSSlave, 1.0f);
    }
    up.SetParameter(PolyBlepSine::kHSPhase0, 0.7f);
    down.SetParameter(PolyBlepSine::kHSPhase0, 0.3f);
    const auto a = RenderHardSync(up, 1500.0f, 2345.0f, 48000.0f, 4096, true);
    // RenderHardSync drives the shaper's parameters 0, 1 and 3 (On, HSSlave, AAOn);
    // the negative run uses a negative slave frequency.
    const auto b = RenderHardSync(down, 1500.0f, -2345.0f, 48000.0f, 4096, true);
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] + b[i])));
    EXPECT_LT(worst, 2e-3);
    // The corrections act: the synced sine differs from the plain one near resets.
    const auto plain = RenderHardSync(up, 1500.0f, 2345.0f, 48000.0f, 4096, false);
    double differs = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        differs = std::max(differs, static_cast<double>(std::fabs(a[i] - plain[i])));
    EXPECT_GT(differs, 1e-2);
}

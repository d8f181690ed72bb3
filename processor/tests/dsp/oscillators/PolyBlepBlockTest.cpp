#include "dsp/oscillators/PolyBlepBlock.h"
#include "dsp/oscillators/PolyBlepPhaseGen.h"
#include "dsp/oscillators/PolyBlepResiduals.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

using namespace Orvanta::dsp;
using ProcessorTest::BlockRunner;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 32;
constexpr uint32_t kBlocks = 60;

// A shaper whose Process runs the block renderer instead of its own path.
template <typename Shaper, void (*Render)(Shaper&, ProcessContext&)>
struct BlockRendered : Shaper
{
    explicit BlockRendered(std::string name)
        : Shaper(std::move(name))
    {
    }
    bool Process(ProcessContext& context) override
    {
        Render(*this, context);
        return true;
    }
};

enum class Wave
{
    kSine,
    kSquare,
    kSaw,
    kTriangle,
};

std::unique_ptr<UnitModule> MakeShaper(Wave wave, bool block)
{
    switch (wave)
    {
    case Wave::kSine:
        return block ? std::unique_ptr<UnitModule>(new BlockRendered<PolyBlepSine, RenderSine>("Sine"))
                     : std::make_unique<PolyBlepSine>("Sine");
    case Wave::kSquare:
        return block ? std::unique_ptr<UnitModule>(new BlockRendered<PolyBlepSquare, RenderSquare>("Square"))
                     : std::make_unique<PolyBlepSquare>("Square");
    case Wave::kSaw:
        return block ? std::unique_ptr<UnitModule>(new BlockRendered<PolyBlepSaw, RenderSaw>("Saw"))
                     : std::make_unique<PolyBlepSaw>("Saw");
    case Wave::kTriangle:
        return block ? std::unique_ptr<UnitModule>(new BlockRendered<PolyBlepTriangle, RenderTriangle>("Triangle"))
                     : std::make_unique<PolyBlepTriangle>("Triangle");
    }
    return nullptr;
}

struct Setting
{
    const char* mLabel;
    bool mAntiAliasing;
    bool mSlave;
    bool mFM;
    bool mPWM;
    float mFrequency;   // of the rendered (slave) phase
    float mFMDepth;     // Hz of a 3 Hz frequency swing; may cross zero
    float mPulseWidth;  // normalized
};

// The phase source: a master that slaves the rendered phase, which may be
// frequency modulated; a slow pulse-width sweep as the sixth input.
class PhaseSource
{
public:
    explicit PhaseSource(const Setting& setting)
        : mSetting(setting)
        , mMasterRunner(mMaster, 4, 5, kBlock)
        , mSlaveRunner(mSlave, 4, 5, kBlock)
    {
        mMaster.SetParameter(PolyBlepPhaseGen::kOn, 1.0f);
        mMaster.SetParameterMapped(PolyBlepPhaseGen::kFrequency, 331.0f);
        mMaster.SetParameter(PolyBlepPhaseGen::kHSMaster, 1.0f);
        mMaster.Prepare(kRate, kBlock);
        mSlave.SetParameter(PolyBlepPhaseGen::kOn, 1.0f);
        mSlave.SetParameterMapped(PolyBlepPhaseGen::kFrequency, setting.mFrequency);
        mSlave.SetParameter(PolyBlepPhaseGen::kHSSlave, setting.mSlave ? 1.0f : 0.0f);
        mSlave.SetParameter(PolyBlepPhaseGen::kHSPhase0, 0.3f);
        mSlave.SetParameter(PolyBlepPhaseGen::kFMOn, setting.mFM ? 1.0f : 0.0f);
        mSlave.Prepare(kRate, kBlock);
    }

    // Fills the six shaper inputs for the next block.
    void Next(ProcessorTest::SignalBuffers& inputs)
    {
        mMasterRunner.Run();
        for (uint32_t c = 0; c < 3; ++c)
            std::copy(mMasterRunner.Outputs()[c + 2], mMasterRunner.Outputs()[c + 2] + kBlock,
                      mSlaveRunner.Inputs()[c]);
        for (uint32_t i = 0; i < kBlock; ++i, ++mSample)
        {
            const float t = static_cast<float>(mSample) / kRate;
            mSlaveRunner.Inputs()[3][i] = mSetting.mFMDepth * std::sin(2.0f * std::numbers::pi_v<float> * 3.0f * t);
            inputs[5][i] = 0.5f + 0.45f * std::sin(2.0f * std::numbers::pi_v<float> * 2.0f * t);
        }
        mSlaveRunner.Run();
        for (uint32_t c = 0; c < 5; ++c)
            std::copy(mSlaveRunner.Outputs()[c], mSlaveRunner.Outputs()[c] + kBlock, inputs[c]);
    }

private:
    Setting mSetting;
    PolyBlepPhaseGen mMaster{"Master"};
    PolyBlepPhaseGen mSlave{"Slave"};
    BlockRunner mMasterRunner;
    BlockRunner mSlaveRunner;
    uint64_t mSample = 0;
};

void Configure(UnitModule& shaper, Wave wave, const Setting& setting)
{
    shaper.SetParameter(0, 1.0f);
    shaper.SetParameter(1, setting.mSlave ? 1.0f : 0.0f);
    shaper.SetParameter(2, 0.3f);
    shaper.SetParameter(3, setting.mAntiAliasing ? 1.0f : 0.0f);
    if (wave == Wave::kSquare || wave == Wave::kTriangle)
    {
        shaper.SetParameter(4, setting.mPulseWidth);
        shaper.SetParameter(5, setting.mPWM ? 1.0f : 0.0f);
    }
    shaper.SetParameter(shaper.GetParameterCount() - 1, setting.mFM ? 1.0f : 0.0f);
    shaper.Prepare(kRate, kBlock);
}

const Setting kSettings[] = {
    {"Naive", false, false, false, false, 1234.5f, 0.0f, 0.5f},
    {"NaivePWM", false, false, false, true, 1234.5f, 0.0f, 0.5f},
    {"Free", true, false, false, false, 2345.6f, 0.0f, 0.3f},
    {"FreeHigh", true, false, false, false, 9876.5f, 0.0f, 0.7f},
    {"FreeNegative", true, false, false, false, -3456.7f, 0.0f, 0.4f},
    {"FreePWM", true, false, false, true, 2345.6f, 0.0f, 0.5f},
    {"FreeFMThroughZero", true, false, true, false, 700.0f, 2500.0f, 0.5f},
    {"FreeFMPWM", true, false, true, true, 1500.0f, 900.0f, 0.5f},
    {"Sync", true, true, false, false, 1789.0f, 0.0f, 0.35f},
    {"SyncNegative", true, true, false, false, -1789.0f, 0.0f, 0.65f},
    {"SyncPWM", true, true, false, true, 2500.0f, 0.0f, 0.5f},
    {"SyncFM", true, true, true, false, 1500.0f, 1200.0f, 0.5f},
};

class PolyBlepBlock : public testing::TestWithParam<std::tuple<Wave, Setting>>
{
};

} // namespace

TEST_P(PolyBlepBlock, RendersWhatThePerSamplePathRenders)
{
    const auto [wave, setting] = GetParam();
    std::unique_ptr<UnitModule> reference = MakeShaper(wave, false);
    std::unique_ptr<UnitModule> block = MakeShaper(wave, true);
    Configure(*reference, wave, setting);
    Configure(*block, wave, setting);
    const uint32_t inputs = reference->GetInputCount();
    BlockRunner referenceRunner(*reference, inputs, 1, kBlock);
    BlockRunner blockRunner(*block, inputs, 1, kBlock);
    ProcessorTest::SignalBuffers source(6, kBlock);
    PhaseSource phases(setting);

    float peak = 0.0f;
    for (uint32_t b = 0; b < kBlocks; ++b)
    {
        phases.Next(source);
        for (uint32_t c = 0; c < inputs; ++c)
        {
            std::copy(source[c], source[c] + kBlock, referenceRunner.Inputs()[c]);
            std::copy(source[c], source[c] + kBlock, blockRunner.Inputs()[c]);
        }
        ASSERT_TRUE(referenceRunner.Run());
        ASSERT_TRUE(blockRunner.Run());
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            const float expected = referenceRunner.Outputs()[0][i];
            peak = std::max(peak, std::fabs(expected));
            ASSERT_NEAR(blockRunner.Outputs()[0][i], expected, 2e-5f) << "block " << b << " sample " << i;
        }
    }
    EXPECT_GT(peak, 0.3f); // the comparison saw a signal
}

std::string CaseName(const testing::TestParamInfo<PolyBlepBlock::ParamType>& info)
{
    static const char* const kWaves[] = {"Sine", "Square", "Saw", "Triangle"};
    return std::string(kWaves[static_cast<int>(std::get<0>(info.param))]) + std::get<1>(info.param).mLabel;
}

INSTANTIATE_TEST_SUITE_P(AllPaths, PolyBlepBlock,
                         testing::Combine(testing::Values(Wave::kSine, Wave::kSquare, Wave::kSaw, Wave::kTriangle),
                                          testing::ValuesIn(kSettings)),
                         CaseName);

TEST(PolyBlepBlockKernel, ZeroIncrementLanesUnderModulationStayNaive)
{
    BlockRendered<PolyBlepSaw, RenderSaw> saw("Saw");
    saw.SetParameter(PolyBlepSaw::kOn, 1.0f);
    saw.SetParameter(PolyBlepSaw::kAAOn, 1.0f);
    saw.SetParameter(4, 1.0f); // FM
    saw.Prepare(kRate, 8);
    BlockRunner runner(saw, 5, 1, 8);
    const float phases[8] = {0.999f, 0.999f, 0.001f, 0.5f, 0.995f, 0.005f, 0.5f, 0.0f};
    const float increments[8] = {0.0f, 0.01f, 0.0f, 0.01f, 0.01f, -0.01f, 0.0f, 0.01f};
    std::copy(phases, phases + 8, runner.Inputs()[0]);
    std::copy(increments, increments + 8, runner.Inputs()[1]);
    runner.Run();
    const float* out = runner.Outputs()[0];
    EXPECT_FLOAT_EQ(out[0], 2.0f * 0.999f - 1.0f);
    EXPECT_FLOAT_EQ(out[2], 2.0f * 0.001f - 1.0f);
    EXPECT_FLOAT_EQ(out[6], 0.0f);
    EXPECT_LT(out[1], 2.0f * 0.999f - 1.5f); // pulled toward the wrap's mid-point
    EXPECT_NEAR(out[4], 0.99f + BlepResidual(0.5f), 1e-5f);
    EXPECT_NEAR(out[5], -0.99f + std::fabs(BlepResidual(0.5f)), 1e-5f);
}

TEST(PolyBlepBlockKernel, ZeroFirstIncrementWithoutModulationRendersTheNaivePulse)
{
    BlockRendered<PolyBlepSquare, RenderSquare> square("Square");
    square.SetParameter(PolyBlepSquare::kOn, 1.0f);
    square.SetParameter(PolyBlepSquare::kAAOn, 1.0f);
    square.SetParameter(4, 0.5f); // pulse width
    square.Prepare(kRate, 8);
    BlockRunner runner(square, 6, 1, 8);
    const float phases[8] = {0.49f, 0.5f, 0.51f, 0.99f, 0.0f, 0.01f, 0.25f, 0.75f};
    std::copy(phases, phases + 8, runner.Inputs()[0]);
    std::fill(runner.Inputs()[1], runner.Inputs()[1] + 8, 0.02f);
    runner.Inputs()[1][0] = 0.0f;
    runner.Run();
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(runner.Outputs()[0][i], phases[i] < 0.5f ? 1.0f : -1.0f) << i;
}

TEST(PolyBlepBlockKernel, CephesSineMatchesTheLibrarySineOverTheCycle)
{
    float worst = 0.0f;
    for (int k = -4096; k < 4096; k += 4)
    {
        float phases[4], out[4];
        for (int l = 0; l < 4; ++l)
            phases[l] = static_cast<float>(k + l) / 4096.0f;
        SineOfPhase4(phases, out);
        for (int l = 0; l < 4; ++l)
            worst = std::max(worst, std::fabs(out[l] - static_cast<float>(std::sin(2.0 * std::numbers::pi * phases[l]))));
    }
    EXPECT_LT(worst, 1e-6f);
}

TEST(PolyBlepBlockKernel, RenderingAllocatesNothing)
{
    BlockRendered<PolyBlepTriangle, RenderTriangle> triangle("Triangle");
    Configure(triangle, Wave::kTriangle, kSettings[5]);
    BlockRendered<PolyBlepSine, RenderSine> sine("Sine");
    Configure(sine, Wave::kSine, kSettings[8]);
    BlockRunner triangleRunner(triangle, 6, 1, kBlock);
    BlockRunner sineRunner(sine, 5, 1, kBlock);
    std::fill(triangleRunner.Inputs()[1], triangleRunner.Inputs()[1] + kBlock, 0.01f);
    std::fill(sineRunner.Inputs()[3], sineRunner.Inputs()[3] + kBlock, 0.5f);
    ProcessorTest::AllocationCounter counter;
    triangleRunner.Run();
    sineRunner.Run();
    EXPECT_EQ(counter.Count(), 0u);
}

#include "product/DriveVariant.h"

#include "basictools/Resources.h"
#include "effects/EffectRendering.h"
#include "effects/saturation/TransfoTestFiles.h"
#include "engine/ModuleCloner.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Orvanta::dsp::MultiDist;
using Orvanta::dsp::NonLinearity;
using Orvanta::dsp::TransfoPreCompute;
using Orvanta::dsp::Waveshaper;
using Orvanta::Processor::DriveVariant;
using ProcessorTest::MakeContext;
using ProcessorTest::NameOf;
using ProcessorTest::Signal;
using ProcessorTest::SignalBuffers;
using ProcessorTest::Sine;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kOwn = DriveVariant::kOwnId;

float FromDecibels(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

// Runs blocks of a stereo pair and a drive modulation through the variant in place.
class DriveRig
{
public:
    DriveRig()
    {
        Orvanta::Resources::GetInstance()->AddNewResourcesPath(ProcessorTest::SourceResources().string());
        mDrive.Prepare(kRate, kBlock);
    }

    // One block of a 220 Hz / 330 Hz pair starting at sample start; modulation
    // 0.1 on the drive input. Returns the block's output pair.
    std::vector<Signal> Block(uint32_t start)
    {
        SignalBuffers buffers(3, kBlock);
        FillInput(buffers, start);
        auto context = MakeContext(&buffers, &buffers, kBlock);
        context.mNumOutputs = 2;
        mDrive.RunBlock(context);
        return {Signal(buffers[0], buffers[0] + kBlock), Signal(buffers[1], buffers[1] + kBlock)};
    }

    static void FillInput(SignalBuffers& buffers, uint32_t start)
    {
        const Signal left = Sine(220.0f, kRate, start + kBlock, 0.4f);
        const Signal right = Sine(330.0f, kRate, start + kBlock, 0.3f);
        std::copy(left.begin() + start, left.end(), buffers[0]);
        std::copy(right.begin() + start, right.end(), buffers[1]);
        std::fill(buffers[2], buffers[2] + kBlock, 0.1f);
        buffers.SetActive(2, true);
    }

    DriveVariant mDrive{""};
};

// Runs a copy of a stage on the same block with the input gain applied, and
// the output gain after it, as the variant's neighbours would see it.
template <typename Stage>
std::vector<Signal> RunReference(Stage& stage, uint32_t start, float inputGain, float outputGain,
                                 std::vector<uint32_t> inputOrder, uint32_t outputCount = 2)
{
    SignalBuffers in(3, kBlock);
    DriveRig::FillInput(in, start);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i)
            in[c][i] *= inputGain;
    SignalBuffers out(2, kBlock);
    std::vector<float*> inputs;
    for (uint32_t index : inputOrder)
        inputs.push_back(index < 3 ? in[index] : nullptr);
    auto context = MakeContext(nullptr, &out, kBlock);
    context.mInputs = inputs.data();
    context.mNumInputs = static_cast<uint32_t>(inputs.size());
    context.mNumOutputs = outputCount;
    stage.RunBlock(context);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i)
            out[c][i] *= outputGain;
    return {Signal(out[0], out[0] + kBlock), Signal(out[1], out[1] + kBlock)};
}

void ExpectSame(const std::vector<Signal>& expected, const std::vector<Signal>& actual, const std::string& what)
{
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i)
            ASSERT_NEAR(expected[c][i], actual[c][i], 1e-5f) << what << " channel " << c << " sample " << i;
}

} // namespace

TEST(DriveVariant, ParametersAreNumberedWithoutTheClippersLimit)
{
    DriveVariant drive("");
    EXPECT_EQ(31u, drive.GetParameterCount());
    const std::vector<std::pair<uint32_t, std::string>> names{
        {0, "NonLinearityL_Amount"}, {3, "NonLinearityR_BoostOn"}, {5, "MultiDist_DistType"},
        {14, "Waveshaper_Drive"},    {26, "TransfoPreCompute_ConfFeedbackOn"}, {27, "Drive"},
        {28, "DistoType"},           {30, "ConfDriveDispersion"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(name, NameOf(drive, id)) << id;
    EXPECT_FLOAT_EQ(-1.0f, drive.GetParameterMapped(kOwn + DriveVariant::kConfDriveDispersion));
    EXPECT_FLOAT_EQ(80.0f, drive.GetNonLinearityLeft().GetParameterMapped(NonLinearity::kConfAmountMax));
}

// Each "DistoType" runs one stage, with its own gain staging around it: the
// variant's output equals that stage alone (a copy taken before the block) on
// the input scaled by the staging gains.
TEST(DriveVariant, EachTypeRunsItsStageWithItsGainStaging)
{
    struct Case
    {
        int32_t mType;
        int32_t mStage;
        float mInputDb;
        float mOutputDb;
        uint32_t mCurve; // the multi-curve distortion's curve
    };
    const std::vector<Case> cases{
        {0, DriveVariant::kNonLinearityStage, 13.0f, -3.0f, 0},
        {1, DriveVariant::kMultiDistStage, 9.0206f, -6.0206f, 1},
        {2, DriveVariant::kMultiDistStage, -4.0f, 7.0f, 0},
        {3, DriveVariant::kWaveshaperStage, 9.0f, -2.1f, 0},
        {4, DriveVariant::kMultiDistStage, -2.0f, 5.0f, 3},
        {5, DriveVariant::kMultiDistStage, -4.0f, 7.0f, 4},
        {6, DriveVariant::kMultiDistStage, 3.0f, 0.0f, 8},
        {7, DriveVariant::kTransfoStage, 9.0f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        const std::string what = "type " + std::to_string(c.mType);
        DriveRig rig;
        rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, static_cast<float>(c.mType));
        rig.mDrive.SetParameter(kOwn + DriveVariant::kDrive, 0.4f);
        rig.Block(0);
        ASSERT_EQ(c.mStage, rig.mDrive.GetDriveStage()) << what;
        if (c.mStage == DriveVariant::kMultiDistStage)
        {
            EXPECT_EQ(c.mCurve, rig.mDrive.GetMultiDist().GetCurve()) << what;
        }

        const float inputGain = FromDecibels(c.mInputDb);
        const float outputGain = FromDecibels(c.mOutputDb);
        for (uint32_t block = 1; block < 4; ++block)
        {
            const uint32_t start = block * kBlock;
            std::vector<Signal> expected;
            switch (c.mStage)
            {
            case DriveVariant::kNonLinearityStage:
            {
                NonLinearity left = rig.mDrive.GetNonLinearityLeft();
                NonLinearity right = rig.mDrive.GetNonLinearityRight();
                // Each clipper takes {signal, drive modulation} and writes one output.
                const std::vector<Signal> l = RunReference(left, start, inputGain, outputGain, {0, 2}, 1);
                const std::vector<Signal> r = RunReference(right, start, inputGain, outputGain, {1, 2}, 1);
                expected = {l[0], r[0]};
                break;
            }
            case DriveVariant::kMultiDistStage:
            {
                MultiDist stage = rig.mDrive.GetMultiDist();
                expected = RunReference(stage, start, inputGain, outputGain, {0, 1, 2, 3});
                break;
            }
            case DriveVariant::kWaveshaperStage:
            {
                Waveshaper stage = rig.mDrive.GetWaveshaper();
                expected = RunReference(stage, start, inputGain, outputGain, {0, 1, 3, 2});
                break;
            }
            default:
            {
                TransfoPreCompute stage = rig.mDrive.GetTransfo();
                expected = RunReference(stage, start, inputGain, outputGain, {0, 1, 2, 3});
                break;
            }
            }
            const std::vector<Signal> actual = rig.Block(start);
            ExpectSame(expected, actual, what);
            double energy = 0.0;
            for (float x : actual[0])
                energy += x * x;
            EXPECT_GT(energy, 1e-3) << what;
        }
    }
}

TEST(DriveVariant, TypesSoundDifferent)
{
    std::vector<std::vector<Signal>> outputs;
    for (int32_t type = 0; type < 8; ++type)
    {
        DriveRig rig;
        rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, static_cast<float>(type));
        rig.mDrive.SetParameter(kOwn + DriveVariant::kDrive, 0.7f);
        std::vector<Signal> last;
        for (uint32_t block = 0; block < 20; ++block)
            last = rig.Block(block * kBlock);
        outputs.push_back(last);
    }
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
        {
            double difference = 0.0;
            for (uint32_t i = 0; i < kBlock; ++i)
                difference = std::max(difference, static_cast<double>(std::fabs(outputs[a][0][i] - outputs[b][0][i])));
            EXPECT_GT(difference, 1e-3) << "types " << a << " and " << b;
        }
}

TEST(DriveVariant, DispersionOnlyRaisesTheDriveOfEveryStage)
{
    struct Case
    {
        float mDrive;
        float mAmount;
        float mDispersion; // mapped, -1..1
        float mExpected;   // normalized drive of every stage
    };
    const std::vector<Case> cases{
        {0.3f, 1.0f, -1.0f, 0.3f},
        {0.3f, 1.0f, 1.0f, 1.0f},
        {0.2f, 0.5f, 0.0f, 0.45f},
        {0.6f, 0.0f, 1.0f, 0.6f},
    };
    for (const Case& c : cases)
    {
        DriveRig rig;
        rig.mDrive.SetParameter(kOwn + DriveVariant::kDrive, c.mDrive);
        rig.mDrive.SetParameter(kOwn + DriveVariant::kDriveDispersionAmount, c.mAmount);
        rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kConfDriveDispersion, c.mDispersion);
        rig.Block(0);
        for (const uint32_t id :
             {DriveVariant::kNonLinearityLeftId + NonLinearity::kAmount,
              DriveVariant::kNonLinearityRightId + NonLinearity::kAmount, DriveVariant::kMultiDistId + MultiDist::kDrive,
              DriveVariant::kWaveshaperId + Waveshaper::kDrive, DriveVariant::kTransfoId + TransfoPreCompute::kDrive})
            EXPECT_NEAR(c.mExpected, rig.mDrive.GetParameterNormalized(id), 1e-6f) << id << " " << c.mDispersion;
    }
    // The stages map the drive through their own ranges.
    DriveRig rig;
    rig.mDrive.SetParameter(kOwn + DriveVariant::kDrive, 1.0f);
    rig.Block(0);
    EXPECT_FLOAT_EQ(36.0f, rig.mDrive.GetMultiDist().GetParameterMapped(MultiDist::kDrive));
    EXPECT_FLOAT_EQ(48.0f, rig.mDrive.GetWaveshaper().GetParameterMapped(Waveshaper::kDrive));
    EXPECT_NEAR(80.0f, rig.mDrive.GetTransfo().GetParameterMapped(TransfoPreCompute::kDrive), 1e-3f);
}

TEST(DriveVariant, AnInactiveStageKeepsItsStateUntilItResumes)
{
    DriveRig rig;
    rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, 1.0f);
    rig.mDrive.SetParameter(kOwn + DriveVariant::kDrive, 0.5f);
    for (uint32_t block = 0; block < 5; ++block)
        rig.Block(block * kBlock);
    MultiDist resumed = rig.mDrive.GetMultiDist();

    rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, 3.0f);
    for (uint32_t block = 5; block < 10; ++block)
        rig.Block(block * kBlock);
    EXPECT_EQ(DriveVariant::kWaveshaperStage, rig.mDrive.GetDriveStage());

    // Back on type 1 the multi-curve stage continues where it stopped.
    rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, 1.0f);
    const float inputGain = FromDecibels(9.0206f);
    const float outputGain = FromDecibels(-6.0206f);
    for (uint32_t block = 10; block < 13; ++block)
    {
        const std::vector<Signal> expected =
            RunReference(resumed, block * kBlock, inputGain, outputGain, {0, 1, 2, 3});
        ExpectSame(expected, rig.Block(block * kBlock), "block " + std::to_string(block));
    }
}

TEST(DriveVariant, ClonesTakeTheirDispersionFromTheTable)
{
    std::array<Orvanta::engine::DispersionEntry, 1> entries;
    entries[0].mTarget = kOwn + DriveVariant::kConfDriveDispersion;
    std::vector<float> spread(17);
    for (uint32_t v = 0; v < 17; ++v)
        spread[v] = -1.0f + 2.0f * static_cast<float>(v) / 16.0f;
    entries[0].mDisperser = std::make_unique<Orvanta::engine::TableDisperser>(spread);
    auto cloner = std::make_unique<Orvanta::engine::ModuleCloner<DriveVariant, 17, 0, 1>>("Drive", "",
                                                                                           std::move(entries));
    cloner->SetParameter(kOwn + DriveVariant::kDrive, 0.2f);
    cloner->SetParameter(kOwn + DriveVariant::kDriveDispersionAmount, 0.5f);
    EXPECT_EQ("Drive_DistoType", NameOf(*cloner, kOwn + DriveVariant::kDistoType));
    for (uint32_t v = 0; v < 17; ++v)
    {
        DriveVariant& copy = cloner->GetCopy(v);
        copy.Prepare(kRate, kBlock);
        SignalBuffers buffers(3, kBlock);
        auto context = MakeContext(&buffers, &buffers, kBlock);
        context.mNumOutputs = 2;
        copy.RunBlock(context);
        const float expected = 0.2f + 0.5f * static_cast<float>(v) / 16.0f;
        EXPECT_NEAR(expected, copy.GetParameterNormalized(DriveVariant::kMultiDistId + MultiDist::kDrive), 1e-6f) << v;
    }
}

TEST(DriveVariant, BlocksAndSwitchesAllocateNothing)
{
    DriveRig rig;
    SignalBuffers buffers(3, kBlock);
    DriveRig::FillInput(buffers, 0);
    // Every stage runs once before counting, so one-time table loads are done.
    for (int32_t type = 0; type < 8; ++type)
    {
        rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, static_cast<float>(type));
        auto context = MakeContext(&buffers, &buffers, kBlock);
        context.mNumOutputs = 2;
        rig.mDrive.RunBlock(context);
    }
    const uint32_t blocks = 160;
    const Signal left = Sine(220.0f, kRate, blocks * kBlock, 0.4f);
    const Signal right = Sine(330.0f, kRate, blocks * kBlock, 0.3f);
    ProcessorTest::AllocationCounter counter;
    for (uint32_t block = 0; block < blocks; ++block)
    {
        rig.mDrive.SetParameterMapped(kOwn + DriveVariant::kDistoType, static_cast<float>(block / 20));
        rig.mDrive.SetParameter(kOwn + DriveVariant::kDrive, static_cast<float>(block % 11) / 10.0f);
        std::copy(left.begin() + block * kBlock, left.begin() + (block + 1) * kBlock, buffers[0]);
        std::copy(right.begin() + block * kBlock, right.begin() + (block + 1) * kBlock, buffers[1]);
        auto context = MakeContext(&buffers, &buffers, kBlock);
        context.mNumOutputs = 2;
        rig.mDrive.RunBlock(context);
    }
    EXPECT_EQ(0u, counter.Count());
}

#include "dsp/FunctionGenerator.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ProcessorTest::BlockRunner;
using Generator = Orvanta::dsp::FunctionGenerator<72, 1>;

namespace
{

// Points (x, y) joined by straight segments (tension 0).
void SetLinearPoints(Generator& generator, const std::vector<std::pair<float, float>>& points)
{
    generator.SetParameterMapped(Generator::kLastActivePointIndex, static_cast<float>(points.size() - 1));
    for (uint32_t i = 0; i < points.size(); ++i)
    {
        generator.SetParameterMapped(Generator::PointX(i), points[i].first);
        generator.SetParameterMapped(Generator::PointY(i), points[i].second);
        generator.SetParameterMapped(Generator::Tension(i), 0.0f);
    }
}

float Triangle(double phase)
{
    phase -= std::floor(phase);
    return static_cast<float>(phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
}

class Recorder : public Orvanta::dsp::FunctionGeneratorListener
{
public:
    void OnFunctionOutputChanged(uint32_t id, float) override { mIds.push_back(id); }
    std::vector<uint32_t> mIds;
};

} // namespace

TEST(FunctionGenerator, OutputFollowsTheCurveAtTheGeneratorPhase)
{
    for (const float rate : {44100.0f, 48000.0f})
    {
        Generator generator("F");
        SetLinearPoints(generator, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
        generator.SetParameterMapped(Generator::kMode, 1.0f);
        generator.SetParameterMapped(Generator::kRateUnSynced, 100.0f);
        generator.Prepare(rate, 64);
        BlockRunner runner(generator, 2, 1, 64);
        const std::vector<float> out = runner.Render(40);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(Triangle(i * 100.0 / rate), out[i], 1e-4f) << rate << " " << i;
        EXPECT_EQ(1.0f, generator.GetParameterMapped(Generator::kGateOut));
        EXPECT_NEAR(out.back(), generator.GetParameterMapped(Generator::kOutputValue), 1e-6f);
    }
}

TEST(FunctionGenerator, FinishedOneShotHoldsTheLastActivePointAndClosesItsGate)
{
    Generator generator("F");
    SetLinearPoints(generator, {{0.0f, 0.2f}, {0.5f, 1.0f}, {1.0f, 0.4f}});
    generator.SetParameterMapped(Generator::kMode, 0.0f);
    generator.SetParameterMapped(Generator::kRateUnSynced, 50.0f); // 960 samples
    generator.Prepare(48000.0f, 64);
    BlockRunner runner(generator, 2, 1, 64);
    generator.SetParameter(Generator::kGateIn, 1.0f);
    runner.Run();
    EXPECT_EQ(0.0f, generator.GetParameterMapped(Generator::kGateOut)) << "the cycle started in this block";
    runner.Run();
    EXPECT_EQ(1.0f, generator.GetParameterMapped(Generator::kGateOut));
    const std::vector<float> rest = runner.Render(30);
    EXPECT_EQ(0.0f, generator.GetParameterMapped(Generator::kGateOut));
    for (size_t i = 14 * 64; i < rest.size(); ++i)
        ASSERT_FLOAT_EQ(0.4f, rest[i]) << i;
    EXPECT_FLOAT_EQ(0.4f, generator.GetParameterMapped(Generator::kOutputValue));
}

TEST(FunctionGenerator, SmoothLimitsTheSlewToAFullRangeInAThirdOfItsValue)
{
    Generator generator("F");
    // A step from 0 to 1 at x = 0.5 (tension -1000 jumps to the end value).
    generator.SetParameterMapped(Generator::kLastActivePointIndex, 1.0f);
    generator.SetParameterMapped(Generator::PointX(1), 0.5f);
    generator.SetParameterMapped(Generator::PointY(1), 1.0f);
    generator.SetParameterMapped(Generator::kMode, 1.0f);
    generator.SetParameterMapped(Generator::kRateUnSynced, 0.5f); // one second per half cycle
    generator.SetParameterMapped(Generator::kSmooth, 0.5f);       // 0.15 s per full range
    generator.Prepare(48000.0f, 64);
    BlockRunner runner(generator, 2, 1, 64);
    const std::vector<float> out = runner.Render(300);
    // Jumps to 1 at once, then the slew of 1 / 7200 per sample.
    EXPECT_NEAR(1.0f / 7200.0f, out[0], 1e-6f);
    EXPECT_NEAR(3600.0f / 7200.0f, out[3599], 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, out[7300]);
}

TEST(FunctionGenerator, ScaleInputAndListenersSeeTheOutputs)
{
    Generator generator("F");
    SetLinearPoints(generator, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    generator.SetParameterMapped(Generator::kMode, 1.0f);
    generator.SetParameterMapped(Generator::kScale, 0.5f);
    Recorder recorder;
    generator.AddListener(&recorder);
    generator.Prepare(48000.0f, 64);
    BlockRunner runner(generator, 2, 1, 64);
    runner.Run();
    EXPECT_FLOAT_EQ(0.5f, runner.Outputs()[0][10]);
    runner.SetModulation(1, 0.25f / 2.0f); // +0.125 normalized = +0.25 on -1..1
    runner.Run();
    EXPECT_FLOAT_EQ(0.75f, runner.Outputs()[0][10]);
    EXPECT_NE(recorder.mIds.end(), std::find(recorder.mIds.begin(), recorder.mIds.end(), Generator::kOutputValue));
}

#include "dsp/FunctionGenerator.h"
#include "engine/BreakpointFunction.h"
#include "engine/FunctionTool.h"
#include "engine/ModFunction.h"
#include "support/ParameterNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Orvanta::engine::BreakpointFunction;
using Orvanta::engine::BreakpointLayout;
using Orvanta::engine::BreakpointPoint;
using Orvanta::engine::FunctionTool;
using Orvanta::engine::SegmentFeedback;
using ProcessorTest::NameOf;

namespace
{

using Tool = FunctionTool<4, 1>;
constexpr uint32_t N = 4;

// Tension parameter value (normalized) of a tension t in -1000..1000.
float TensionNormalized(float t)
{
    return (t + 1000.0f) / 2000.0f;
}

// A tool with the given points, every segment of tension t, mode as given.
void SetCurve(Tool& tool, const std::vector<std::pair<float, float>>& points, float tension, float mode = 0.0f)
{
    tool.SetParameterMapped(BreakpointLayout::kLastActivePointIndex, static_cast<float>(points.size() - 1));
    for (uint32_t i = 0; i < points.size(); ++i)
    {
        tool.SetParameterMapped(BreakpointLayout::PointX(N, i), points[i].first);
        tool.SetParameterMapped(BreakpointLayout::PointY(N, i), points[i].second);
    }
    for (uint32_t i = 0; i + 1 < N; ++i)
        tool.SetParameter(BreakpointLayout::Tension(N, i), TensionNormalized(tension));
    tool.SetParameterMapped(BreakpointLayout::kTensionMode, mode);
    Orvanta::dsp::ProcessContext context{};
    tool.UpdateParameters(context);
}

} // namespace

TEST(BreakpointFunction, ThreePointTriangleAtAQuarterIsOneHalfOnTheFirstSegment)
{
    Tool tool("Curve");
    SetCurve(tool, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, tool.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(2.0f, tool.GetParameterMapped(BreakpointLayout::kFeedbackNextPoint));
    EXPECT_FLOAT_EQ(0.5f, tool.GetParameterMapped(BreakpointLayout::kFeedbackPositionInSegment));
    EXPECT_FLOAT_EQ(0.5f, tool.Evaluate(0.75f));
    EXPECT_FLOAT_EQ(1.0f, tool.Evaluate(0.5f));
    // Reading the feedback does not mark anything, so the curve is not rebuilt.
    EXPECT_FALSE(tool.IsParameterChanged(BreakpointLayout::kFeedbackNextPoint));
}

TEST(BreakpointFunction, OutputMappingOfBipolarAndNegativeScale)
{
    struct Case
    {
        float bipolar;
        float scale;
        float y;
        float expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f},   {1.0f, 0.5f, 0.0f, -0.5f},
        {0.0f, -1.0f, 0.25f, 0.75f}, {0.0f, 0.5f, 0.5f, 0.25f}, {0.0f, -0.5f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Tool tool("Curve");
        tool.SetParameterMapped(BreakpointLayout::kBipolar, c.bipolar);
        tool.SetParameterMapped(BreakpointLayout::kScale, c.scale);
        SetCurve(tool, {{0.0f, c.y}, {1.0f, c.y}}, 0.0f);
        EXPECT_NEAR(c.expected, tool.Evaluate(0.3f), 1e-6f) << c.bipolar << " " << c.scale << " " << c.y;
        EXPECT_NEAR(c.expected, tool.GetCurve().PointValue(0), 1e-6f);
    }
    Tool tool("Curve");
    EXPECT_EQ(0.0f, tool.GetCurve().PointValue(7));
}

TEST(BreakpointFunction, ExtremeTensionsAreStepsAndModerateOnesBendTheSegment)
{
    Tool tool("Curve");
    const std::vector<std::pair<float, float>> ramp{{0.0f, 0.0f}, {1.0f, 1.0f}};
    SetCurve(tool, ramp, 1000.0f);
    for (const float x : {0.01f, 0.5f, 0.99f})
        EXPECT_FLOAT_EQ(0.0f, tool.Evaluate(x)) << x;
    SetCurve(tool, ramp, -1000.0f);
    for (const float x : {0.01f, 0.5f, 0.99f})
        EXPECT_FLOAT_EQ(1.0f, tool.Evaluate(x)) << x;
    SetCurve(tool, ramp, 0.0f);
    EXPECT_FLOAT_EQ(0.3f, tool.Evaluate(0.3f));

    // Negative tension rises fast, positive slowly; both stay monotonic within the ends.
    SetCurve(tool, ramp, -5.0f);
    const float fast = tool.Evaluate(0.5f);
    SetCurve(tool, ramp, 5.0f);
    const float slow = tool.Evaluate(0.5f);
    EXPECT_GT(fast, 0.9f);
    EXPECT_LT(slow, 0.1f);
    EXPECT_NEAR(1.0f, fast + slow, 1e-5f);
    float previous = -1.0f;
    for (int i = 0; i <= 100; ++i)
    {
        const float value = tool.Evaluate(i / 100.0f);
        ASSERT_GE(value, previous);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        previous = value;
    }
}

TEST(BreakpointFunction, SShapedSegmentsAreRaisedCosineAtZeroTensionAndSteeperAbove)
{
    Tool tool("Curve");
    const std::vector<std::pair<float, float>> ramp{{0.0f, 0.0f}, {1.0f, 1.0f}};
    SetCurve(tool, ramp, 0.0f, 1.0f);
    EXPECT_NEAR(0.5f, tool.Evaluate(0.5f), 1e-4f);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR((1.0 - std::cos(3.14159265 * i / 10.0)) / 2.0, tool.Evaluate(i / 10.0f), 2e-4) << i;
    SetCurve(tool, ramp, 500.0f, 1.0f);
    EXPECT_LT(tool.Evaluate(0.5f), 0.1f); // holds low, then rises late
    SetCurve(tool, ramp, -500.0f, 1.0f);
    EXPECT_GT(tool.Evaluate(0.5f), 0.9f);
}

TEST(BreakpointFunction, BeforeTheFirstPointTheCurveWrapsFromTheLastPoint)
{
    Tool tool("Curve");
    std::vector<BreakpointPoint> points{{0.0f, 0.0f, 0.5f}, {0.5f, 1.0f, 0.5f}};
    tool.SetPoints(points);
    EXPECT_FLOAT_EQ(0.5f, tool.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(0.5f, tool.Evaluate(0.75f));

    points = {{0.25f, 0.0f, 0.5f}, {0.75f, 1.0f, 0.5f}};
    tool.SetPoints(points);
    // From (0.75, 1) over 1 to (1.25, 0): x = 0 is halfway.
    EXPECT_FLOAT_EQ(0.5f, tool.Evaluate(0.0f));
    EXPECT_FLOAT_EQ(1.0f, tool.GetParameterMapped(BreakpointLayout::kFeedbackNextPoint));
    EXPECT_FLOAT_EQ(0.5f, tool.GetParameterMapped(BreakpointLayout::kFeedbackPositionInSegment));
}

TEST(BreakpointFunction, SharedPositionsEmptyListsAndBadPointDataStayFinite)
{
    Tool tool("Curve");
    std::vector<BreakpointPoint> points{{0.0f, 0.2f, 0.5f}, {0.5f, 0.7f, 0.5f}, {0.5f, 0.9f, 0.5f}};
    tool.SetPoints(points);
    EXPECT_FLOAT_EQ(0.9f, tool.Evaluate(0.5f));

    tool.SetPoints(std::vector<BreakpointPoint>{});
    EXPECT_EQ(0.0f, tool.Evaluate(0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    tool.SetPoints(std::vector<BreakpointPoint>{{nan, nan, nan}, {1.0f, 1.0f, 0.5f}});
    for (const float x : {0.0f, 0.5f, 1.0f, nan})
        EXPECT_TRUE(std::isfinite(tool.Evaluate(x))) << x;
    tool.SetPoints(std::vector<BreakpointPoint>{{0.3f, 0.4f, 0.5f}});
    EXPECT_FLOAT_EQ(0.4f, tool.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(1.0f, tool.GetParameterMapped(BreakpointLayout::kFeedbackNextPoint));
    EXPECT_NEAR(0.2f, tool.GetParameterMapped(BreakpointLayout::kFeedbackPositionInSegment), 1e-6f);
}

TEST(BreakpointFunction, RebuildKeepsPointsOrderedAndPinsTheEnds)
{
    Tool tool("Curve");
    // Point 2 lies before point 1: it is moved up to it; the last active point sits at 1.
    SetCurve(tool, {{0.4f, 0.1f}, {0.6f, 0.5f}, {0.3f, 0.6f}, {0.7f, 0.9f}}, 0.0f);
    const BreakpointFunction& curve = tool.GetCurve();
    ASSERT_EQ(4u, curve.GetPointCount());
    EXPECT_EQ(0.0f, curve.GetPoint(0).mX);
    EXPECT_EQ(0.6f, curve.GetPoint(1).mX);
    EXPECT_EQ(0.6f, curve.GetPoint(2).mX);
    EXPECT_EQ(1.0f, curve.GetPoint(3).mX);
}

TEST(BreakpointFunction, RandomOffsetsStayWithinTheirRangesAndNeighbours)
{
    Orvanta::dsp::FunctionGenerator<72, 1> generator("F");
    using G = Orvanta::dsp::FunctionGenerator<72, 1>;
    generator.SetParameterMapped(G::kLastActivePointIndex, 3.0f);
    const float xs[] = {0.0f, 0.3f, 0.6f, 1.0f};
    const float ys[] = {0.1f, 0.5f, 0.9f, 0.2f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        generator.SetParameterMapped(G::PointX(i), xs[i]);
        generator.SetParameterMapped(G::PointY(i), ys[i]);
        generator.SetParameterMapped(G::RandomX(i), 0.5f);
        generator.SetParameterMapped(G::RandomY(i), 0.2f);
    }
    generator.Prepare(48000.0f, 64);
    Orvanta::dsp::ProcessContext context{};
    context.mNumFrames = 64;
    generator.UpdateParameters(context);
    generator.GetCurve().Randomize();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(xs[i], generator.GetCurve().GetPoint(i).mX) << "amount 0 leaves the points";

    generator.SetParameterMapped(G::kRandomAmount, 0.5f);
    generator.UpdateParameters(context);
    bool moved = false;
    for (int draw = 0; draw < 500; ++draw)
    {
        generator.GetCurve().Randomize();
        const BreakpointFunction& curve = generator.GetCurve();
        EXPECT_EQ(0.0f, curve.GetPoint(0).mX);
        EXPECT_EQ(1.0f, curve.GetPoint(3).mX);
        for (uint32_t i = 0; i < 4; ++i)
        {
            const BreakpointPoint& p = curve.GetPoint(i);
            ASSERT_LE(std::fabs(p.mY - ys[i]), 0.1f + 1e-6f);
            ASSERT_GE(p.mY, 0.0f);
            ASSERT_LE(p.mY, 1.0f);
            ASSERT_LE(std::fabs(p.mX - xs[i]), 0.25f + 1e-6f);
            if (i > 0)
            {
                ASSERT_GE(p.mX, curve.GetPoint(i - 1).mX);
            }
            moved = moved || p.mX != xs[i];
        }
    }
    EXPECT_TRUE(moved);
}

TEST(BreakpointFunction, ParameterLayoutsOfTheCurveSizes)
{
    using G = Orvanta::dsp::FunctionGenerator<72, 1>;
    using M = Orvanta::engine::ModFunction<72, 1>;
    EXPECT_EQ(26u, Tool::kParameterCount);
    EXPECT_EQ(387u, G::kParameterCount);
    EXPECT_EQ(392u, M::kParameterCount);

    Tool tool("Velocity");
    EXPECT_EQ(26u, tool.GetParameterCount());
    const std::pair<uint32_t, const char*> toolNames[] = {
        {0, "Velocity_LastActivePointIndex"}, {6, "Velocity_TensionMode"}, {7, "Velocity_PointX1"},
        {11, "Velocity_PointY1"},            {15, "Velocity_Tension1"},   {17, "Velocity_Tension3"},
        {18, "Velocity_RandomX1"},           {22, "Velocity_RandomY1"},   {25, "Velocity_RandomY4"},
    };
    for (const auto& [id, name] : toolNames)
        EXPECT_EQ(name, NameOf(tool, id));

    M function("ModFunction");
    EXPECT_EQ(392u, function.GetParameterCount());
    const std::pair<uint32_t, const char*> names[] = {
        {0, "ModFunction_Mode"},          {13, "ModFunction_Swing"},
        {14, "ModFunction_LastActivePointIndex"}, {20, "ModFunction_TensionMode"},
        {21, "ModFunction_PointX1"},      {92, "ModFunction_PointX72"},
        {93, "ModFunction_PointY1"},      {165, "ModFunction_Tension1"},
        {235, "ModFunction_Tension71"},   {236, "ModFunction_RandomX1"},
        {308, "ModFunction_RandomY1"},    {379, "ModFunction_RandomY72"},
        {380, "ModFunction_CntrlSrc"},    {381, "ModFunction_OutputValue"},
        {385, "ModFunction_GateOut"},     {386, "ModFunction_ConfResetToLastAfterOneIsFinished"},
        {387, "ModFunction_LoopOn"},      {391, "ModFunction_LPFSmoothTime"},
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(name, NameOf(function, id));
    EXPECT_FLOAT_EQ(2.0f, function.GetParameterMapped(G::kLastActivePointIndex));
    EXPECT_EQ(72.0f, function.GetParameterRecord(G::kLastActivePointIndex)->mSteps);
    EXPECT_EQ(73.0f, function.GetParameterRecord(G::kFeedbackNextPoint)->mSteps);
    EXPECT_FLOAT_EQ(-1000.0f, function.GetParameterMapped(G::Tension(0)));
    EXPECT_FLOAT_EQ(0.025f, function.GetParameterMapped(G::kRateUnSynced));
    EXPECT_EQ(5.0f, function.GetParameterRecord(G::kRateSyncedType)->mSteps);
}

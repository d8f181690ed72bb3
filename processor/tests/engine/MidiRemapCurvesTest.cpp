#include "engine/MidiRemapCurves.h"
#include "engine/VoiceTestHarness.h"
#include "modulation/ModulationsManager.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Orvanta::engine::BreakpointPoint;
using ProductCurves = Orvanta::engine::MidiRemapCurves<6, 1>;

namespace
{

// A data block: the count, then the points.
std::vector<uint8_t> PointBlock(const std::vector<BreakpointPoint>& points)
{
    std::vector<uint8_t> data(4 + points.size() * sizeof(BreakpointPoint));
    const uint32_t count = static_cast<uint32_t>(points.size());
    std::memcpy(data.data(), &count, 4);
    std::memcpy(data.data() + 4, points.data(), points.size() * sizeof(BreakpointPoint));
    return data;
}

// A straight line from (0, 0) to (1, 1) and a square-law-like bend.
const std::vector<BreakpointPoint> kIdentity{{0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.5f}};
const std::vector<BreakpointPoint> kHalfGain{{0.0f, 0.0f, 0.5f}, {1.0f, 0.5f, 0.5f}};

class RemapCurves : public ::testing::Test
{
protected:
    RemapCurves()
    {
        mCurves.Prepare(48000.0f, 32);
        Update();
    }

    void Update()
    {
        Orvanta::dsp::ProcessContext context{};
        ASSERT_TRUE(mCurves.RunBlock(context));
    }

    void SetPoints(uint32_t curve, const std::vector<BreakpointPoint>& points)
    {
        const std::vector<uint8_t> data = PointBlock(points);
        ASSERT_TRUE(mCurves.SetCurvePoints(curve, data.data(), data.size()));
    }

    void SwitchOn(uint32_t slot, bool on) { mCurves.SetParameter(mCurves.GetSwitchId(slot), on ? 1.0f : 0.0f); }

    ProductCurves mCurves;
};

} // namespace

TEST_F(RemapCurves, SwitchesFollowTheCurvesAndAreNamedBySource)
{
    const std::vector<std::pair<uint32_t, std::string>> names{
        {156, "Modulation Wheel_Off/On"}, {157, "Keyboard Tracking_Off/On"}, {158, "Velocity_Off/On"},
        {159, "Release Velocity_Off/On"}, {160, "Aftertouch_Off/On"},       {161, "MPE Slide_Off/On"}};
    for (const auto& [id, expected] : names)
    {
        char buffer[64];
        Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer));
        mCurves.GetParameterName(id, builder);
        EXPECT_EQ(expected, builder.GetText());
        EXPECT_EQ(0.0f, mCurves.GetParameterNormalized(id));
    }
    EXPECT_EQ(162u, ProductCurves::kParameterCount);
    EXPECT_EQ(158u, mCurves.GetSwitchId(ProductCurves::kVelocity));
    EXPECT_EQ(157u, mCurves.GetSwitchId(ProductCurves::kKeyboardTracking));
    EXPECT_EQ(1.0f, mCurves.GetParameterNormalized(26 + 2)); // keyboard tracking is bipolar
}

TEST_F(RemapCurves, KeyboardTrackingMapsNote60ToTheMiddleAndClampsTheEnds)
{
    SetPoints(1, kIdentity);
    SwitchOn(ProductCurves::kKeyboardTracking, true);
    // The curve is bipolar: inputs 0, 0.5 and 1 come out as -1, 0 and 1.
    const std::vector<std::pair<uint8_t, float>> notes{{0, -1.0f},  {30, -0.5f}, {60, 0.0f},
                                                       {90, 0.5f}, {120, 1.0f}, {127, 1.0f}};
    for (const auto& [note, expected] : notes)
        EXPECT_NEAR(expected, mCurves.KeyboardSource(note), 1e-5f) << static_cast<int>(note);
    SwitchOn(ProductCurves::kKeyboardTracking, false);
    EXPECT_EQ(0.0f, mCurves.KeyboardSource(90));
}

TEST_F(RemapCurves, ASwitchedOffCurveSilencesItsSourceButStillShapesEnvelopeVelocity)
{
    SetPoints(2, kHalfGain);
    SwitchOn(ProductCurves::kVelocity, true);
    EXPECT_NEAR(0.25f, mCurves.VelocitySource(64), 2e-3f);
    EXPECT_NEAR(0.5f, mCurves.VelocitySource(127), 1e-5f);
    SwitchOn(ProductCurves::kVelocity, false);
    EXPECT_EQ(0.0f, mCurves.VelocitySource(127));
    EXPECT_NEAR(0.5f, mCurves.EnvelopeVelocity(127), 1e-5f);

    SetPoints(3, kHalfGain);
    SwitchOn(ProductCurves::kReleaseVelocity, true);
    EXPECT_NEAR(0.5f, mCurves.ReleaseVelocitySource(127), 1e-5f);
    SetPoints(5, kIdentity);
    SwitchOn(ProductCurves::kMpeSlide, true);
    EXPECT_NEAR(0.3f, mCurves.RemapValue(ProductCurves::kMpeSlide, 0.3f), 1e-5f);
}

TEST_F(RemapCurves, AShortDataBlockLeavesTheCurveUnchanged)
{
    SetPoints(4, kHalfGain);
    SwitchOn(ProductCurves::kAftertouch, true);
    std::vector<uint8_t> data = PointBlock(kIdentity);
    data.pop_back();
    EXPECT_FALSE(mCurves.SetCurvePoints(4, data.data(), data.size()));
    EXPECT_FALSE(mCurves.SetCurvePoints(4, data.data(), 3));
    EXPECT_FALSE(mCurves.SetCurvePoints(6, data.data(), data.size()));
    EXPECT_FALSE(mCurves.SetCurvePoints(4, nullptr, 100));
    // A count that claims more points than the block holds.
    const uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(data.data(), &huge, 4);
    EXPECT_FALSE(mCurves.SetCurvePoints(4, data.data(), data.size()));
    EXPECT_NEAR(0.5f, mCurves.RemapValue(ProductCurves::kAftertouch, 1.0f), 1e-5f);
}

TEST(RemapCurvesWithoutACurve, SourcesPassUnchanged)
{
    // The last curve names a slot that does not exist: slot 5 stays empty, and
    // velocity and keyboard tracking have no curve either.
    Orvanta::engine::MidiRemapCurves<6, 1> curves({"A", "B", "C", "D", "E", "F"}, {0, 0, 0, 2, 4, 9});
    EXPECT_FALSE(curves.HasCurve(5));
    EXPECT_EQ(0.7f, curves.RemapValue(5, 0.7f));
    EXPECT_EQ(100.0f, curves.VelocitySource(100));
    EXPECT_EQ(100.0f, curves.EnvelopeVelocity(100));
    EXPECT_EQ(64.0f, curves.KeyboardSource(64));
}

TEST(RemapCurvesInPlay, ScriptedNotesReachTheMatrixThroughTheirCurves)
{
    using ProcessorTest::NoteOffAt;
    using ProcessorTest::NoteOnAt;
    Orvanta::Processor::ModulationsManager matrix;
    matrix.Prepare(48000.0f, 32);
    ProcessorTest::VoiceHarness harness;
    harness.mMatrix = &matrix;
    ProductCurves& curves = harness.Remap();
    Orvanta::dsp::ProcessContext context{};
    ASSERT_TRUE(curves.RunBlock(context));
    for (const auto& [curve, points] : {std::make_pair(2u, kHalfGain), std::make_pair(1u, kIdentity),
                                        std::make_pair(3u, kIdentity)})
    {
        const std::vector<uint8_t> data = PointBlock(points);
        ASSERT_TRUE(curves.SetCurvePoints(curve, data.data(), data.size()));
    }
    for (const uint32_t slot : {ProductCurves::kVelocity, ProductCurves::kKeyboardTracking, ProductCurves::kReleaseVelocity})
        curves.SetParameter(curves.GetSwitchId(slot), 1.0f);
    // Velocity to destination 6, keyboard to 7, release velocity to 8, amount 1.
    matrix.SetParameterIfChanged(6 * 13 + 2, 1.0f);
    matrix.SetParameterIfChanged(7 * 13 + 1, 1.0f);
    matrix.SetParameterIfChanged(8 * 13 + 3, 1.0f);

    harness.Schedule({NoteOnAt(0, 60, 127), NoteOnAt(32, 72, 64), NoteOffAt(96, 60, 100)});
    harness.RunBlocks(2);
    auto value = [&](uint32_t voice, uint32_t destination) {
        return matrix.GetVoiceDestinationBuffer(voice, destination).mData[0];
    };
    EXPECT_NEAR(0.5f, value(0, 6), 1e-5f);
    EXPECT_NEAR(0.0f, value(0, 7), 1e-5f);
    EXPECT_NEAR(0.5f * 64.0f / 127.0f, value(1, 6), 1e-4f);
    EXPECT_NEAR(0.2f, value(1, 7), 1e-5f); // (72 - 60) / 60 through a bipolar line
    EXPECT_EQ(0.0f, value(0, 8));
    harness.RunBlocks(2);
    EXPECT_NEAR(100.0f / 127.0f, value(0, 8), 1e-5f);
    EXPECT_EQ(0.0f, value(1, 8));
}

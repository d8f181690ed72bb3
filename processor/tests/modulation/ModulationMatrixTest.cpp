#include "modulation/ModulationsManager.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using Orvanta::Processor::ModulationsManager;
using ProcessorTest::MakeContext;

namespace
{

constexpr uint32_t kRoutes = 1742;
constexpr float kMarker = 1.23456f;

uint32_t Id(uint32_t block, uint32_t destination, uint32_t source)
{
    return block * kRoutes + destination * 13 + source;
}

// Amount in -1..1 as the normalized value of its linear mapping.
float AmountNormalized(float amount)
{
    return (amount + 1.0f) * 0.5f;
}

class Matrix : public ::testing::Test
{
protected:
    Matrix() { mMatrix.Prepare(48000.0f, 32); }

    void Block()
    {
        auto context = MakeContext(nullptr, nullptr, 32);
        ASSERT_TRUE(mMatrix.RunBlock(context));
    }

    void Route(uint32_t destination, uint32_t source, float amount)
    {
        mMatrix.SetParameterIfChanged(Id(0, destination, source), amount);
    }

    // Source values: voice v gets values[v], the shared buffer shared.
    void WriteSource(uint32_t source, std::vector<float> values, float shared)
    {
        for (uint32_t v = 0; v < values.size(); ++v)
            mMatrix.GetVoiceSourceBuffer(v, source).mData[0] = values[v];
        mMatrix.GetSourceBuffer(source).mData[0] = shared;
        mMatrix.MarkSourceDirty(source);
    }

    float Voice(uint32_t voice, uint32_t destination)
    {
        return mMatrix.GetVoiceDestinationBuffer(voice, destination).mData[0];
    }
    float VoiceMarker(uint32_t voice, uint32_t destination)
    {
        return mMatrix.GetVoiceDestinationBuffer(voice, destination).mData[-1];
    }
    float Shared(uint32_t destination) { return mMatrix.GetDestinationBuffer(destination).mData[0]; }
    float SharedMarker(uint32_t destination) { return mMatrix.GetDestinationBuffer(destination).mData[-1]; }

    ModulationsManager mMatrix;
};

} // namespace

TEST_F(Matrix, ParameterNamesFollowTheRouteNumbering)
{
    const std::vector<std::pair<uint32_t, std::string>> names{
        {0, "Modulations_Dst1_Src1_Amount"},       {12, "Modulations_Dst1_Src13_Amount"},
        {13, "Modulations_Dst2_Src1_Amount"},      {1741, "Modulations_Dst134_Src13_Amount"},
        {1742, "Modulations_Dst1_Src1_Activated"}, {1743, "Modulations_Dst1_Src2_Activated"},
        {3484, "Modulations_Dst1_Src1_RemapCurve"}, {5226, "Modulations_Dst1_Src1_MinRange"},
        {8709, "Modulations_Dst134_Src13_MaxRange"}};
    for (const auto& [id, expected] : names)
    {
        char buffer[256];
        Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer));
        mMatrix.GetParameterName(id, builder);
        EXPECT_EQ(expected, builder.GetText()) << id;
    }
    EXPECT_EQ(8710u, ModulationsManager::kParameterCount);
}

TEST_F(Matrix, WithEveryAmountZeroNothingIsModulated)
{
    mMatrix.AddActiveVoice(0);
    WriteSource(2, {0.9f}, 0.9f);
    Block();
    for (uint32_t d = 0; d < 134; ++d)
    {
        EXPECT_EQ(0.0f, VoiceMarker(0, d)) << d;
        EXPECT_EQ(0.0f, Voice(0, d)) << d;
        EXPECT_EQ(0.0f, SharedMarker(d)) << d;
        EXPECT_FALSE(mMatrix.IsDestinationModulated(d));
    }
}

// Source classes: per voice (velocity), mono (wheel, macro), per voice but
// read shared by the voice-independent evaluation (aftertouch, MPE slide).
// Destination classes: per voice (0) and voice-independent (40).
class MatrixRoute : public Matrix, public ::testing::WithParamInterface<std::tuple<uint32_t, uint32_t, int32_t>>
{
};

TEST_P(MatrixRoute, EachSourceDrivesEachDestinationClass)
{
    const auto [source, destination, reference] = GetParam();
    mMatrix.AddActiveVoice(0);
    mMatrix.AddActiveVoice(1);
    mMatrix.SetReferenceVoice(reference);
    Route(destination, source, 0.5f);
    WriteSource(source, {0.4f, 0.8f}, 0.6f);
    Block();

    const bool mono = mMatrix.IsSourceMono(source);
    const bool independent = mMatrix.IsDestinationIndependent(destination);
    if (independent)
    {
        const bool readsShared = mono || reference < 0 || source == 4 || source == 5;
        EXPECT_FLOAT_EQ(0.5f * (readsShared ? 0.6f : 0.8f), Shared(destination));
        EXPECT_EQ(kMarker, SharedMarker(destination));
        EXPECT_FLOAT_EQ(Shared(destination), mMatrix.GetReferenceValue(destination));
    }
    else
    {
        EXPECT_FLOAT_EQ(0.5f * (mono ? 0.6f : 0.4f), Voice(0, destination));
        EXPECT_FLOAT_EQ(0.5f * (mono ? 0.6f : 0.8f), Voice(1, destination));
        if (reference >= 0)
        {
            EXPECT_FLOAT_EQ(Voice(static_cast<uint32_t>(reference), destination),
                            mMatrix.GetReferenceValue(destination));
        }
    }
    EXPECT_EQ(kMarker, VoiceMarker(0, destination));
    EXPECT_EQ(kMarker, VoiceMarker(1, destination));
    EXPECT_TRUE(mMatrix.IsDestinationModulated(destination));
}

INSTANTIATE_TEST_SUITE_P(SourcesAndDestinations, MatrixRoute,
                         ::testing::Combine(::testing::Values(2u, 0u, 6u, 4u, 5u, 11u), ::testing::Values(0u, 40u),
                                            ::testing::Values(-1, 1)));

TEST_F(Matrix, RangeAndCurveShapeTheSourceBeforeTheAmount)
{
    mMatrix.AddActiveVoice(0);
    Route(5, 2, 0.8f);
    mMatrix.SetParameterIfChanged(Id(3, 5, 2), 0.25f);
    mMatrix.SetParameterIfChanged(Id(4, 5, 2), 0.75f);
    const std::vector<std::pair<float, float>> linear{
        {-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.0f}, {0.5f, 0.4f}, {0.625f, 0.6f}, {0.75f, 0.8f}, {1.0f, 0.8f}};
    for (const auto& [input, expected] : linear)
    {
        WriteSource(2, {input}, 0.0f);
        Block();
        EXPECT_NEAR(expected, Voice(0, 5), 1e-6f) << input;
    }

    // A curve of 5: e^(5 f) - 1 over e^5 - 1.
    mMatrix.SetParameterIfChanged(Id(2, 5, 2), 5.0f);
    WriteSource(2, {0.5f}, 0.0f);
    Block();
    EXPECT_NEAR(0.8f * (std::exp(2.5f) - 1.0f) / (std::exp(5.0f) - 1.0f), Voice(0, 5), 1e-4f);

    // Below 0.001 in magnitude the curve is stored as none.
    mMatrix.SetParameterIfChanged(Id(2, 5, 2), 0.0005f);
    EXPECT_EQ(0.0f, mMatrix.GetRemap(5 * 13 + 2).mCurve);
    Block();
    EXPECT_NEAR(0.4f, Voice(0, 5), 1e-6f);
}

TEST_F(Matrix, DeactivatingARouteKeepsItsAmount)
{
    mMatrix.AddActiveVoice(0);
    Route(3, 1, -0.5f);
    WriteSource(1, {1.0f}, 0.0f);
    Block();
    EXPECT_FLOAT_EQ(-0.5f, Voice(0, 3));
    mMatrix.SetParameter(Id(1, 3, 1), 0.0f);
    Block();
    EXPECT_EQ(0.0f, Voice(0, 3));
    EXPECT_EQ(0.0f, VoiceMarker(0, 3));
    EXPECT_EQ(-0.5f, mMatrix.GetStoredAmount(3 * 13 + 1));
    mMatrix.SetParameter(Id(1, 3, 1), 1.0f);
    Block();
    EXPECT_FLOAT_EQ(-0.5f, Voice(0, 3));
    EXPECT_EQ(kMarker, VoiceMarker(0, 3));
}

TEST_F(Matrix, RouteChangesReachTheVoicesOnTheNextBlock)
{
    mMatrix.AddActiveVoice(2);
    WriteSource(2, {0.0f, 0.0f, 1.0f}, 0.0f);
    Block();
    Route(10, 2, 0.3f);
    EXPECT_EQ(0.0f, Voice(2, 10));
    Block();
    EXPECT_FLOAT_EQ(0.3f, Voice(2, 10));

    // Only MinRange changes on an inactive route: the destination is still recomputed.
    Route(10, 2, 0.0f);
    Block();
    mMatrix.SetParameterIfChanged(Id(3, 20, 7), 0.5f);
    EXPECT_TRUE(mMatrix.GetDirtyDestinations().Test(20));
    Block();
    EXPECT_FALSE(mMatrix.GetDirtyDestinations().Test(20));
}

TEST_F(Matrix, ModulatorSourcesAreReadEveryBlockAndOtherSourcesWhenMarked)
{
    mMatrix.AddActiveVoice(0);
    Route(80, 10, 1.0f); // a modulator slot's destination, mono source
    Route(1, 2, 1.0f);
    Block();
    mMatrix.GetSourceBuffer(10).mData[0] = 0.25f;
    mMatrix.GetVoiceSourceBuffer(0, 2).mData[0] = 0.75f;
    Block();
    EXPECT_FLOAT_EQ(0.25f, Voice(0, 80));
    EXPECT_EQ(0.0f, Voice(0, 1)); // velocity not marked
    mMatrix.MarkSourceDirty(2);
    Block();
    EXPECT_FLOAT_EQ(0.75f, Voice(0, 1));
}

TEST_F(Matrix, SwitchingASourceToMonoMakesEveryVoiceReadTheSharedBuffer)
{
    mMatrix.AddActiveVoice(0);
    mMatrix.AddActiveVoice(1);
    Route(2, 4, 1.0f);
    WriteSource(4, {0.2f, 0.4f}, 0.9f);
    Block();
    EXPECT_FLOAT_EQ(0.4f, Voice(1, 2));

    mMatrix.SetSourceMono(4, true);
    EXPECT_EQ(0.0f, mMatrix.GetSourceBuffer(4).mData[0]); // shared buffer cleared
    EXPECT_EQ(mMatrix.GetSourceBuffer(4).mData, mMatrix.GetVoiceSourceView(1, 4));
    mMatrix.GetSourceBuffer(4).mData[0] = 0.5f;
    Block();
    EXPECT_FLOAT_EQ(0.5f, Voice(0, 2));
    EXPECT_FLOAT_EQ(0.5f, Voice(1, 2));

    mMatrix.SetSourceMono(4, false);
    Block();
    EXPECT_FLOAT_EQ(0.2f, Voice(0, 2));
}

TEST_F(Matrix, ADestinationMovedToVoiceIndependentIsComputedOnceFromTheSharedSources)
{
    mMatrix.AddActiveVoice(0);
    Route(17, 2, 1.0f);
    WriteSource(2, {0.3f}, 0.7f);
    Block();
    EXPECT_FLOAT_EQ(0.3f, Voice(0, 17));
    EXPECT_TRUE(mMatrix.SetDestinationIndependent(17, true));
    EXPECT_FALSE(mMatrix.SetDestinationIndependent(17, true));
    Block();
    EXPECT_FLOAT_EQ(0.7f, Shared(17));
}

TEST_F(Matrix, NormalizedValuesGoThroughTheRouteMappings)
{
    mMatrix.SetParameter(Id(0, 0, 0), 0.75f);
    EXPECT_FLOAT_EQ(0.5f, mMatrix.GetStoredAmount(0));
    EXPECT_FLOAT_EQ(0.75f, mMatrix.GetParameterNormalized(Id(0, 0, 0)));
    mMatrix.SetParameter(Id(2, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(20.0f, mMatrix.GetRemap(0).mCurve);
    mMatrix.SetParameter(Id(2, 0, 0), 0.5f);
    EXPECT_EQ(0.0f, mMatrix.GetRemap(0).mCurve);
    EXPECT_FLOAT_EQ(0.5f, mMatrix.GetParameterNormalized(Id(2, 0, 0)));
    EXPECT_EQ(1.0f, mMatrix.GetParameterNormalized(Id(1, 0, 0)));
    EXPECT_EQ(1.0f, mMatrix.GetParameterNormalized(Id(4, 0, 0)));
    // Past the matrix: ignored and read as 0.
    EXPECT_TRUE(mMatrix.SetParameter(8710, 1.0f));
    EXPECT_TRUE(mMatrix.SetParameter(UINT32_MAX, 1.0f));
    EXPECT_EQ(0.0f, mMatrix.GetParameterNormalized(8710));
    EXPECT_FLOAT_EQ(AmountNormalized(0.0f), mMatrix.GetParameterNormalized(Id(0, 133, 12)));
}

TEST_F(Matrix, RouteActivityListenersAreToldWhenARouteTurnsOnOrOff)
{
    std::vector<std::tuple<uint32_t, uint32_t, bool>> changes;
    mMatrix.AddRouteActivityListener(
        [&](uint32_t source, uint32_t destination, bool active) { changes.emplace_back(source, destination, active); });
    Route(7, 3, 0.5f);
    Route(7, 3, 0.25f);
    mMatrix.SetParameter(Id(1, 7, 3), 0.0f);
    EXPECT_EQ((std::vector<std::tuple<uint32_t, uint32_t, bool>>{{3, 7, true}, {3, 7, false}}), changes);
}

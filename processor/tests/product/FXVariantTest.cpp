#include "product/FXVariant.h"

#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"
#include "support/LogCapture.h"
#include "support/ParameterNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using Orvanta::Processor::FXVariant;
using ProcessorTest::BlockRunner;
using ProcessorTest::NameOf;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
constexpr uint32_t kOwn = FXVariant::kOwnId;

// Normalized value of plain choice k of a parameter stepped over count values.
float Step(uint32_t k, uint32_t count)
{
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(count);
}

// A prepared slot with its runner: 112 inputs (all inactive), two outputs.
struct SlotRig
{
    explicit SlotRig(uint32_t type)
        : mSlot(std::make_unique<FXVariant>("FX1"))
    {
        mSlot->SetParameter(kOwn + FXVariant::kModuleType, Step(type, FXVariant::kTypeCount));
        mSlot->Prepare(kRate, kBlock);
        mRunner = std::make_unique<BlockRunner>(*mSlot, FXVariant::kInputCount, 2, kBlock);
    }

    void Set(uint32_t id, float normalized) { mSlot->SetParameter(id, normalized); }
    void SetOwn(uint32_t own, float normalized) { mSlot->SetParameter(kOwn + own, normalized); }

    // Runs blocks with input(i) on the left input and half of it on the
    // right (i counting from the first sample this rig rendered).
    template <typename Input>
    void Run(uint32_t blocks, Input input)
    {
        for (uint32_t b = 0; b < blocks; ++b)
        {
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                mRunner->Inputs()[0][i] = input(mPosition + i);
                mRunner->Inputs()[1][i] = 0.5f * input(mPosition + i);
            }
            mRunner->Run();
            mPosition += kBlock;
        }
    }

    // The same, collecting both outputs.
    template <typename Input>
    std::vector<std::vector<float>> Render(uint32_t blocks, Input input)
    {
        std::vector<std::vector<float>> out(2);
        for (uint32_t b = 0; b < blocks; ++b)
        {
            Run(1, input);
            for (uint32_t c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), mRunner->Outputs()[c], mRunner->Outputs()[c] + kBlock);
        }
        return out;
    }

    std::unique_ptr<FXVariant> mSlot;
    std::unique_ptr<BlockRunner> mRunner;
    uint64_t mPosition = 0;
};

float Sine(uint64_t i)
{
    return 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate));
}

double Rms(const std::vector<float>& signal, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

struct TypeLayout
{
    uint32_t mType;
    const char* mModuleName;
    uint32_t mFirstId;
    uint32_t mLastId;
    uint32_t mFirstInput;
    uint32_t mLastInput;
};

constexpr TypeLayout kLayout[] = {
    {0, "", 0, 0, 2, 2},
    {1, "Reverb", 1, 18, 3, 11},
    {2, "Delay", 19, 31, 12, 19},
    {3, "TapeEcho", 32, 45, 20, 27},
    {4, "OctaverDelay", 46, 92, 28, 36},
    {5, "Chorus", 93, 108, 37, 39},
    {6, "Juno6Chorus", 109, 145, 40, 41},
    {7, "Flanger", 146, 163, 42, 44},
    {8, "Phaser", 164, 195, 45, 48},
    {9, "Compressor", 196, 218, 49, 54},
    {10, "MultibandCompressor", 219, 309, 55, 62},
    {11, "BitCrusher", 310, 325, 63, 70},
    {12, "MultiModeFilter", 326, 343, 71, 73},
    {13, "ParamEq", 344, 371, 74, 89},
    {14, "StereoPan", 372, 407, 90, 92},
    {15, "Distortion", 408, 471, 93, 98},
    {16, "DoraverEzoZize", 472, 505, 99, 100},
    {17, "SuperUnison", 506, 514, 101, 106},
    {18, "TranceGate", 515, 541, 107, 110},
};

} // namespace

TEST(FXVariant, EachTypeOwnsItsFlatIdsNamesAndInputBlock)
{
    FXVariant slot("FX1");
    EXPECT_EQ(slot.GetInputCount(), 112u);
    EXPECT_EQ(slot.GetOutputCount(), 2u);
    EXPECT_EQ(slot.GetParameterCount(), 559u);
    uint32_t nextInput = 2;
    for (const TypeLayout& layout : kLayout)
    {
        SCOPED_TRACE(layout.mModuleName);
        const auto type = static_cast<FXVariant::EffectType>(layout.mType);
        EXPECT_EQ(FXVariant::FirstId(type), layout.mFirstId);
        EXPECT_EQ(FXVariant::FirstId(static_cast<FXVariant::EffectType>(layout.mType + 1)), layout.mLastId + 1);
        const std::string prefix = std::string("FX1_") + layout.mModuleName + (layout.mType == 0 ? "" : "_");
        for (const uint32_t id : {layout.mFirstId, layout.mLastId})
            EXPECT_EQ(NameOf(slot, id).rfind(prefix, 0), 0u) << NameOf(slot, id);
        // The blocks follow each other: each child takes the audio pair plus its block.
        EXPECT_EQ(layout.mFirstInput, nextInput);
        nextInput = layout.mLastInput + 1;
    }
    EXPECT_EQ(nextInput, FXVariant::kSendLevelInput);
}

TEST(FXVariant, ParameterNamesJoinSlotModuleAndParameter)
{
    FXVariant slot("FX1");
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "FX1_BypassUselessParam"},
        {16, "FX1_Reverb_Wet"},
        {21, "FX1_Delay_Wet"},
        {36, "FX1_TapeEcho_DryWet"},
        {80, "FX1_OctaverDelay_DryWet"},
        {93, "FX1_Chorus_DryWet"},
        {135, "FX1_Juno6Chorus_WetMix"},
        {199, "FX1_Compressor_InputGain"},
        {209, "FX1_Compressor_OutGainReduction"},
        {310, "FX1_BitCrusher_Wet"},
        {338, "FX1_MultiModeFilter_Wet"},
        {402, "FX1_StereoPan_Amount"},
        {464, "FX1_Distortion_DryWet"},
        {471, "FX1_Distortion___InGainCompensated"},
        {497, "FX1_DoraverEzoZize_MixWet"},
        {511, "FX1_SuperUnison_Wet"},
        {532, "FX1_TranceGate_DryWet"},
        {542, "FX1_ModuleType"},
        {547, "FX1_Dry_Wet"},
        {548, "FX1_StereoPan_LFOSimple_RateType"},
        {556, "FX1_RoutingMode"},
        {557, "FX1_SendLevel"},
        {558, "FX1_Dry_Wet_Internal"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(NameOf(slot, id), name) << id;
}

TEST(FXVariant, NameOfAnIdPastTheEndIsLoggedAndLeftEmpty)
{
    ProcessorTest::LogCapture capture;
    FXVariant slot("FX1");
    EXPECT_EQ(NameOf(slot, 559), "");
    const std::vector<std::string> texts = capture.Texts();
    const std::string expected = "ModuleContainer::GetParameterName: paramId 559 out of bounds. Accessing 18 "
                                 "additional parameters but only 17 ModuleParam are initialized";
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
}

TEST(FXVariant, ConstructionTunesTheEffectsRanges)
{
    FXVariant slot("FX1");
    EXPECT_EQ(slot.GetParameterNormalized(4), 0.0f);
    struct Case
    {
        uint32_t mId;
        float mNormalized; // < 0: read as constructed
        float mPlain;
    };
    const Case cases[] = {
        {4, -1.0f, 0.0f},        // Reverb "Decay" starts at the low end
        {4, 1.0f, 0.925f},       // ... of 0..0.925
        {8, -1.0f, 0.45f},       // Reverb "E_Excursion"
        {14, 1.0f, 20000.0f},    // Reverb "LPBandWith"
        {19, -1.0f, 2.0f},       // Delay "DelayTimeMs" 2..2000
        {19, 1.0f, 2000.0f},     //
        {31, -1.0f, 15.0f},      // Delay "VibratoMaxAmount"
        {45, -1.0f, -24.3f},     // TapeEcho "ConfInGainCompensated"
        {47, 1.0f, 2000.0f},     // OctaverDelay's first pitch-shift delay time
        {81, -1.0f, 2.0f},       // OctaverDelay "DelayTimeMs"
        {100, -1.0f, 1.0f},      // Chorus "Voices" 1..3
        {100, 1.0f, 3.0f},       //
        {105, -1.0f, 10000.0f},  // Chorus "LPFfc"
        {107, -1.0f, 1.0f},      // Chorus "LPFOn"
        {134, -1.0f, 3.0f},      // Juno6Chorus "ModeSelector"
        {138, 1.0f, 7.0f},       // Juno6Chorus "RateSync" over eight rates
        {162, 1.0f, 10.0f},      // Flanger "MinDelay"
        {204, 1.0f, 100.0f},     // Compressor "Ratio"
        {200, 0.5f, 0.0f},       // Compressor "OutputGain" centred
        {298, -1.0f, 1.0f},      // MultibandCompressor "RMS"
        {311, -1.0f, 1.5f},      // BitCrusher "Bitdepth" starts at the low end...
        {311, 0.0f, 16.0f},      // ... though its mapping runs downwards
        {311, 1.0f, 1.5f},       //
        {342, 1.0f, 36.0f},      // MultiModeFilter "Slope" 12, 24, 36
        {352, -1.0f, 3.0f},      // ParamEq band types
        {356, -1.0f, 5.0f},      //
        {362, 1.0f, 500.0f},     // ParamEq band 1 cut-off
        {366, 1.0f, 10000.0f},   // ParamEq band 5 cut-off
        {374, 1.0f, 20.0f},      // StereoPan LFO rate
        {471, -1.0f, -18.0f},    // Distortion "__InGainCompensated"
        {500, 1.0f, 8.0f},       // DoraverEzoZize "AutoRateSync" over nine rates
        {520, 1.0f, 4.0f},       // TranceGate step clock "RateSyncedType" 0..4
        {557, -1.0f, -70.0f},    // "SendLevel"
        {557, 1.0f, 0.0f},       //
    };
    for (const Case& c : cases)
    {
        if (c.mNormalized >= 0.0f)
            slot.SetParameter(c.mId, c.mNormalized);
        EXPECT_NEAR(slot.GetParameterMapped(c.mId), c.mPlain, std::fabs(c.mPlain) * 1e-4f + 1e-4f)
            << NameOf(slot, c.mId);
    }
    EXPECT_EQ(slot.GetParameterNormalized(kOwn + FXVariant::kCopyOnBypass), 1.0f);
    EXPECT_EQ(slot.GetParameterNormalized(kOwn + FXVariant::kCrossfadeOnBypass), 1.0f);
}

TEST(FXVariant, RateTypeSelectsSyncAndSyncedKind)
{
    struct Case
    {
        uint32_t mOwn;
        float mNormalized;
        int32_t mSyncId; // -1: none
        float mSync;
        uint32_t mKindId;
        float mKind;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {FXVariant::kDelayRateType, 0.0f, 27, 0.0f, 28, 0.0f},
        {FXVariant::kDelayRateType, 1.0f, 27, 1.0f, 28, 2.0f},
        {FXVariant::kDelayRateType, 1.0f / 3.0f, 27, 1.0f, 28, 0.0f},
        {FXVariant::kFlangerRateType, 2.0f / 3.0f, 155, 1.0f, 156, 1.0f},
        {FXVariant::kStereoPanRateType, 1.0f, 373, 1.0f, 377, 2.0f},
        {FXVariant::kOctaverDelayRateType, 2.0f / 3.0f, 89, 1.0f, 90, 1.0f},
        {FXVariant::kJuno6ChorusRateType, 1.0f, 137, 1.0f, 114, 2.0f},
        {FXVariant::kPhaserRateType, 1.0f / 3.0f, 165, 1.0f, 169, 0.0f},
        {FXVariant::kDoraverEzoZizeRateType, 1.0f, 501, 1.0f, 477, 2.0f},
        {FXVariant::kTranceGateRateType, 0.0f, -1, 0.0f, 520, 1.0f},
        {FXVariant::kTranceGateRateType, 1.0f, -1, 0.0f, 520, 4.0f},
        // Out-of-range values pick the nearest choice.
        {FXVariant::kDelayRateType, 7.5f, 27, 1.0f, 28, 2.0f},
        {FXVariant::kDelayRateType, -2.0f, 27, 0.0f, 28, 0.0f},
        {FXVariant::kDelayRateType, kNaN, 27, 0.0f, 28, 0.0f},
    };
    for (const Case& c : cases)
    {
        FXVariant slot("FX1");
        // Start from the opposite state so the effect of the choice shows.
        if (c.mSyncId >= 0)
            slot.SetParameterMapped(static_cast<uint32_t>(c.mSyncId), 1.0f - c.mSync);
        slot.SetParameter(kOwn + c.mOwn, c.mNormalized);
        SCOPED_TRACE(NameOf(slot, kOwn + c.mOwn) + " " + std::to_string(c.mNormalized));
        if (c.mSyncId >= 0)
        {
            EXPECT_EQ(slot.GetParameterMapped(static_cast<uint32_t>(c.mSyncId)), c.mSync);
        }
        EXPECT_EQ(slot.GetParameterMapped(c.mKindId), c.mKind);
    }
}

TEST(FXVariant, NoEffectPassesTheInputUnchanged)
{
    SlotRig rig(FXVariant::kNoEffect);
    const auto out = rig.Render(20, Sine);
    for (uint32_t i = 0; i < out[0].size(); ++i)
    {
        ASSERT_EQ(out[0][i], Sine(i)) << i;
        ASSERT_EQ(out[1][i], 0.5f * Sine(i)) << i;
    }
}

TEST(FXVariant, TypeChangeWithoutFadeRunsTheNewEffectFromTheNextBlock)
{
    SlotRig rig(FXVariant::kNoEffect);
    rig.SetOwn(FXVariant::kDryWet, 1.0f);
    rig.Set(FXVariant::FirstId(FXVariant::kBitCrusher) + Orvanta::dsp::BitCrusher::kBitdepth, 1.0f);
    rig.Render(4, Sine);

    rig.SetOwn(FXVariant::kModuleType, Step(FXVariant::kBitCrusher, FXVariant::kTypeCount));
    const auto crushed = rig.Render(1, Sine);
    double difference = 0.0;
    for (uint32_t i = 0; i < kBlock; ++i)
        difference = std::max(difference, std::fabs(static_cast<double>(crushed[0][i]) - Sine(4 * kBlock + i)));
    EXPECT_GT(difference, 0.05);

    rig.SetOwn(FXVariant::kModuleType, Step(FXVariant::kNoEffect, FXVariant::kTypeCount));
    const auto plain = rig.Render(1, Sine);
    for (uint32_t i = 0; i < kBlock; ++i)
        EXPECT_EQ(plain[0][i], Sine(5 * kBlock + i));
}

TEST(FXVariant, TypeChangeWithFadeFadesTheOldOutThenTheNewIn)
{
    // From no effect to a flat equaliser: the gain of the fade shows directly.
    SlotRig rig(FXVariant::kNoEffect);
    rig.SetOwn(FXVariant::kFadeOnModuleChange, 1.0f);
    const auto constant = [](uint64_t) { return 0.5f; };
    rig.Render(10, constant);
    rig.SetOwn(FXVariant::kModuleType, Step(FXVariant::kParamEq, FXVariant::kTypeCount));
    const auto out = rig.Render(60, constant);
    const auto gain = [&](size_t i) { return out[0][i] / 0.5f; };

    const size_t fade = static_cast<size_t>(0.025f * kRate); // 1200 samples each way
    EXPECT_NEAR(gain(fade / 2), 0.5f, 0.01f);
    EXPECT_NEAR(gain(fade - 1), 0.0f, 0.01f);
    // The new effect starts silent at the block after the fade-out settled...
    size_t start = fade - 1;
    while (start < out[0].size() && gain(start) < 1e-4f)
        ++start;
    EXPECT_EQ(start % kBlock, 0u);
    EXPECT_LE(start, fade + 2 * kBlock);
    EXPECT_NEAR(gain(start + fade / 2), 0.5f, 0.01f);
    // ... and is fully in 0.025 s later.
    for (size_t i = start + fade; i < out[0].size(); ++i)
        ASSERT_NEAR(gain(i), 1.0f, 1e-3f) << i;
    for (size_t i = 1; i < start + fade; ++i)
        ASSERT_LE(std::fabs(gain(i) - gain(i - 1)), 1.0f / static_cast<float>(fade) + 1e-3f) << i;
}

TEST(FXVariant, OnlyTheFourTimeBasedEffectsWorkAsSends)
{
    for (uint32_t type = 0; type < FXVariant::kTypeCount; ++type)
    {
        SlotRig rig(type);
        rig.SetOwn(FXVariant::kDryWet, 0.3f);
        rig.SetOwn(FXVariant::kRoutingMode, 1.0f);
        rig.Render(1, Sine);
        const bool send = type >= FXVariant::kReverb && type <= FXVariant::kOctaverDelay;
        EXPECT_EQ(rig.mSlot->IsSendActive(), send) << type;
        EXPECT_FLOAT_EQ(rig.mSlot->GetParameterNormalized(kOwn + FXVariant::kDryWetInternal), send ? 1.0f : 0.3f)
            << type;
    }
}

TEST(FXVariant, InsertModeForwardsDryWetToEveryWetControl)
{
    SlotRig rig(FXVariant::kChorus);
    rig.SetOwn(FXVariant::kRoutingMode, 1.0f);
    rig.SetOwn(FXVariant::kDryWet, 0.7f);
    rig.Render(1, Sine);
    EXPECT_FALSE(rig.mSlot->IsSendActive());
    for (const uint32_t wet : {16u, 21u, 80u, 36u, 93u, 135u, 146u, 189u, 197u, 303u, 310u, 338u, 345u, 402u, 464u,
                               497u, 511u, 532u})
        EXPECT_FLOAT_EQ(rig.mSlot->GetParameterNormalized(wet), 0.7f) << NameOf(*rig.mSlot, wet);
}

class FXVariantSendGain : public testing::TestWithParam<std::tuple<uint32_t, float>>
{
};

// In send mode the effect runs fully wet on the input scaled by "SendLevel":
// its output is the insert-mode output (fully wet) times the send gain.
TEST_P(FXVariantSendGain, SendModeScalesTheEffectInput)
{
    const auto [type, sendLevel] = GetParam();
    const auto render = [type](bool send, float level) {
        SlotRig rig(type);
        rig.SetOwn(FXVariant::kDryWet, 1.0f);
        rig.SetOwn(FXVariant::kRoutingMode, send ? 1.0f : 0.0f);
        rig.SetOwn(FXVariant::kSendLevel, level);
        return rig.Render(200, Sine)[0];
    };
    const std::vector<float> insert = render(false, 1.0f);
    const std::vector<float> send = render(true, sendLevel);
    const double gain = std::pow(10.0, -70.0 * (1.0 - sendLevel) * 0.05);
    ASSERT_GT(Rms(insert, 2000, insert.size()), 1e-3);
    EXPECT_NEAR(Rms(send, 2000, send.size()) / Rms(insert, 2000, insert.size()), gain, gain * 0.01);
}

INSTANTIATE_TEST_SUITE_P(TimeBasedEffects, FXVariantSendGain,
                         testing::Combine(testing::Values(uint32_t{FXVariant::kReverb}, uint32_t{FXVariant::kDelay}),
                                          testing::Values(0.0f, 1.0f)));

TEST(FXVariant, BypassCrossfadesToTheDryInputThenStopsTheEffect)
{
    SlotRig rig(FXVariant::kDelay);
    rig.SetOwn(FXVariant::kDryWet, 1.0f);
    rig.SetOwn(FXVariant::kRoutingMode, 1.0f);
    rig.SetOwn(FXVariant::kSendLevel, 1.0f);
    rig.Set(FXVariant::FirstId(FXVariant::kDelay) + Orvanta::dsp::Delay::kDelayTimeMs, 1.0f); // 2 s
    rig.Render(10, [](uint64_t) { return 0.0f; });
    EXPECT_TRUE(rig.mSlot->IsSendActive());

    // A compressor meter left up from earlier falls back once fully bypassed.
    const uint32_t meter = FXVariant::FirstId(FXVariant::kCompressor) + Orvanta::dsp::Compressor::kOutGainReduction;
    rig.mSlot->SetParameterMapped(meter, 0.5f);

    // The input starts with the bypass; the 2 s echo stays silent meanwhile,
    // so the output is the dry part of the crossfade alone.
    rig.SetOwn(FXVariant::kBypass, 1.0f);
    const size_t crossfade = static_cast<size_t>(0.05f * kRate);
    const uint64_t start = rig.mPosition;
    const auto input = [start](uint64_t i) { return Sine(i - start); };
    const auto out = rig.Render(static_cast<uint32_t>(crossfade / kBlock) - 1, input);
    EXPECT_TRUE(rig.mSlot->IsSendActive());
    for (const size_t i : {crossfade / 4, crossfade / 2, 3 * crossfade / 4})
    {
        if (std::fabs(Sine(i)) > 0.1f)
        {
            EXPECT_NEAR(out[0][i] / Sine(i), static_cast<float>(i + 1) / static_cast<float>(crossfade), 0.01f) << i;
        }
    }
    rig.Render(1, input);

    EXPECT_EQ(rig.mSlot->GetParameterMapped(meter), 0.5f);
    const auto after = rig.Render(20, input);
    EXPECT_FALSE(rig.mSlot->IsSendActive());
    EXPECT_EQ(rig.mSlot->GetParameterMapped(meter), 0.0f);
    for (uint32_t i = 0; i < after[0].size(); ++i)
        ASSERT_EQ(after[0][i], Sine(crossfade + i)) << i;
}

TEST(FXVariant, SyncedDelayFollowsTheHostTempo)
{
    for (const float tempo : {120.0f, 90.0f})
    {
        SlotRig rig(FXVariant::kDelay);
        rig.mRunner->mTempo = tempo;
        rig.SetOwn(FXVariant::kDryWet, 1.0f);
        rig.SetOwn(FXVariant::kDelayRateType, 1.0f / 3.0f); // straight notes
        const uint32_t delay = FXVariant::FirstId(FXVariant::kDelay);
        rig.Set(delay + Orvanta::dsp::Delay::kDelayTimeSynced, Step(3, 9)); // a quarter note
        rig.Set(delay + Orvanta::dsp::Delay::kLPFreq, 1.0f);
        const auto out = rig.Render(720, [](uint64_t i) { return i < 48 ? 1.0f : 0.0f; })[0];
        const auto peak = std::max_element(out.begin() + 100, out.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        const double seconds = static_cast<double>(peak - out.begin()) / kRate;
        EXPECT_NEAR(seconds, 60.0 / tempo, 0.002) << tempo;
    }
}

TEST(FXVariant, KeyParametersReadTheActiveEffect)
{
    struct Case
    {
        uint32_t mType;
        uint32_t mK;
        int32_t mId; // -1: no key parameter, reads 0
        // A switch to set first (normalized), if any.
        int32_t mSwitchId;
        float mSwitch;
    };
    const Case cases[] = {
        {1, 0, 4, -1, 0.0f},     // Reverb "Decay"
        {1, 6, 18, -1, 0.0f},    // Reverb "MSMix"
        {1, 7, -1, -1, 0.0f},    //
        {2, 0, 29, 27, 1.0f},    // Delay synced: "DelayTimeSynced"
        {2, 0, 19, 27, 0.0f},    // else "DelayTimeMs"
        {2, 2, 25, 26, 1.0f},    // "StereoMode" on: "StereoWidthPP"
        {3, 0, 38, 37, 0.4f},    // TapeEcho "DelayTimeType" not 0: "DelayTimeSynced"
        {3, 0, 33, 37, 0.0f},    // else "DelayTime"
        {4, 0, 82, 89, 1.0f},    // OctaverDelay synced
        {4, 7, 92, -1, 0.0f},    // OctaverDelay "Detune"
        {5, 1, 104, 102, 1.0f},  // Chorus synced rate
        {5, 3, -1, -1, 0.0f},    //
        {6, 0, 139, -1, 0.0f},   // Juno6Chorus "DepthMs"
        {7, 0, 149, 155, 0.0f},  // Flanger free rate
        {8, 0, 167, 165, 1.0f},  // Phaser LFO synced
        {9, 2, 203, -1, 0.0f},   // Compressor "Threshold"
        {10, 4, 226, -1, 0.0f},  // MultibandCompressor band 1 "OutputGain"
        {10, 6, 274, -1, 0.0f},  // band 3
        {11, 1, 312, -1, 0.0f},  // BitCrusher "Downsample"
        {13, 4, 366, -1, 0.0f},  // ParamEq band 5 cut-off
        {14, 0, 374, 373, 0.0f}, // StereoPan LFO free rate
        {15, 0, 449, -1, 0.0f},  // Distortion "Drive"
        {15, 4, 456, -1, 0.0f},  // Distortion filter "Q"
        {16, 0, 503, -1, 0.0f},  // DoraverEzoZize "ManualRange"
        {17, 2, 506, -1, 0.0f},  // SuperUnison "MidSideMix"
        {18, 1, 539, -1, 0.0f},  // TranceGate "Ratchet"
    };
    for (const Case& c : cases)
    {
        FXVariant slot("FX1");
        // Every child parameter gets its own value.
        for (uint32_t id = 0; id < kOwn; ++id)
            slot.SetParameter(id, 0.05f + 0.9f * std::fmod(static_cast<float>(id) * 0.618034f, 1.0f));
        if (c.mSwitchId >= 0)
            slot.SetParameter(static_cast<uint32_t>(c.mSwitchId), c.mSwitch);
        slot.SetParameter(kOwn + FXVariant::kModuleType, Step(c.mType, FXVariant::kTypeCount));
        const float expected = c.mId >= 0 ? slot.GetParameterNormalized(static_cast<uint32_t>(c.mId)) : 0.0f;
        EXPECT_EQ(slot.GetKeyParameterValue(c.mK), expected) << "type " << c.mType << " k " << c.mK;
    }
}

TEST(FXVariant, KeyParametersOfSpecialReads)
{
    FXVariant slot("FX1");
    const uint32_t filter = FXVariant::FirstId(FXVariant::kMultiModeFilter);
    slot.SetParameter(filter + 14, 0.25f); // "Freq"
    slot.SetParameter(filter + 17, 0.75f); // "CombFreq"
    slot.SetParameter(kOwn + FXVariant::kModuleType, Step(FXVariant::kMultiModeFilter, FXVariant::kTypeCount));
    slot.SetParameterMapped(filter + 13, 2.0f); // "Mode" up to 2 reads the cut-off
    EXPECT_EQ(slot.GetKeyParameterValue(0), 0.25f);
    slot.SetParameterMapped(filter + 13, 3.0f); // above 2: the comb frequency
    EXPECT_EQ(slot.GetKeyParameterValue(0), 0.75f);

    // The trance gate's step clock reports the rate its rate type selects.
    const uint32_t gate = FXVariant::FirstId(FXVariant::kTranceGate);
    slot.SetParameter(gate + 2, 0.125f); // "RateUnSynced"
    slot.SetParameter(gate + 3, 0.375f); // "RateSynced"
    slot.SetParameter(gate + 4, 0.625f); // "AllRateSynced"
    slot.SetParameter(kOwn + FXVariant::kModuleType, Step(FXVariant::kTranceGate, FXVariant::kTypeCount));
    const std::pair<float, float> rateTypes[] = {{0.0f, 0.625f}, {1.0f / 3.0f, 0.375f}, {1.0f, 0.375f}};
    slot.SetParameter(kOwn + FXVariant::kTranceGateRateType, 0.0f);
    EXPECT_EQ(slot.GetKeyParameterValue(2), 0.625f); // kind 1: all rates
    for (const auto& [rateType, expected] : rateTypes)
    {
        slot.SetParameter(kOwn + FXVariant::kTranceGateRateType, rateType);
        EXPECT_EQ(slot.GetKeyParameterValue(2), expected) << rateType;
    }

    for (uint32_t type = 0; type < FXVariant::kTypeCount; ++type)
    {
        slot.SetParameter(kOwn + FXVariant::kModuleType, Step(type, FXVariant::kTypeCount));
        EXPECT_EQ(slot.GetKeyParameterValue(8), 0.0f) << type;
        if (type != 0)
            continue;
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_EQ(slot.GetKeyParameterValue(k), 0.0f) << k;
    }
}

TEST(FXVariant, OutOfRangeIdsAndValuesAreHarmless)
{
    SlotRig rig(FXVariant::kReverb);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float value : {-3.0f, 7.0f, nan, 1e30f})
    {
        rig.SetOwn(FXVariant::kModuleType, value);
        rig.SetOwn(FXVariant::kSendLevel, value);
        rig.SetOwn(FXVariant::kRoutingMode, value);
        rig.Set(559, value);
        rig.Set(100000, value);
        rig.mSlot->SetParameterMapped(560, value);
        rig.Render(2, Sine);
        for (uint32_t k = 0; k < 10; ++k)
            EXPECT_TRUE(std::isfinite(rig.mSlot->GetKeyParameterValue(k)) || std::isnan(value));
    }
    EXPECT_EQ(rig.mSlot->GetParameterNormalized(559), 0.0f);
    EXPECT_EQ(rig.mSlot->GetParameterNormalized(UINT32_MAX), 0.0f);
}

TEST(FXVariant, TooFewInputsOrTooLongBlocksWriteNothing)
{
    FXVariant slot("FX1");
    slot.Prepare(kRate, kBlock);
    ProcessorTest::SignalBuffers inputs(FXVariant::kInputCount, 2 * kBlock, 0.25f);
    ProcessorTest::SignalBuffers outputs(2, 2 * kBlock, -1.0f);
    for (const auto& [inputCount, frames] : {std::pair{110u, kBlock}, std::pair{111u, 2 * kBlock}})
    {
        auto context = ProcessorTest::MakeContext(&inputs, &outputs, frames);
        context.mNumInputs = inputCount;
        EXPECT_FALSE(slot.Process(context));
        EXPECT_EQ(outputs[0][0], -1.0f);
    }
    auto context = ProcessorTest::MakeContext(&inputs, &outputs, kBlock);
    context.mNumInputs = 111;
    EXPECT_TRUE(slot.RunBlock(context));
    EXPECT_EQ(outputs[0][0], 0.25f);
}

TEST(FXVariant, NothingIsAllocatedWhileTypesBypassAndRoutingChange)
{
    SlotRig rig(FXVariant::kNoEffect);
    rig.SetOwn(FXVariant::kDryWet, 0.5f);
    rig.Run(2, Sine);
    ProcessorTest::AllocationCounter counter;
    for (const bool fade : {false, true})
    {
        rig.SetOwn(FXVariant::kFadeOnModuleChange, fade ? 1.0f : 0.0f);
        for (uint32_t type = 0; type < FXVariant::kTypeCount; ++type)
        {
            rig.SetOwn(FXVariant::kModuleType, Step(type, FXVariant::kTypeCount));
            rig.SetOwn(FXVariant::kRoutingMode, type % 2 ? 1.0f : 0.0f);
            rig.Run(4, Sine);
            rig.SetOwn(FXVariant::kBypass, 1.0f);
            rig.Run(2, Sine);
            rig.SetOwn(FXVariant::kBypass, 0.0f);
            rig.Run(2, Sine);
            for (uint32_t k = 0; k < 8; ++k)
                rig.mSlot->GetKeyParameterValue(k);
            rig.mSlot->IsSendActive();
        }
    }
    rig.mSlot->Reset(false);
    rig.Run(2, Sine);
    EXPECT_EQ(counter.Count(), 0u);
}

#include "product/DustlineProcessor.h"

#include "engine/BreakpointFunction.h"
#include "product/DustlineProcessorTables.h"
#include "product/DustlineProcessorTestKit.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace
{

using Orvanta::Processor::DustlineProcessor;
using namespace ProcessorTest;
namespace P = Orvanta::Processor;

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kModWheel = 13668;
constexpr uint32_t kSustain = 13669;
constexpr uint32_t kPresetLoading = 13673;
constexpr uint32_t kGuiVisible = 13674;
constexpr uint32_t kPitchBend = 13667;
constexpr uint32_t kModWheelSwitch = 11383; // "Modulation Wheel_Off/On"

std::vector<uint8_t> CurveBytes(uint32_t count, uint32_t length)
{
    std::vector<uint8_t> bytes(length, 0);
    std::memcpy(bytes.data(), &count, std::min<size_t>(sizeof(count), length));
    for (uint32_t p = 0; p < count && 4 + 12 * (p + 1) <= length; ++p)
    {
        const Orvanta::engine::BreakpointPoint point{static_cast<float>(p) / std::max(count - 1, 1u),
                                                     static_cast<float>(p) / std::max(count - 1, 1u), 0.0f};
        std::memcpy(bytes.data() + 4 + 12 * p, &point, sizeof(point));
    }
    return bytes;
}

class DustlineProcessorOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mProcessor = MakeDustlineProcessor();
        mProcessor->Prepare(kRate, kBlock);
        UpdateBlock(*mProcessor, kBlock);
    }

    DustlineProcessor& Processor() { return *mProcessor; }

    // Sets "Tape_Mode" (0..5) by its normalized value.
    void SetTapeMode(uint32_t mode) { Processor().SetParameter(P::kTapeMode, static_cast<float>(mode) / 5.0f); }

    // Updates until the tape change has been applied and its fade is back at unity.
    uint32_t RunTapeFade()
    {
        uint32_t blocks = 0;
        while ((Processor().IsTapeChangePending() || Processor().GetTapeGain().IsMoving()) && blocks < 1000)
        {
            UpdateBlock(Processor(), kBlock);
            ++blocks;
        }
        return blocks;
    }

    bool SetData(uint32_t id, const std::vector<uint8_t>& bytes)
    {
        uint32_t size = static_cast<uint32_t>(bytes.size());
        return Processor().SetParamData(id, bytes.data(), size);
    }

    std::unique_ptr<DustlineProcessor> mProcessor;
};

TEST_F(DustlineProcessorOperationsTest, RateHookSizesTheBlockBuffersAndTheLoadScale)
{
    EXPECT_FLOAT_EQ(Processor().GetCpuLoadScale(), 1e-9f * kRate / kBlock);
    Processor().Prepare(44100.0f, 61);
    EXPECT_FLOAT_EQ(Processor().GetCpuLoadScale(), 1e-9f * 44100.0f / 61.0f);
    // Voice 0 is active and the reference voice once the rate is set.
    EXPECT_TRUE(Processor().GetModulations().IsVoiceActive(0));
    EXPECT_EQ(Processor().GetModulations().GetReferenceVoice(), 0);
}

// The rate hook's channel tables, as the block loop reads them.
class WiredProcessor : public DustlineProcessor
{
public:
    using DustlineProcessor::mAmpBuffers;
    using DustlineProcessor::mBufferLength;
    using DustlineProcessor::mCopyValuePointers;
    using DustlineProcessor::mDriveInputs;
    using DustlineProcessor::mDriveOffsets;
    using DustlineProcessor::mEffectInputs;
    using DustlineProcessor::mEngineInputs;
    using DustlineProcessor::mEngineOutputs;
    using DustlineProcessor::mFilterEnvInputs;
    using DustlineProcessor::mFilterInputs;
    using DustlineProcessor::mKillerOutputs;
    using DustlineProcessor::mNoiseFMOffsets;
    using DustlineProcessor::mNoiseGeneratorOutputs;
    using DustlineProcessor::mNoiseInputs;
    using DustlineProcessor::mNoiseOutputs;
    using DustlineProcessor::mVCAInputs;
    using DustlineProcessor::mVibratoFilterBuffer;
    using DustlineProcessor::mVibratoInputs;
};

TEST(DustlineProcessorWiringTest, RateHookWiresEveryCopyToItsVoice)
{
    UseSourceResources();
    auto processor = std::make_unique<WiredProcessor>();
    for (const auto& [block, length] : {std::pair{64u, 64u}, std::pair{61u, 64u}, std::pair{65u, 68u}})
    {
        processor->Prepare(kRate, block);
        EXPECT_EQ(processor->mBufferLength, length) << block;
    }
    UpdateBlock(*processor, kBlock);
    WiredProcessor& p = *processor;
    P::ModulationsManager& matrix = p.GetModulations();
    using Filter = P::EngineVariantVCF;
    constexpr uint32_t n = Filter::kInputCount;

    std::vector<const float*> outputs;
    for (uint32_t k = 0; k < DustlineProcessor::kCopies; ++k)
    {
        const uint32_t voice = k < 16 ? k : 0;
        float* const* filter = p.mFilterInputs.data() + k * n;
        if (k < 16)
        {
            EXPECT_EQ(filter[Filter::kInputEngine1Left], p.mEngineOutputs[0][2 * k]);
            EXPECT_EQ(filter[Filter::kInputEngine2Right], p.mEngineOutputs[1][2 * k + 1]);
            EXPECT_EQ(p.mEngineInputs[1][k * P::DustlineOsc::kInputCount + P::EngineVariant::kPitchInput],
                      matrix.GetVoiceDestinationBuffer(k, 10).mData);
            EXPECT_EQ(p.mFilterEnvInputs[k * Orvanta::dsp::ADSR::kInputCount + Orvanta::dsp::ADSR::kRelease],
                      matrix.GetVoiceDestinationBuffer(k, 26).mData);
        }
        // The noise is one shared noise until "Noise Mode" says otherwise.
        EXPECT_EQ(filter[Filter::kInputNoiseLeft], p.mNoiseOutputs[2 * DustlineProcessor::kSharedCopy]);
        EXPECT_EQ(filter[Filter::kInputEnvelope], p.mCopyValuePointers[k]);
        EXPECT_EQ(filter[Filter::kInputFM], p.mNoiseGeneratorOutputs[0]);
        EXPECT_EQ(filter[Filter::kInputCutoffModulation1], matrix.GetVoiceDestinationBuffer(voice, 17).mData);
        EXPECT_EQ(filter[Filter::kInputCutoffModulation2], p.mVibratoFilterBuffer.Value());
        EXPECT_EQ(filter[Filter::kInputFMAmountModulation], p.mNoiseFMOffsets[k].Value());
        EXPECT_EQ(p.mVCAInputs[k * P::DustlineVCA::kInputCount + P::DustlineVCA::kInputGainControl], p.mAmpBuffers[k]);
        EXPECT_EQ(p.mDriveInputs[3 * k], p.mKillerOutputs[2 * k]);
        EXPECT_EQ(p.mDriveInputs[3 * k + 2], p.mDriveOffsets[k].Value());
        // The envelope values and offsets are live one-value inputs.
        EXPECT_NE(p.mCopyValuePointers[k][-1], 0.0f);
        EXPECT_NE(p.mDriveInputs[3 * k + 2][-1], 0.0f);
        for (const float* buffer : {p.mNoiseOutputs[2 * k], p.mKillerOutputs[2 * k + 1], p.mAmpBuffers[k]})
            outputs.push_back(buffer);
    }
    for (const float* buffer : outputs)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(std::adjacent_find(outputs.begin(), outputs.end()), outputs.end());
    for (uint32_t d = 41; d <= 76; ++d)
        EXPECT_EQ(p.mEffectInputs[2 + d - 41], matrix.GetDestinationBuffer(d).mData) << d;
    EXPECT_EQ(p.mVibratoInputs[0], matrix.GetDestinationBuffer(31).mData);

    // Per-voice noise: each filter copy reads its own noise, each noise copy its voice's modulation.
    p.SetParameter(P::kNoiseMode, 1.0f);
    UpdateBlock(p, kBlock);
    for (uint32_t k = 0; k < 16; ++k)
    {
        EXPECT_EQ(p.mFilterInputs[k * n + Filter::kInputNoiseRight], p.mNoiseOutputs[2 * k + 1]);
        EXPECT_EQ(p.mNoiseInputs[k * P::DustlineNoise::kInputCount + P::DustlineNoise::kVolumeInput],
                  matrix.GetVoiceDestinationBuffer(k, 14).mData);
    }
}

struct TapeModeCase
{
    uint32_t mMode;
    uint32_t mId;
    float mNormalized;
};

class DustlineProcessorTapeModeTest : public DustlineProcessorOperationsTest,
                                      public ::testing::WithParamInterface<TapeModeCase>
{
};

TEST_P(DustlineProcessorTapeModeTest, ResetAppliesTheModeRow)
{
    const TapeModeCase& c = GetParam();
    SetTapeMode(c.mMode);
    Processor().Reset(false);
    EXPECT_EQ(Processor().GetTapeMode(), static_cast<int32_t>(c.mMode));
    EXPECT_NEAR(Processor().GetParameterNormalized(c.mId), c.mNormalized, 1e-6f);
    EXPECT_EQ(Processor().GetTape().GetReverb().GetConvolution().GetImpulseResponsePath(),
              Processor().GetImpulseResponsePath(c.mMode));
}

INSTANTIATE_TEST_SUITE_P(Rows, DustlineProcessorTapeModeTest,
                         ::testing::Values(TapeModeCase{2, P::kNoiseColour, 1.0f / 3.0f}, TapeModeCase{2, 9440, 1.0f},
                                           TapeModeCase{2, 9359, 0.0f}, TapeModeCase{5, 9533, 0.5f},
                                           TapeModeCase{5, 13806, 1.0f}, TapeModeCase{3, 13807, 0.796f},
                                           TapeModeCase{0, 9359, 4.0f / 7.0f}, TapeModeCase{1, 13812, 1.0f}),
                         [](const ::testing::TestParamInfo<TapeModeCase>& info) {
                             return "Mode" + std::to_string(info.param.mMode) + "Id" + std::to_string(info.param.mId);
                         });

TEST_F(DustlineProcessorOperationsTest, TapeModeChangeFadesOutAppliesAndFadesBackIn)
{
    ASSERT_EQ(Processor().GetTapeMode(), 0);
    SetTapeMode(5);
    UpdateBlock(Processor(), kBlock);
    ASSERT_TRUE(Processor().IsTapeChangePending());
    // The old settings hold while the gain falls.
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9533), 1.0f);
    EXPECT_LT(Processor().GetTapeGain().GetCurrent(), 1.0f);

    float lowest = 1.0f;
    uint32_t blocks = 0;
    while (Processor().IsTapeChangePending() && blocks++ < 1000)
    {
        UpdateBlock(Processor(), kBlock);
        lowest = std::min(lowest, Processor().GetTapeGain().GetCurrent());
    }
    EXPECT_EQ(lowest, 0.0f);
    // 40 ms of fade: 30 blocks of 64 samples at 48 kHz.
    EXPECT_NEAR(static_cast<float>(blocks), 30.0f, 2.0f);
    EXPECT_EQ(Processor().GetTapeMode(), 5);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9533), 0.5f);
    RunTapeFade();
    EXPECT_FLOAT_EQ(Processor().GetTapeGain().GetCurrent(), 1.0f);
}

TEST_F(DustlineProcessorOperationsTest, ModeChangeWhileBypassedWaitsForTheBypassToEnd)
{
    Processor().SetParameter(P::kTapeProcessorBypass, 1.0f);
    UpdateBlock(Processor(), kBlock);
    RunTapeFade();
    ASSERT_TRUE(Processor().IsTapeBypassed());

    SetTapeMode(4);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FALSE(Processor().IsTapeChangePending());
    EXPECT_FLOAT_EQ(Processor().GetTapeGain().GetCurrent(), 1.0f);
    EXPECT_EQ(Processor().GetTapeMode(), 0);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(P::kNoiseColour), 0.0f);

    Processor().SetParameter(P::kTapeProcessorBypass, 0.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_TRUE(Processor().IsTapeChangePending());
    RunTapeFade();
    EXPECT_FALSE(Processor().IsTapeBypassed());
    EXPECT_EQ(Processor().GetTapeMode(), 4);
    EXPECT_NEAR(Processor().GetParameterNormalized(P::kNoiseColour), 2.0f / 3.0f, 1e-6f);
}

TEST_F(DustlineProcessorOperationsTest, NoTapeFadeInTheFirstBlockAfterAReset)
{
    SetTapeMode(3);
    Processor().Reset(false);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FALSE(Processor().IsTapeChangePending());
    EXPECT_EQ(Processor().GetTapeMode(), 3);
}

TEST_F(DustlineProcessorOperationsTest, TapeSetAfterAPrepareOrResetIsAppliedAtOnce)
{
    struct Case
    {
        bool mPrepare;
        uint32_t mMode;
        bool mBypass;
    };
    const Case cases[] = {{false, 3, false}, {true, 5, false}, {false, 0, true}, {true, 0, true}};
    for (const Case& c : cases)
    {
        SetTapeMode(0);
        Processor().SetParameter(P::kTapeProcessorBypass, 0.0f);
        Processor().Reset(false);
        if (c.mPrepare)
            Processor().Prepare(kRate, kBlock);
        else
            Processor().Reset(false);
        // As a host that sets the tape between its set-up and the first block.
        SetTapeMode(c.mMode);
        Processor().SetParameter(P::kTapeProcessorBypass, c.mBypass ? 1.0f : 0.0f);
        UpdateBlock(Processor(), kBlock);
        EXPECT_EQ(Processor().GetTapeMode(), static_cast<int32_t>(c.mMode)) << c.mMode;
        EXPECT_EQ(Processor().IsTapeBypassed(), c.mBypass) << c.mMode;
        EXPECT_FALSE(Processor().IsTapeChangePending()) << c.mMode;
        EXPECT_FLOAT_EQ(Processor().GetTapeGain().GetCurrent(), 1.0f);
        // And the next block leaves it in force.
        UpdateBlock(Processor(), kBlock);
        EXPECT_EQ(Processor().GetTapeMode(), static_cast<int32_t>(c.mMode)) << c.mMode;
        EXPECT_FALSE(Processor().IsTapeChangePending()) << c.mMode;
    }
}

TEST_F(DustlineProcessorOperationsTest, ZiruAmountZeroSetsEveryLoFiTargetToItsMinimum)
{
    SetTapeMode(3);
    Processor().Reset(false);
    for (uint32_t id : {P::kLoFiDrive, P::kSpeaker, P::kFluctuation, P::kWear, P::kAnalog})
        Processor().SetParameter(id, 1.0f);
    Processor().SetParameter(P::kTiltEQ, 1.0f);

    struct Target
    {
        uint32_t mId;
        uint32_t mMin;
    };
    const Target targets[] = {{9358, P::kDriveMin}, {P::kNoiseFMAmount, P::kNoiseFMMin}, {9510, 13804},
                              {9439, 13806},        {9441, 13808},                   {9442, 13810},
                              {9534, 13812},        {9363, 13814},                   {9366, 13816},
                              {9364, 13818},        {9532, 13820},                   {9531, 13822}};

    Processor().SetParameter(P::kZiruAmount, 1.0f);
    Processor().UpdateLoFi();
    for (const Target& t : targets)
        EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(t.mId), Processor().GetOwnNormalized(t.mMin + 1)) << t.mId;
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9462), 12.0f);
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 8934), 1.0f);

    Processor().SetParameter(P::kZiruAmount, 0.0f);
    UpdateBlock(Processor(), kBlock);
    Processor().UpdateLoFi();
    for (const Target& t : targets)
        EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(t.mId), Processor().GetOwnNormalized(t.mMin)) << t.mId;
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9462), 0.0f); // tilt scaled by the master amount
    for (uint32_t id : {8934u, 9188u, 8935u, 8936u, 9324u, 9326u, 9553u, 9577u, 9360u})
        EXPECT_FLOAT_EQ(MappedOf(Processor(), id), 0.0f) << id;
}

TEST_F(DustlineProcessorOperationsTest, AnalogSpreadScalesTheDispersionAmounts)
{
    Processor().SetParameter(P::kZiruAmount, 1.0f);
    Processor().SetParameter(P::kAnalog, 0.5f);
    SetValue(Processor(), P::kDispersionCutoff, 0.8f);
    Processor().UpdateLoFi();
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9324), 0.4f);
    EXPECT_FLOAT_EQ(Processor().GetFilter().GetCopy(7).GetParameterMapped(42), 0.4f);
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9188), 0.5f);

    // A bypassed tape takes the spread away.
    Processor().SetParameter(P::kTapeProcessorBypass, 1.0f);
    UpdateBlock(Processor(), kBlock);
    RunTapeFade();
    Processor().UpdateLoFi();
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9324), 0.0f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9282 + 46), 1.0f); // filter "TapeProcessorBypass"
}

TEST_F(DustlineProcessorOperationsTest, PerVoiceRangeStaysInsideTheRangeAndIsZeroWhenBypassed)
{
    Processor().SetParameter(P::kZiruAmount, 1.0f);
    SetValue(Processor(), P::kNoiseFMMin, 0.2f);
    SetValue(Processor(), P::kNoiseFMMax, 0.6f);
    SetValue(Processor(), P::kNoiseFMAmount, 0.5f);
    const uint32_t voices[] = {0, 3, 16};
    std::array<P::OneValueBuffer, 17> offsets{};
    Processor().ApplyVoiceRange(P::kNoiseFMMin, P::kNoiseFMMax, P::kNoiseFMAmount, voices, 3, offsets);
    // Without modulation of destination 35 there is no offset.
    for (uint32_t v : voices)
    {
        EXPECT_FLOAT_EQ(offsets[v], 0.0f) << v;
        EXPECT_TRUE(offsets[v].IsLive());
    }
    offsets[3] = 0.7f;
    Processor().SetParameter(P::kTapeProcessorBypass, 1.0f);
    UpdateBlock(Processor(), kBlock);
    RunTapeFade();
    Processor().ApplyVoiceRange(P::kNoiseFMMin, P::kNoiseFMMax, P::kNoiseFMAmount, voices, 3, offsets);
    EXPECT_FLOAT_EQ(offsets[3], 0.0f);
}

TEST_F(DustlineProcessorOperationsTest, FewerPlayModeVoicesStopTheVoicesAbove)
{
    Processor().SetParameter(P::kOmbrelPlayMode, 3.0f / 5.0f);
    UpdateBlock(Processor(), kBlock);
    ASSERT_EQ(Processor().GetPolyphony(), 8u);
    for (uint8_t note = 60; note < 68; ++note)
        Processor().HandleNoteEvent(0x90, note, 100);
    ASSERT_EQ(Processor().GetActiveVoiceCount(), 8u);

    Processor().SetParameter(P::kOmbrelPlayMode, 2.0f / 5.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_EQ(Processor().GetPolyphony(), 4u);
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_EQ(Processor().GetVoice(v).stolen != 0, v >= 4) << v;

    Processor().SetParameter(P::kOmbrelPlayMode, 1.0f / 5.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_TRUE(Processor().IsMono());
    EXPECT_TRUE(Processor().IsLegato());
}

TEST_F(DustlineProcessorOperationsTest, RemapCurveDataNeedsTwelveBytesPerPoint)
{
    EXPECT_FALSE(SetData(P::kModulationWheelRemapData, CurveBytes(2, 27)));
    EXPECT_TRUE(SetData(P::kModulationWheelRemapData, CurveBytes(2, 28)));
    EXPECT_FALSE(SetData(P::kModulationWheelRemapData + 5, CurveBytes(0, 3)));
    // "MPE Slide" data reaches the "MPE Slide" curve, "Aftertouch" the aftertouch one.
    EXPECT_TRUE(SetData(P::kModulationWheelRemapData + 4, CurveBytes(3, 40)));
    EXPECT_EQ(Processor().GetRemapCurves().GetCurve(P::DustlineRemapCurves::kMpeSlide)->GetCurve().GetPointCount(), 3u);
    EXPECT_TRUE(SetData(P::kModulationWheelRemapData + 5, CurveBytes(4, 52)));
    EXPECT_EQ(Processor().GetRemapCurves().GetCurve(P::DustlineRemapCurves::kAftertouch)->GetCurve().GetPointCount(),
              4u);
    EXPECT_FALSE(SetData(P::kModulator1FunctionData, CurveBytes(2, 27)));
    EXPECT_TRUE(SetData(P::kModulator1FunctionData + 2, CurveBytes(2, 28)));
}

TEST_F(DustlineProcessorOperationsTest, TranceGatePatternsMustBeThirtyTwoBytes)
{
    for (uint32_t first : {static_cast<uint32_t>(P::kFX1TranceGateSteps), static_cast<uint32_t>(P::kFX1TranceGateTies)})
        for (uint32_t slot = 0; slot < 4; ++slot)
        {
            EXPECT_FALSE(SetData(first + slot, std::vector<uint8_t>(31, 1))) << first + slot;
            EXPECT_FALSE(SetData(first + slot, std::vector<uint8_t>(33, 1))) << first + slot;
            EXPECT_TRUE(SetData(first + slot, std::vector<uint8_t>(32, 1))) << first + slot;
        }
}

TEST_F(DustlineProcessorOperationsTest, LongPathsAreRefusedWithTheLimit)
{
    for (uint32_t id : {static_cast<uint32_t>(P::kEngine1WTPath), static_cast<uint32_t>(P::kEngine2WTPath),
                        static_cast<uint32_t>(P::kConvolutionIRPath)})
    {
        const std::string path(300, 'a');
        uint32_t size = static_cast<uint32_t>(path.size());
        EXPECT_FALSE(Processor().SetParamData(id, path.data(), size)) << id;
        EXPECT_EQ(size, 256u) << id;
    }
    const std::string fits = "/" + std::string(255, 'b');
    uint32_t size = static_cast<uint32_t>(fits.size());
    EXPECT_TRUE(Processor().SetParamData(P::kConvolutionIRPath, fits.data(), size));
    EXPECT_EQ(Processor().GetTape().GetReverb().GetConvolution().GetImpulseResponsePath(), fits);
    EXPECT_TRUE(Processor().SetParamData(P::kEngine1WTPath, fits.data(), size));
    EXPECT_EQ(size, 256u);
}

TEST_F(DustlineProcessorOperationsTest, DataIdsAnswerAsTheirTableSays)
{
    const std::vector<uint8_t> order = {3, 2, 1, 0};
    EXPECT_TRUE(SetData(P::kFXBusProcessingOrder, order));
    Processor().GetEffects().Reset(false);
    const auto& current = Processor().GetEffects().GetCurrentOrder();
    EXPECT_EQ(std::vector<uint8_t>(current.begin(), current.end()), order);

    EXPECT_TRUE(SetData(P::kFloatFeedbacks, {1, 2, 3}));
    EXPECT_TRUE(SetData(P::kDestAssigned, {}));
    EXPECT_FALSE(SetData(P::kOmbrelPlayMode, {1}));
    EXPECT_FALSE(SetData(P::kLastFeedbackParameter, {1}));
    EXPECT_FALSE(SetData(20000, {1}));
    uint32_t size = 4;
    EXPECT_FALSE(Processor().SetParamData(P::kEngine1WTPath, nullptr, size));
}

TEST_F(DustlineProcessorOperationsTest, SamplePathsGoToTheirSlots)
{
    const std::string path = "/nowhere/noise.wav";
    uint32_t size = static_cast<uint32_t>(path.size());
    EXPECT_TRUE(Processor().SetParamData(P::kNoiseSamplePathTexture, path.data(), size));
    EXPECT_TRUE(Processor().IsLoading());
}

TEST_F(DustlineProcessorOperationsTest, CuePathWhileTheEditorIsClosedIsIgnored)
{
    const uint32_t abort = DustlineProcessor::ChildId(DustlineProcessor::kCueChild) + Orvanta::engine::SampleCue::kAbort;
    const float before = Processor().GetParameterNormalized(abort);
    const std::string path = "/nowhere/cue.wav";
    uint32_t size = static_cast<uint32_t>(path.size());
    EXPECT_TRUE(Processor().SetParamData(P::kCueSamplePath, path.data(), size));
    EXPECT_EQ(Processor().GetParameterNormalized(abort), before);
    EXPECT_FALSE(Processor().IsLoading());

    // Open and armed, a new path fades the cue out before it is requested.
    Processor().SetParameter(kGuiVisible, 1.0f);
    Processor().SetParameter(kPresetLoading, 1.0f);
    Processor().SetParameter(kPresetLoading, 0.0f);
    EXPECT_TRUE(Processor().SetParamData(P::kCueSamplePath, path.data(), size));
    EXPECT_NE(Processor().GetParameterNormalized(abort), before);
}

TEST_F(DustlineProcessorOperationsTest, ModWheelSourceFollowsItsCurveSwitch)
{
    const auto source = [this] { return Processor().GetModulations().GetSourceBuffer(0).mData[0]; };
    ASSERT_TRUE(SetData(P::kModulationWheelRemapData, CurveBytes(2, 28))); // rising from 0 to 1
    Processor().SetParameter(kModWheelSwitch, 1.0f);
    Processor().SetParameter(kModWheel, 0.8f);
    UpdateBlock(Processor(), kBlock);
    const float on = source();
    EXPECT_FLOAT_EQ(on, Processor().GetRemapCurves().ApplyCurve(P::DustlineRemapCurves::kModulationWheel, 0.8f));
    EXPECT_GT(on, 0.0f);

    Processor().SetParameter(kModWheelSwitch, 0.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_EQ(source(), 0.0f);
    Processor().SetParameter(kModWheel, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_EQ(source(), 0.0f);

    Processor().SetParameter(kModWheelSwitch, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(source(), Processor().GetRemapCurves().ApplyCurve(P::DustlineRemapCurves::kModulationWheel, 1.0f));
    EXPECT_GT(source(), 0.0f);
}

TEST_F(DustlineProcessorOperationsTest, MacrosWriteTheirSourcesTimesTheirSwitch)
{
    Processor().SetParameter(P::kMacro1 + 2, 0.5f);
    Processor().SetParameter(P::kMacro1Switch + 2, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(Processor().GetModulations().GetSourceBuffer(8).mData[0], 0.5f);
    Processor().SetParameter(P::kMacro1Switch + 2, 0.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(Processor().GetModulations().GetSourceBuffer(8).mData[0], 0.0f);
}

TEST_F(DustlineProcessorOperationsTest, VibratoDepthAndAmount)
{
    SetValue(Processor(), P::kVibratoModwheelAmount, 0.2f);
    Processor().SetParameter(kModWheel, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(Processor().GetVibratoDepth(), 0.2f);
    Processor().SetParameter(kModWheel, 0.5f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(Processor().GetVibratoDepth(), 0.1f);

    Processor().SetParameter(P::kVibratoAmount, 0.5f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(Processor().GetVibratoAmount(), 0.5f / 3.0f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9590 + Orvanta::dsp::LFO::kAmp), 0.5f / 3.0f);
}

TEST_F(DustlineProcessorOperationsTest, UpdateRoutesTheHostControls)
{
    SetValue(Processor(), P::kPitchBendRange, 12.0f);
    Processor().SetParameter(kPitchBend, 0.75f);
    Processor().SetParameter(kSustain, 1.0f);
    Processor().SetParameter(P::kNoiseColour, 1.0f / 3.0f);
    Processor().SetParameter(P::kAssignMode, 1.0f);
    Processor().SetParameter(P::kPolyMaxAllowedCPU, 0.5f);
    Processor().SetParameter(P::kLegatoGlide, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FLOAT_EQ(Processor().GetGlobalBend().GetTarget(), 6.0f);
    EXPECT_TRUE(Processor().IsSustained());
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9615), 2.0f);
    EXPECT_TRUE(Processor().GetCpuLimiter().IsEnabled());
    EXPECT_TRUE(Processor().IsLegatoGlide());

    Processor().SetParameter(P::kPolyMaxAllowedCPU, 0.0f);
    Processor().SetParameter(kSustain, 0.0f);
    Processor().SetParameter(P::kNoiseColour, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FALSE(Processor().IsSustained());
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9615), 0.0f);
    EXPECT_FALSE(Processor().GetCpuLimiter().IsEnabled());
}

TEST_F(DustlineProcessorOperationsTest, NoiseModeMovesItsDestinationsAndTheSharedNoise)
{
    P::ModulationsManager& matrix = Processor().GetModulations();
    EXPECT_TRUE(Processor().IsNoiseMono());
    for (uint32_t d = 14; d <= 16; ++d)
        EXPECT_TRUE(matrix.IsDestinationIndependent(d)) << d;
    EXPECT_FALSE(Processor().GetNoiseEngine().IsPolyphonic());
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9218 + 42), 0.0f);

    Processor().SetParameter(P::kNoiseMode, 1.0f);
    UpdateBlock(Processor(), kBlock);
    EXPECT_FALSE(Processor().IsNoiseMono());
    for (uint32_t d = 14; d <= 16; ++d)
        EXPECT_FALSE(matrix.IsDestinationIndependent(d)) << d;
    EXPECT_TRUE(Processor().GetNoiseEngine().IsPolyphonic());
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9218 + 42), 1.0f);
}

TEST_F(DustlineProcessorOperationsTest, EndOfPresetLoadReleasesTheSustain)
{
    Processor().SetParameter(kSustain, 1.0f);
    Processor().SetParameter(kPresetLoading, 1.0f);
    Processor().SetParameter(kPresetLoading, 0.0f);
    EXPECT_EQ(Processor().GetOwnNormalized(kSustain), 0.0f);
    // The release is reported to the plug-in as an output change.
    int32_t count = 0;
    Processor().DrainParameterChanges(count);
    Processor().OnPresetLoading(false);
    const Orvanta::Processor::ParameterChange* changes = Processor().DrainParameterChanges(count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(changes[0].mId, kSustain);
    EXPECT_EQ(changes[0].mValue, 0.0f);
}

TEST_F(DustlineProcessorOperationsTest, EveryPresetLoadEndQueuesItsSustainRelease)
{
    // Each load end soft-resets the tree, and the sequencers report their new
    // random offsets; here the plug-in drains the list only after three loads.
    constexpr int kLoads = 3;
    int32_t count = 0;
    Processor().DrainParameterChanges(count);
    for (int load = 0; load < kLoads; ++load)
    {
        Processor().SetParameter(kSustain, 1.0f);
        Processor().SetParameter(kPresetLoading, 1.0f);
        Processor().SetParameter(kPresetLoading, 0.0f);
    }
    const Orvanta::Processor::ParameterChange* changes = Processor().DrainParameterChanges(count);
    ASSERT_NE(changes, nullptr);
    const std::vector<Orvanta::Processor::ParameterChange> queued(changes, changes + count);
    const auto releases = std::count_if(queued.begin(), queued.end(), [](const auto& c) {
        return c.mId == kSustain && c.mValue == 0.0f;
    });
    EXPECT_EQ(releases, kLoads);
    // The random offsets of every slot's 16 steps are reported with their latest values.
    for (const uint32_t first : {9676u, 10212u, 10748u})
        for (uint32_t id = first; id < first + 16; ++id)
        {
            const auto entry = std::find_if(queued.begin(), queued.end(), [id](const auto& c) { return c.mId == id; });
            ASSERT_NE(entry, queued.end()) << id;
            EXPECT_EQ(entry->mValue, Processor().GetParameterNormalized(id)) << id;
        }
}

TEST_F(DustlineProcessorOperationsTest, ParameterUpdatesAndLoFiAllocateNothing)
{
    Processor().SetParameter(P::kZiruAmount, 0.7f);
    Processor().SetParameter(P::kNoiseMode, 1.0f);
    Processor().SetParameter(P::kMacro1, 0.3f);
    Processor().SetParameter(kModWheel, 0.4f);
    Processor().SetParameter(kSustain, 1.0f);
    SetTapeMode(2);
    uint32_t size = 32;
    const std::vector<uint8_t> steps(32, 1);
    AllocationCounter counter;
    for (uint32_t b = 0; b < 40; ++b)
    {
        UpdateBlock(Processor(), kBlock);
        Processor().UpdateLoFi();
    }
    Processor().SetParamData(P::kFX1TranceGateSteps, steps.data(), size);
    EXPECT_EQ(counter.Count(), 0u);
}

} // namespace

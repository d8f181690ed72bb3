#include "product/DustlineProcessor.h"

#include "product/DustlineProcessorTables.h"
#include "support/ParameterNames.h"
#include "product/DustlineProcessorTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Orvanta::Processor::DustlineProcessor;
using namespace ProcessorTest;
namespace P = Orvanta::Processor;

// Where each child's ids start, and where the container's own ones do.
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kModulationsChild] == 0);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kEngine1Child] == 8710);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kEngine2Child] == 8964);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kNoiseEngineChild] == 9218);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kVCAChild] == 9279);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kGlobalVCFChild] == 9282);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kDriveChild] == 9331);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kTapeChild] == 9363);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kFilterEnvsChild] == 9536);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kAmpEnvsChild] == 9560);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kGliderChild] == 9584);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kVibratoChild] == 9590);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kNoiseGeneratorChild] == 9615);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kVoiceKillerChild] == 9617);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kModulatorSlotsChild] == 9619);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kRemapCurvesChild] == 11227);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kEffectsChild] == 11389);
static_assert(DustlineProcessor::kChildOffsets[DustlineProcessor::kCueChild] == 13630);
static_assert(DustlineProcessor::kChildParameterCount == 13667);

class DustlineProcessorConstructionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sProcessor = MakeDustlineProcessor().release(); }
    static void TearDownTestSuite()
    {
        delete sProcessor;
        sProcessor = nullptr;
    }

    DustlineProcessor& Processor() { return *sProcessor; }

    static DustlineProcessor* sProcessor;
};

DustlineProcessor* DustlineProcessorConstructionTest::sProcessor = nullptr;

TEST_F(DustlineProcessorConstructionTest, OwnsEveryIdOfTheTreeAndNamesThem)
{
    EXPECT_EQ(Processor().GetParameterCount(), 13879u);
    EXPECT_EQ(Processor().GetOwnParameterCount(), 212u);
    ExpectParameterNames(Processor(), {
                                          {13732, "OmbrelPlayMode"},
                                          {13734, "Master Tune"},
                                          {13747, "Engine2SamplePath5"},
                                          {13759, "Vibrato_Engine 1 Pitch On/Off"},
                                          {13765, "Vibrato_Aftertouch Amount"},
                                          {13769, "Engine1_Variant_Sampler_Simpler_Slot1_PlayheadPosition"},
                                          {13778, "Engine2_Variant_Sampler_Simpler_Slot5_PlayheadPosition"},
                                          {13800, "DriveMin"},
                                          {13823, "NoiseMax"},
                                          {13824, "PitchBendRange"},
                                          {13832, "Macro4_Off/On"},
                                          {13840, "MPE Slide_RemapFunction_Data"},
                                          {13841, "Aftertouch_RemapFunction_Data"},
                                          {13846, "FXBusProcessingOrder"},
                                          {13854, "FX4_TranceGate_GateSequencer_Ties"},
                                          {13855, "Modulator1_VoiceModulator_Feedback1"},
                                          {13862, "Modulator1_VoiceModulator_Feedback8"},
                                          {13878, "Modulator3_VoiceModulator_Feedback8"},
                                      });
}

TEST_F(DustlineProcessorConstructionTest, ChildParametersCarryTheNamesTheLinksAndTablesUse)
{
    ExpectParameterNames(Processor(), {
                                          {8934, "Engine1_Variant_PitchDispersionAmount"},
                                          {9188, "Engine2_Variant_PitchDispersionAmount"},
                                          {8937, "Engine1_Variant_ConfDispersionPitch"},
                                          {9272, "NoiseEngine_StereoEnhancer_MidSideMix"},
                                          {9324, "GlobalVCF_CutoffDispAmount"},
                                          {9326, "GlobalVCF_ResonanceDispAmount"},
                                          {9358, "Drive_Drive"},
                                          {9360, "Drive_DriveDispersionAmount"},
                                          {9553, "FilterEnvs_DispersionAmount"},
                                          {9554, "FilterEnvs_VelocityAmount"},
                                          {9580, "AmpEnvs_VelocityTimeAmount"},
                                          {9588, "Glider_Continuous_Tuning"},
                                          {9279, "VCA_ConfInputGainStaging"},
                                          {13627, "__FX_InGainCompensated"},
                                      });
}

TEST_F(DustlineProcessorConstructionTest, StartsWithTheConstructionValues)
{
    struct Case
    {
        uint32_t mId;
        float mMapped;
    };
    const Case cases[] = {
        {P::kMasterTune, 0.90909094f},
        {P::kTapeProcessorBypass, 0.0f},
        {P::kVelocityTimeAmount, 1.0f},
        {9556, 1.0f}, // linked "VelocityTimeAmount" of both envelopes
        {9580, 1.0f},
        {P::kConfTapeProcessorGainStagingOut, 0.0f},
        {P::kDispersionPitch, 1.0f},
        {P::kDispersionDrive, 1.0f},
        {13667, -1.0f},  // "VST3_PitchBend", set by the plug-in
        {13627, -5.0f},  // "__FX_InGainCompensated"
        {9584, 1.0f},    // "Glider_On"
        {9586, 0.0f},    // "Glider_Speed"
        {8901, 0.0f},    // engine "Vibrato" at its centre
        {8903, 0.0f},    // engine "Fine" at its centre
        {9155, 0.0f},
        {9157, 0.0f},
        {9272, 0.5f},    // noise "MidSideMix"
        {P::kPitchBendRange, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MappedOf(Processor(), c.mId), c.mMapped, 1e-6f) << c.mId;
    EXPECT_EQ(Processor().GetOwnNormalized(P::kMasterTune), 0.0f);
    // The dispersion links carry the full amounts until the first update scales them.
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(8934), 1.0f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9360), 1.0f);
    EXPECT_FLOAT_EQ(Processor().GetTape().GetReverb().GetConvolution().GetParameterMapped(
                        Orvanta::dsp::ConvolutionReverb::kStretch),
                    1.0f);
}

TEST_F(DustlineProcessorConstructionTest, SpreadTablesReachTheirCopiesAndTheSharedCopyGetsNothing)
{
    P::FilterCloner& filter = Processor().GetFilter();
    EXPECT_FLOAT_EQ(filter.GetCopy(15).GetParameterMapped(43), 0.0f);
    EXPECT_FLOAT_EQ(filter.GetCopy(15).GetParameterMapped(45), 0.25f);
    EXPECT_FLOAT_EQ(filter.GetCopy(16).GetParameterMapped(43), 0.0f);
    EXPECT_FLOAT_EQ(filter.GetCopy(16).GetParameterMapped(45), 0.0f);
    EXPECT_FLOAT_EQ(filter.GetCopy(10).GetParameterMapped(43), 0.20f);
    EXPECT_FLOAT_EQ(Processor().GetDrive().GetCopy(16).GetParameterMapped(30), 0.0f);
    EXPECT_FLOAT_EQ(Processor().GetDrive().GetCopy(8).GetParameterMapped(30), 0.36f);
    EXPECT_FLOAT_EQ(Processor().GetEngine(0).GetCopy(6).GetParameterMapped(229), 0.80f);
    EXPECT_FLOAT_EQ(Processor().GetEngine(1).GetCopy(15).GetParameterMapped(227), -0.26f);
    EXPECT_FLOAT_EQ(Processor().GetAmpEnvs().GetCopy(2).GetParameterMapped(14), -1.00f);
    EXPECT_FLOAT_EQ(Processor().GetFilterEnvs().GetCopy(15).GetParameterMapped(16), -0.33f);
    // A seed only writes the same entries again.
    Processor().SetParameter(Processor().ChildId(DustlineProcessor::kGlobalVCFChild) + 48, 0.7f);
    EXPECT_FLOAT_EQ(filter.GetCopy(15).GetParameterMapped(45), 0.25f);
}

TEST_F(DustlineProcessorConstructionTest, VelocityAmountSetsBothEnvelopes)
{
    Processor().SetParameter(P::kVelocityAmount, 0.7f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9554), 0.7f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9578), 0.7f);
    EXPECT_FLOAT_EQ(Processor().GetAmpEnvs().GetCopy(11).GetParameterNormalized(P::DustlineEnv::kVelocityAmount), 0.7f);
    Processor().SetParameter(P::kVelocityAmount, 0.0f);
}

TEST_F(DustlineProcessorConstructionTest, PitchBendRangeCountsOneToTwentyFour)
{
    Orvanta::dsp::ModuleParam range = *Processor().GetOwnParameter(P::kPitchBendRange);
    EXPECT_FLOAT_EQ(range.mSteps, 24.0f);
    EXPECT_FLOAT_EQ(range.mMin, 1.0f);
    EXPECT_FLOAT_EQ(range.mMax, 24.0f);
    for (const auto& [normalized, semitones] : {std::pair{0.0f, 1.0f}, std::pair{0.5f, 13.0f}, std::pair{1.0f, 24.0f}})
    {
        range.StoreNormalized(normalized);
        EXPECT_FLOAT_EQ(range.GetMappedValue(), semitones) << normalized;
    }
}

TEST_F(DustlineProcessorConstructionTest, EnvelopesVibratoAndGliderAreConfigured)
{
    const Orvanta::dsp::ModuleParam* attack = Processor().GetAmpEnvs().GetParameterRecord(0);
    ASSERT_NE(attack, nullptr);
    EXPECT_FLOAT_EQ(attack->mMin, 0.002f);
    EXPECT_FLOAT_EQ(attack->mMax, 10.0f);
    const Orvanta::dsp::ModuleParam* release = Processor().GetFilterEnvs().GetParameterRecord(5);
    ASSERT_NE(release, nullptr);
    EXPECT_FLOAT_EQ(release->mMin, 0.005f);
    EXPECT_FLOAT_EQ(release->mMax, 17.0f);
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9561), 1.4f);  // "AmpEnvs_AttackCurve"
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9542), 1.9f);  // "FilterEnvs_ReleaseCurve"
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9571), 0.0f); // amplitude at audio rate
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9547), 1.0f); // filter at control rate
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9569), 1.0f); // "HardRetrig"
    const Orvanta::dsp::ModuleParam* rate = Processor().GetVibrato().GetParameterRecord(2);
    ASSERT_NE(rate, nullptr);
    EXPECT_FLOAT_EQ(rate->mMin, 0.01f);
    EXPECT_FLOAT_EQ(rate->mMax, 20.0f);
    EXPECT_FLOAT_EQ(MappedOf(Processor(), 9590), 1.0f); // vibrato "Mode"
    const Orvanta::dsp::ModuleParam* time = Processor().GetGlider().GetParameterRecord(1);
    ASSERT_NE(time, nullptr);
    EXPECT_FLOAT_EQ(time->mMax, 10.0f);
}

TEST_F(DustlineProcessorConstructionTest, LinksRetuningModeToTheGlider)
{
    Processor().SetParameter(13681, 1.0f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9588), 1.0f);
    Processor().SetParameter(13681, 0.0f);
    EXPECT_FLOAT_EQ(Processor().GetParameterNormalized(9588), 0.0f);
}

TEST_F(DustlineProcessorConstructionTest, ModulationManagerKeepsTheEffectAndModulatorDestinationsGlobal)
{
    P::ModulationsManager& matrix = Processor().GetModulations();
    for (uint32_t d : {31u, 34u, 36u, 40u, 41u, 76u, 95u, 114u, 133u})
        EXPECT_TRUE(matrix.IsDestinationIndependent(d)) << d;
    for (uint32_t d : {0u, 17u, 30u, 35u, 77u})
        EXPECT_FALSE(matrix.IsDestinationIndependent(d)) << d;
}

TEST_F(DustlineProcessorConstructionTest, ImpulseResponsesFollowTheTapeModes)
{
    const std::string& mode3 = Processor().GetImpulseResponsePath(3);
    EXPECT_TRUE(mode3.ends_with("IR_Preset_Samples/Strat LesPaul Bridge.wav")) << mode3;
    const std::array<const char*, 6> files = {"Fender KM184.wav", "Dynamic Bright.wav", "Peavey Classic.wav",
                                              "Strat LesPaul Bridge.wav", "Vox KSM32.wav", "Mini Crush 57.wav"};
    for (uint32_t mode = 0; mode < files.size(); ++mode)
    {
        const std::string& path = Processor().GetImpulseResponsePath(mode);
        EXPECT_TRUE(path.ends_with(std::string("/") + files[mode])) << path;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

TEST_F(DustlineProcessorConstructionTest, OscillatorsHoldTheDefaultWavetable)
{
    for (uint32_t engine = 0; engine < 2; ++engine)
        for (uint32_t v : {0u, 15u})
            EXPECT_EQ(Processor().GetEngine(engine).GetCopy(v).GetVariant().GetWavetableOscillator().GetFrameCount(),
                      Orvanta::dsp::WavetableLoader::kDefaultFrameCount);
}

TEST_F(DustlineProcessorConstructionTest, ModulatorSlotsOfferEveryTypeAndTheResetSources)
{
    // "Modulator1_Type" is the slot's own parameter 1.
    const Orvanta::dsp::ModuleParam* record = Processor().GetModulatorSlots().GetParameterRecord(524 + 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mType, Orvanta::dsp::ModuleParam::kSteppedType);
    EXPECT_FLOAT_EQ(record->mSteps, 5.0f);
}

TEST(DustlineProcessorMissingResourcesTest, ImpulseResponsePathsStartAtTheSeparator)
{
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "dustline-no-resources";
    std::filesystem::create_directories(empty);
    Orvanta::Resources::DestroyInstance();
    Orvanta::Resources::GetInstance()->SetResourcesFolder(empty.string());
    std::string folder;
    if (Orvanta::Resources::GetInstance()->FindFullPath("IR_Preset_Samples", folder, false))
        GTEST_SKIP() << "the folder is installed where the search also looks: " << folder;
    DustlineProcessor processor;
    EXPECT_EQ(processor.GetImpulseResponsePath(0), "/Fender KM184.wav");
    EXPECT_EQ(processor.GetImpulseResponsePath(5), "/Mini Crush 57.wav");
}

} // namespace

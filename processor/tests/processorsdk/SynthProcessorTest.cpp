#include "processorsdk/SynthProcessor.h"

#include "engine/ModulatorSlotsManager.h"
#include "modulation/ModulationsManager.h"
#include "product/DustlineProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvanta::Processor;
using Orvanta::dsp::ModuleParam;
using ProcessorTest::LevelSource;
using ProcessorTest::NameOf;
using ProcessorTest::SignalBuffers;

namespace
{

using Slots = Orvanta::engine::ModulatorSlotsManager<3, 16, ProductModulations>;
using Slot = Slots::Slot;

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 32;

// Remembers, in order, the ids it was given.
class Recorder : public Orvanta::dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 3;

    explicit Recorder(std::string name)
        : UnitModule(std::move(name), 0, 0, std::vector<std::string>{"A", "B", "C"})
    {
        mIds.reserve(64);
    }

    bool SetParameter(uint32_t id, float normalized) override
    {
        if (mIds.size() < mIds.capacity())
            mIds.push_back(id);
        return UnitModule::SetParameter(id, normalized);
    }
    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool hard) override { ++(hard ? mHardResets : mSoftResets); }
    bool UpdateParameters(Orvanta::dsp::ProcessContext&) override { return true; }
    bool Process(Orvanta::dsp::ProcessContext&) override { return true; }

    std::vector<uint32_t> mIds;
    int mHardResets = 0;
    int mSoftResets = 0;
};

struct SilentListener : Orvanta::engine::ModulatorSlotListener
{
    void OnStepValuesChanged(uint32_t) override {}
    void OnRandomValuesChanged(uint32_t) override {}
    void OnValuesRandomized(uint32_t) override {}
};

SilentListener gListener;
const std::vector<uint32_t> gNoVoices;

using RootBase = SynthProcessor<64, 10, 1, ModulationsManager, LevelSource, Recorder, Slots>;

std::vector<ModuleParam> ProductParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.emplace_back("ProductPlain");
    parameters.emplace_back("ProductStepped", 6u, 0.0f, 1.0f);
    parameters.emplace_back("ProductLinear", 1, 10.0f, 20.0f, 0.0f);
    return parameters;
}

// A small product: the source renders the block; the hooks are counted, and
// the end of a preset load releases sustain as the product does.
class TestRoot : public RootBase
{
public:
    static constexpr uint32_t kSourceFirst = kChildOffsets[1];
    static constexpr uint32_t kRecorderFirst = kChildOffsets[2];
    static constexpr uint32_t kSlotsFirst = kChildOffsets[3];
    static constexpr uint32_t kProductFirst = OwnId(kSynthParameterCount);

    TestRoot()
        : RootBase(ProductParameters(), Orvanta::dsp::ChildArguments(std::string("Modulations")),
                   Orvanta::dsp::ChildArguments(std::string("Source")),
                   Orvanta::dsp::ChildArguments(std::string("Recorder")),
                   Orvanta::dsp::ChildArguments(&gNoVoices, 10u, 77u,
                                                static_cast<Orvanta::engine::ModulatorSlotListener*>(&gListener),
                                                std::array<std::string, 3>{"Modulator1", "Modulator2", "Modulator3"}))
    {
        GetSlots().SetMatrix(&GetChild<0>());
        mLoadingCalls.reserve(16);
    }

    void OnSampleRateChanged(float, uint32_t maxBlock) override { mRateBlock = maxBlock; }
    void OnResetState(bool hard) override { ++(hard ? mHardResets : mSoftResets); }
    bool OnProcess(ProcessContext& context) override
    {
        ProcessContext source = Orvanta::dsp::MakeChildContext(context, nullptr, 0, context.mOutputs, 2);
        return GetChild<1>().RunBlock(source);
    }
    bool OnUpdateParameters(ProcessContext&) override
    {
        ++mUpdates;
        return true;
    }
    void OnPanic() override { ++mPanics; }
    void OnPresetLoading(bool loading) override
    {
        mLoadingCalls.push_back(loading);
        if (!loading)
        {
            SetParameter(OwnId(kVST3_CtrlSustainOnOff), 0.0f);
            AddOutputParameterChange(OwnId(kVST3_CtrlSustainOnOff), 0.0f);
        }
    }

    LevelSource& GetSource() { return GetChild<1>(); }
    Recorder& GetRecorder() { return GetChild<2>(); }
    Slots& GetSlots() { return GetChild<3>(); }

    uint32_t mRateBlock = 0;
    int mHardResets = 0;
    int mSoftResets = 0;
    int mUpdates = 0;
    int mPanics = 0;
    std::vector<bool> mLoadingCalls;
};

// No microtuning library for these tests.
class NoTuningLibrary
{
public:
    NoTuningLibrary() { setenv("MTS_ESP_LIBRARY", "/nonexistent/libMTS.so", 1); }
};

class SynthProcessorTest : public ::testing::Test
{
protected:
    SynthProcessorTest()
        : mOutputs(2, kBlock)
    {
        mRoot.Prepare(kRate, kBlock);
    }

    // One block with the source at level; answers RunBlock's result.
    bool Block(uint32_t offline = 0)
    {
        Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(nullptr, &mOutputs, kBlock);
        context.mOffline = offline;
        return mRoot.RunBlock(context);
    }

    void SetLevel(float level) { mRoot.SetParameter(TestRoot::kSourceFirst + LevelSource::kLevel, level); }

    // Metering on: a preset load has ended and the editor is open.
    void ArmAndShowMeter()
    {
        mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 1.0f);
        mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 0.0f);
        mRoot.SetParameter(TestRoot::OwnId(kGUI_Visible), 1.0f);
    }

    float Own(uint32_t own) { return mRoot.GetParameterNormalized(TestRoot::OwnId(own)); }

    NoTuningLibrary mNoTuning;
    TestRoot mRoot;
    SignalBuffers mOutputs;
};

} // namespace

TEST_F(SynthProcessorTest, OwnParametersFollowTheChildrenUnprefixed)
{
    EXPECT_EQ(kSynthParameterCount + 3, mRoot.GetOwnParameterCount());
    const std::vector<std::pair<uint32_t, std::string>> names{
        {kVST3_PitchBend, "VST3_PitchBend"},
        {kVST3_CtrlAllNotesOff, "VST3_CtrlAllNotesOff"},
        {kPanic, "Panic"},
        {kPresetLoading, "PresetLoading"},
        {kGUI_Visible, "GUI Visible"},
        {kSynth_Master_Volume, "Synth_Master_Volume"},
        {kMTS_Retuning_Mode, "MTS_Retuning_Mode"},
        {kVU_LevelRight, "VU_LevelRight"},
        {kMPE_PitchBend_0, "MPE_PitchBend_0"},
        {kMPE_PitchBend_0 + 15, "MPE_PitchBend_15"},
        {kMPE_Aftertouch_0, "MPE_Aftertouch_0"},
        {kMPE_Brightness_0 + 15, "MPE_Brightness_15"},
        {kSynthParameterCount, "ProductPlain"},
        {kSynthParameterCount + 2, "ProductLinear"},
    };
    for (const auto& [own, name] : names)
        EXPECT_EQ(name, NameOf(mRoot, TestRoot::OwnId(own))) << own;
    // The last child's names keep their prefix right before the own ones.
    EXPECT_EQ("Modulator3_DADSR_ResetSource", NameOf(mRoot, TestRoot::OwnId(0) - 1));
    EXPECT_EQ("Source_Level", NameOf(mRoot, TestRoot::kSourceFirst));
}

TEST_F(SynthProcessorTest, ConstructionValues)
{
    TestRoot fresh;
    struct Case
    {
        uint32_t mOwn;
        float mNormalized;
        float mMapped;
    };
    const Case cases[] = {
        {kVST3_PitchBend, 0.0f, -1.0f},         // not the centre
        {kMPE_PitchBend_0 + 3, 0.5f, 0.0f},     // centred bend of channel 3
        {kSynth_Master_Volume, 1.0f, 0.0f},     // 0 dB
        {kMPE_PitchRange, 0.0f, 2.0f},
        {kMPE_Aftertouch_0 + 7, 0.0f, 0.0f},
        {kPanic, 0.0f, 0.0f},
        {kSynthParameterCount + 2, 0.0f, 10.0f}, // a product parameter at its minimum
    };
    for (const Case& c : cases)
    {
        const uint32_t id = TestRoot::OwnId(c.mOwn);
        EXPECT_NEAR(c.mNormalized, fresh.GetParameterNormalized(id), 1e-6f) << c.mOwn;
        EXPECT_NEAR(c.mMapped, fresh.GetOwnMapped(id), 1e-5f) << c.mOwn;
    }
    EXPECT_FALSE(fresh.IsPresetLoading());
    EXPECT_FALSE(fresh.IsMeteringArmed());
    EXPECT_FALSE(fresh.IsGuiVisible());
    EXPECT_NE(nullptr, fresh.GetMtsEspClient());
    EXPECT_EQ(0u, fresh.GetOutputLists().GetParameterChangeCount());
    EXPECT_EQ(0u, fresh.GetOutputLists().GetDataPacketCount());
}

TEST_F(SynthProcessorTest, StepsAndRangesOfTheHostEventParameters)
{
    struct Case
    {
        uint32_t mOwn;
        float mNormalized;
        float mMapped;
    };
    const Case cases[] = {
        {kVST3_PitchBend, 0.75f, 0.5f},
        {kMPE_PitchRange, 1.0f, 96.0f},
        {kMPE_SlideMode, 1.0f, 2.0f},
        {kMPE_SlideMode, 0.5f, 1.0f},
        {kMPE_Enabled, 0.6f, 1.0f},
        {kSynth_Master_Volume, 0.0f, -60.0f},
        {kMPE_PitchBend_0 + 15, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        mRoot.SetParameter(TestRoot::OwnId(c.mOwn), c.mNormalized);
        EXPECT_NEAR(c.mMapped, mRoot.GetOwnMapped(TestRoot::OwnId(c.mOwn)), 1e-4f) << c.mOwn;
    }
}

TEST_F(SynthProcessorTest, ChangedFlagOnlyForANewValueOrAFlagStillSet)
{
    const uint32_t id = TestRoot::OwnId(kMPE_GlobalBrightness);
    Block(); // consumes the marks of Prepare
    ASSERT_FALSE(mRoot.IsOwnChanged(id));
    ASSERT_FALSE(mRoot.AnyOwnChanged());

    mRoot.SetParameter(id, 0.0f); // the value it has
    EXPECT_FALSE(mRoot.IsOwnChanged(id));
    EXPECT_FALSE(mRoot.AnyOwnChanged());

    mRoot.SetParameter(id, 0.3f);
    EXPECT_TRUE(mRoot.IsOwnChanged(id));
    EXPECT_TRUE(mRoot.AnyOwnChanged());
    mRoot.SetParameter(id, 0.3f); // still set from before
    EXPECT_TRUE(mRoot.IsOwnChanged(id));

    Block();
    EXPECT_FALSE(mRoot.IsOwnChanged(id));
    mRoot.SetParameter(id, 0.3f);
    EXPECT_FALSE(mRoot.IsOwnChanged(id));
    // Other own parameters are not touched.
    EXPECT_FALSE(mRoot.IsOwnChanged(TestRoot::OwnId(kMPE_Enabled)));
}

TEST_F(SynthProcessorTest, LinksSetEveryTargetInListOrderAndChain)
{
    Recorder& recorder = mRoot.GetRecorder();
    const uint32_t product = TestRoot::kProductFirst;
    const uint32_t chained = TestRoot::kProductFirst + 2;
    mRoot.LinkParameter(product, TestRoot::kRecorderFirst + 2, chained);
    mRoot.LinkParameter(chained, TestRoot::kRecorderFirst + 1);
    recorder.mIds.clear();

    mRoot.SetParameter(product, 0.7f);
    EXPECT_EQ((std::vector<uint32_t>{2, 1}), recorder.mIds);
    EXPECT_FLOAT_EQ(0.7f, recorder.GetParameterNormalized(2));
    EXPECT_FLOAT_EQ(0.7f, recorder.GetParameterNormalized(1));
    EXPECT_FLOAT_EQ(0.7f, mRoot.GetParameterNormalized(chained));
    EXPECT_FLOAT_EQ(0.0f, recorder.GetParameterNormalized(0));

    // A new link list replaces the old one.
    mRoot.LinkParameter(product, TestRoot::kRecorderFirst);
    recorder.mIds.clear();
    mRoot.SetParameter(product, 0.2f);
    EXPECT_EQ((std::vector<uint32_t>{0}), recorder.mIds);
    EXPECT_FLOAT_EQ(0.7f, recorder.GetParameterNormalized(2));

    // A value in units reaches the targets as the normalized value.
    recorder.mIds.clear();
    mRoot.SetParameterMapped(chained, 15.0f);
    EXPECT_EQ((std::vector<uint32_t>{1}), recorder.mIds);
    EXPECT_NEAR(0.5f, recorder.GetParameterNormalized(1), 1e-6f);
}

TEST_F(SynthProcessorTest, PanicResetsTheWholeTreeHardFromHalfUp)
{
    struct Case
    {
        float mValue;
        bool mResets;
    };
    for (const Case c : {Case{0.4f, false}, Case{0.5f, true}, Case{1.0f, true}})
    {
        TestRoot root;
        root.Prepare(kRate, kBlock);
        const int sourceResets = root.GetSource().mHardResets;
        const int recorderResets = root.GetRecorder().mHardResets;
        const int ownResets = root.mHardResets;

        root.SetParameter(TestRoot::OwnId(kPanic), c.mValue);
        const int expected = c.mResets ? 1 : 0;
        EXPECT_EQ(expected, root.GetSource().mHardResets - sourceResets) << c.mValue;
        EXPECT_EQ(expected, root.GetRecorder().mHardResets - recorderResets) << c.mValue;
        EXPECT_EQ(expected, root.mHardResets - ownResets) << c.mValue;
        EXPECT_EQ(expected, root.mPanics) << c.mValue;
        EXPECT_FLOAT_EQ(c.mValue, root.GetParameterNormalized(TestRoot::OwnId(kPanic)));
    }
}

TEST_F(SynthProcessorTest, EndOfPresetLoadSoftResetsArmsMeteringAndReleasesSustain)
{
    mRoot.SetParameter(TestRoot::OwnId(kVST3_CtrlSustainOnOff), 1.0f);
    const int softResets = mRoot.GetSource().mSoftResets;

    mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 1.0f);
    EXPECT_TRUE(mRoot.IsPresetLoading());
    EXPECT_FALSE(mRoot.IsMeteringArmed());
    EXPECT_EQ(softResets, mRoot.GetSource().mSoftResets);
    // Changes are refused while loading.
    EXPECT_FALSE(mRoot.AddOutputParameterChange(TestRoot::OwnId(kMPE_Enabled), 1.0f));

    mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 0.0f);
    EXPECT_FALSE(mRoot.IsPresetLoading());
    EXPECT_TRUE(mRoot.IsMeteringArmed());
    EXPECT_EQ(softResets + 1, mRoot.GetSource().mSoftResets);
    EXPECT_EQ(1, mRoot.mSoftResets);
    EXPECT_EQ((std::vector<bool>{true, false}), mRoot.mLoadingCalls);
    EXPECT_FLOAT_EQ(0.0f, Own(kVST3_CtrlSustainOnOff));

    int32_t count = 0;
    const ParameterChange* changes = mRoot.DrainParameterChanges(count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(TestRoot::OwnId(kVST3_CtrlSustainOnOff), changes[0].mId);
    EXPECT_EQ(0, changes[0].mSampleOffset);
    EXPECT_EQ(0.0f, changes[0].mValue);

    // Armed for good: another load does not disarm.
    mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 1.0f);
    EXPECT_TRUE(mRoot.IsMeteringArmed());
}

TEST_F(SynthProcessorTest, StoredOnlyParametersChangeNothingElse)
{
    Block();
    const int softResets = mRoot.GetSource().mSoftResets;
    const int hardResets = mRoot.GetSource().mHardResets;
    for (const uint32_t own : {kVST3_CtrlAllNotesOff, kMPE_SlideMode})
    {
        mRoot.SetParameter(TestRoot::OwnId(own), 1.0f);
        EXPECT_TRUE(mRoot.IsOwnChanged(TestRoot::OwnId(own)));
        EXPECT_FLOAT_EQ(1.0f, Own(own));
    }
    EXPECT_EQ(softResets, mRoot.GetSource().mSoftResets);
    EXPECT_EQ(hardResets, mRoot.GetSource().mHardResets);
    EXPECT_EQ(0, mRoot.mPanics);
    EXPECT_TRUE(mRoot.mLoadingCalls.empty());
}

TEST_F(SynthProcessorTest, MeterRunsOnlyWhenArmedVisibleNotLoadingAndOnline)
{
    struct Case
    {
        const char* mWhat;
        bool mArmed;
        bool mVisible;
        bool mLoading;
        uint32_t mOffline;
        bool mMeters;
    };
    const Case cases[] = {
        {"all conditions met", true, true, false, 0, true},
        {"never armed, editor open", false, true, false, 0, false},
        {"editor closed", true, false, false, 0, false},
        {"preset loading", true, true, true, 0, false},
        {"offline render", true, true, false, 1, false},
    };
    for (const Case& c : cases)
    {
        TestRoot root;
        root.Prepare(kRate, kBlock);
        if (c.mArmed)
        {
            root.SetParameter(TestRoot::OwnId(kPresetLoading), 1.0f);
            root.SetParameter(TestRoot::OwnId(kPresetLoading), 0.0f);
        }
        if (c.mLoading)
            root.SetParameter(TestRoot::OwnId(kPresetLoading), 1.0f);
        root.SetParameter(TestRoot::OwnId(kGUI_Visible), c.mVisible ? 1.0f : 0.0f);
        root.SetParameter(TestRoot::kSourceFirst + LevelSource::kLevel, 0.5f);
        Orvanta::dsp::ProcessContext context = ProcessorTest::MakeContext(nullptr, &mOutputs, kBlock);
        context.mOffline = c.mOffline;
        ASSERT_TRUE(root.RunBlock(context)) << c.mWhat;
        const float expected = c.mMeters ? 0.5f : 0.0f;
        EXPECT_FLOAT_EQ(expected, root.GetParameterNormalized(TestRoot::OwnId(kVU_LevelLeft))) << c.mWhat;
        EXPECT_FLOAT_EQ(expected, root.GetParameterNormalized(TestRoot::OwnId(kVU_LevelRight))) << c.mWhat;
    }
}

TEST_F(SynthProcessorTest, MeterKeepsItsLastLevelsWhileOffAndFallsWhileOn)
{
    ArmAndShowMeter();
    SetLevel(0.8f);
    ASSERT_TRUE(Block());
    // The meter's release creeps up a little on a held level.
    const float held = Own(kVU_LevelLeft);
    ASSERT_NEAR(0.8f, held, 1e-5f);

    SetLevel(0.0f);
    mRoot.SetParameter(TestRoot::OwnId(kGUI_Visible), 0.0f);
    for (int b = 0; b < 100; ++b)
        Block();
    EXPECT_EQ(held, Own(kVU_LevelLeft));

    mRoot.SetParameter(TestRoot::OwnId(kGUI_Visible), 1.0f);
    const auto blocks = static_cast<int>(std::lround(1.7 * kRate / kBlock));
    for (int b = 0; b < blocks; ++b)
        Block();
    EXPECT_NEAR(0.08f, Own(kVU_LevelLeft), 0.002f);
    EXPECT_NEAR(0.08f, Own(kVU_LevelRight), 0.002f);
}

TEST_F(SynthProcessorTest, ZeroDecibelsPassesTheAudioUnchanged)
{
    for (const float level : {0.123456789f, -0.987654321f, 3.0e-8f})
    {
        SetLevel(level);
        ASSERT_TRUE(Block());
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            ASSERT_EQ(level, mOutputs[0][i]) << level;
            ASSERT_EQ(level, mOutputs[1][i]) << level;
        }
    }
}

TEST_F(SynthProcessorTest, MinusSixtyDecibelsIsAGainOfOneThousandth)
{
    SetLevel(0.5f);
    mRoot.SetParameterMapped(TestRoot::OwnId(kSynth_Master_Volume), -60.0f);
    mRoot.ResetState(false); // the gain jumps to the current volume
    ASSERT_TRUE(Block());
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        EXPECT_NEAR(0.0005f, mOutputs[0][i], 1e-9f);
        EXPECT_NEAR(0.0005f, mOutputs[1][i], 1e-9f);
    }
}

TEST_F(SynthProcessorTest, VolumeChangeRampsOverAboutFiveMillisecondsThenSettlesExactly)
{
    SetLevel(1.0f);
    Block();
    mRoot.SetParameter(TestRoot::OwnId(kSynth_Master_Volume), 0.0f); // -60 dB
    std::vector<float> left;
    for (int b = 0; b < 40; ++b)
    {
        Block();
        left.insert(left.end(), mOutputs[0], mOutputs[0] + kBlock);
        for (uint32_t i = 0; i < kBlock; ++i)
            ASSERT_EQ(mOutputs[0][i], mOutputs[1][i]);
    }
    // No jump: the first sample has barely moved; falling all the way.
    EXPECT_GT(left[0], 0.9f);
    for (size_t i = 1; i < left.size(); ++i)
        ASSERT_LE(left[i], left[i - 1]) << i;
    // Within e^-5 of the distance after 5 ms (240 samples).
    const double remaining = std::exp(-5.0) * (1.0 - 0.001);
    size_t crossing = 0;
    while (crossing < left.size() && left[crossing] - 0.001 > remaining)
        ++crossing;
    EXPECT_NEAR(240.0, static_cast<double>(crossing), 4.0);
    EXPECT_NEAR(0.001f, left.back(), 1e-6f);

    // Back to 0 dB: once settled the audio is untouched again.
    mRoot.SetParameter(TestRoot::OwnId(kSynth_Master_Volume), 1.0f);
    for (int b = 0; b < 200; ++b)
        Block();
    EXPECT_FALSE(mRoot.GetGainSmoother().IsMoving());
    SetLevel(0.3f);
    Block();
    EXPECT_EQ(0.3f, mOutputs[0][kBlock - 1]);
}

TEST_F(SynthProcessorTest, SampleRateSetUpReachesTheHookAndTheResetJumpsToTheVolume)
{
    EXPECT_EQ(kBlock, mRoot.mRateBlock);
    mRoot.SetParameterMapped(TestRoot::OwnId(kSynth_Master_Volume), -20.0f);
    mRoot.Prepare(kRate, 64);
    EXPECT_EQ(64u, mRoot.mRateBlock);
    EXPECT_FALSE(mRoot.GetGainSmoother().IsMoving());
    EXPECT_NEAR(0.1, mRoot.GetGainSmoother().GetCurrent(), 1e-7);
}

TEST_F(SynthProcessorTest, ParameterValueByFlatIdAcrossTheTree)
{
    float value = -5.0f;
    // Matrix entries: amounts in their units (-1..1), activations as 0 or 1.
    struct Entry
    {
        uint32_t mId;
        float mNormalized;
        float mValue;
    };
    const Entry entries[] = {
        {3, 1.0f, 1.0f},      {3, 0.25f, -0.5f},      {1742 + 3, 0.0f, 0.0f},
        {1742 + 3, 1.0f, 1.0f}, {3 * 1742 + 3, 0.25f, 0.25f}, {4 * 1742 + 3, 0.75f, 0.75f},
    };
    for (const Entry& entry : entries)
    {
        mRoot.SetParameter(entry.mId, entry.mNormalized);
        mRoot.GetParameterValue(entry.mId, value);
        EXPECT_FLOAT_EQ(entry.mValue, value) << entry.mId << " " << entry.mNormalized;
    }
    // A child's parameter in its units.
    mRoot.SetParameter(TestRoot::kSourceFirst + LevelSource::kTune, 1.0f);
    mRoot.GetParameterValue(TestRoot::kSourceFirst + LevelSource::kTune, value);
    EXPECT_FLOAT_EQ(4.0f, value);
    // Own parameters.
    mRoot.GetParameterValue(TestRoot::OwnId(kMPE_PitchRange), value);
    EXPECT_FLOAT_EQ(2.0f, value);
    mRoot.GetParameterValue(TestRoot::OwnId(kSynthParameterCount + 2), value);
    EXPECT_FLOAT_EQ(10.0f, value);
    // Past every range: untouched.
    value = -5.0f;
    mRoot.GetParameterValue(TestRoot::OwnId(mRoot.GetOwnParameterCount()), value);
    EXPECT_EQ(-5.0f, value);
}

TEST_F(SynthProcessorTest, ModulatorChoicesReachEverySlot)
{
    mRoot.SetModulatorTypeChoices({0, 1, 2, 3, 4});
    mRoot.SetResetSourceChoices();
    struct Case
    {
        uint32_t mOwn;
        float mLast;
    };
    const Case cases[] = {
        {Slot::kType, 4.0f},
        {Slot::kFunctionResetSource, 4.0f},  // {1, 2, 3, 5, 6}
        {Slot::kRandomResetSource, 5.0f},    // {0, 1, 2, 3, 5, 6}
        {Slot::kSequencerResetSource, 4.0f}, // {0, 2, 3, 5, 6}
        {Slot::kEnvelopeResetSource, 2.0f},  // {1, 2, 3}
    };
    for (uint32_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ(5u, mRoot.GetSlots().GetSlot(s).GetAvailableTypeCount());
        for (const Case& c : cases)
        {
            const uint32_t id = TestRoot::kSlotsFirst + Slot::kParameterCount * s + Slot::OwnId(c.mOwn);
            float value = -1.0f;
            mRoot.GetParameterValue(id, value);
            EXPECT_EQ(0.0f, value) << s << " " << c.mOwn;
            mRoot.SetParameter(id, 1.0f);
            mRoot.GetParameterValue(id, value);
            EXPECT_EQ(c.mLast, value) << s << " " << c.mOwn;
        }
    }

    // The third entry of the random-and-hold list is source 2, the fifth source 5.
    Slot& slot = mRoot.GetSlots().GetSlot(1);
    const uint32_t first = TestRoot::kSlotsFirst + Slot::kParameterCount;
    mRoot.SetParameterMapped(first + Slot::OwnId(Slot::kOffOn), 1.0f);
    mRoot.SetParameterMapped(first + Slot::OwnId(Slot::kType), static_cast<float>(Slot::kRandomType));
    mRoot.SetParameterMapped(first + Slot::OwnId(Slot::kRandomResetSource), 4.0f);
    Orvanta::dsp::ProcessContext context{};
    context.mNumFrames = kBlock;
    mRoot.GetSlots().RunBlock(context);
    EXPECT_EQ(5u, slot.GetResetSource(Slot::kRandomType));
}

TEST_F(SynthProcessorTest, DefaultProductOperations)
{
    uint32_t size = 12;
    const char bytes[12] = {};
    EXPECT_FALSE(mRoot.SetParamData(TestRoot::kProductFirst, bytes, size));
    char text[8] = "abcdefg";
    mRoot.GetToolTipText(TestRoot::kProductFirst, sizeof(text), text);
    EXPECT_STREQ("", text);
    mRoot.GetToolTipText(TestRoot::kProductFirst, 0, nullptr);
    EXPECT_EQ(0u, mRoot.GetProcessingLatency());
    const ParameterDataInfo info = mRoot.GetParameterDataInfo(TestRoot::kProductFirst);
    EXPECT_EQ(0u, info.mSize);
    EXPECT_EQ(nullptr, info.mData);
    const uint32_t next = TestRoot::OwnId(mRoot.GetOwnParameterCount());
    EXPECT_EQ(next, mRoot.AddOwnParameter(ModuleParam("Late")));
    EXPECT_EQ("Late", NameOf(mRoot, TestRoot::OwnId(mRoot.GetOwnParameterCount() - 1)));
}

TEST_F(SynthProcessorTest, WithoutATuningMasterHasMasterReadsZero)
{
    mRoot.SetParameter(TestRoot::OwnId(kMTS_HasMaster), 1.0f);
    Block();
    EXPECT_EQ(0.0f, Own(kMTS_HasMaster));
    EXPECT_EQ(1, mRoot.mUpdates > 0 ? 1 : 0);
}

TEST_F(SynthProcessorTest, BlocksAndParameterSettingAllocateNothing)
{
    ArmAndShowMeter();
    SetLevel(0.5f);
    Block();
    ProcessorTest::AllocationCounter counter;
    mRoot.SetParameter(TestRoot::OwnId(kSynth_Master_Volume), 0.5f);
    mRoot.SetParameter(TestRoot::OwnId(kPanic), 1.0f);
    mRoot.SetParameter(TestRoot::OwnId(kPanic), 0.0f);
    mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 1.0f);
    mRoot.SetParameter(TestRoot::OwnId(kPresetLoading), 0.0f);
    for (int b = 0; b < 20; ++b)
        Block();
    mRoot.AddOutputParameterChange(TestRoot::OwnId(kMPE_Enabled), 1.0f);
    EXPECT_EQ(0u, counter.Count());
}

TEST(SynthProcessorIds, ProductTreeHasThePublishedRanges)
{
    // First id of each of the 18 children, then of the own parameters.
    constexpr std::array<uint32_t, 19> kFirstIds{0,    8710, 8964, 9218, 9279,  9282,  9331,  9363,  9536, 9560,
                                                 9584, 9590, 9615, 9617, 9619, 11227, 11389, 13630, 13667};
    static_assert(DustlineSynth::kChildCount == 18);
    static_assert(DustlineSynth::kChildOffsets == kFirstIds);
    static_assert(DustlineSynth::OwnId(kVST3_PitchBend) == 13667);
    static_assert(DustlineSynth::OwnId(kPanic) == 13672);
    static_assert(DustlineSynth::OwnId(kPresetLoading) == 13673);
    static_assert(DustlineSynth::OwnId(kGUI_Visible) == 13674);
    static_assert(DustlineSynth::OwnId(kVU_LevelRight) == 13683);
    static_assert(DustlineSynth::OwnId(kMPE_PitchBend_0 + 3) == 13687);
    static_assert(DustlineSynth::OwnId(kMPE_Brightness_0 + 15) == 13731);
    static_assert(DustlineSynth::OwnId(kSynthParameterCount) == 13732);
    EXPECT_EQ(kFirstIds, DustlineSynth::kChildOffsets);
}

#include "engine/ModuleCloner.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Orvanta::engine::DispersionEntry;
using Orvanta::engine::ModuleCloner;
using Orvanta::engine::TableDisperser;
using ProcessorTest::Gain;
using ProcessorTest::LevelSource;
using ProcessorTest::MakeContext;
using ProcessorTest::NameOf;
using ProcessorTest::SignalBuffers;
using ProcessorTest::TestVoice;

namespace
{

using VoiceCloner = ModuleCloner<TestVoice, 4, 0, 2>;

enum VoiceId : uint32_t
{
    kLevel = 0,
    kTune = 1,
    kGain = 2,
    kVolume = 3,
    kSeed1 = 5,
    kSeed2 = 6,
};

// Remembers the seeds it is given.
class RecordingDisperser : public TableDisperser
{
public:
    RecordingDisperser(std::vector<float> values, std::vector<uint32_t>* seeds)
        : TableDisperser(std::move(values))
        , mSeeds(seeds)
    {
    }
    void SetSeed(uint32_t seed) override { mSeeds->push_back(seed); }

private:
    std::vector<uint32_t>* mSeeds;
};

VoiceCloner::DispersionEntries MakeEntries(std::vector<uint32_t>* seeds = nullptr)
{
    VoiceCloner::DispersionEntries entries;
    entries[0].mTarget = kTune;
    entries[0].mDisperser = std::make_unique<TableDisperser>(std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f});
    entries[1].mTarget = kGain;
    if (seeds)
        entries[1].mDisperser = std::make_unique<RecordingDisperser>(std::vector<float>{0.5f, 1.0f, 1.5f}, seeds);
    else
        entries[1].mDisperser = std::make_unique<TableDisperser>(std::vector<float>{0.5f, 1.0f, 1.5f});
    return entries;
}

std::vector<float> CopyValues(VoiceCloner& cloner, uint32_t id)
{
    std::vector<float> values;
    for (uint32_t i = 0; i < VoiceCloner::kCopyCount; ++i)
        values.push_back(cloner.GetCopy(i).GetParameterMapped(id));
    return values;
}

} // namespace

TEST(ModuleCloner, EveryCopyTakesItsOwnTableEntryAtConstruction)
{
    VoiceCloner cloner("Voices", "", MakeEntries());
    EXPECT_EQ(std::vector<float>({0.0f, 1.0f, 2.0f, 3.0f}), CopyValues(cloner, kTune));
    EXPECT_EQ(std::vector<float>({0.5f, 1.0f, 1.5f, 0.0f}), CopyValues(cloner, kGain)) << "0 past the table";
    EXPECT_EQ(0.0f, cloner.GetParameterNormalized(kTune)) << "the cloner answers from its own records";
    EXPECT_EQ(4u, cloner.GetInputCount());
    EXPECT_EQ(8u, cloner.GetOutputCount());

    const Orvanta::dsp::ModuleParam* seed = cloner.GetParameterRecord(kSeed2);
    ASSERT_NE(nullptr, seed);
    EXPECT_EQ("DispersionSeed2", seed->mName);
    EXPECT_FLOAT_EQ(99.0f, seed->Map(1.0f));
    EXPECT_FLOAT_EQ(50.0f, seed->Map(0.5f));
    EXPECT_FLOAT_EQ(cloner.GetCopy(0).GetParameterRecord(kGain)->Map(0.5f),
                    cloner.GetParameterRecord(kGain)->Map(0.5f));
}

TEST(ModuleCloner, AllCopiesShareOneNamePerId)
{
    VoiceCloner cloner("Voices", "", MakeEntries());
    const std::vector<std::string> names = {"Voices_Osc_Level", "Voices_Osc_Tune", "Voices_Amp_Gain", "Voices_Volume",
                                            "Voices_Link", "Voices_DispersionSeed1", "Voices_DispersionSeed2"};
    for (uint32_t id = 0; id < names.size(); ++id)
        EXPECT_EQ(names[id], NameOf(cloner, id));
    EXPECT_EQ("", NameOf(cloner, 7));

    ModuleCloner<Gain, 17, 0, 0> vca("", "VCA");
    EXPECT_EQ("VCA_Gain", NameOf(vca, 0));
}

TEST(ModuleCloner, ParameterWrittenOnTheClonerReachesEveryCopy)
{
    VoiceCloner cloner("Voices", "", MakeEntries());
    EXPECT_TRUE(cloner.SetParameter(kLevel, 0.3f));
    EXPECT_FLOAT_EQ(0.3f, cloner.GetParameterNormalized(kLevel));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(0.3f, cloner.GetCopy(i).GetParameterNormalized(kLevel)) << i;

    EXPECT_TRUE(cloner.SetParameterMapped(kVolume, 0.7f));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(0.7f, cloner.GetCopy(i).GetParameterMapped(kVolume)) << i;

    for (uint32_t id : {7u, 100u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(cloner.SetParameter(id, 0.5f));
        EXPECT_FALSE(cloner.SetParameterMapped(id, 0.5f));
        EXPECT_EQ(0.0f, cloner.GetParameterNormalized(id));
        EXPECT_EQ(0.0f, cloner.GetParameterMapped(id));
    }
}

TEST(ModuleCloner, SeedReappliesItsTableOnlyWhenMarkedOrChanged)
{
    std::vector<uint32_t> seeds;
    VoiceCloner cloner("Voices", "", MakeEntries(&seeds));
    cloner.MarkAllParametersChanged(false);

    cloner.SetParameter(kGain, 0.25f);
    EXPECT_EQ(std::vector<float>({0.5f, 0.5f, 0.5f, 0.5f}), CopyValues(cloner, kGain)) << "spread removed";
    EXPECT_FLOAT_EQ(0.25f, cloner.GetParameterNormalized(kGain));

    cloner.SetParameter(kSeed2, 0.0f);
    EXPECT_TRUE(seeds.empty()) << "same value, not marked";
    EXPECT_EQ(std::vector<float>({0.5f, 0.5f, 0.5f, 0.5f}), CopyValues(cloner, kGain));

    cloner.SetParameter(kSeed2, 0.5f);
    EXPECT_EQ(std::vector<uint32_t>({50}), seeds);
    EXPECT_EQ(std::vector<float>({0.5f, 1.0f, 1.5f, 0.0f}), CopyValues(cloner, kGain));
    EXPECT_FLOAT_EQ(0.25f, cloner.GetParameterNormalized(kGain)) << "the mirror keeps the cloner's value";

    cloner.MarkAllParametersChanged(false);
    cloner.SetParameter(kGain, 0.25f);
    cloner.Prepare(48000.0f, 48);
    cloner.SetParameter(kSeed2, 0.5f);
    EXPECT_EQ(std::vector<uint32_t>({50, 50}), seeds) << "after Prepare even the same value reseeds";
    EXPECT_EQ(std::vector<float>({0.5f, 1.0f, 1.5f, 0.0f}), CopyValues(cloner, kGain));

    cloner.SetParameter(kSeed1, 0.99f);
    EXPECT_EQ(std::vector<float>({0.0f, 1.0f, 2.0f, 3.0f}), CopyValues(cloner, kTune));
}

TEST(ModuleCloner, ConfiguringAParameterReachesCopiesAndMirror)
{
    ModuleCloner<Gain, 3, 0, 0> cloner("Amps", "Amp");
    cloner.ConfigureParameter(0, 4, 0.002f, 10.0f, 8.0f);
    cloner.SetParameter(0, 0.5f);
    const float expected = cloner.GetParameterMapped(0);
    EXPECT_GT(expected, 0.002f);
    EXPECT_LT(expected, 1.0f);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(expected, cloner.GetCopy(i).GetParameterMapped(0));
}

TEST(ModuleCloner, ProcessRunsEachCopyOnItsOwnSlice)
{
    VoiceCloner cloner("Voices", "", MakeEntries());
    cloner.SetParameter(kLevel, 0.5f);
    cloner.Prepare(48000.0f, 8);
    SignalBuffers inputs(4, 8);
    SignalBuffers outputs(8, 8);
    auto context = MakeContext(&inputs, &outputs, 8);
    ASSERT_TRUE(cloner.Process(context));
    const float gains[] = {0.5f, 1.0f, 1.5f, 0.0f};
    for (uint32_t copy = 0; copy < 4; ++copy)
    {
        EXPECT_FLOAT_EQ(0.5f * gains[copy], outputs[2 * copy][7]) << copy;
        EXPECT_FLOAT_EQ(0.5f * gains[copy], outputs[2 * copy + 1][7]) << copy;
    }

    for (uint32_t channels : {6u, 10u})
    {
        SignalBuffers wrong(channels, 8, -1.0f);
        auto bad = MakeContext(&inputs, &wrong, 8);
        EXPECT_FALSE(cloner.Process(bad));
        EXPECT_EQ(-1.0f, wrong[0][0]) << "no copy ran";
    }
}

TEST(ModuleCloner, ProcessVoicesRunsOnlyTheListedCopies)
{
    ModuleCloner<LevelSource, 4, 0, 0> cloner("Env", "Env");
    cloner.SetParameter(0, 0.5f);
    cloner.Prepare(48000.0f, 8);
    SignalBuffers inputs(4, 8);
    SignalBuffers outputs(8, 8, -1.0f);
    auto context = MakeContext(&inputs, &outputs, 8);

    const uint32_t none[1] = {};
    EXPECT_TRUE(cloner.ProcessVoices(context, std::span<const uint32_t>(none, 0)));
    EXPECT_EQ(-1.0f, outputs[0][0]);

    const uint32_t voices[] = {2, 0};
    EXPECT_TRUE(cloner.ProcessVoices(context, voices));
    EXPECT_EQ(0.5f, outputs[0][0]);
    EXPECT_EQ(-1.0f, outputs[2][0]);
    EXPECT_EQ(0.5f, outputs[4][0]);
    EXPECT_EQ(-1.0f, outputs[6][0]);
    EXPECT_FALSE(cloner.IsFirstBlock());
    EXPECT_FALSE(cloner.IsOwnParameterChanged(0));

    const uint32_t outside[] = {4, 1};
    EXPECT_FALSE(cloner.ProcessVoices(context, outside));
    EXPECT_EQ(0.5f, outputs[2][0]) << "the valid voice still runs";

    SignalBuffers narrow(6, 8, -1.0f);
    auto bad = MakeContext(&inputs, &narrow, 8);
    EXPECT_FALSE(cloner.ProcessVoices(bad, voices));
    EXPECT_EQ(-1.0f, narrow[0][0]);
}

TEST(ModuleCloner, ExtraSliceServesTheFirstCopyWhenNotPolyphonic)
{
    ModuleCloner<LevelSource, 4, 1, 0> cloner("Noise", "");
    EXPECT_EQ(5u, cloner.GetInputCount());
    EXPECT_EQ(10u, cloner.GetOutputCount());
    cloner.SetParameter(0, 0.5f);
    cloner.Prepare(48000.0f, 8);
    SignalBuffers inputs(5, 8);
    SignalBuffers outputs(10, 8, -1.0f);
    auto context = MakeContext(&inputs, &outputs, 8);
    ASSERT_TRUE(cloner.Process(context));
    EXPECT_EQ(0.5f, outputs[6][0]);
    EXPECT_EQ(-1.0f, outputs[8][0]) << "slice N is not used while polyphonic";

    outputs.Fill(-1.0f);
    cloner.SetPolyphonic(false);
    ASSERT_TRUE(cloner.Process(context));
    EXPECT_EQ(-1.0f, outputs[0][0]);
    EXPECT_EQ(0.5f, outputs[8][0]);
    EXPECT_EQ(0.5f, outputs[9][0]);

    SignalBuffers narrow(8, 8);
    auto bad = MakeContext(&inputs, &narrow, 8);
    EXPECT_FALSE(cloner.Process(bad)) << "slice N lies past the context";
}

TEST(ModuleCloner, LifeCycleReachesEveryCopy)
{
    ModuleCloner<LevelSource, 3, 0, 0> cloner("Env", "Env");
    cloner.Prepare(44100.0f, 44);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(44100.0f, cloner.GetCopy(i).mSampleRate);
        EXPECT_EQ(1, cloner.GetCopy(i).mHardResets);
    }
    EXPECT_TRUE(cloner.IsOwnParameterChanged(1));
    cloner.MarkAllParametersChanged(false);
    cloner.Reset(false);
    EXPECT_EQ(1, cloner.GetCopy(2).mSoftResets);
    EXPECT_FALSE(cloner.IsOwnParameterChanged(1));
    cloner.Reset(true);
    EXPECT_TRUE(cloner.IsOwnParameterChanged(1));
    EXPECT_EQ(2, cloner.GetCopy(2).mHardResets);
}

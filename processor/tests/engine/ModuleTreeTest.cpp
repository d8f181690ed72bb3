#include "support/LogCapture.h"
#include "support/ParameterNames.h"
#include "support/SignalBuffers.h"
#include "support/TestSynth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ProcessorTest::LogCapture;
using ProcessorTest::MakeContext;
using ProcessorTest::NameOf;
using ProcessorTest::SignalBuffers;
using ProcessorTest::TestSynth;

TEST(ModuleTree, FlatIdsAndComposedNamesCoverTheWholeTree)
{
    TestSynth synth;
    const std::vector<std::string> names = {
        "Voices_Osc_Level", "Voices_Osc_Tune", "Voices_Amp_Gain", "Voices_Volume", "Voices_Link",
        "Voices_DispersionSeed1", "Voices_DispersionSeed2", "Filter_Low_Gain", "Filter_High_Gain",
        "Filter_ModuleType", "Filter_Bypass", "Filter_CopyOnBypass", "Filter_CrossfadeOnBypass",
        "Filter_FadeOnModuleChange", "Filter_Mix", "VCA_Gain", "Lfo_Level", "Lfo_Tune", "Master", "Panic"};
    ASSERT_EQ(names.size(), TestSynth::kParameterCount);
    ASSERT_EQ(names.size(), synth.GetParameterCount());
    for (uint32_t id = 0; id < names.size(); ++id)
        EXPECT_EQ(names[id], NameOf(synth, id)) << id;

    // Each range reaches the record of the module that owns it.
    EXPECT_EQ(synth.GetChild<1>().GetChild<1>().GetParameterRecord(0), synth.GetParameterRecord(8));
    EXPECT_EQ(synth.GetChild<3>().GetParameterRecord(1), synth.GetParameterRecord(17));
    EXPECT_EQ(synth.GetChild<0>().GetParameterRecord(6), synth.GetParameterRecord(6));
    synth.SetParameter(15, 0.75f);
    for (uint32_t copy = 0; copy < 5; ++copy)
        EXPECT_FLOAT_EQ(1.5f, synth.GetChild<2>().GetCopy(copy).GetParameterMapped(0));
    synth.SetParameter(18, 0.4f);
    EXPECT_FLOAT_EQ(0.4f, synth.GetParameterNormalized(18));
}

TEST(ModuleTree, NameRequestPastTheOwnParametersIsLoggedWithItsCounts)
{
    LogCapture log;
    TestSynth synth;
    EXPECT_EQ("", NameOf(synth, 20));
    EXPECT_EQ(std::vector<std::string>({"ModuleContainer::GetParameterName: paramId 20 out of bounds. Accessing 3 "
                                        "additional parameters but only 2 ModuleParam are initialized"}),
              log.Texts());
}

TEST(ModuleTree, DispersionSeedsOfTheVoiceClonerReachTheirCopiesThroughTheRoot)
{
    TestSynth synth;
    synth.Prepare(48000.0f, 48);
    synth.SetParameter(2, 0.5f); // every copy's gain 1.0
    synth.SetParameter(6, 0.03f);
    const float expected[] = {0.5f, 1.0f, 1.5f, 2.0f};
    for (uint32_t copy = 0; copy < 4; ++copy)
        EXPECT_FLOAT_EQ(expected[copy], synth.GetChild<0>().GetCopy(copy).GetParameterMapped(2)) << copy;
    EXPECT_FLOAT_EQ(3.0f, synth.GetParameterMapped(6));
}

TEST(ModuleTree, BlocksRunEveryChildAndBypassCopiesTheVoiceSum)
{
    TestSynth synth;
    synth.SetParameter(0, 0.5f); // voice level
    synth.SetParameter(2, 0.5f); // voice gains 1.0
    synth.SetParameter(7, 0.5f); // low gain 1.0
    synth.Prepare(48000.0f, 48);
    SignalBuffers outputs(2, 48);
    auto context = MakeContext(nullptr, &outputs, 48);
    ASSERT_TRUE(synth.RunBlock(context));
    EXPECT_FLOAT_EQ(2.0f, outputs[0][47]);

    synth.SetParameterMapped(11, 1.0f); // copy on bypass
    synth.SetParameterMapped(10, 1.0f); // bypass
    synth.SetParameter(7, 0.0f);
    context = MakeContext(nullptr, &outputs, 48);
    ASSERT_TRUE(synth.RunBlock(context));
    EXPECT_FLOAT_EQ(2.0f, outputs[1][0]);
    EXPECT_EQ(2, synth.GetChild<3>().mBlocks);
}

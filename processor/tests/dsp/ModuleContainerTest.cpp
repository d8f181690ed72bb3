#include "dsp/ModuleContainer.h"
#include "support/LogCapture.h"
#include "support/ParameterNames.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvanta::dsp::FixedStringBuilder;
using ProcessorTest::Journal;
using ProcessorTest::LogCapture;
using ProcessorTest::NameOf;
using ProcessorTest::TestVoice;

namespace
{

class JournalScope
{
public:
    JournalScope() { Journal() = &mEntries; }
    ~JournalScope() { Journal() = nullptr; }
    std::vector<std::string> Take() { return std::exchange(mEntries, {}); }

private:
    std::vector<std::string> mEntries;
};

} // namespace

TEST(ModuleContainer, ChildrenOwnConsecutiveIdsAndOwnParametersFollow)
{
    TestVoice voice("Voice");
    EXPECT_EQ(3u, TestVoice::kChildParameterCount);
    EXPECT_EQ(TestVoice::kParameterCount, voice.GetParameterCount());

    const std::vector<std::string> names = {"Voice_Osc_Level", "Voice_Osc_Tune", "Voice_Amp_Gain", "Voice_Volume",
                                            "Voice_Link"};
    for (uint32_t id = 0; id < names.size(); ++id)
        EXPECT_EQ(names[id], NameOf(voice, id));
    EXPECT_EQ("Osc_Tune", NameOf(TestVoice(""), 1));
    EXPECT_EQ("Volume", NameOf(TestVoice(""), 3));

    voice.SetParameter(1, 0.6f);
    voice.SetParameter(2, 0.25f);
    voice.SetParameter(3, 0.9f);
    EXPECT_FLOAT_EQ(0.6f, voice.GetChild<0>().GetParameterNormalized(1));
    EXPECT_FLOAT_EQ(3.0f, voice.GetParameterMapped(1));
    EXPECT_FLOAT_EQ(0.25f, voice.GetChild<1>().GetParameterNormalized(0));
    EXPECT_FLOAT_EQ(0.5f, voice.GetParameterMapped(2));
    EXPECT_FLOAT_EQ(0.9f, voice.GetParameterNormalized(3));
    EXPECT_FALSE(voice.GetChild<1>().IsParameterChanged(1));

    voice.SetParameterMapped(2, 1.5f);
    EXPECT_FLOAT_EQ(0.75f, voice.GetParameterNormalized(2));
}

TEST(ModuleContainer, LinkedOwnParameterSetsEveryLinkedIdToItsValue)
{
    TestVoice voice("Voice");
    voice.SetParameter(4, 0.6f);
    EXPECT_FLOAT_EQ(0.6f, voice.GetParameterNormalized(0));
    EXPECT_FLOAT_EQ(0.6f, voice.GetParameterNormalized(2));
    EXPECT_FLOAT_EQ(0.0f, voice.GetParameterNormalized(1));
    EXPECT_TRUE(voice.GetChild<0>().IsParameterChanged(0));

    voice.SetParameterMapped(4, 0.2f);
    EXPECT_FLOAT_EQ(0.2f, voice.GetParameterNormalized(0));
    EXPECT_FLOAT_EQ(0.2f, voice.GetParameterNormalized(2));

    voice.ConfigureSteppedParameter(4, 3, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, voice.GetParameterRecord(4)->Map(0.5f));
    EXPECT_FLOAT_EQ(1.0f, voice.GetParameterRecord(2)->Map(0.5f)) << "the linked gain is reconfigured too";
}

TEST(ModuleContainer, IdsPastTheTotalAreIgnored)
{
    TestVoice voice("Voice");
    for (uint32_t id : {5u, 6u, 0xFFFFFFFFu})
    {
        EXPECT_TRUE(voice.SetParameter(id, 0.5f));
        EXPECT_TRUE(voice.SetParameterMapped(id, 0.5f));
        EXPECT_EQ(0.0f, voice.GetParameterNormalized(id));
        EXPECT_EQ(0.0f, voice.GetParameterMapped(id));
        EXPECT_EQ(nullptr, voice.GetParameterRecord(id));
    }
    for (uint32_t id = 0; id < 5; ++id)
        EXPECT_EQ(0.0f, voice.GetParameterNormalized(id)) << id;
}

TEST(ModuleContainer, NameOfAnIdPastTheTotalIsEmptyAndLogged)
{
    LogCapture log;
    TestVoice voice("Voice");
    char buffer[64];
    FixedStringBuilder builder(buffer, sizeof(buffer), 1);
    voice.GetParameterName(5, builder);
    EXPECT_EQ(0u, builder.GetLength());
    EXPECT_EQ(1u, builder.GetWanted());
    voice.GetParameterName(0xFFFFFFFFu, builder);
    EXPECT_EQ(std::vector<std::string>(
                  {"ModuleContainer::GetParameterName: paramId 5 out of bounds. Accessing 3 additional parameters "
                   "but only 2 ModuleParam are initialized",
                   "ModuleContainer::GetParameterName: paramId 4294967295 out of bounds. Accessing 4294967293 "
                   "additional parameters but only 2 ModuleParam are initialized"}),
              log.Texts());
}

TEST(ModuleContainer, UnconfiguredLoggerWritesNothing)
{
    LogCapture log(false);
    TestVoice voice("Voice");
    char buffer[64];
    FixedStringBuilder builder(buffer, sizeof(buffer), 1);
    voice.GetParameterName(9, builder);
    EXPECT_TRUE(log.Texts().empty());
}

TEST(ModuleContainer, LifeCycleReachesChildrenInOrderBeforeTheContainer)
{
    JournalScope journal;
    TestVoice voice("Voice");
    EXPECT_EQ(std::vector<std::string>({"Construct:Amp", "Construct:Osc"}), journal.Take());

    voice.Prepare(48000.0f, 48);
    EXPECT_EQ(std::vector<std::string>({"SetSampleRate:Osc", "ResetState:Osc:hard", "SetSampleRate:Amp",
                                        "ResetState:Amp:hard", "SetSampleRate:Voice", "ResetState:Voice:hard"}),
              journal.Take());
    EXPECT_TRUE(voice.IsOwnParameterChanged(0) && voice.IsOwnParameterChanged(1));

    voice.MarkAllParametersChanged(false);
    EXPECT_FALSE(voice.AnyOwnParameterChanged());
    EXPECT_TRUE(voice.GetChild<0>().AnyParameterChanged()) << "children clear their own marks";

    voice.Reset(false);
    EXPECT_EQ(std::vector<std::string>({"ResetState:Osc:soft", "ResetState:Amp:soft", "ResetState:Voice:soft"}),
              journal.Take());
    EXPECT_FALSE(voice.AnyOwnParameterChanged());
    voice.Reset(true);
    journal.Take();
    EXPECT_TRUE(voice.IsOwnParameterChanged(1));

    voice.Terminate();
    EXPECT_EQ(std::vector<std::string>({"Terminate:Osc", "Terminate:Amp", "OnTerminate:Voice"}), journal.Take());
}

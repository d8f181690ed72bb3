#include "RenderOptions.h"

#include <gtest/gtest.h>

using Orvanta::RenderHost::OptionError;
using Orvanta::RenderHost::ParameterSetting;
using Orvanta::RenderHost::ParseRenderOptions;
using Orvanta::RenderHost::RenderOptions;
using Orvanta::RenderHost::SampleFormat;

TEST(RenderHostOptions, DefaultsNeedOnlyTheOutput)
{
    const RenderOptions options = ParseRenderOptions({"--output", "out.wav"});
    EXPECT_EQ("out.wav", options.mOutput);
    EXPECT_FALSE(options.mMidiFile);
    EXPECT_FALSE(options.mLibrary);
    EXPECT_EQ("wavetable", options.mEngine);
    EXPECT_FLOAT_EQ(48000.0f, options.mSampleRate);
    EXPECT_DOUBLE_EQ(2.0, options.mTailSeconds);
    EXPECT_EQ(SampleFormat::kFloat32, options.mFormat);
    EXPECT_TRUE(options.mSettings.empty());
}

TEST(RenderHostOptions, EveryOptionInShortAndLongForm)
{
    for (const bool shortForm : {true, false})
    {
        auto flag = [&](const char* shortName, const char* longName) { return shortForm ? shortName : longName; };
        const RenderOptions options = ParseRenderOptions(
            {flag("-o", "--output"), "a.wav", flag("-m", "--midi"), "song.mid", flag("-l", "--library"), "/x/lib.so",
             flag("-e", "--engine"), "sampler", flag("-r", "--rate"), "96000", flag("-t", "--tail"), "0.5", "--pcm24"});
        EXPECT_EQ("a.wav", options.mOutput);
        EXPECT_EQ("song.mid", options.mMidiFile.value());
        EXPECT_EQ("/x/lib.so", options.mLibrary.value());
        EXPECT_EQ("sampler", options.mEngine);
        EXPECT_FLOAT_EQ(96000.0f, options.mSampleRate);
        EXPECT_DOUBLE_EQ(0.5, options.mTailSeconds);
        EXPECT_EQ(SampleFormat::kPcm24, options.mFormat);
    }
}

TEST(RenderHostOptions, SettingsKeepTheirOrderAndNamesWithSpacesAndSigns)
{
    const RenderOptions options =
        ParseRenderOptions({"Master Tune=0.25", "-o", "x.wav", "Macro1_Off/On=1", "Tilt EQ=0", "Master Tune=0.75"});
    const std::vector<ParameterSetting> expected = {
        {"Master Tune", 0.25f}, {"Macro1_Off/On", 1.0f}, {"Tilt EQ", 0.0f}, {"Master Tune", 0.75f}};
    EXPECT_EQ(expected, options.mSettings);
}

TEST(RenderHostOptions, HelpAndListingNeedNoOutput)
{
    EXPECT_TRUE(ParseRenderOptions({"--help"}).mShowHelp);
    EXPECT_TRUE(ParseRenderOptions({"-h"}).mShowHelp);
    EXPECT_TRUE(ParseRenderOptions({"--list-parameters"}).mListParameters);
}

TEST(RenderHostOptions, BadCommandLinesAreRefusedWithTheReason)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no output file"},
        {{"-o"}, "-o needs a value"},
        {{"-o", "x.wav", "--engine", "fm"}, "unknown engine \"fm\""},
        {{"-o", "x.wav", "--rate", "fast"}, "not a number"},
        {{"-o", "x.wav", "--rate", "0"}, "sample rate"},
        {{"-o", "x.wav", "--rate", "44100.5"}, "whole"},
        {{"-o", "x.wav", "--tail", "-1"}, "tail"},
        {{"-o", "x.wav", "--tail", "nan"}, "not a number"},
        {{"-o", "x.wav", "--frobnicate"}, "unknown option --frobnicate"},
        {{"-o", "x.wav", "stray"}, "unexpected argument"},
        {{"-o", "x.wav", "=0.5"}, "needs a name"},
        {{"-o", "x.wav", "Drive=1.5"}, "0..1"},
        {{"-o", "x.wav", "Drive=-0.1"}, "0..1"},
        {{"-o", "x.wav", "Drive="}, "not a number"},
        {{"-o", "x.wav", "Drive=0.5x"}, "not a number"},
    };
    for (const auto& [arguments, reason] : cases)
    {
        try
        {
            ParseRenderOptions(arguments);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(arguments);
        }
        catch (const OptionError& error)
        {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(reason))
                << ::testing::PrintToString(arguments) << ": " << error.what();
        }
    }
}

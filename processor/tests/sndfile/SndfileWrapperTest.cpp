#include "sndfile/ToneFiles.h"
#include "sndfile_wrapper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace Orvanta;
using ProcessorTest::ScratchHome;
using ProcessorTest::ToneSample;
using ProcessorTest::Wide;
using ProcessorTest::WriteTone;

namespace
{

bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(SndfileLibrary, BindsTheSystemLibraryAndFillsTheWideOpen)
{
    ScratchHome home;
    SndfileLibrary& library = SndfileLibrary::Instance();
    EXPECT_TRUE(library.mOpen);
    EXPECT_TRUE(library.mWideOpen);
    EXPECT_TRUE(library.mClose);
    EXPECT_TRUE(library.mReadFramesFloat);
    EXPECT_TRUE(library.mErrorText);
    EXPECT_TRUE(library.mCommand);
    EXPECT_EQ(&library, &SndfileLibrary::Instance());
}

TEST(SndfileLibrary, MissingOrBrokenLibraryIsAnErrorNotACrash)
{
    ScratchHome home;
    try
    {
        SndfileLibrary missing(home.Path("x64/libsndfile-9.dll").string());
        FAIL() << "a missing library must not load";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()).rfind("ERROR : unable to load libsndfile at " +
                                                      home.Path("x64/libsndfile-9.dll").string() + ": ",
                                                  0),
                  0u)
            << error.what();
    }
    std::ofstream(home.Path("broken.so")) << "not a library";
    EXPECT_THROW(SndfileLibrary broken(home.Path("broken.dll").string()), std::runtime_error);
}

class SndfileFormats : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(SndfileFormats, GeneratedTonesLoadInFull)
{
    ScratchHome home;
    const auto [format, channels] = GetParam();
    const auto path = home.Path("tone ä.snd");
    const int rate = 48000;
    const int64_t frames = 3000;
    ASSERT_TRUE(WriteTone(path, format, channels, rate, frames));

    SndfileWrapper file;
    ASSERT_TRUE(file.Open(Wide(path)));
    EXPECT_EQ(file.GetInfo().frames, frames);
    EXPECT_EQ(file.GetInfo().samplerate, rate);
    std::vector<float> left, right;
    ASSERT_TRUE(file.ReadAllFrames(left, right, 0));
    ASSERT_EQ(left.size(), static_cast<size_t>(frames));
    EXPECT_EQ(right.size(), channels == 2 ? static_cast<size_t>(frames) : 0u);
    for (int64_t i = 0; i < frames; i += 97)
    {
        EXPECT_NEAR(left[static_cast<size_t>(i)], ToneSample(0, static_cast<uint64_t>(i), rate), 1e-3f);
        if (channels == 2)
        {
            EXPECT_NEAR(right[static_cast<size_t>(i)], ToneSample(1, static_cast<uint64_t>(i), rate), 1e-3f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WavAiffFlac, SndfileFormats,
                         testing::Combine(testing::Values(Sndfile::kFormatWav | Sndfile::kFormatPcm16,
                                                          Sndfile::kFormatWav | Sndfile::kFormatFloat,
                                                          Sndfile::kFormatAiff | Sndfile::kFormatPcm16,
                                                          Sndfile::kFormatFlac | Sndfile::kFormatPcm16),
                                          testing::Values(1, 2)));

TEST(SndfileWrapper, EmptyPathSucceedsClosedAndMissingFileFailsWithReason)
{
    ScratchHome home;
    ProcessorTest::LogCapture log;
    SndfileWrapper file;
    EXPECT_TRUE(file.Open(u""));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(Wide(home.Path("absent.wav"))));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(Contains(log.Texts(), "libsndfile error: ")) << testing::PrintToString(log.Texts());

    // A path that is not valid UTF-16 opens nothing.
    const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
    EXPECT_FALSE(file.open_impl(loneSurrogate, SndfileLibrary::Instance().mWideOpen));
    // Not audio.
    std::ofstream(home.Path("text.wav")) << "hello, this is not a sound file at all";
    EXPECT_FALSE(file.Open(Wide(home.Path("text.wav"))));
}

TEST(SndfileWrapper, OpeningAnotherFileClosesTheFirst)
{
    ScratchHome home;
    ASSERT_TRUE(WriteTone(home.Path("a.wav"), Sndfile::kFormatWav | Sndfile::kFormatPcm16, 1, 44100, 100));
    ASSERT_TRUE(WriteTone(home.Path("b.wav"), Sndfile::kFormatWav | Sndfile::kFormatPcm16, 2, 48000, 200));
    SndfileWrapper file;
    ASSERT_TRUE(file.Open(Wide(home.Path("a.wav"))));
    ASSERT_TRUE(file.Open(Wide(home.Path("b.wav"))));
    EXPECT_EQ(file.GetInfo().frames, 200);
    EXPECT_EQ(file.GetInfo().channels, 2);
    EXPECT_FALSE(file.Open(Wide(home.Path("c.wav"))));
    EXPECT_FALSE(file.IsOpen());
}

TEST(SndfileWrapper, ReadLimitAndChannelCounts)
{
    ScratchHome home;
    ASSERT_TRUE(WriteTone(home.Path("long.wav"), Sndfile::kFormatWav | Sndfile::kFormatPcm16, 2, 48000, 2000));
    ASSERT_TRUE(WriteTone(home.Path("quad.wav"), Sndfile::kFormatWav | Sndfile::kFormatPcm16, 4, 48000, 100));
    SndfileWrapper file;
    std::vector<float> left, right;
    ASSERT_TRUE(file.Open(Wide(home.Path("long.wav"))));
    EXPECT_TRUE(file.ReadAllFrames(left, right, 10));
    EXPECT_EQ(left.size(), 480u);
    EXPECT_EQ(right.size(), 480u);
    ASSERT_TRUE(file.Open(Wide(home.Path("long.wav"))));
    EXPECT_TRUE(file.ReadAllFrames(left, right, 6000));
    EXPECT_EQ(left.size(), 2000u);
    ASSERT_TRUE(file.Open(Wide(home.Path("quad.wav"))));
    EXPECT_FALSE(file.ReadAllFrames(left, right, 0));
}

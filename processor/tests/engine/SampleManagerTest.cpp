#include "engine/SampleManager.h"
#include "sndfile/ToneFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace Orvanta;
using Orvanta::engine::SampleDataManager;
using ProcessorTest::ScratchHome;
using ProcessorTest::WriteTone;

namespace
{

constexpr int kWav16 = Sndfile::kFormatWav | Sndfile::kFormatPcm16;

// Drives the audio side as the processor does between blocks until nothing loads.
bool Pump(SampleDataManager& manager, int milliseconds = 5000)
{
    std::array<uint32_t, 13> changed{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        manager.RunAudioQueue();
        manager.TakeChangedSlots(changed);
        manager.RequestPass();
        if (!manager.IsLoading())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

class SampleManagerTest : public testing::Test
{
protected:
    std::string Tone(const std::string& name, int channels, int rate, int64_t frames, int format = kWav16)
    {
        const auto path = mHome.Path(name);
        EXPECT_TRUE(WriteTone(path, format, channels, rate, frames));
        return path.string();
    }
    ScratchHome mHome;
    SampleDataManager mManager;
};

} // namespace

TEST_F(SampleManagerTest, LoadsMonoAndStereoFilesOfEachFormat)
{
    const std::string mono = Tone("mono.wav", 1, 44100, 4410);
    const std::string stereo = Tone("stereo.flac", 2, 48000, 4800, Sndfile::kFormatFlac | Sndfile::kFormatPcm16);
    const std::string aiff = Tone("tone.aiff", 1, 96000, 960, Sndfile::kFormatAiff | Sndfile::kFormatPcm16);
    ASSERT_TRUE(mManager.SetSamplePath(0, mono));
    ASSERT_TRUE(mManager.SetSamplePath(1, stereo));
    ASSERT_TRUE(mManager.SetSamplePath(2, aiff));
    ASSERT_TRUE(Pump(mManager));
    ASSERT_TRUE(mManager.GetSample(0));
    ASSERT_TRUE(mManager.GetSample(1));
    ASSERT_TRUE(mManager.GetSample(2));
    EXPECT_EQ(mManager.GetSample(0)->GetChannelCount(), 1);
    EXPECT_EQ(mManager.GetSample(0)->GetFrameCount(), 4410u);
    EXPECT_EQ(mManager.GetSample(1)->GetChannelCount(), 2);
    EXPECT_EQ(mManager.GetSample(1)->GetSampleRate(), 48000.0f);
    EXPECT_NEAR(mManager.GetSample(1)->GetChannel(1)[100], ProcessorTest::ToneSample(1, 100, 48000), 1e-3f);
    EXPECT_EQ(mManager.GetSample(2)->GetFrameCount(), 960u);
}

TEST_F(SampleManagerTest, TwoSlotsAskingForOnePathShareOneDecode)
{
    const std::string path = Tone("shared.wav", 2, 48000, 48000);
    ASSERT_TRUE(mManager.SetSamplePath(3, path));
    mManager.RequestPass(); // slot 3 loading
    ASSERT_TRUE(mManager.SetSamplePath(7, path));
    ASSERT_TRUE(Pump(mManager));
    ASSERT_TRUE(mManager.GetSample(3));
    EXPECT_EQ(mManager.GetSample(3).get(), mManager.GetSample(7).get());

    // Asked later, the installed sample is shared at once.
    ASSERT_TRUE(mManager.SetSamplePath(9, path));
    EXPECT_EQ(mManager.GetSample(9).get(), mManager.GetSample(3).get());
}

TEST_F(SampleManagerTest, ShortestAcceptedLengthAndLengthLimit)
{
    ASSERT_TRUE(mManager.SetSamplePath(0, Tone("44.wav", 1, 44100, 44)));
    ASSERT_TRUE(mManager.SetSamplePath(1, Tone("45.wav", 1, 44100, 45)));
    mManager.SetLengthLimit(2, 250);
    ASSERT_TRUE(mManager.SetSamplePath(2, Tone("long.wav", 1, 48000, 30000)));
    ASSERT_TRUE(Pump(mManager));
    EXPECT_FALSE(mManager.GetSample(0));
    EXPECT_EQ(mManager.GetLoadStatus(0), SampleDataManager::LoadStatus::kFailed);
    ASSERT_TRUE(mManager.GetSample(1));
    ASSERT_TRUE(mManager.GetSample(2));
    EXPECT_EQ(mManager.GetSample(2)->GetFrameCount(), 12000u);
}

TEST_F(SampleManagerTest, BadPathsFailWithAnErrorAndKeepThePreviousSample)
{
    ASSERT_TRUE(mManager.SetSamplePath(4, Tone("good.wav", 1, 48000, 480)));
    ASSERT_TRUE(Pump(mManager));
    const dsp::SampleData* previous = mManager.GetSample(4).get();
    ASSERT_NE(previous, nullptr);

    std::ofstream(mHome.Path("text.wav")) << "this is not audio";
    std::filesystem::create_directory(mHome.Path("folder.wav"));
    const std::string cases[] = {
        mHome.Path("absent.wav").string(),
        mHome.Path("text.wav").string(),
        mHome.Path("folder.wav").string(),
        Tone("quad.wav", 4, 48000, 480),
        std::string("\xff\xfe bad utf8.wav"),
    };
    for (const std::string& path : cases)
    {
        ASSERT_TRUE(mManager.SetSamplePath(4, path)) << path;
        ASSERT_TRUE(Pump(mManager)) << path;
        EXPECT_EQ(mManager.GetSample(4).get(), previous) << path;
        EXPECT_EQ(mManager.GetLoadStatus(4), SampleDataManager::LoadStatus::kFailed) << path;
    }
    EXPECT_FALSE(mManager.SetSamplePath(4, std::string(2000, 'a')));
    EXPECT_FALSE(mManager.SetSamplePath(13, "x.wav"));
}

TEST_F(SampleManagerTest, AFailedPathIsRetriedByAnotherSlotLater)
{
    const auto path = mHome.Path("late.wav");
    ASSERT_TRUE(mManager.SetSamplePath(2, path.string()));
    ASSERT_TRUE(Pump(mManager));
    EXPECT_EQ(mManager.GetLoadStatus(2), SampleDataManager::LoadStatus::kFailed);

    // The file appears; slot 5 asks for the same path and loads it itself.
    ASSERT_TRUE(WriteTone(path, kWav16, 1, 48000, 4800));
    ASSERT_TRUE(mManager.SetSamplePath(5, path.string()));
    ASSERT_TRUE(Pump(mManager));
    ASSERT_TRUE(mManager.GetSample(5));
    EXPECT_EQ(mManager.GetLoadStatus(5), SampleDataManager::LoadStatus::kLoaded);
}

TEST_F(SampleManagerTest, ASlotWaitingForAFailingLoadIsNotLeftStuck)
{
    const auto path = mHome.Path("never.wav").string();
    ASSERT_TRUE(mManager.SetSamplePath(2, path));
    mManager.RequestPass();
    ASSERT_TRUE(mManager.SetSamplePath(5, path));
    ASSERT_TRUE(Pump(mManager));
    EXPECT_EQ(mManager.GetLoadStatus(2), SampleDataManager::LoadStatus::kFailed);
    EXPECT_EQ(mManager.GetLoadStatus(5), SampleDataManager::LoadStatus::kFailed);
    EXPECT_FALSE(mManager.IsLoading());
}

TEST_F(SampleManagerTest, AReplacedSampleIsFreedAfterTheAudioSideLetsGo)
{
    ASSERT_TRUE(mManager.SetSamplePath(0, Tone("a.wav", 1, 48000, 4800)));
    ASSERT_TRUE(Pump(mManager));
    std::weak_ptr<dsp::SampleData> old = mManager.GetSample(0);
    ASSERT_TRUE(mManager.SetSamplePath(0, Tone("b.wav", 1, 48000, 2400)));
    ASSERT_TRUE(Pump(mManager));
    mManager.RequestPass(); // releases the retired reference
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!old.expired() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(mManager.GetSample(0)->GetFrameCount(), 2400u);
}

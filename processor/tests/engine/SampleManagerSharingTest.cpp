#include "engine/SampleManager.h"
#include "sndfile/ToneFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Orvanta;
using Orvanta::engine::SampleDataManager;
using ProcessorTest::ScratchHome;
using ProcessorTest::WriteTone;

namespace
{

constexpr int kWav16 = Sndfile::kFormatWav | Sndfile::kFormatPcm16;

class SampleManagerSharingTest : public testing::Test
{
protected:
    std::string Tone(const std::string& name, int64_t frames)
    {
        const auto path = mHome.Path(name);
        EXPECT_TRUE(WriteTone(path, kWav16, 1, 48000, frames));
        return path.string();
    }

    // One audio-side pass as the processor runs it between blocks.
    void Pass()
    {
        std::array<uint32_t, 13> changed{};
        mManager.RunAudioQueue();
        mManager.TakeChangedSlots(changed);
        mManager.RequestPass();
    }

    // Passes until predicate holds (or five seconds went by).
    template <typename Predicate>
    bool PassUntil(Predicate predicate)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            Pass();
            if (predicate())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    bool Settle()
    {
        return PassUntil([this] { return !mManager.IsLoading(); });
    }

    ScratchHome mHome;
    SampleDataManager mManager;
};

} // namespace

TEST_F(SampleManagerSharingTest, APathAskedForWhileItsLoadRunsIsSharedWhenThatLoadArrives)
{
    const std::string first = Tone("first.wav", 4800);
    const std::string second = Tone("second.wav", 2400);
    // Slot 0 changes its path while its first load runs; that load lands,
    // then the second one is dispatched.
    ASSERT_TRUE(mManager.SetSamplePath(0, first));
    mManager.RequestPass();
    ASSERT_TRUE(mManager.SetSamplePath(0, second));
    ASSERT_TRUE(PassUntil([this] { return mManager.GetSample(0) != nullptr; }));
    ASSERT_EQ(mManager.GetSample(0)->GetFrameCount(), 4800u);

    // Slot 1 asks for the path whose load now runs: it must wait for it,
    // not take the sample slot 0 still holds.
    ASSERT_TRUE(mManager.SetSamplePath(1, second));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(mManager.GetSample(1));
    EXPECT_EQ(mManager.GetSample(1)->GetFrameCount(), 2400u);
    EXPECT_EQ(mManager.GetSample(1).get(), mManager.GetSample(0).get());
}

TEST_F(SampleManagerSharingTest, ASharerOfALoadThatWasClearedLoadsThePathItself)
{
    const std::string path = Tone("shared.wav", 4800);
    struct Case
    {
        const char* mWhat;
        bool mDispatchFirst;
    };
    for (const Case& c : {Case{"cleared while loading", true}, Case{"cleared before dispatch", false}})
    {
        SampleDataManager manager;
        ASSERT_TRUE(manager.SetSamplePath(2, path));
        if (c.mDispatchFirst)
            manager.RequestPass();
        ASSERT_TRUE(manager.SetSamplePath(5, path)); // waits for slot 2
        ASSERT_TRUE(manager.SetSamplePath(2, ""));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::array<uint32_t, 13> changed{};
        do
        {
            manager.RunAudioQueue();
            manager.TakeChangedSlots(changed);
            manager.RequestPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (manager.IsLoading() && std::chrono::steady_clock::now() < end);
        EXPECT_FALSE(manager.IsLoading()) << c.mWhat;
        EXPECT_FALSE(manager.GetSample(2)) << c.mWhat;
        ASSERT_TRUE(manager.GetSample(5)) << c.mWhat;
        EXPECT_EQ(manager.GetSample(5)->GetFrameCount(), 4800u) << c.mWhat;

        // An empty path releases the sample at the next pass.
        ASSERT_TRUE(manager.SetSamplePath(5, ""));
        manager.RequestPass();
        EXPECT_FALSE(manager.GetSample(5)) << c.mWhat;
    }
}

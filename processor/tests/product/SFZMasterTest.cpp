#include "product/SFZMaster.h"
#include "product/SFZMasterTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace ProcessorTest
{
namespace
{

using Orvanta::Processor::SFZMaster;
namespace Sfz = Orvanta::SfzEngine;

constexpr uint32_t kWindowBegin = kSfzRate / 20;
constexpr uint32_t kWindowEnd = kWindowBegin + kSfzRate / 10;

class SFZMasterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLow = WriteLoopInstrument(mHome, "low", 400.0);
        mHigh = WriteLoopInstrument(mHome, "high", 500.0);
        for (uint32_t engine = 0; engine < 2; ++engine)
            Sfz::SetDSPSettings(mMaster.GetEngine(engine), kSfzRate, 48, 0);
    }

    void LoadBoth()
    {
        SetPath(mMaster, 0, mLow);
        SetPath(mMaster, 1, mHigh);
        ASSERT_TRUE(HandOverUntilIdle(mMaster, 0));
        ASSERT_TRUE(HandOverUntilIdle(mMaster, 1));
    }

    bool Sounding(uint32_t engine, uint32_t voice) { return !Sfz::IsVoiceFree(mMaster.GetEngine(engine), voice); }

    ScratchHome mHome;
    std::string mLow;
    std::string mHigh;
    SFZMaster mMaster{"SFZ"};
};

std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.insert(name);
    }
    return names;
}

TEST_F(SFZMasterTest, NamesItsLoaderAndTheEngineThreads)
{
    std::set<std::string> names;
    for (int i = 0; i < 200 && !(names.count("SFZ WT") && names.count("Razirez Streame")); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        names = ThreadNames();
    }
    EXPECT_EQ(1u, names.count("SFZ WT"));
    EXPECT_EQ(1u, names.count("Razirez Streame"));
}

TEST_F(SFZMasterTest, PathLoadsThroughHandOverAndVoicesPlayOnEachEngineAtItsNote)
{
    SetPath(mMaster, 0, mLow);
    EXPECT_TRUE(mMaster.IsPathPending(0));
    EXPECT_FALSE(mMaster.IsEngineReady(0));
    mMaster.ApplyPendingLoads();
    EXPECT_FALSE(mMaster.IsPathPending(0));
    EXPECT_NE(SFZMaster::kIdle, mMaster.GetLoadState(0));
    ASSERT_TRUE(HandOverUntilIdle(mMaster, 0));
    EXPECT_TRUE(mMaster.IsEngineReady(0));
    EXPECT_FALSE(mMaster.IsEngineReady(1));

    mMaster.StartVoice(3, 60, 72, 100, 0);
    EXPECT_TRUE(Sounding(0, 3));
    EXPECT_FALSE(Sounding(1, 3));
    const VoiceOutput out = RenderEngineVoice(mMaster.GetEngine(0), 3, kWindowEnd);
    EXPECT_GT(AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, 400.0), 0.2);

    SetPath(mMaster, 1, mHigh);
    ASSERT_TRUE(HandOverUntilIdle(mMaster, 1));
    mMaster.StartVoice(4, 60, 72, 100, 0);
    const VoiceOutput high = RenderEngineVoice(mMaster.GetEngine(1), 4, kWindowEnd);
    EXPECT_GT(AmplitudeAt(high.mLeft, kWindowBegin, kWindowEnd, 1000.0), 0.2);
    EXPECT_EQ((std::vector<uint32_t>{3, 4}), mMaster.GetActiveVoices());
}

TEST_F(SFZMasterTest, SamePathDoesNothingAndANewPathEndsThatEnginesVoices)
{
    LoadBoth();
    mMaster.StartVoice(2, 60, 60, 100, 0);
    std::string backslashed = mLow;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    SetPath(mMaster, 0, backslashed);
    EXPECT_FALSE(mMaster.IsPathPending(0));
    EXPECT_TRUE(mMaster.IsEngineReady(0));
    EXPECT_TRUE(Sounding(0, 2));

    SetPath(mMaster, 0, mHigh);
    EXPECT_TRUE(mMaster.IsPathPending(0));
    EXPECT_FALSE(mMaster.IsLoaded(0));
    EXPECT_FALSE(Sounding(0, 2));
    EXPECT_TRUE(Sounding(1, 2));
}

TEST_F(SFZMasterTest, VoiceOperationsFollowTheActiveList)
{
    LoadBoth();
    // A second start of an active id neither restarts it nor lists it twice.
    mMaster.StartVoice(1, 60, 60, 100, 0);
    mMaster.StartVoice(1, 60, 60, 100, 0);
    EXPECT_EQ((std::vector<uint32_t>{1}), mMaster.GetActiveVoices());
    // A skipped start does nothing.
    mMaster.StartVoice(6, 60, 60, 100, 1);
    EXPECT_FALSE(Sounding(0, 6));
    // Ids the master did not start are not its to end or release.
    Sfz::StartVoice(mMaster.GetEngine(0), 5, 60, 100);
    mMaster.EndVoice(5);
    mMaster.ReleaseVoice(5);
    RenderEngineVoice(mMaster.GetEngine(0), 5, 4800);
    EXPECT_TRUE(Sounding(0, 5));

    mMaster.ReleaseVoice(1);
    EXPECT_EQ((std::vector<uint32_t>{1}), mMaster.GetActiveVoices());
    for (uint32_t engine = 0; engine < 2; ++engine)
    {
        RenderEngineVoice(mMaster.GetEngine(engine), 1, 4800);
        EXPECT_FALSE(Sounding(engine, 1)) << engine;
    }
    mMaster.EndVoice(1);
    EXPECT_TRUE(mMaster.GetActiveVoices().empty());

    mMaster.StartVoice(7, 60, 60, 100, 0);
    mMaster.StartVoice(8, 60, 60, 100, 0);
    mMaster.ResetVoices();
    EXPECT_TRUE(mMaster.GetActiveVoices().empty());
    for (uint32_t engine = 0; engine < 2; ++engine)
        EXPECT_FALSE(Sounding(engine, 7) || Sounding(engine, 8)) << engine;
}

TEST_F(SFZMasterTest, StartDuringALoadReachesOnlyTheReadyEngine)
{
    LoadBoth();
    SetPath(mMaster, 0, mHigh);
    mMaster.StartVoice(9, 60, 60, 100, 0);
    EXPECT_FALSE(Sounding(0, 9));
    EXPECT_TRUE(Sounding(1, 9));
    mMaster.ApplyPendingLoads();
    mMaster.StartVoice(10, 60, 60, 100, 0);
    EXPECT_FALSE(Sounding(0, 10));
    EXPECT_TRUE(Sounding(1, 10));
}

TEST_F(SFZMasterTest, EmptyOrBadPathLeavesTheEngineUnloaded)
{
    LoadBoth();
    const std::string paths[] = {"", mHome.Path("absent.sfz").string(), std::string(5000, 'p')};
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path.substr(0, 40));
        SetPath(mMaster, 0, mLow);
        HandOverUntilIdle(mMaster, 0);
        SetPath(mMaster, 0, path);
        EXPECT_FALSE(HandOverUntilIdle(mMaster, 0));
        EXPECT_FALSE(mMaster.IsEngineReady(0));
        EXPECT_FALSE(mMaster.GetEngine(0)->HasInstrument());
        mMaster.StartVoice(11, 60, 60, 100, 0);
        EXPECT_FALSE(Sounding(0, 11));
        mMaster.EndVoice(11);
    }
}

TEST_F(SFZMasterTest, ANewerPathReplacesARequestNotYetLoaded)
{
    SetPath(mMaster, 0, mLow);
    mMaster.ApplyPendingLoads();
    SetPath(mMaster, 0, mHigh);
    ASSERT_TRUE(HandOverUntilIdle(mMaster, 0));
    mMaster.StartVoice(0, 60, 60, 100, 0);
    const VoiceOutput out = RenderEngineVoice(mMaster.GetEngine(0), 0, kWindowEnd);
    EXPECT_GT(AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, 500.0), 0.2);
    EXPECT_LT(AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, 400.0), 0.01);
}

// Many regions, so that a load takes a while.
std::string WriteLargeInstrument(ScratchHome& home, const std::string& name, double hz)
{
    std::string text;
    for (int key = 0; key < 64; ++key)
    {
        const std::string sample = "s" + std::to_string(key) + ".wav";
        EXPECT_TRUE(WriteSine(home.Path(name + "/" + sample), hz * std::exp2((key - 60) / 12.0), 0.5));
        text += "<region> key=" + std::to_string(key) + " sample=" + sample + "\n";
    }
    WriteText(home.Path(name + "/" + name + ".sfz"), text);
    return home.Path(name + "/" + name + ".sfz").string();
}

TEST(SFZMasterLoads, TwoMastersLoadAtOnce)
{
    ScratchHome home;
    const std::string paths[] = {WriteLargeInstrument(home, "one", 400.0), WriteLargeInstrument(home, "two", 500.0)};
    SFZMaster first("first");
    SFZMaster second("second");
    SFZMaster* masters[] = {&first, &second};
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t engine = 0; engine < 2; ++engine)
        {
            SetPath(*masters[m], engine, paths[(m + engine) % 2]);
            masters[m]->ApplyPendingLoads();
        }
    for (uint32_t m = 0; m < 2; ++m)
        for (uint32_t engine = 0; engine < 2; ++engine)
        {
            SCOPED_TRACE(testing::Message() << "master " << m << " engine " << engine);
            ASSERT_TRUE(HandOverUntilIdle(*masters[m], engine));
            Sfz::SetDSPSettings(masters[m]->GetEngine(engine), kSfzRate, 48, 0);
            masters[m]->StartVoice(0, 60, 60, 127, 0);
            const VoiceOutput out = RenderEngineVoice(masters[m]->GetEngine(engine), 0, kWindowEnd);
            EXPECT_NEAR(0.5, AmplitudeAt(out.mLeft, kWindowBegin, kWindowEnd, (m + engine) % 2 ? 500.0 : 400.0), 0.01);
            masters[m]->EndVoice(0);
        }
}

TEST(SFZMasterLoads, DestroyingTheMasterWaitsForARunningLoad)
{
    ScratchHome home;
    const std::string path = WriteLargeInstrument(home, "big", 400.0);
    auto master = std::make_unique<SFZMaster>("SFZ");
    SetPath(*master, 0, path);
    master->ApplyPendingLoads();
    for (int i = 0; i < 2000 && master->GetLoadState(0) == SFZMaster::kRequested; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    master.reset();
    SUCCEED();
}

} // namespace
} // namespace ProcessorTest

#include "engine/SampleCue.h"
#include "support/AllocationCounter.h"
#include "support/SignalBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace Orvanta;
using Orvanta::engine::SampleCue;
using ProcessorTest::SignalBuffers;

namespace
{

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;
constexpr float kBed = 0.25f; // what is already in the outputs

class FakeOwner : public engine::SampleManagerInterface
{
public:
    FakeOwner() { mRequested.reserve(4); }
    engine::SampleDataManager& GetSampleManager() override { return mManager; }
    void SetCuePath(std::string_view path) override { mRequested.emplace_back(path); }
    bool IsCueLoading() override { return mLoading; }

    engine::SampleDataManager mManager;
    std::vector<std::string> mRequested;
    bool mLoading = false;
};

std::unique_ptr<dsp::SampleData> Sine(uint32_t frames, float hz)
{
    dsp::AlignedVector<float> data(frames);
    for (uint32_t i = 0; i < frames; ++i)
        data[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / kRate);
    return std::make_unique<dsp::SampleData>(std::move(data), kRate, dsp::SampleData::InstrumentBlock{});
}

class SampleCueTest : public testing::Test
{
protected:
    SampleCueTest()
    {
        mCue.Prepare(kRate, kBlock);
        mCue.SetSlotSample(mSample.get(), 0);
        mCue.SetParameter(SampleCue::kOn, 1.0f);
        mCue.SetParameterMapped(SampleCue::kMainVolume, 0.0f);
    }

    // One block over outputs holding kBed; the peak distance from it.
    float RunBlock()
    {
        mOutputs.Fill(kBed);
        auto context = ProcessorTest::MakeContext(&mInputs, &mOutputs, kBlock);
        mCue.RunBlock(context);
        float peak = 0.0f;
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < kBlock; ++i)
                peak = std::max(peak, std::fabs(mOutputs[ch][i] - kBed));
        return peak;
    }

    FakeOwner mOwner;
    std::unique_ptr<dsp::SampleData> mSample = Sine(96000, 1000.0f);
    SampleCue mCue{&mOwner};
    SignalBuffers mInputs{5, kBlock};
    SignalBuffers mOutputs{2, kBlock};
};

} // namespace

TEST_F(SampleCueTest, PlaysIntoTheOutputsAtTheRecordedPitch)
{
    // Frequency of the note does not matter: key tracking is off.
    mCue.SetParameterMapped(SampleCue::kFreq, 1000.0f);
    float peak = 0.0f;
    for (int block = 0; block < 100; ++block)
        peak = std::max(peak, RunBlock());
    EXPECT_FALSE(mCue.IsAborting());
    EXPECT_FLOAT_EQ(mCue.GetIncrement(), 1.0f);
    EXPECT_NEAR(peak, 0.5f, 0.03f);
    EXPECT_EQ(mCue.GetName(), "Cue");
}

TEST_F(SampleCueTest, StartsAtItsLowestLevel)
{
    SampleCue quiet(&mOwner);
    quiet.Prepare(kRate, kBlock);
    quiet.SetSlotSample(mSample.get(), 0);
    quiet.SetParameter(SampleCue::kOn, 1.0f);
    EXPECT_FLOAT_EQ(quiet.GetParameterMapped(SampleCue::kMainVolume), -60.0f);
    float peak = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        mOutputs.Fill(0.0f);
        auto context = ProcessorTest::MakeContext(&mInputs, &mOutputs, kBlock);
        quiet.RunBlock(context);
        for (uint32_t i = 0; i < kBlock; ++i)
            peak = std::max(peak, std::fabs(mOutputs[0][i]));
    }
    EXPECT_EQ(peak, 0.0f) << "the lowest level is silence";
}

TEST_F(SampleCueTest, OffOrLoadingLeavesTheOutputsAlone)
{
    struct Case
    {
        float mOn;
        bool mLoading;
        bool mPlays;
    };
    for (const Case& c : {Case{0.0f, false, false}, Case{0.49f, false, false}, Case{1.0f, true, false},
                          Case{1.0f, false, true}})
    {
        mCue.SetParameter(SampleCue::kOn, c.mOn);
        mOwner.mLoading = c.mLoading;
        float peak = 0.0f;
        for (int block = 0; block < 10; ++block)
            peak = std::max(peak, RunBlock());
        EXPECT_EQ(peak > 0.1f, c.mPlays) << c.mOn << " " << c.mLoading;
    }
}

TEST_F(SampleCueTest, AbortFadesOutOverFiveMillisecondsThenRequestsTheNextPath)
{
    for (int block = 0; block < 20; ++block)
        RunBlock();
    mCue.SetParameter(SampleCue::kAbort, 1.0f);
    std::vector<float> peaks;
    peaks.reserve(20);
    ProcessorTest::AllocationCounter counter;
    peaks.push_back(RunBlock());
    EXPECT_TRUE(mCue.IsAborting());
    ASSERT_TRUE(mCue.SetNextPath("next.wav"));
    for (int block = 1; block < 20; ++block)
        peaks.push_back(RunBlock());
    EXPECT_EQ(counter.Count(), 0u);

    // 5 ms are 240 samples: five blocks falling to nothing, then silence.
    EXPECT_GT(peaks[0], 0.3f);
    EXPECT_GT(peaks[3], 0.05f);
    EXPECT_LT(peaks[4], 0.15f);
    for (size_t block = 5; block < peaks.size(); ++block)
        EXPECT_EQ(peaks[block], 0.0f) << block;
    EXPECT_EQ(mCue.GetCurrentSlot(), SampleCue::kNoSlot);
    EXPECT_FALSE(mCue.IsAborting());
    ASSERT_EQ(mOwner.mRequested.size(), 1u);
    EXPECT_EQ(mOwner.mRequested[0], "next.wav");

    // The next sample plays at full level again.
    mCue.SetSlotSample(mSample.get(), 0);
    mCue.Reset(false);
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
        peak = std::max(peak, RunBlock());
    EXPECT_GT(peak, 0.4f);
}

TEST_F(SampleCueTest, AbortWithoutANextPathOnlyStops)
{
    RunBlock();
    mCue.SetParameter(SampleCue::kAbort, 1.0f);
    for (int block = 0; block < 10; ++block)
        RunBlock();
    EXPECT_EQ(mCue.GetCurrentSlot(), SampleCue::kNoSlot);
    EXPECT_TRUE(mOwner.mRequested.empty());
    EXPECT_FALSE(mCue.SetNextPath(std::string(300, 'x')));
}

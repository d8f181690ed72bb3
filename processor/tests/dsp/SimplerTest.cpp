#include "dsp/Simpler.h"
#include "engine/SampleManager.h"
#include "sndfile/ToneFiles.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace Orvanta::dsp;
using ProcessorTest::BlockRunner;

namespace
{

using Sampler = Simpler<5, 0>;
constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 48;

// A sample whose channel c holds fn(c, frame); the arrays are exactly frames long.
std::unique_ptr<SampleData> MakeSample(uint32_t frames, float rate, int channels,
                                       const std::function<float(int, uint32_t)>& fn)
{
    AlignedVector<float> data[2];
    for (int c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            data[c].push_back(fn(c, i));
    if (channels == 1)
        return std::make_unique<SampleData>(std::move(data[0]), rate, SampleData::InstrumentBlock{});
    return std::make_unique<SampleData>(std::move(data[0]), std::move(data[1]), rate, SampleData::InstrumentBlock{});
}

std::unique_ptr<SampleData> Sine(uint32_t frames, float hz, float rate = kRate, int channels = 1, float amp = 0.5f)
{
    return MakeSample(frames, rate, channels, [=](int c, uint32_t i) {
        return amp / static_cast<float>(c + 1) *
               std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / rate);
    });
}

float Rms(const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size() - from)));
}

// Silent but for the tone filter's decaying tail.
bool IsSilent(const std::vector<float>& x)
{
    return Rms(x) < 0.003f;
}

// The frequency of a signal from its rising zero crossings.
float ZeroCrossingFrequency(const std::vector<float>& x, float rate)
{
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++count;
        }
    return count < 2 ? 0.0f : rate * static_cast<float>(count - 1) / static_cast<float>(last - first);
}

class SimplerTest : public testing::Test
{
protected:
    SimplerTest() { mSampler.Prepare(kRate, kBlock); }

    uint32_t Slot(uint32_t field, uint32_t slot = 0) { return Sampler::SlotParameter(field, slot); }
    void Set(uint32_t id, float mapped) { mSampler.SetParameterMapped(id, mapped); }
    void Install(const SampleData& sample, uint32_t slot = 0) { mSampler.SetSlotSample(&sample, slot); }
    void NoteOn() { mSampler.Reset(false); }
    std::vector<float> Render(uint32_t blocks, uint32_t output = 0) { return mRunner.Render(blocks, output); }

    Sampler mSampler{"Sampler"};
    BlockRunner mRunner{mSampler, 5, 2, kBlock};
};

} // namespace

TEST_F(SimplerTest, ParametersFollowTheSlotLayout)
{
    Simpler<2, 0> noise("Noise");
    Simpler<1, 0> tape("Tape");
    EXPECT_EQ(mSampler.GetParameterCount(), 111u);
    EXPECT_EQ(noise.GetParameterCount(), 54u);
    EXPECT_EQ(tape.GetParameterCount(), 35u);
    char buffer[64];
    FixedStringBuilder name(buffer, sizeof(buffer));
    mSampler.GetParameterName(Slot(Sampler::kMute, 4), name);
    EXPECT_NE(name.GetText().find("Slot5_Mute"), std::string::npos);
    EXPECT_FLOAT_EQ(mSampler.GetParameterMapped(Slot(Sampler::kRootNote, 2)), Sampler::kMiddleC);
    EXPECT_FLOAT_EQ(mSampler.GetParameterMapped(Sampler::kCoarse), 0.0f);
    EXPECT_FLOAT_EQ(mSampler.GetParameterMapped(Slot(Sampler::kGain, 1)), 0.0f);
    EXPECT_FLOAT_EQ(mSampler.GetParameterMapped(Sampler::kConfMaxFreq), 40000.0f);
}

// A WAV file of a 220 Hz tone, written, loaded and played at its root note,
// sounds at 220 Hz whatever its own rate; at the engine's rate that is one
// frame per sample.
TEST_F(SimplerTest, AWavFileAtItsRootNoteKeepsItsPitch)
{
    ProcessorTest::ScratchHome home;
    Orvanta::engine::SampleDataManager manager;
    const int rates[] = {48000, 44100, 96000};
    for (uint32_t slot = 0; slot < 3; ++slot)
    {
        const auto path = home.Path("tone" + std::to_string(rates[slot]) + ".wav");
        ASSERT_TRUE(ProcessorTest::WriteTone(path, Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatPcm16, 1,
                                             rates[slot], rates[slot]));
        ASSERT_TRUE(manager.SetSamplePath(slot, path.string()));
    }
    std::array<uint32_t, 13> changed{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
    {
        manager.RunAudioQueue();
        manager.TakeChangedSlots(changed);
        manager.RequestPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (manager.IsLoading() && std::chrono::steady_clock::now() < end);

    for (uint32_t slot = 0; slot < 3; ++slot)
    {
        ASSERT_TRUE(manager.GetSample(slot)) << rates[slot];
        Install(*manager.GetSample(slot), slot);
        Set(Sampler::kSelectedSlot, static_cast<float>(slot));
        NoteOn();
        const std::vector<float> out = Render(400);
        EXPECT_FLOAT_EQ(mSampler.GetIncrement(), static_cast<float>(rates[slot]) / kRate) << rates[slot];
        EXPECT_NEAR(ZeroCrossingFrequency(out, kRate), 220.0f, 0.3f) << rates[slot];
    }
}

TEST_F(SimplerTest, ASampleAtItsRootNotePlaysOneFramePerSample)
{
    const auto sample = Sine(48000, 440.0f);
    Install(*sample);
    NoteOn();
    const std::vector<float> out = Render(200);
    EXPECT_FLOAT_EQ(mSampler.GetIncrement(), 1.0f);
    EXPECT_DOUBLE_EQ(mSampler.GetPosition(0), 200.0 * kBlock);
    EXPECT_NEAR(ZeroCrossingFrequency(out, kRate), 440.0f, 0.5f);
    // Pan 0.5 in stereo: unity gain on both sides.
    EXPECT_NEAR(Rms(out, 4800), 0.5f / std::sqrt(2.0f), 0.01f);
}

TEST_F(SimplerTest, PitchFollowsTranspositionKeyTrackingRatesAndLimits)
{
    struct Case
    {
        const char* mWhat;
        float mTranspose, mCoarseNormalized, mFine, mFreq;
        bool mKeyTrack;
        float mFileRate, mRoot, mMaxFreq;
        float mExpected;
    };
    const Case cases[] = {
        {"slot octave up", 12, 0.5f, 0, 0, false, kRate, Sampler::kMiddleC, 40000, 2.0f},
        {"coarse octave down", 0, 0.5f / 25.0f, 0, 0, false, kRate, Sampler::kMiddleC, 40000, 0.5f},
        {"fine one semitone", 0, 0.5f, 1, 0, false, kRate, Sampler::kMiddleC, 40000, std::exp2(1.0f / 12.0f)},
        {"key tracking", 0, 0.5f, 0, 523.25116f, true, kRate, Sampler::kMiddleC, 40000, 2.0f},
        {"no key tracking is middle C", 0, 0.5f, 0, 1000.0f, false, kRate, Sampler::kMiddleC, 40000, 1.0f},
        {"file at twice the rate", 0, 0.5f, 0, 0, false, 96000, Sampler::kMiddleC, 40000, 2.0f},
        {"upper frequency limit", 12, 0.5f, 0, 0, false, kRate, 100.0f, 200.0f, 2.0f},
        {"at most 256", 36, 24.5f / 25.0f, 0, 40000, true, 96000, 10.0f, 40000, 256.0f},
        {"at least 1/256", -36, 0.0f, 0, 0.01f, true, 8000, 40000.0f, 40000, 1.0f / 256.0f},
    };
    for (const Case& c : cases)
    {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        const auto sample = Sine(4800, 440.0f, c.mFileRate);
        sampler.SetSlotSample(sample.get(), 0);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kTranspose, 0), c.mTranspose);
        sampler.SetParameter(Sampler::kCoarse, c.mCoarseNormalized);
        sampler.SetParameterMapped(Sampler::kFine, c.mFine);
        sampler.SetParameterMapped(Sampler::kKeyTrack, c.mKeyTrack ? 1.0f : 0.0f);
        if (c.mFreq > 0)
            sampler.SetParameterMapped(Sampler::kFreq, c.mFreq);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kRootNote, 0), c.mRoot);
        sampler.SetParameterMapped(Sampler::kConfMaxFreq, c.mMaxFreq);
        BlockRunner runner(sampler, 5, 2, kBlock);
        runner.Run();
        EXPECT_NEAR(sampler.GetIncrement(), c.mExpected, c.mExpected * 1e-4f) << c.mWhat;
    }
}

TEST_F(SimplerTest, ReverseStartsAtTheTrimStopAndRunsDown)
{
    const auto sample = Sine(4800, 440.0f);
    Install(*sample);
    Set(Slot(Sampler::kReverse), 1.0f);
    Set(Slot(Sampler::kTrimStop), 0.5f);
    NoteOn();
    mRunner.Run();
    EXPECT_LT(mSampler.GetIncrement(), 0.0f);
    const double trimStop = std::trunc(0.5 * 4798);
    EXPECT_DOUBLE_EQ(mSampler.GetPosition(0), trimStop - kBlock);
    // The region of 2399 frames ends, fading, then stays silent.
    Render(49);
    EXPECT_TRUE(IsSilent(Render(10)));
}

TEST_F(SimplerTest, RepeatOncePlaysTheRegionAgainInTheLoopTypesDirection)
{
    struct Case
    {
        float mReverse, mLoopType;
        bool mSecondPassUp;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}, {1, 1, true}};
    for (const Case& c : cases)
    {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        const auto sample = Sine(962, 1000.0f); // a region of 960 frames: 20 blocks
        sampler.SetSlotSample(sample.get(), 0);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kReverse, 0), c.mReverse);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopType, 0), c.mLoopType);
        sampler.SetParameter(Sampler::SlotParameter(Sampler::kRepeatOnce, 0), 1.0f);
        BlockRunner runner(sampler, 5, 2, kBlock);
        const std::vector<float> first = runner.Render(20);
        runner.Run();
        const double before = sampler.GetPosition(0);
        runner.Run();
        EXPECT_EQ(sampler.GetPosition(0) > before, c.mSecondPassUp) << c.mReverse << " " << c.mLoopType;
        const std::vector<float> second = runner.Render(17);
        runner.Render(1);
        EXPECT_GT(Rms(second), 0.2f);
        EXPECT_TRUE(IsSilent(runner.Render(5))) << "plays twice only";
    }
}

TEST_F(SimplerTest, LoopCrossfadeHidesTheWrapDiscontinuity)
{
    // 1 kHz over a loop of 1000.3 periods' worth of frames: a plain wrap clicks.
    auto largestStep = [](float crossFade) {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        const auto sample = Sine(48000, 1013.0f);
        sampler.SetSlotSample(sample.get(), 0);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopOn, 0), 1.0f);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopStart, 0), 0.25f);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopStop, 0), 0.5f);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kCrossFade, 0), crossFade);
        BlockRunner runner(sampler, 5, 2, kBlock);
        const std::vector<float> out = runner.Render(3000);
        EXPECT_TRUE(sampler.IsLooping());
        float step = 0.0f;
        for (size_t i = 1000; i < out.size(); ++i)
            step = std::max(step, std::fabs(out[i] - out[i - 1]));
        return step;
    };
    const float sineStep = 0.5f * 2.0f * std::numbers::pi_v<float> * 1013.0f / kRate;
    EXPECT_GT(largestStep(0.0f), 2.0f * sineStep);
    EXPECT_LT(largestStep(0.3f), 1.1f * sineStep);
}

TEST_F(SimplerTest, AStartBeyondTheLoopEndPlaysOneShot)
{
    const auto sample = Sine(4800, 440.0f);
    Install(*sample);
    Set(Slot(Sampler::kLoopOn), 1.0f);
    Set(Slot(Sampler::kLoopStart), 0.2f);
    Set(Slot(Sampler::kLoopStop), 0.5f);
    Set(Sampler::kStart, 0.9f);
    NoteOn();
    mRunner.Run();
    EXPECT_FALSE(mSampler.IsLooping());
    Render(20);
    EXPECT_TRUE(IsSilent(Render(5)));
}

TEST_F(SimplerTest, ShortSamplesAndLoopsNeverReadOutsideTheData)
{
    // Every array is exactly as long as the sample, so the address sanitizer
    // sees any read past it; positions are checked as well.
    const uint32_t lengths[] = {1, 2, 3, 5, 40, 49, 50, 300};
    for (uint32_t frames : lengths)
        for (float loopType : {-1.0f, 0.0f, 1.0f})
            for (float reverse : {0.0f, 1.0f})
            {
                Sampler sampler("Sampler");
                sampler.Prepare(kRate, kBlock);
                const auto sample = Sine(frames, 5000.0f, kRate, 2);
                sampler.SetSlotSample(sample.get(), 0);
                sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopOn, 0), loopType >= 0 ? 1.0f : 0.0f);
                sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopType, 0), std::max(loopType, 0.0f));
                sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopStart, 0), 0.5f);
                sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kLoopStop, 0), 0.5f);
                sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kCrossFade, 0), 1.0f);
                sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kReverse, 0), reverse);
                // About 150 frames per sample: more than a whole loop of these samples.
                sampler.SetParameterMapped(Sampler::kKeyTrack, 1.0f);
                sampler.SetParameterMapped(Sampler::kFreq, 40000.0f);
                sampler.SetParameter(Sampler::SlotParameter(Sampler::kRepeatOnce, 0), 1.0f);
                BlockRunner runner(sampler, 5, 2, kBlock);
                for (int block = 0; block < 20; ++block)
                {
                    runner.Run();
                    for (uint32_t ch = 0; ch < 2; ++ch)
                    {
                        const double position = sampler.GetPosition(ch);
                        if (frames >= 3 && sampler.IsLooping())
                        {
                            EXPECT_GE(position, 0.0) << frames;
                            EXPECT_LE(position, frames - 2.0) << frames;
                        }
                    }
                    for (uint32_t i = 0; i < kBlock; ++i)
                        ASSERT_TRUE(std::isfinite(runner.Outputs()[0][i])) << frames;
                }
            }
}

TEST_F(SimplerTest, SlotChoiceFollowsTheMappingMode)
{
    std::unique_ptr<SampleData> samples[5];
    for (uint32_t s = 0; s < 5; ++s)
        samples[s] = Sine(4800, 440.0f);
    struct Case
    {
        const char* mWhat;
        float mMode, mCounter, mSelected;
        std::vector<uint32_t> mFilled, mMuted;
        uint32_t mExpected;
    };
    const Case cases[] = {
        {"round robin wraps over the list", 1, 4, 0, {0, 2, 3, 4}, {3}, 2},
        {"round robin skips empty slots", 1, 1, 0, {1, 3}, {}, 3},
        {"selected slot", 0, 0, 3, {0, 3}, {}, 3},
        {"muted selected slot plays nothing", 0, 0, 3, {0, 3}, {3}, Sampler::kNoSlot},
        {"empty selected slot plays nothing", 0, 0, 2, {0, 3}, {}, Sampler::kNoSlot},
        {"round robin with nothing filled", 1, 0, 0, {}, {}, Sampler::kNoSlot},
    };
    for (const Case& c : cases)
    {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        for (uint32_t s : c.mFilled)
            sampler.SetSlotSample(samples[s].get(), s);
        for (uint32_t s : c.mMuted)
            sampler.SetParameter(Sampler::SlotParameter(Sampler::kMute, s), 1.0f);
        sampler.SetParameterMapped(Sampler::kMappingMode, c.mMode);
        sampler.SetParameterMapped(Sampler::kRoundRobinCounter, c.mCounter);
        sampler.SetParameterMapped(Sampler::kSelectedSlot, c.mSelected);
        BlockRunner runner(sampler, 5, 2, kBlock);
        runner.Run();
        EXPECT_EQ(sampler.GetCurrentSlot(), c.mExpected) << c.mWhat;
        if (c.mExpected == Sampler::kNoSlot)
        {
            EXPECT_EQ(runner.Outputs()[0][0], BlockRunner::kUnwritten) << c.mWhat;
        }
    }

    // Random choice: only filled, unmuted slots, each of them sooner or later.
    for (uint32_t s : {0u, 2u, 4u})
        mSampler.SetSlotSample(samples[s].get(), s);
    Set(Slot(Sampler::kMute, 2), 1.0f);
    Set(Sampler::kMappingMode, 2.0f);
    std::vector<int> seen(5, 0);
    for (int note = 0; note < 200; ++note)
    {
        NoteOn();
        mRunner.Run();
        ASSERT_NE(mSampler.GetCurrentSlot(), Sampler::kNoSlot);
        ++seen[mSampler.GetCurrentSlot()];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[4], 0);
    EXPECT_EQ(seen[0] + seen[4], 200);
}

TEST_F(SimplerTest, PanAndStereoShapeTheOutputs)
{
    struct Case
    {
        float mStereo;
        int mChannels;
        float mPan;
        float mLeft, mRight; // RMS relative to channel 0's; < 0: right untouched
        float mIsStereo;
    };
    const Case cases[] = {
        {1, 1, 0.5f, 1.0f, 1.0f, 0},  {1, 1, 0.6f, 0.8f, 1.2f, 1}, {1, 2, 0.5f, 1.0f, 0.5f, 1},
        {0, 2, 0.5f, 0.75f, -1, 0},   {0, 1, 0.9f, 1.0f, -1, 0},
    };
    for (const Case& c : cases)
    {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        const auto sample = Sine(48000, 1000.0f, kRate, c.mChannels);
        sampler.SetSlotSample(sample.get(), 0);
        sampler.SetParameter(Sampler::kStereo, c.mStereo);
        sampler.SetParameterMapped(Sampler::SlotParameter(Sampler::kPan, 0), c.mPan);
        BlockRunner runner(sampler, 5, 2, kBlock);
        std::vector<float> left, right;
        for (int block = 0; block < 100; ++block)
        {
            runner.Run();
            left.insert(left.end(), runner.Outputs()[0], runner.Outputs()[0] + kBlock);
            right.insert(right.end(), runner.Outputs()[1], runner.Outputs()[1] + kBlock);
        }
        const float reference = 0.5f / std::sqrt(2.0f);
        EXPECT_NEAR(Rms(left, 480) / reference, c.mLeft, 0.02f) << c.mStereo << c.mChannels << c.mPan;
        if (c.mRight < 0)
            EXPECT_EQ(right[100], BlockRunner::kUnwritten);
        else
            EXPECT_NEAR(Rms(right, 480) / reference, c.mRight, 0.02f) << c.mStereo << c.mChannels << c.mPan;
        EXPECT_EQ(sampler.GetParameterMapped(Sampler::kIsStereo), c.mIsStereo);
    }
}

TEST_F(SimplerTest, ToneFilterAndVolumeSetTheLevel)
{
    struct Case
    {
        const char* mWhat;
        float mFilter, mVolume, mHz;
        float mMinGain, mMaxGain;
    };
    const Case cases[] = {
        {"open at 0", 0.0f, 0.0f, 1000.0f, 0.97f, 1.01f},
        {"low-pass near 19.5 Hz", -1.0f, 0.0f, 1000.0f, 0.0f, 0.001f},
        {"low-pass passes below its cut-off", -0.5f, 0.0f, 100.0f, 0.97f, 1.01f},
        {"low-pass at 625 Hz", -0.5f, 0.0f, 1250.0f, 0.2f, 0.3f},
        {"high-pass at 20480 Hz", 1.0f, 0.0f, 1000.0f, 0.0f, 0.01f},
        {"main volume +6 dB", 0.0f, 6.0f, 1000.0f, 1.95f, 2.01f},
        {"main volume at its lowest is silence", 0.0f, -12.0f, 1000.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        const auto sample = Sine(96000, c.mHz);
        sampler.SetSlotSample(sample.get(), 0);
        sampler.SetParameterMapped(Sampler::kFilter, c.mFilter);
        sampler.SetParameterMapped(Sampler::kMainVolume, c.mVolume);
        BlockRunner runner(sampler, 5, 2, kBlock);
        const std::vector<float> out = runner.Render(1500);
        const float gain = Rms(out, 48000) / (0.5f / std::sqrt(2.0f));
        EXPECT_GE(gain, c.mMinGain) << c.mWhat;
        EXPECT_LE(gain, c.mMaxGain) << c.mWhat;
    }
}

TEST_F(SimplerTest, ANewSampleInThePlayingSlotFollowsTheBehaviour)
{
    const auto first = Sine(48000, 440.0f);
    const auto longer = Sine(48000, 880.0f);
    const auto shorter = Sine(960, 880.0f);
    struct Case
    {
        float mBehavior;
        const SampleData* mNew;
        double mExpectedPosition; // after one more block
        bool mSilent;
    };
    const double playing = 20.0 * kBlock;
    const Case cases[] = {
        {0, longer.get(), playing + kBlock, false},
        {1, longer.get(), kBlock, false},
        {2, longer.get(), 47998, true},
        {0, shorter.get(), 959, true}, // clamped to the new trim stop: ends at once
    };
    for (const Case& c : cases)
    {
        Sampler sampler("Sampler");
        sampler.Prepare(kRate, kBlock);
        sampler.SetSlotSample(first.get(), 0);
        sampler.SetParameterMapped(Sampler::kBehaviorOnNewSample, c.mBehavior);
        BlockRunner runner(sampler, 5, 2, kBlock);
        runner.Render(20);
        sampler.SetSlotSample(c.mNew, 0);
        runner.Run();
        EXPECT_DOUBLE_EQ(sampler.GetPosition(0), c.mExpectedPosition) << c.mBehavior;
        // Only the tone filter's tail of the cut note is left (playing: about 0.35).
        EXPECT_EQ(Rms(runner.Render(3)) < 0.05f, c.mSilent) << c.mBehavior;
    }

    // Clearing any slot ends the note.
    const auto other = Sine(4800, 440.0f);
    Install(*first, 0);
    Install(*other, 3);
    NoteOn();
    mRunner.Run();
    ASSERT_EQ(mSampler.GetCurrentSlot(), 0u);
    mSampler.SetSlotSample(nullptr, 3);
    EXPECT_EQ(mSampler.GetCurrentSlot(), Sampler::kNoSlot);
    mRunner.Run();
    EXPECT_EQ(mRunner.Outputs()[0][0], BlockRunner::kUnwritten);
}

TEST_F(SimplerTest, PlayingAllocatesNothing)
{
    const auto a = Sine(4800, 440.0f, kRate, 2);
    const auto b = Sine(4800, 660.0f);
    Install(*a, 0);
    Install(*b, 1);
    Set(Sampler::kMappingMode, 1.0f);
    Set(Slot(Sampler::kLoopOn, 1), 1.0f);
    Set(Slot(Sampler::kCrossFade, 1), 0.5f);
    mRunner.Run();
    ProcessorTest::AllocationCounter counter;
    for (int note = 0; note < 20; ++note)
    {
        Set(Sampler::kRoundRobinCounter, static_cast<float>(note % 5));
        NoteOn();
        for (int block = 0; block < 10; ++block)
            mRunner.Run();
        mSampler.SetSlotSample(note % 2 ? a.get() : nullptr, 2);
    }
    EXPECT_EQ(counter.Count(), 0u);
}

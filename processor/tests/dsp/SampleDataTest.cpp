#include "dsp/SampleData.h"

#include <gtest/gtest.h>

#include <memory>

using Orvanta::dsp::AlignedVector;
using Orvanta::dsp::SampleData;

TEST(SampleData, MonoTakesOverTheLoadersArray)
{
    AlignedVector<float> samples = {0.5f, -0.25f, 0.125f};
    const float* storage = samples.data();
    SampleData::InstrumentBlock instrument{};
    instrument[0] = 7;
    instrument[271] = 9;

    const auto sample = std::make_shared<const SampleData>(std::move(samples), 44100.0f, instrument);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(1, sample->GetChannelCount());
    EXPECT_EQ(44100.0f, sample->GetSampleRate());
    EXPECT_EQ(3u, sample->GetFrameCount());
    EXPECT_EQ(storage, sample->GetChannel(0)) << "moved, not copied";
    EXPECT_EQ(nullptr, sample->GetChannel(1));
    EXPECT_EQ(instrument, sample->GetInstrumentData());
}

TEST(SampleData, StereoTakesOverBothArraysAndCountsChannelZero)
{
    AlignedVector<float> left(100, 1.0f);
    AlignedVector<float> right(100, -1.0f);
    const float* leftStorage = left.data();
    const float* rightStorage = right.data();

    const SampleData sample(std::move(left), std::move(right), 48000.0f, SampleData::InstrumentBlock{});
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(right.empty());
    EXPECT_EQ(2, sample.GetChannelCount());
    EXPECT_EQ(100u, sample.GetFrameCount());
    EXPECT_EQ(leftStorage, sample.GetChannel(0));
    EXPECT_EQ(rightStorage, sample.GetChannel(1));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(sample.GetChannel(0)) % 16);
    EXPECT_EQ(SampleData::InstrumentBlock{}, sample.GetInstrumentData());
}

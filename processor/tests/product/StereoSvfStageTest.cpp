#include "product/StereoSvfStage.h"
#include "dsp/RationalTangent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Orvanta::Processor::HighPassBlock;
using Orvanta::Processor::LowPassBlock;
using Orvanta::Processor::LowPassHighPassStereoBlock;
using Orvanta::Processor::StereoSvfStage;

namespace
{

constexpr float kRate = 44100.0f;

StereoSvfStage Butterworth(float cutoff)
{
    StereoSvfStage stage;
    stage.mPiOverRate = std::numbers::pi_v<float> / kRate;
    stage.mG = Orvanta::dsp::RationalTangent(cutoff * stage.mPiOverRate) * stage.mCutoffScale;
    stage.mGPlusK = stage.mG + 1.4142135f;
    stage.mNorm = 1.0f / (stage.mGPlusK * stage.mG + 1.0f);
    return stage;
}

using BlockFilter = void (*)(StereoSvfStage&, uint32_t, const float*, float*, uint32_t);

double GainAt(BlockFilter filter, double frequency, uint32_t channel)
{
    StereoSvfStage stage = Butterworth(2000.0f);
    const uint32_t frames = 44100;
    std::vector<float> signal(frames);
    for (uint32_t i = 0; i < frames; ++i)
        signal[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / kRate));
    filter(stage, frames, signal.data(), signal.data(), channel);
    double re = 0.0;
    double im = 0.0;
    for (uint32_t i = frames / 2; i < frames; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * frequency * i / kRate;
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / (frames / 2));
}

} // namespace

TEST(StereoSvfStage, LowAndHighPassAreButterworthAtTheirCutoff)
{
    for (uint32_t channel : {0u, 1u})
    {
        EXPECT_NEAR(0.0, GainAt(LowPassBlock, 50.0, channel), 0.01);
        EXPECT_NEAR(-3.01, GainAt(LowPassBlock, 2000.0, channel), 0.05);
        EXPECT_NEAR(-26.03, GainAt(LowPassBlock, 8000.0, channel), 0.3);
        EXPECT_NEAR(0.0, GainAt(HighPassBlock, 15000.0, channel), 0.1);
        EXPECT_NEAR(-3.01, GainAt(HighPassBlock, 2000.0, channel), 0.05);
        EXPECT_LT(GainAt(HighPassBlock, 200.0, channel), -38.0);
    }
}

TEST(StereoSvfStage, EachChannelKeepsItsOwnState)
{
    StereoSvfStage split = Butterworth(1000.0f);
    StereoSvfStage alone = Butterworth(1000.0f);
    std::vector<float> left(256, 1.0f);
    std::vector<float> right(256, -0.25f);
    std::vector<float> outLeft(256);
    std::vector<float> outRight(256);
    std::vector<float> reference(256);
    for (int block = 0; block < 4; ++block)
    {
        LowPassBlock(split, 64, left.data() + 64 * block, outLeft.data() + 64 * block, 0);
        LowPassBlock(split, 64, right.data() + 64 * block, outRight.data() + 64 * block, 1);
    }
    LowPassBlock(alone, 256, left.data(), reference.data(), 0);
    EXPECT_EQ(reference, outLeft);
    EXPECT_NEAR(-0.25f, outRight.back(), 0.02f);
    EXPECT_NEAR(1.0f, outLeft.back(), 0.08f);
}

TEST(StereoSvfStage, StereoBandBlockMatchesTheChannelByChannelChain)
{
    // Block lengths with and without a remainder of four, in place and not.
    for (const uint32_t frames : {48u, 37u, 3u})
    {
        for (const bool inPlace : {false, true})
        {
            StereoSvfStage lowPass = Butterworth(3000.0f);
            StereoSvfStage highPass = Butterworth(150.0f);
            StereoSvfStage lowReference = lowPass;
            StereoSvfStage highReference = highPass;
            uint32_t seed = 7;
            std::vector<float> input[2] = {std::vector<float>(frames), std::vector<float>(frames)};
            std::vector<float> output[2] = {std::vector<float>(frames), std::vector<float>(frames)};
            std::vector<float> reference[2] = {std::vector<float>(frames), std::vector<float>(frames)};
            for (int block = 0; block < 5; ++block)
            {
                for (uint32_t ch = 0; ch < 2; ++ch)
                {
                    for (float& x : input[ch])
                    {
                        seed = seed * 1664525u + 1013904223u;
                        x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
                    }
                    LowPassBlock(lowReference, frames, input[ch].data(), reference[ch].data(), ch);
                    HighPassBlock(highReference, frames, reference[ch].data(), reference[ch].data(), ch);
                }
                if (inPlace)
                    output[0] = input[0], output[1] = input[1];
                const float* inputs[2] = {inPlace ? output[0].data() : input[0].data(),
                                          inPlace ? output[1].data() : input[1].data()};
                float* outputs[2] = {output[0].data(), output[1].data()};
                LowPassHighPassStereoBlock(lowPass, highPass, frames, inputs, outputs);
                EXPECT_EQ(reference[0], output[0]) << frames << " " << inPlace;
                EXPECT_EQ(reference[1], output[1]) << frames << " " << inPlace;
            }
            for (uint32_t ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ(lowReference.mState1[ch], lowPass.mState1[ch]);
                EXPECT_EQ(lowReference.mState2[ch], lowPass.mState2[ch]);
                EXPECT_EQ(highReference.mState1[ch], highPass.mState1[ch]);
                EXPECT_EQ(highReference.mState2[ch], highPass.mState2[ch]);
            }
        }
    }
}

#include "HostError.h"
#include "MidiBytes.h"
#include "WavFile.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

using Orvanta::RenderHost::SampleFormat;
using Orvanta::RenderHost::StereoSignal;
using Orvanta::RenderHost::WriteWavFile;

TEST(RenderHostWavWriter, StereoSignalReadsBackInEitherFormat)
{
    RenderHostTest::ScratchFolder folder;
    const StereoSignal signal{{0.0f, 0.5f, -0.25f, 1.5f, -3.0f}, {1e-3f, -0.75f, 0.125f, 0.0f, 0.99f}};
    struct Case
    {
        SampleFormat format;
        int formatBits;
        float tolerance;
        bool clipped;
    };
    for (const Case& c : {Case{SampleFormat::kFloat32, 0x010006, 0.0f, false},
                          Case{SampleFormat::kPcm24, 0x010003, 2.0f / 8388608.0f, true}})
    {
        const auto path = folder.Path() / "out.wav";
        WriteWavFile(path, signal, 44100, c.format);
        const RenderHostTest::DecodedWav decoded = RenderHostTest::ReadWav(path);
        ASSERT_TRUE(decoded.mOk);
        EXPECT_EQ(44100, decoded.mInfo.samplerate);
        EXPECT_EQ(2, decoded.mInfo.channels);
        EXPECT_EQ(c.formatBits, decoded.mInfo.format);
        ASSERT_EQ(signal.mLeft.size(), decoded.mLeft.size());
        for (size_t i = 0; i < signal.mLeft.size(); ++i)
        {
            const float left = c.clipped ? std::clamp(signal.mLeft[i], -1.0f, 1.0f) : signal.mLeft[i];
            EXPECT_NEAR(left, decoded.mLeft[i], c.tolerance) << i;
            EXPECT_NEAR(signal.mRight[i], decoded.mRight[i], c.tolerance) << i;
        }
    }
}

TEST(RenderHostWavWriter, UnwritablePathIsAnError)
{
    RenderHostTest::ScratchFolder folder;
    const StereoSignal signal{{0.0f}, {0.0f}};
    EXPECT_THROW(WriteWavFile(folder.Path() / "missing" / "out.wav", signal, 48000, SampleFormat::kFloat32),
                 Orvanta::RenderHost::HostError);
}

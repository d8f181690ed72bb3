#include "processorsdk/wavetable/WavetableLoader.h"
#include "sndfile/ToneFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

using namespace Orvanta;
using Orvanta::dsp::WavetableFrame;
using Orvanta::dsp::WavetableLoader;
using ProcessorTest::ScratchHome;
using ProcessorTest::WriteTone;

namespace
{

constexpr int kWav16 = Sndfile::kFormatWav | Sndfile::kFormatPcm16;

struct Installed
{
    const WavetableFrame* mFrames = nullptr;
    uint32_t mCount = 0;
    int mInstalls = 0;
};

// Between-block calls of the processing thread until the loader is idle.
bool Pump(WavetableLoader& loader, Installed& installed, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do
    {
        loader.InstallPending([&](const WavetableFrame* frames, uint32_t count) {
            installed.mFrames = frames;
            installed.mCount = count;
            ++installed.mInstalls;
        });
        if (!loader.IsBusy())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool Request(WavetableLoader& loader, const std::string& path)
{
    uint32_t length = static_cast<uint32_t>(path.size());
    return loader.SetPendingPath(path.data(), length);
}

// Energy of harmonics above the given one in one 2048-sample period.
double HighHarmonicEnergy(const float* frame, int above)
{
    double energy = 0.0;
    for (int h = above + 1; h < 1024; ++h)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < 2048; ++i)
        {
            re += frame[i] * std::cos(2.0 * std::numbers::pi * h * i / 2048.0);
            im += frame[i] * std::sin(2.0 * std::numbers::pi * h * i / 2048.0);
        }
        energy += re * re + im * im;
    }
    return energy;
}

} // namespace

TEST(WavetableLoader, StartsWithTheDefaultTableBandLimited)
{
    ScratchHome home;
    WavetableLoader loader;
    const auto& frames = loader.GetActiveFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_NEAR(frames[0].GetBand(0)[512], 1.0f, 1e-6f);
    EXPECT_NEAR(frames[1].GetBand(0)[512], 1.0f, 1e-6f);
    EXPECT_NEAR(frames[1].GetBand(0)[1536], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(frames[2].GetBand(0)[0], 1023.0f / 1024.0f);
    // Every band keeps the sine; the ramp's bands lose ever more of the top.
    for (size_t band = 1; band < WavetableFrame::kBandCount; ++band)
        EXPECT_NEAR(frames[0].GetBand(band)[512], frames[0].GetBand(1)[512], 0.05f) << band;
    const double full = HighHarmonicEnergy(frames[2].GetBand(0), 300);
    const double filtered = HighHarmonicEnergy(frames[2].GetBand(2), 300);
    EXPECT_LT(filtered, full * 1e-3);
    EXPECT_FALSE(loader.IsBusy());
}

TEST(WavetableLoader, FramesComeFromTheFileAndFailuresFallBackWithAnError)
{
    ScratchHome home;
    struct Case
    {
        std::string mName;
        int mChannels;
        int64_t mFrames;
        uint32_t mExpectedFrames;
        bool mFails;
    };
    const Case cases[] = {
        {"one.wav", 1, 4095, 1, false},   {"many.wav", 1, 600000, 256, false}, {"short.wav", 1, 2047, 4, true},
        {"stereo.wav", 2, 4096, 2, false}, {"quad.wav", 4, 2048 * 3, 3, false}, {"absent.wav", 0, 0, 4, true},
    };
    for (const Case& c : cases)
    {
        const auto path = home.Path(c.mName);
        if (c.mChannels > 0)
        {
            ASSERT_TRUE(WriteTone(path, kWav16, c.mChannels, 48000, c.mFrames)) << c.mName;
        }
        WavetableLoader loader;
        Installed installed;
        ASSERT_TRUE(Request(loader, path.string()));
        ASSERT_TRUE(Pump(loader, installed)) << c.mName;
        EXPECT_EQ(installed.mInstalls, 1) << c.mName;
        EXPECT_EQ(installed.mCount, c.mExpectedFrames) << c.mName;
        EXPECT_EQ(loader.LastLoadFailed(), c.mFails) << c.mName;
        if (!c.mFails)
        {
            // The first channel's tone, sample 100 of frame 0.
            EXPECT_NEAR(installed.mFrames[0].GetBand(0)[100], ProcessorTest::ToneSample(0, 100, 48000), 1e-3f)
                << c.mName;
        }
    }
}

TEST(WavetableLoader, BadPathsNeverEndTheProcess)
{
    ScratchHome home;
    WavetableLoader loader;
    Installed installed;
    uint32_t length = 300;
    const std::string longPath(300, 'a');
    EXPECT_FALSE(loader.SetPendingPath(longPath.data(), length));
    EXPECT_EQ(length, 256u);
    ASSERT_TRUE(Request(loader, "\xff\xfe.wav"));
    ASSERT_TRUE(Pump(loader, installed));
    EXPECT_TRUE(loader.LastLoadFailed());
    EXPECT_EQ(installed.mCount, 4u);
    std::ofstream(home.Path("text.wav")) << "not audio";
    ASSERT_TRUE(Request(loader, home.Path("text.wav").string()));
    ASSERT_TRUE(Pump(loader, installed));
    EXPECT_TRUE(loader.LastLoadFailed());
}

TEST(WavetableLoader, RequestsCollapseAndBusyFollowsTheHandOver)
{
    ScratchHome home;
    const auto a = home.Path("a.wav");
    ASSERT_TRUE(WriteTone(a, kWav16, 1, 48000, 2048 * 8));
    WavetableLoader loader;
    Installed installed;
    ASSERT_TRUE(Request(loader, a.string()));
    ASSERT_TRUE(Request(loader, a.string()));
    EXPECT_FALSE(loader.IsBusy()); // only pending
    loader.InstallPending([](const WavetableFrame*, uint32_t) {});
    EXPECT_TRUE(loader.IsBusy());
    ASSERT_TRUE(Pump(loader, installed));
    EXPECT_EQ(installed.mInstalls, 1);
    EXPECT_EQ(installed.mCount, 8u);
    EXPECT_EQ(installed.mFrames, loader.GetActiveFrames().data());
}

TEST(WavetableLoader, DestroyingDuringALoadWaitsForIt)
{
    ScratchHome home;
    const auto a = home.Path("big.wav");
    ASSERT_TRUE(WriteTone(a, kWav16, 1, 48000, 2048 * 64));
    auto loader = std::make_unique<WavetableLoader>();
    ASSERT_TRUE(Request(*loader, a.string()));
    loader->InstallPending([](const WavetableFrame*, uint32_t) {});
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    loader.reset();
    SUCCEED();
}

#include "effects/convolution/ConvolutionReverb.h"

#include "ConvolutionSignals.h"
#include "sndfile/ToneFiles.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

using namespace Orvanta::dsp;
using namespace ConvolutionTest;

namespace
{

using Samples = ConvolutionReverb::Samples;

// A reverb whose responses come from a generator instead of files.
struct ReverbRig
{
    explicit ReverbRig(float rate = 48000.0f, uint32_t block = 64)
        : mRate(rate)
        , mBlock(block)
    {
        reverb.mImpulseReader = [this](const std::string& path, Samples& left, Samples& right, float& fileRate,
                                       std::optional<ConvolutionReverb::IrDecayData>&) {
            ++mReads;
            std::lock_guard<std::mutex> lock(mResponsesMutex);
            const auto found = std::find_if(mResponses.begin(), mResponses.end(),
                                            [&path](const auto& entry) { return entry.mPath == path; });
            if (found == mResponses.end())
                return false;
            left = found->mLeft;
            right = found->mRight;
            fileRate = found->mRate;
            return true;
        };
    }

    void AddResponse(const std::string& path, std::vector<float> left, std::vector<float> right = {},
                     float rate = 48000.0f)
    {
        std::lock_guard<std::mutex> lock(mResponsesMutex);
        mResponses.push_back({path, Samples(left.begin(), left.end()), Samples(right.begin(), right.end()), rate});
    }

    void Prepare()
    {
        reverb.Prepare(mRate, mBlock);
    }

    void SetMapped(uint32_t id, float value) { reverb.SetParameterMapped(id, value); }

    // Loads and runs silent blocks until the convolver changes (or the time passes).
    bool LoadAndWait(const std::string& path, bool force = false,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
    {
        const auto* before = reverb.GetCurrentConvolver();
        if (!reverb.LoadImpulseResponse(path.data(), path.size(), mRate, force, false))
            return false;
        return WaitForChange(before, timeout);
    }

    bool WaitForChange(const ConvolutionReverb::Convolver* before,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::vector<float> silence(mBlock, 0.0f);
            Run(silence, silence);
            if (reverb.GetCurrentConvolver() != before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Runs a signal through in blocks; offline so that no worker is ever late.
    void Run(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>* outLeft = nullptr,
             std::vector<float>* outRight = nullptr, bool stereoIn = true, bool stereoOut = true)
    {
        const size_t length = left.size();
        if (outLeft)
            outLeft->assign(length, 0.0f);
        if (outRight)
            outRight->assign(length, 0.0f);
        std::vector<float> inL(mBlock), inR(mBlock), oL(mBlock), oR(mBlock);
        for (size_t pos = 0; pos < length; pos += mBlock)
        {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(mBlock, length - pos));
            std::copy_n(left.begin() + pos, n, inL.begin());
            std::copy_n(right.begin() + pos, n, inR.begin());
            float* inputs[2] = {inL.data(), stereoIn ? inR.data() : nullptr};
            float* outputs[2] = {oL.data(), stereoOut ? oR.data() : nullptr};
            ProcessContext context{};
            context.mInputs = inputs;
            context.mNumInputs = stereoIn ? 2 : 1;
            context.mOutputs = outputs;
            context.mNumOutputs = stereoOut ? 2 : 1;
            context.mNumFrames = n;
            context.mOffline = 1;
            reverb.RunBlock(context);
            if (outLeft)
                std::copy_n(oL.begin(), n, outLeft->begin() + pos);
            if (outRight && stereoOut)
                std::copy_n(oR.begin(), n, outRight->begin() + pos);
        }
    }

    // The wet answer to a unit impulse on both inputs.
    void ImpulseResponse(size_t length, std::vector<float>& left, std::vector<float>& right)
    {
        std::vector<float> click(length, 0.0f);
        click[0] = 1.0f;
        Run(click, click, &left, &right);
    }

    struct Response
    {
        std::string mPath;
        Samples mLeft;
        Samples mRight;
        float mRate;
    };

    float mRate;
    uint32_t mBlock;
    std::mutex mResponsesMutex;
    std::vector<Response> mResponses;
    std::atomic<int> mReads{0};
    ConvolutionReverb reverb{"ConvolutionReverb"};
};

std::vector<float> Click(size_t length, size_t at, float amplitude)
{
    std::vector<float> out(length, 0.0f);
    out[at] = amplitude;
    return out;
}

size_t PeakIndex(const std::vector<float>& signal)
{
    size_t best = 0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        if (std::abs(signal[i]) > std::abs(signal[best]))
            best = i;
    }
    return best;
}

double Energy(const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float v : signal)
        sum += static_cast<double>(v) * v;
    return sum;
}

} // namespace

TEST(ConvolutionReverb, WithoutResponseTheWetPathIsThePreDelayedInputTimesTheGain)
{
    ReverbRig rig;
    rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
    rig.SetMapped(ConvolutionReverb::kIRGain, 6.0f);
    rig.Prepare();
    const std::vector<float> input = Noise(4096, 3);
    std::vector<float> left, right;
    rig.Run(input, input, &left, &right);
    const float gain = std::pow(10.0f, 6.0f / 20.0f);
    for (size_t i = 0; i < input.size(); i += 97)
    {
        EXPECT_FLOAT_EQ(left[i], input[i] * gain) << i;
        EXPECT_FLOAT_EQ(right[i], input[i] * gain) << i;
    }

    // 10 ms of pre-delay delays the wet path by 480 samples.
    rig.SetMapped(ConvolutionReverb::kIRGain, 0.0f);
    rig.SetMapped(ConvolutionReverb::kPreDelayMs, 10.0f);
    rig.reverb.Reset(true);
    rig.Run(input, input, &left, &right);
    for (size_t i = 600; i < input.size(); i += 101)
        EXPECT_NEAR(left[i], input[i - 480], 1e-4f) << i;
}

TEST(ConvolutionReverb, WetControlMixesWithEqualPower)
{
    struct Case
    {
        float wet;
        float dry;
        float wetGain;
    };
    for (const Case c : {Case{0.0f, 1.0f, 0.0f}, Case{1.0f, 0.0f, 1.0f}, Case{0.5f, 0.70710678f, 0.70710678f}})
    {
        ReverbRig rig;
        rig.AddResponse("tap", Click(400, 100, 0.5f));
        rig.SetMapped(ConvolutionReverb::kWet, c.wet);
        rig.Prepare();
        ASSERT_TRUE(rig.LoadAndWait("tap"));
        rig.reverb.Reset(true);
        const std::vector<float> input = Noise(2048, 8);
        std::vector<float> left, right;
        rig.Run(input, input, &left, &right);
        for (size_t i = 200; i < input.size(); i += 53)
            EXPECT_NEAR(left[i], c.dry * input[i] + c.wetGain * 0.5f * input[i - 100], 1e-4f) << c.wet << " " << i;
    }
}

TEST(ConvolutionReverb, PlaysALongStereoResponseExactly)
{
    ReverbRig rig(48000.0f, 128);
    const std::vector<float> left = Noise(60000, 21, 0.05f);
    const std::vector<float> right = Noise(60000, 22, 0.05f);
    rig.AddResponse("room", left, right);
    rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("room"));
    rig.reverb.Reset(true);
    const std::vector<float> inL = Noise(2000, 1), inR = Noise(2000, 2);
    std::vector<float> padL(64000, 0.0f), padR(64000, 0.0f), outL, outR;
    std::copy(inL.begin(), inL.end(), padL.begin());
    std::copy(inR.begin(), inR.end(), padR.begin());
    rig.Run(padL, padR, &outL, &outR);
    EXPECT_LT(RelativeErrorDb(outL, DirectConvolution(inL, left, outL.size())), -80.0);
    EXPECT_LT(RelativeErrorDb(outR, DirectConvolution(inR, right, outR.size())), -80.0);
}

TEST(ConvolutionReverb, ResamplesAndDecimatesResponsesOfAnotherRate)
{
    struct Case
    {
        uint32_t block;
        uint64_t decimation;
    };
    // A click 10 ms into a 44.1 kHz response lands 10 ms (960 samples) in at 96 kHz.
    for (const Case c : {Case{64, 2}, Case{60, 0}})
    {
        ReverbRig rig(96000.0f, c.block);
        rig.AddResponse("click", Click(4410, 441, 1.0f), {}, 44100.0f);
        rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
        rig.Prepare();
        ASSERT_TRUE(rig.LoadAndWait("click"));
        EXPECT_EQ(rig.reverb.GetDecimation(), c.decimation);
        rig.reverb.Reset(true);
        std::vector<float> left, right;
        rig.ImpulseResponse(4800, left, right);
        EXPECT_NEAR(static_cast<double>(PeakIndex(left)), 960.0, 6.0) << c.block;
        EXPECT_EQ(left, right);
    }
}

TEST(ConvolutionReverb, StretchAndLengthShapeTheResponse)
{
    // Two equal band-limited bursts (1 kHz, Hann window), at 400 and at 3000.
    std::vector<float> response(4000, 0.0f);
    for (size_t start : {400u, 3000u})
    {
        for (size_t i = 0; i < 400; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / 400.0);
            response[start + i] = static_cast<float>(window * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0));
        }
    }
    ReverbRig rig;
    rig.AddResponse("bursts", response);
    rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
    rig.Prepare();

    std::vector<float> plain, stretched, shortened, right;
    ASSERT_TRUE(rig.LoadAndWait("bursts"));
    rig.reverb.Reset(true);
    rig.ImpulseResponse(8192, plain, right);

    rig.SetMapped(ConvolutionReverb::kStretch, 2.0f);
    ASSERT_TRUE(rig.LoadAndWait("bursts"));
    rig.reverb.Reset(true);
    rig.ImpulseResponse(8192, stretched, right);
    // The first burst's peak moves twice as far in.
    const double plainPeak = static_cast<double>(PeakIndex({plain.begin(), plain.begin() + 2000}));
    EXPECT_NEAR(static_cast<double>(PeakIndex({stretched.begin(), stretched.begin() + 4000})), 2.0 * plainPeak, 4.0);
    // Twice as long at half the level: the energy halves.
    EXPECT_NEAR(Energy(stretched) / Energy(plain), 0.5, 0.01);

    // A quarter of the response keeps the first burst only.
    rig.SetMapped(ConvolutionReverb::kStretch, 1.0f);
    rig.SetMapped(ConvolutionReverb::kLengthFactor, 0.25f);
    ASSERT_TRUE(rig.LoadAndWait("bursts"));
    rig.reverb.Reset(true);
    rig.ImpulseResponse(8192, shortened, right);
    EXPECT_NEAR(Energy(shortened) / Energy(plain), 0.5, 1e-3);
    EXPECT_LT(*std::max_element(shortened.begin() + 1000, shortened.end()), 1e-6f);
}

TEST(ConvolutionReverb, ReloadsTheSameResponseOnlyWhenForced)
{
    ReverbRig rig;
    rig.AddResponse("tap", Click(100, 10, 1.0f));
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("tap"));
    const int reads = rig.mReads.load();
    const auto* loaded = rig.reverb.GetCurrentConvolver();
    ASSERT_TRUE(rig.reverb.LoadImpulseResponse("tap", 3, 48000.0f, false, false));
    // The resource thread passes every 10 ms; ten passes do nothing.
    EXPECT_FALSE(rig.WaitForChange(loaded, std::chrono::milliseconds(100)));
    EXPECT_EQ(rig.mReads.load(), reads);
    EXPECT_TRUE(rig.LoadAndWait("tap", true));
    EXPECT_FALSE(rig.reverb.LoadImpulseResponse("tap", 3, 0.0f, true, false));
}

TEST(ConvolutionReverb, FailedLoadKeepsThePlayingResponseAndIsRetried)
{
    ProcessorTest::LogCapture log;
    ReverbRig rig;
    rig.AddResponse("first", Click(100, 10, 1.0f));
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("first"));
    const auto* playing = rig.reverb.GetCurrentConvolver();

    EXPECT_FALSE(rig.LoadAndWait("later", false, std::chrono::milliseconds(100)));
    EXPECT_EQ(rig.reverb.GetCurrentConvolver(), playing);
    const auto texts = log.Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("no usable impulse response in later") != std::string::npos;
    }));

    // Once the file is there, asking again loads it.
    rig.AddResponse("later", Click(100, 20, 1.0f));
    EXPECT_TRUE(rig.LoadAndWait("later"));
}

TEST(ConvolutionReverb, LongPathIsRefused)
{
    ReverbRig rig;
    const std::string path(257, 'a');
    EXPECT_THROW(rig.reverb.LoadImpulseResponse(path.data(), path.size(), 48000.0f, false, false), std::length_error);
}

TEST(ConvolutionReverb, ReadsMonoAndStereoFilesAndRejectsOthers)
{
    ProcessorTest::ScratchHome home;
    const auto mono = home.Path("mono.wav");
    const auto stereo = home.Path("stereo.wav");
    const auto text = home.Path("notes.wav");
    const int wav = Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatFloat;
    ASSERT_TRUE(ProcessorTest::WriteTone(mono, wav, 1, 44100, 1000));
    ASSERT_TRUE(ProcessorTest::WriteTone(stereo, wav, 2, 48000, 1000));
    std::ofstream(text) << "not audio";

    Samples left, right;
    float rate = 0.0f;
    std::optional<ConvolutionReverb::IrDecayData> decay;
    ASSERT_TRUE(ConvolutionReverb::ReadImpulseResponseFile(mono.string(), left, right, rate, decay));
    EXPECT_EQ(rate, 44100.0f);
    EXPECT_EQ(left.size(), 1000u);
    EXPECT_TRUE(right.empty());
    EXPECT_FLOAT_EQ(left[10], ProcessorTest::ToneSample(0, 10, 44100));

    ASSERT_TRUE(ConvolutionReverb::ReadImpulseResponseFile(stereo.string(), left, right, rate, decay));
    EXPECT_EQ(rate, 48000.0f);
    EXPECT_FLOAT_EQ(right[700], ProcessorTest::ToneSample(1, 700, 48000));
    EXPECT_FALSE(decay.has_value());

    ProcessorTest::LogCapture log;
    EXPECT_FALSE(ConvolutionReverb::ReadImpulseResponseFile(text.string(), left, right, rate, decay));
    EXPECT_FALSE(ConvolutionReverb::ReadImpulseResponseFile(home.Path("missing.wav").string(), left, right, rate,
                                                            decay));
}

TEST(ConvolutionReverb, MonoFileFromDiskPlaysOnBothChannels)
{
    ProcessorTest::ScratchHome home;
    const auto path = home.Path("tone.wav");
    ASSERT_TRUE(ProcessorTest::WriteTone(path, Orvanta::Sndfile::kFormatWav | Orvanta::Sndfile::kFormatFloat, 1,
                                         48000, 3000));
    ConvolutionReverb reverb("ConvolutionReverb");
    reverb.SetParameterMapped(ConvolutionReverb::kWet, 1.0f);
    reverb.Prepare(48000.0f, 64);
    const std::string name = path.string();
    ASSERT_TRUE(reverb.LoadImpulseResponse(name.data(), name.size(), 48000.0f, false, false));
    std::vector<float> click(64, 0.0f), outL(64), outR(64);
    click[0] = 1.0f;
    float* inputs[2] = {click.data(), nullptr};
    float* outputs[2] = {outL.data(), outR.data()};
    ProcessContext context = StereoContext(inputs, outputs, 64);
    context.mNumInputs = 1;
    for (int i = 0; i < 2000 && reverb.GetCurrentConvolver() == nullptr; ++i)
    {
        reverb.RunBlock(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(reverb.GetCurrentConvolver(), nullptr);
    reverb.Reset(true);
    reverb.RunBlock(context);
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_NEAR(outL[i], ProcessorTest::ToneSample(0, i, 48000), 1e-5f) << i;
        EXPECT_EQ(outL[i], outR[i]) << i;
    }
    reverb.Terminate();
}

TEST(ConvolutionReverb, LoadsDuringACrossfadeWaitAndOnlyTheNewestStays)
{
    ReverbRig rig;
    rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
    rig.SetMapped(ConvolutionReverb::kEngineCrossfadeDuration, 0.1f);
    rig.Prepare();
    auto gainOf = [](float gain) {
        const float tap = gain;
        return std::make_shared<ConvolutionReverb::Convolver>(std::span<const float>(&tap, 1),
                                                              std::span<const float>(), std::vector<PartitionLevel>{},
                                                              1, ConvolutionEngine::WorkerStartHook{}, 0);
    };
    std::vector<std::shared_ptr<ConvolutionReverb::Convolver>> convolvers;
    for (float gain : {1.0f, 2.0f, 3.0f, 4.0f})
    {
        convolvers.push_back(gainOf(gain));
        convolvers.back()->SetSampleRate(48000.0f, 64);
        convolvers.back()->ResetState(true);
    }
    rig.reverb.InstallConvolver(convolvers[0], false);
    rig.reverb.InstallConvolver(convolvers[1], true);
    rig.reverb.InstallConvolver(convolvers[2], true);
    rig.reverb.InstallConvolver(convolvers[3], true);

    // 0.1 s fades: 1 -> 2 over the first 4800 samples, then 2 -> 4; 3 never plays.
    const std::vector<float> ones(12000, 1.0f);
    std::vector<float> left, right;
    rig.Run(ones, ones, &left, &right);
    EXPECT_NEAR(left[2400], 1.5f, 0.05f);
    EXPECT_NEAR(left[4800], 2.0f, 0.05f);
    EXPECT_NEAR(left[7200], 3.0f, 0.05f);
    EXPECT_NEAR(left[11000], 4.0f, 1e-5f);
}

TEST(ConvolutionReverb, FadeOutThenInPlaysTheNewResponseAfterSilence)
{
    ReverbRig rig;
    rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
    rig.SetMapped(ConvolutionReverb::kEngineCrossfadeDuration, 0.05f);
    rig.SetMapped(ConvolutionReverb::kImpulseFadeBehaviour, 1.0f);
    rig.Prepare();
    std::vector<std::shared_ptr<ConvolutionReverb::Convolver>> convolvers;
    for (float gain : {1.0f, 3.0f})
    {
        const float tap = gain;
        convolvers.push_back(std::make_shared<ConvolutionReverb::Convolver>(
            std::span<const float>(&tap, 1), std::span<const float>(), std::vector<PartitionLevel>{}, 1,
            ConvolutionEngine::WorkerStartHook{}, 0));
        convolvers.back()->SetSampleRate(48000.0f, 64);
        convolvers.back()->ResetState(true);
    }
    rig.reverb.InstallConvolver(convolvers[0], false);
    rig.reverb.InstallConvolver(convolvers[1], true);
    const std::vector<float> ones(7200, 1.0f);
    std::vector<float> left, right;
    rig.Run(ones, ones, &left, &right);
    EXPECT_LE(*std::max_element(left.begin(), left.begin() + 2400), 1.0f + 1e-6f);
    EXPECT_LT(*std::min_element(left.begin() + 2300, left.begin() + 2500), 0.05f);
    EXPECT_NEAR(left[7000], 3.0f, 1e-5f);
}

TEST(ConvolutionReverb, PolledUpdatesReloadAtMostTwiceASecond)
{
    ReverbRig rig(48000.0f, 480);
    rig.AddResponse("tap", Click(100, 10, 1.0f));
    rig.SetMapped(ConvolutionReverb::kImpulseUpdateBehaviour, 1.0f);
    rig.SetMapped(ConvolutionReverb::kImpulseUpdatePollingTime, 500.0f);
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("tap"));
    const int before = rig.mReads.load();
    const std::vector<float> block(480, 0.0f);
    // Two seconds of a continuously turning "Decay", at block pace.
    for (int i = 0; i < 200; ++i)
    {
        rig.SetMapped(ConvolutionReverb::kDecay, 0.5f + 0.002f * static_cast<float>(i));
        rig.Run(block, block);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int reloads = rig.mReads.load() - before;
    EXPECT_GE(reloads, 3);
    EXPECT_LE(reloads, 5);
}

TEST(ConvolutionReverb, StereoInputMonoOutputConvolvesChannelZero)
{
    ReverbRig rig;
    rig.AddResponse("tap", Click(100, 10, 0.5f), Click(100, 20, 1.0f));
    rig.SetMapped(ConvolutionReverb::kWet, 1.0f);
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("tap"));
    rig.reverb.Reset(true);
    const std::vector<float> inL = Noise(512, 1), inR = Noise(512, 2);
    std::vector<float> left;
    rig.Run(inL, inR, &left, nullptr, true, false);
    for (size_t i = 10; i < 512; i += 17)
        EXPECT_NEAR(left[i], 0.5f * inL[i - 10], 1e-5f) << i;
}

TEST(ConvolutionReverb, DroppedConvolversAreFreedByTheResourceThread)
{
    ReverbRig rig;
    rig.AddResponse("a", Click(100, 10, 1.0f));
    rig.AddResponse("b", Click(100, 20, 1.0f));
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("a"));
    ASSERT_TRUE(rig.LoadAndWait("b"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (rig.reverb.GetLiveConvolverCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.reverb.GetLiveConvolverCount(), 1u);
}

TEST(ConvolutionReverb, ProcessDoesNotAllocateWhileCrossfading)
{
    ReverbRig rig(48000.0f, 64);
    rig.AddResponse("a", Noise(30000, 4, 0.05f));
    rig.AddResponse("b", Noise(30000, 5, 0.05f));
    rig.SetMapped(ConvolutionReverb::kWet, 0.5f);
    rig.SetMapped(ConvolutionReverb::kPreDelayMs, 20.0f);
    rig.Prepare();
    ASSERT_TRUE(rig.LoadAndWait("a"));
    const auto* before = rig.reverb.GetCurrentConvolver();
    ASSERT_TRUE(rig.reverb.LoadImpulseResponse("b", 1, 48000.0f, false, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<float> inL = Noise(64, 1), inR = Noise(64, 2), outL(64), outR(64);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    ProcessContext context = StereoContext(inputs, outputs, 64);
    {
        ProcessorTest::AllocationCounter counter;
        for (int i = 0; i < 2000; ++i)
            rig.reverb.RunBlock(context);
        EXPECT_EQ(counter.Count(), 0u);
    }
    EXPECT_NE(rig.reverb.GetCurrentConvolver(), before);
    rig.reverb.Terminate();
}

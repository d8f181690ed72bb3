#include "effects/convolution/ConvolutionEngine.h"

#include "ConvolutionSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Orvanta::dsp;
using namespace ConvolutionTest;

namespace
{

constexpr float kRate = 48000.0f;

struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
};

// Runs input through the engine in blocks; waitForWorkers paces the blocks so
// that no worker is ever late.
Rendered Render(ConvolutionEngine& engine, const std::vector<float>& left, const std::vector<float>* right,
                uint32_t outputs, uint32_t block, size_t length, bool waitForWorkers)
{
    Rendered out{std::vector<float>(length, 0.0f), std::vector<float>(length, 0.0f)};
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    for (size_t pos = 0; pos < length; pos += block)
    {
        for (uint32_t i = 0; i < block; ++i)
        {
            inL[i] = pos + i < left.size() ? left[pos + i] : 0.0f;
            inR[i] = right != nullptr && pos + i < right->size() ? (*right)[pos + i] : 0.0f;
        }
        float* inputs[2] = {inL.data(), right != nullptr ? inR.data() : nullptr};
        float* outs[2] = {outL.data(), outputs > 1 ? outR.data() : nullptr};
        ProcessContext context = StereoContext(inputs, outs, block);
        engine.Process(context);
        for (uint32_t i = 0; i < block && pos + i < length; ++i)
        {
            out.left[pos + i] = outL[i];
            out.right[pos + i] = outR[i];
        }
        if (waitForWorkers)
            engine.WaitForWorkers();
    }
    return out;
}

std::unique_ptr<ConvolutionEngine> MakeEngine(const std::vector<float>& left, const std::vector<float>& right,
                                              uint32_t maxBlock, ConvolutionEngine::WorkerStartHook hook = {})
{
    const ConvoEngineConfig config = MakeDefaultEngineConfig(left.size(), maxBlock, kRate);
    auto engine = std::make_unique<ConvolutionEngine>(left.data(), left.size(), right.data(), right.size(),
                                                      config.mLevels, config.mHeadLength, std::move(hook));
    engine->SetSampleRate(kRate, maxBlock);
    engine->ResetState(true);
    return engine;
}

// A 2 s stereo noise response and a noise burst long enough to reach every level.
struct NoiseFixture
{
    NoiseFixture()
        : impulseL(Noise(96000, 11, 0.05f))
        , impulseR(Noise(96000, 23, 0.05f))
        , burstL(Noise(1000, 5))
        , burstR(Noise(1000, 7))
        , referenceL(DirectConvolution(burstL, impulseL, kLength))
        , referenceR(DirectConvolution(burstR, impulseR, kLength))
    {
    }
    static constexpr size_t kLength = 100000;
    std::vector<float> impulseL, impulseR, burstL, burstR;
    std::vector<double> referenceL, referenceR;
};

const NoiseFixture& Fixture()
{
    static const NoiseFixture fixture;
    return fixture;
}

class ConvolutionEngineBlockSize : public ::testing::TestWithParam<std::tuple<uint32_t, bool>>
{
};

} // namespace

TEST_P(ConvolutionEngineBlockSize, MatchesDirectConvolutionOfLongNoiseResponse)
{
    const auto [block, useWorkers] = GetParam();
    const NoiseFixture& f = Fixture();
    auto engine = MakeEngine(f.impulseL, f.impulseR, block);
    EXPECT_EQ(engine->GetWorkerCount(), 2u);
    engine->mUseWorkers = useWorkers;

    const Rendered out = Render(*engine, f.burstL, &f.burstR, 2, block, NoiseFixture::kLength, useWorkers);
    EXPECT_LT(RelativeErrorDb(out.left, f.referenceL), -80.0);
    EXPECT_LT(RelativeErrorDb(out.right, f.referenceR), -80.0);
    engine->Terminate();
}

INSTANTIATE_TEST_SUITE_P(BlocksAndWorkers, ConvolutionEngineBlockSize,
                         ::testing::Combine(::testing::Values(32u, 256u, 1024u), ::testing::Bool()));

TEST(ConvolutionEngine, AnswersAnImpulseAtSampleZero)
{
    std::vector<float> impulse = Noise(20000, 3, 0.1f);
    impulse[0] = 0.75f;
    auto engine = MakeEngine(impulse, {}, 64);
    std::vector<float> click(1, 1.0f);
    const Rendered out = Render(*engine, click, nullptr, 2, 64, 20000, true);
    EXPECT_FLOAT_EQ(out.left[0], 0.75f);
    // The whole response comes back, unshifted, on both outputs of a mono response.
    for (size_t i : {1u, 2047u, 2048u, 5000u, 19999u})
    {
        EXPECT_NEAR(out.left[i], impulse[i], 1e-5f) << i;
        EXPECT_EQ(out.left[i], out.right[i]) << i;
    }
    engine->Terminate();
}

TEST(ConvolutionEngine, ShortResponseIsAllHeadWithoutWorkers)
{
    const std::vector<float> impulse = Noise(2048, 9);
    auto engine = MakeEngine(impulse, {}, 256);
    EXPECT_EQ(engine->GetWorkerCount(), 0u);
    EXPECT_TRUE(engine->GetLevelOffsets().empty());
    const std::vector<float> input = Noise(1000, 4);
    const Rendered out = Render(*engine, input, nullptr, 1, 256, 4096, false);
    EXPECT_LT(RelativeErrorDb(out.left, DirectConvolution(input, impulse, 4096)), -100.0);
}

TEST(ConvolutionEngine, LargeBlockLimitLengthensTheHead)
{
    const std::vector<float> impulse = Noise(40000, 9);
    auto engine = MakeEngine(impulse, {}, 4096);
    EXPECT_EQ(engine->GetHeadTapsUsed(), 8192u);
    ASSERT_FALSE(engine->GetLevelOffsets().empty());
    EXPECT_EQ(engine->GetLevelOffsets().front(), 8192u);
    engine->Terminate();
}

TEST(ConvolutionEngine, StereoInputWithOneOutputConvolvesChannelZero)
{
    const NoiseFixture& f = Fixture();
    auto engine = MakeEngine(f.impulseL, f.impulseR, 128);
    const Rendered out = Render(*engine, f.burstL, &f.burstR, 1, 128, NoiseFixture::kLength, true);
    EXPECT_LT(RelativeErrorDb(out.left, f.referenceL), -80.0);
    engine->Terminate();
}

TEST(ConvolutionEngine, ResetRestartsFromSilenceWithOrWithoutWorkers)
{
    const NoiseFixture& f = Fixture();
    for (bool useWorkers : {false, true})
    {
        auto engine = MakeEngine(f.impulseL, f.impulseR, 256);
        engine->mUseWorkers = useWorkers;
        // Leave every level half-way through a tail, then reset.
        Render(*engine, Noise(50000, 99), nullptr, 2, 256, 50000, useWorkers);
        engine->ResetState(true);
        const Rendered out = Render(*engine, f.burstL, &f.burstR, 2, 256, NoiseFixture::kLength, useWorkers);
        EXPECT_LT(RelativeErrorDb(out.left, f.referenceL), -80.0) << useWorkers;
        EXPECT_LT(RelativeErrorDb(out.right, f.referenceR), -80.0) << useWorkers;
        engine->Terminate();
    }
}

TEST(ConvolutionEngine, FullWorkerQueueLosesNoBlock)
{
    // Small partitions far from their due time: the stalled worker's queue of
    // ten fills within a few hundred samples, long before any result is due.
    const std::vector<float> impulse = Noise(30000, 17, 0.05f);
    const std::vector<float> input = Noise(3000, 2);
    std::atomic<bool> stalled{true};
    auto hook = [&stalled](uint64_t) {
        while (stalled.load())
            std::this_thread::yield();
    };
    ConvolutionEngine engine(impulse.data(), impulse.size(), nullptr, 0, {{64, 157, 0}}, 20000, hook);
    engine.SetSampleRate(kRate, 32);
    engine.ResetState(true);

    std::vector<float> output;
    const Rendered first = Render(engine, input, nullptr, 1, 32, 2048, false);
    stalled.store(false);
    std::vector<float> rest(input.begin() + 2048, input.end());
    const Rendered second = Render(engine, rest, nullptr, 1, 32, 40000, true);
    output = first.left;
    output.insert(output.end(), second.left.begin(), second.left.end());
    EXPECT_LT(RelativeErrorDb(output, DirectConvolution(input, impulse, output.size())), -80.0);
    engine.Terminate();
}

TEST(ConvolutionEngine, ProcessDoesNotAllocate)
{
    auto engine = MakeEngine(Noise(96000, 11, 0.05f), Noise(96000, 23, 0.05f), 64);
    std::vector<float> inL = Noise(64, 1), inR = Noise(64, 2), outL(64), outR(64);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    ProcessContext context = StereoContext(inputs, outputs, 64);
    for (bool useWorkers : {false, true})
    {
        engine->mUseWorkers = useWorkers;
        ProcessorTest::AllocationCounter counter;
        for (int i = 0; i < 3000; ++i)
            engine->Process(context);
        engine->ResetState(false);
        EXPECT_EQ(counter.Count(), 0u) << useWorkers;
        engine->WaitForWorkers();
    }
    engine->Terminate();
}

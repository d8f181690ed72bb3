#include "platform/ipp/IppFIR.h"
#include "platform/ipp/IppMemory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using ProcessorTest::AllocationCounter;

namespace
{

class DirectFir
{
public:
    explicit DirectFir(const std::vector<float>& taps) : mTapCount(static_cast<int>(taps.size()))
    {
        int specSize = 0, bufferSize = 0;
        EXPECT_EQ(ippsFIRSRGetSize(mTapCount, ipp32f, &specSize, &bufferSize), ippStsNoErr);
        mSpec = reinterpret_cast<IppsFIRSpec_32f*>(ippsMalloc_8u(specSize));
        mBuffer = ippsMalloc_8u(bufferSize);
        EXPECT_EQ(ippsFIRSRInit_32f(taps.data(), mTapCount, ippAlgAuto, mSpec), ippStsNoErr);
    }
    ~DirectFir()
    {
        ippsFree(mSpec);
        ippsFree(mBuffer);
    }

    IppStatus Filter(const float* in, float* out, int count, const float* delaySource, float* delayDestination)
    {
        return ippsFIRSR_32f(in, out, count, mSpec, delaySource, delayDestination, mBuffer);
    }

private:
    int mTapCount;
    IppsFIRSpec_32f* mSpec = nullptr;
    Ipp8u* mBuffer = nullptr;
};

std::vector<float> Random(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(count);
    for (float& value : values)
        value = distribution(generator);
    return values;
}

// y[n] = sum taps[k] x[n - k], with x before the start taken as zero.
std::vector<double> Convolve(const std::vector<float>& taps, const std::vector<float>& input)
{
    std::vector<double> output(input.size(), 0.0);
    for (size_t n = 0; n < input.size(); ++n)
        for (size_t k = 0; k < taps.size() && k <= n; ++k)
            output[n] += double(taps[k]) * input[n - k];
    return output;
}

} // namespace

TEST(IppFIR, ImpulseResponseIsTheTapsInOrder)
{
    const std::vector<float> taps = {0.5f, -0.25f, 0.125f, 2.0f, 1.0f};
    DirectFir fir(taps);
    std::vector<float> input(9, 0.0f);
    input[0] = 1.0f;
    std::vector<float> output(9);
    ASSERT_EQ(fir.Filter(input.data(), output.data(), 9, nullptr, nullptr), ippStsNoErr);
    EXPECT_EQ(std::vector<float>(output.begin(), output.begin() + 5), taps);
    EXPECT_EQ(std::vector<float>(output.begin() + 5, output.end()), std::vector<float>(4, 0.0f));
}

TEST(IppFIR, BlocksChainedThroughOneDelayBufferMatchOneLongConvolution)
{
    for (size_t tapCount : {1u, 7u, 300u, 2048u})
    {
        const std::vector<float> taps = Random(tapCount, 1);
        const std::vector<float> input = Random(3000, 2);
        const std::vector<double> expected = Convolve(taps, input);

        DirectFir fir(taps);
        std::vector<float> delay(tapCount > 1 ? tapCount - 1 : 1, 0.0f);
        std::vector<float> output(input.size());
        const int blocks[] = {1, 64, 5, 700, 1230, 1000};
        size_t position = 0;
        AllocationCounter allocations;
        for (int block : blocks)
        {
            ASSERT_EQ(fir.Filter(input.data() + position, output.data() + position, block, delay.data(), delay.data()),
                      ippStsNoErr);
            position += static_cast<size_t>(block);
        }
        EXPECT_EQ(allocations.Count(), 0u);
        ASSERT_EQ(position, input.size());
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR(output[n], expected[n], 1e-4) << "taps " << tapCount << " sample " << n;
    }
}

TEST(IppFIR, FiltersInPlace)
{
    const std::vector<float> taps = Random(33, 5);
    std::vector<float> signal = Random(500, 6);
    const std::vector<double> expected = Convolve(taps, signal);
    DirectFir fir(taps);
    ASSERT_EQ(fir.Filter(signal.data(), signal.data(), 500, nullptr, nullptr), ippStsNoErr);
    for (size_t n = 0; n < signal.size(); ++n)
        ASSERT_NEAR(signal[n], expected[n], 1e-5);
}

TEST(IppFIR, RefusesBadArgumentsWithItsStatusCodes)
{
    int specSize = 0, bufferSize = 0;
    EXPECT_EQ(ippsFIRSRGetSize(0, ipp32f, &specSize, &bufferSize), ippStsFIRLenErr);
    EXPECT_EQ(ippsFIRSRGetSize(8, ipp64f, &specSize, &bufferSize), ippStsDataTypeErr);
    EXPECT_EQ(ippsFIRSRGetSize(8, ipp32f, nullptr, &bufferSize), ippStsNullPtrErr);
    const float taps[2] = {1.0f, 1.0f};
    std::vector<Ipp8u> spec(256);
    EXPECT_EQ(ippsFIRSRInit_32f(taps, 2, static_cast<IppAlgType>(7), reinterpret_cast<IppsFIRSpec_32f*>(spec.data())),
              ippStsAlgTypeErr);
    DirectFir fir({1.0f, 1.0f});
    float sample = 1.0f;
    EXPECT_EQ(fir.Filter(&sample, &sample, 0, nullptr, nullptr), ippStsSizeErr);
    EXPECT_EQ(fir.Filter(nullptr, &sample, 1, nullptr, nullptr), ippStsNullPtrErr);
}

#include "product/DustlineVCA.h"
#include "effects/EffectRendering.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using Orvanta::Processor::DustlineVCA;
using namespace ProcessorTest;

namespace
{

constexpr uint32_t kBlock = 32;

struct Rig
{
    explicit Rig(float rate = 48000.0f, bool nlDc = false)
        : mRate(rate)
    {
        mVca.SetParameter(DustlineVCA::kConfNlDC, nlDc ? 1.0f : 0.0f);
        mVca.Prepare(rate, kBlock);
    }

    // Renders left/right through the VCA with a constant control; level (when
    // set) drives input 3 as an active modulation.
    Channels Run(const Signal& left, const Signal& right, float control, const float* level = nullptr)
    {
        const Signal controlSignal(left.size(), control);
        Channels inputs{left, right, controlSignal};
        if (level != nullptr)
            inputs.push_back(Signal(left.size(), *level));
        SignalBuffers in(static_cast<uint32_t>(inputs.size()), kBlock);
        if (level != nullptr)
            in.SetActive(3, true);
        SignalBuffers out(2, kBlock);
        Channels result(2, Signal(left.size()));
        for (size_t start = 0; start < left.size(); start += kBlock)
        {
            const auto count = static_cast<uint32_t>(std::min<size_t>(kBlock, left.size() - start));
            for (uint32_t c = 0; c < in.Channels(); ++c)
                std::copy(inputs[c].begin() + start, inputs[c].begin() + start + count, in[c]);
            auto context = MakeContext(&in, &out, count);
            mVca.RunBlock(context);
            for (uint32_t c = 0; c < 2; ++c)
                std::copy(out[c], out[c] + count, result[c].begin() + start);
        }
        return result;
    }

    float mRate;
    DustlineVCA mVca;
};

Signal Tone(float amplitude, uint32_t frames = 48000)
{
    return Sine(1000.0f, 48000.0f, frames, amplitude);
}

double Amplitude(const Signal& s)
{
    return ToneAmplitude(s, static_cast<uint32_t>(s.size() / 2), static_cast<uint32_t>(s.size()), 1000.0, 48000.0);
}

} // namespace

TEST(DustlineVCA, ControlZeroIsSilentWhateverTheInput)
{
    for (float amplitude : {0.0f, 0.1f, 1.0f, 40.0f})
    {
        Rig rig;
        const Channels out = rig.Run(Tone(amplitude, 4800), Tone(-amplitude, 4800), 0.0f);
        for (const Signal& channel : out)
            for (float v : channel)
                ASSERT_EQ(v, 0.0f) << amplitude;
    }
}

TEST(DustlineVCA, SmallSignalGainFollowsTheStagingAndTheControl)
{
    // 4.8106 x 0.06533334 into the cell, slopes 0.5486665 x 2.9730196,
    // 1.8977755 and 1.3166, then 0.13164 x 10 out: about 1.686 overall.
    for (float control : {1.0f, 0.5f, 0.25f})
    {
        Rig rig;
        const Channels out = rig.Run(Tone(0.01f), Tone(0.01f), control);
        EXPECT_NEAR(Amplitude(out[0]) / 0.01, 1.686 * control, 0.03 * control) << control;
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ(out[0][i], out[1][i]); // same curve, own but equal states
    }
}

TEST(DustlineVCA, SaturationKeepsTheOutputBounded)
{
    Rig rig;
    const Channels out = rig.Run(Tone(1.0f), Tone(100.0f), 1.0f);
    const float ceiling = 0.40814906f * 10.0f * rig.mVca.GetParameterMapped(DustlineVCA::kConfOutputGainStaging);
    for (const Signal& channel : out)
    {
        float peak = 0.0f;
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.8f * ceiling);
        EXPECT_LT(peak, 1.1f * ceiling);
    }
}

TEST(DustlineVCA, LevelModulationFadesOutButNeverBoosts)
{
    struct Case
    {
        float mLevel;
        double mRatio; // of the unmodulated amplitude, after the fade
    };
    for (const Case& c : {Case{-1.0f, 0.0}, Case{0.5f, 1.0}, Case{-0.5f, 0.5}})
    {
        Rig plain, modulated;
        const double reference = Amplitude(plain.Run(Tone(0.01f), Tone(0.01f), 1.0f)[0]);
        const Channels out = modulated.Run(Tone(0.01f), Tone(0.01f), 1.0f, &c.mLevel);
        EXPECT_NEAR(Amplitude(out[0]) / reference, c.mRatio, 0.01) << c.mLevel;
    }
}

TEST(DustlineVCA, DcOffsetCellStartsQuietAndSettlesToSilence)
{
    Rig rig(44100.0f, true);
    const Signal silence(44100, 0.0f);
    const Channels out = rig.Run(silence, silence, 0.0f);
    EXPECT_NEAR(out[0][0], 2e-6f, 2e-6f);
    float peak = 0.0f;
    for (float v : out[0])
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1e-4f);
    EXPECT_LT(std::fabs(out[0].back()), 1e-6f);
}

TEST(DustlineVCA, DcOffsetSwitchWaitsForTheNextPrepare)
{
    Rig rig;
    rig.mVca.SetParameter(DustlineVCA::kConfNlDC, 1.0f);
    const Signal silence(4800, 0.0f);
    const Channels before = rig.Run(silence, silence, 0.0f);
    for (float v : before[0])
        ASSERT_EQ(v, 0.0f);
    rig.mVca.Prepare(48000.0f, kBlock);
    const Channels after = rig.Run(silence, silence, 0.0f);
    EXPECT_NE(after[0][0], 0.0f);
}

TEST(DustlineVCA, ProcessingAllocatesNothing)
{
    Rig rig;
    SignalBuffers in(4, kBlock, 0.3f);
    in.SetActive(3, true);
    SignalBuffers out(2, kBlock);
    auto context = MakeContext(&in, &out, kBlock);
    rig.mVca.RunBlock(context);
    AllocationCounter counter;
    for (int b = 0; b < 10; ++b)
        rig.mVca.RunBlock(context);
    EXPECT_EQ(counter.Count(), 0u);
}

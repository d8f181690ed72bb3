#include "dsp/oscillators/SpectrumProbe.h"
#include "dsp/oscillators/WTOsc.h"
#include "processorsdk/wavetable/WavetableLoader.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Orvanta::dsp::WavetableFrame;
using Orvanta::dsp::WTOsc;
using ProcessorTest::BlockRunner;

namespace
{

constexpr uint32_t kBlock = 64;

uint32_t Id(WTOsc::Own own)
{
    return WTOsc::kChildParameterCount + own;
}

// Frames whose every band holds the constant value(k).
std::vector<WavetableFrame> ConstantFrames(uint32_t count)
{
    std::vector<WavetableFrame> frames(count);
    for (uint32_t k = 0; k < count; ++k)
        for (uint32_t band = 0; band < WavetableFrame::kBandCount; ++band)
            std::fill(frames[k].GetBand(band), frames[k].GetBand(band) + 2048, static_cast<float>(k + 1) * 0.05f);
    return frames;
}

struct Rig
{
    Rig(float rate, float hz, const WavetableFrame* frames, uint32_t count)
        : mOsc(std::make_unique<WTOsc>())
        , mRunner(*mOsc, 21, 3, kBlock)
    {
        // The owner's volume range; its lowest setting is silence.
        mOsc->ConfigureOwnParameter(WTOsc::kMainVolume, 1, -70.0f, 0.0f, 1.0f);
        mOsc->SetParameterMapped(Id(WTOsc::kMainVolume), 0.0f);
        mOsc->SetParameterMapped(Id(WTOsc::kKeyTrack), 1.0f);
        mOsc->SetParameterMapped(Id(WTOsc::kFreq), hz);
        mOsc->SetParameterMapped(Id(WTOsc::kFreqCoeff), 1.0f);
        mOsc->SetWavetable(frames, count);
        mOsc->Prepare(rate, kBlock);
    }
    std::vector<float> Render(uint32_t samples, uint32_t output = 0) { return mRunner.Render(samples / kBlock, output); }
    float Last(uint32_t samples)
    {
        return Render(samples).back();
    }
    std::unique_ptr<WTOsc> mOsc;
    BlockRunner mRunner;
};

double NoteHz(int note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

double Rms(const std::vector<float>& signal, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < signal.size(); ++i)
        sum += signal[i] * signal[i];
    return std::sqrt(sum / static_cast<double>(signal.size() - from));
}

} // namespace

TEST(WTOsc, BandLevelFollowsThePhaseStep)
{
    EXPECT_EQ(WTOsc::LevelForStep(440.0f * 1024.0f / 44100.0f), 4u);
    EXPECT_EQ(WTOsc::LevelForStep(20.0f * 1024.0f / 44100.0f), 0u);
    EXPECT_EQ(WTOsc::LevelForStep(0.99f), 0u);
    EXPECT_EQ(WTOsc::LevelForStep(2.0f), 1u);
    EXPECT_EQ(WTOsc::LevelForStep(2.01f), 2u);
    EXPECT_EQ(WTOsc::LevelForStep(20000.0f), 8u);
}

TEST(WTOsc, ScaleMaskQuantizesCoarseOffsets)
{
    const WTOsc::ScaleMap root = WTOsc::BuildScaleMap(0);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(WTOsc::QuantizeOffset(root, n), 0) << n;
    for (int n = 7; n <= 11; ++n)
        EXPECT_EQ(WTOsc::QuantizeOffset(root, n), 12) << n;
    EXPECT_EQ(WTOsc::QuantizeOffset(root, 19), 24);
    EXPECT_EQ(WTOsc::QuantizeOffset(root, -5), 0);
    EXPECT_EQ(WTOsc::QuantizeOffset(root, -7), -12);

    const WTOsc::ScaleMap fifth = WTOsc::BuildScaleMap((1u << 0) | (1u << 7));
    const WTOsc::ScaleMap expected = {0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 12, 12};
    EXPECT_EQ(fifth, expected);
    const WTOsc::ScaleMap tritone = WTOsc::BuildScaleMap((1u << 0) | (1u << 6));
    EXPECT_EQ(tritone[3], 0);
    EXPECT_EQ(tritone[9], 6);
}

TEST(WTOsc, QuantizedCoarseModulationSnapsThePitch)
{
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    std::vector<WavetableFrame> frames(1);
    for (uint32_t band = 0; band < WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + 2048, frames[0].GetBand(band));
    Rig rig(48000.0f, 440.0f, frames.data(), 1);
    rig.mOsc->SetParameterMapped(Id(WTOsc::kQuantize), 1.0f);
    rig.mOsc->SetParameter(Id(WTOsc::kQuantize), 1.0f);
    rig.mOsc->SetParameterMapped(Id(WTOsc::kScale), static_cast<float>((1u << 0) | (1u << 7)));
    // A coarse range of -48..48 semitones: the lane adds to the normalized value.
    rig.mOsc->ConfigureOwnParameter(WTOsc::kCoarse, 1, -48.0f, 48.0f, 1.0f);
    rig.mOsc->SetParameterMapped(Id(WTOsc::kCoarse), 0.0f);
    rig.mRunner.SetModulation(0, 5.0f / 96.0f); // +5 semitones -> class 5 maps to 7
    const double peak = ProcessorTest::PeakFrequency(rig.Render(65536), 48000.0);
    EXPECT_NEAR(peak, 440.0 * std::exp2(7.0 / 12.0), 1.0);
}

TEST(WTOsc, SineTableSoundsAtItsNoteAcrossTheKeyboard)
{
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    std::vector<WavetableFrame> frames(1);
    for (uint32_t band = 0; band < WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + 2048, frames[0].GetBand(band));
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const int note : {24, 45, 69, 96, 108})
        {
            Rig rig(rate, static_cast<float>(NoteHz(note)), frames.data(), 1);
            const double peak = ProcessorTest::PeakFrequency(rig.Render(65536), rate);
            EXPECT_NEAR(peak, NoteHz(note), std::max(0.5 * rate / 65536, NoteHz(note) * 1e-4))
                << rate << " " << note;
        }
}

TEST(WTOsc, FramePositionSelectsOrMorphsFrames)
{
    const auto frames = ConstantFrames(10);
    struct Case
    {
        bool mMorph;
        float mIndex;
        float mExpectedValue;
    };
    const Case cases[] = {
        {false, 0.74f, 8 * 0.05f},                    // frame 7 only
        {false, 0.0f, 1 * 0.05f},                     // frame 0
        {true, 0.74f, (7 + 0.66f) * 0.05f},           // 6.66 mixes frames 6 and 7
        {true, 1.0f, 10 * 0.05f},                     // last frame
    };
    Rig reference(48000.0f, 20.0f, frames.data(), 10);
    reference.mOsc->SetParameter(Id(WTOsc::kFrameIndex), 0.0f);
    const float unit = reference.Last(4096) / 0.05f;
    ASSERT_GT(std::fabs(unit), 0.1f);
    for (const Case& c : cases)
    {
        Rig rig(48000.0f, 20.0f, frames.data(), 10);
        rig.mOsc->SetParameterMapped(Id(WTOsc::kMorph), c.mMorph ? 1.0f : 0.0f);
        rig.mOsc->SetParameter(Id(WTOsc::kFrameIndex), c.mIndex);
        EXPECT_NEAR(rig.Last(4096) / unit, c.mExpectedValue, 2e-3f) << c.mMorph << " " << c.mIndex;
    }
}

TEST(WTOsc, MainVolumeSetsTheLevelAndPhaseDistortionAtOneSilences)
{
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    std::vector<WavetableFrame> frames(1);
    for (uint32_t band = 0; band < WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + 2048, frames[0].GetBand(band));
    Rig loud(48000.0f, 440.0f, frames.data(), 1);
    Rig quiet(48000.0f, 440.0f, frames.data(), 1);
    loud.mOsc->SetParameterMapped(Id(WTOsc::kMainVolume), 0.0f);
    quiet.mOsc->SetParameterMapped(Id(WTOsc::kMainVolume), -6.0f);
    const double a = Rms(loud.Render(8192), 4096);
    const double b = Rms(quiet.Render(8192), 4096);
    EXPECT_GT(a, 0.1);
    EXPECT_NEAR(20.0 * std::log10(b / a), -6.0, 0.05);

    Rig plain(48000.0f, 440.0f, frames.data(), 1);
    Rig zero(48000.0f, 440.0f, frames.data(), 1);
    zero.mOsc->SetParameter(Id(WTOsc::kPhaseDist), 0.0f);
    const auto p = plain.Render(4096);
    const auto z = zero.Render(4096);
    for (size_t i = 0; i < p.size(); ++i)
        ASSERT_EQ(p[i], z[i]) << i;
    Rig silent(48000.0f, 440.0f, frames.data(), 1);
    silent.mOsc->SetParameter(Id(WTOsc::kPhaseDist), 1.0f);
    EXPECT_LT(Rms(silent.Render(16384), 8192), 1e-4);
}

TEST(WTOsc, RandomStartPhaseOnlyInSyncModeThree)
{
    const auto frames = ConstantFrames(1);
    Rig rig(48000.0f, 440.0f, frames.data(), 1);
    rig.Render(kBlock);
    rig.mOsc->Reset(true);
    EXPECT_EQ(rig.mOsc->GetStartPhase(0), 0.0f);
    rig.mOsc->SetParameterMapped(Id(WTOsc::kSync), 3.0f);
    rig.Render(kBlock);
    rig.mOsc->Reset(true);
    const float first = rig.mOsc->GetStartPhase(0);
    rig.mOsc->Reset(true);
    EXPECT_NE(first, rig.mOsc->GetStartPhase(0));
}

TEST(WTOsc, NullWavetableChangesNothingAndStereoLaneMarksStereo)
{
    const auto frames = ConstantFrames(3);
    Rig rig(48000.0f, 440.0f, frames.data(), 3);
    rig.mOsc->SetWavetable(nullptr, 7);
    EXPECT_EQ(rig.mOsc->GetFrameCount(), 3u);
    rig.Render(kBlock);
    EXPECT_EQ(rig.mOsc->GetParameterMapped(Id(WTOsc::kIsStereo)), 0.0f);
    rig.mRunner.SetModulation(15, 0.0f);
    rig.Render(kBlock);
    EXPECT_EQ(rig.mOsc->GetParameterMapped(Id(WTOsc::kIsStereo)), 1.0f);
}

TEST(WTOsc, UnisonVoicesSpreadAroundThePitch)
{
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    std::vector<WavetableFrame> frames(1);
    for (uint32_t band = 0; band < WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + 2048, frames[0].GetBand(band));
    Rig single(48000.0f, 440.0f, frames.data(), 1);
    Rig stack(48000.0f, 440.0f, frames.data(), 1);
    stack.mOsc->SetParameter(Orvanta::dsp::Unison::kVoices, 1.0f);
    stack.mOsc->SetParameter(Orvanta::dsp::Unison::kDetune, 1.0f);
    const auto a = single.Render(65536);
    const auto b = stack.Render(65536);
    // The stacked voices spread energy away from the single peak but stay near the note.
    const auto spectrumA = ProcessorTest::MagnitudeSpectrum(a);
    const auto spectrumB = ProcessorTest::MagnitudeSpectrum(b);
    const double bin = 48000.0 / 65536.0;
    size_t peaksB = 0;
    for (size_t i = static_cast<size_t>(380 / bin); i < static_cast<size_t>(500 / bin); ++i)
        if (spectrumB[i] > spectrumB[i - 1] && spectrumB[i] > spectrumB[i + 1] && spectrumB[i] > 0.05 * spectrumA[static_cast<size_t>(440 / bin)])
            ++peaksB;
    EXPECT_GE(peaksB, 3u);
    EXPECT_NEAR(ProcessorTest::PeakFrequency(a, 48000.0), 440.0, 0.5);
}

TEST(WTOsc, UnheardModulationOscillatorsResumeInStep)
{
    // Without the modulation output connected, a silent modulation signal that
    // nothing reads is not rendered; when it is heard or read again the output
    // must match an oscillator whose modulation output kept it rendering.
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    std::vector<WavetableFrame> frames(1);
    for (uint32_t band = 0; band < WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + 2048, frames[0].GetBand(band));
    struct Step
    {
        uint32_t mBlock;
        WTOsc::Own mOwn;
        float mNormalized;
    };
    const Step steps[] = {
        {20, WTOsc::kFMAmount, 0.3f},      // frequency modulation reads the signal
        {30, WTOsc::kFMAmount, 0.0f},      // unread again
        {50, WTOsc::kPMAmount, 0.4f},      // phase modulation
        {60, WTOsc::kPMAmount, 0.0f},
        {80, WTOsc::kModOscVolume, 0.8f},  // heard
    };
    const auto makeOsc = [&frames] {
        auto osc = std::make_unique<WTOsc>();
        osc->ConfigureOwnParameter(WTOsc::kMainVolume, 1, -70.0f, 0.0f, 1.0f);
        osc->ConfigureOwnParameter(WTOsc::kModOscVolume, 1, -70.0f, 0.0f, 1.0f);
        osc->ConfigureOwnParameter(WTOsc::kFMAmount, 1, 0.0f, 1.0f, 1.0f);
        osc->ConfigureOwnParameter(WTOsc::kPMAmount, 1, 0.0f, 1.0f, 1.0f);
        osc->SetParameterMapped(Id(WTOsc::kMainVolume), -6.0f);
        osc->SetParameterMapped(Id(WTOsc::kKeyTrack), 1.0f);
        osc->SetParameterMapped(Id(WTOsc::kFreq), 330.0f);
        osc->SetParameterMapped(Id(WTOsc::kFreqCoeff), 1.0f);
        osc->SetParameterMapped(Id(WTOsc::kModOscTuningMode), 3.0f);
        osc->SetParameterMapped(Id(WTOsc::kModOscRatio), 4.0f);
        osc->SetParameter(Orvanta::dsp::Unison::kVoices, 0.5f);
        osc->SetParameter(Orvanta::dsp::Unison::kDetune, 0.5f);
        osc->SetWavetable(frames.data(), 1);
        osc->Prepare(48000.0f, kBlock);
        return osc;
    };
    for (const float waveform : {0.0f, 3.0f})
    {
        auto connected = makeOsc();
        auto unconnected = makeOsc();
        BlockRunner withOutput(*connected, 21, 3, kBlock);
        BlockRunner withoutOutput(*unconnected, 21, 2, kBlock);
        for (WTOsc* osc : {connected.get(), unconnected.get()})
            osc->SetParameterMapped(Id(WTOsc::kModOscWf), waveform);
        for (uint32_t b = 0; b < 100; ++b)
        {
            for (const Step& step : steps)
                if (step.mBlock == b)
                    for (WTOsc* osc : {connected.get(), unconnected.get()})
                        osc->SetParameter(Id(step.mOwn), step.mNormalized);
            withOutput.Run();
            withoutOutput.Run();
            for (uint32_t channel = 0; channel < 2; ++channel)
                for (uint32_t i = 0; i < kBlock; ++i)
                    ASSERT_EQ(withOutput.Outputs()[channel][i], withoutOutput.Outputs()[channel][i])
                        << "waveform " << waveform << " block " << b << " channel " << channel << " sample " << i;
        }
        EXPECT_GT(Rms(withoutOutput.Render(16), 0), 0.05);
    }
}

#include "dsp/oscillators/ModOsc.h"
#include "dsp/oscillators/SpectrumProbe.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Orvanta::dsp::ModOsc;
using ProcessorTest::BlockRunner;

namespace
{

constexpr uint32_t kBlock = 64;

struct ModOscRig
{
    ModOscRig(float rate, float frequency, int waveform)
        : mRunner(mOsc, 2, 3, kBlock)
    {
        mOsc.SetParameterMapped(ModOsc::kFreq, frequency);
        mOsc.SetParameterMapped(ModOsc::kWaveform, static_cast<float>(waveform));
        mOsc.Prepare(rate, kBlock);
        mRunner.mSampleRate = rate;
    }
    std::vector<float> Render(uint32_t samples, uint32_t output = 0) { return mRunner.Render(samples / kBlock, output); }

    ModOsc mOsc{"ModOsc"};
    BlockRunner mRunner;
};

double NoteHz(int note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

} // namespace

TEST(ModOsc, EveryWaveformSoundsAtItsNoteAcrossTheKeyboard)
{
    constexpr uint32_t kSize = 65536;
    for (const float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const int note : {24, 45, 60, 69, 84, 96, 108})
            for (int waveform = ModOsc::kSine; waveform <= ModOsc::kSquare; ++waveform)
            {
                ModOscRig rig(rate, static_cast<float>(NoteHz(note)), waveform);
                const std::vector<float> signal = rig.Render(kSize);
                const double peak = ProcessorTest::PeakFrequency(signal, rate);
                const double binWidth = rate / kSize;
                EXPECT_NEAR(peak, NoteHz(note), std::max(0.5 * binWidth, NoteHz(note) * 1e-4))
                    << "rate " << rate << " note " << note << " waveform " << waveform;
            }
}

TEST(ModOsc, SemitonesShiftTheFrequencyAndInputsModulateThem)
{
    ModOscRig rig(48000.0f, 440.0f, ModOsc::kSine);
    rig.mOsc.SetParameterMapped(ModOsc::kSemitone, 0.5f);
    rig.mOsc.SetParameterMapped(ModOsc::kFinetune, 0.25f);
    rig.Render(kBlock);
    EXPECT_NEAR(rig.mOsc.GetFrequency(), 440.0f * std::exp2(0.75f / 12.0f), 1e-2f);

    ModOscRig octave(48000.0f, 440.0f, ModOsc::kSaw);
    octave.mOsc.SetParameterMapped(ModOsc::kSemitone, 12.0f);
    EXPECT_NEAR(ProcessorTest::PeakFrequency(octave.Render(65536), 48000.0), 880.0, 0.4);

    // An active input adds to the normalized value of "Semitone" (identity 0..1).
    ModOscRig modulated(48000.0f, 440.0f, ModOsc::kSaw);
    modulated.mOsc.SetParameter(ModOsc::kSemitone, 0.25f);
    modulated.mRunner.SetModulation(0, 0.5f);
    EXPECT_NEAR(ProcessorTest::PeakFrequency(modulated.Render(65536), 48000.0), 440.0 * std::exp2(0.75 / 12.0), 0.4);
}

TEST(ModOsc, InvertedSawIsTheNegatedSaw)
{
    ModOscRig saw(48000.0f, 1234.0f, ModOsc::kSaw);
    ModOscRig inverted(48000.0f, 1234.0f, ModOsc::kInvertedSaw);
    const std::vector<float> a = saw.Render(4096);
    const std::vector<float> b = inverted.Render(4096);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], -b[i]) << i;
}

TEST(ModOsc, FrequencyIsLimitedTo40kHz)
{
    ModOscRig rig(96000.0f, 30000.0f, ModOsc::kSine);
    rig.mOsc.SetParameterMapped(ModOsc::kSemitone, 24.0f);
    rig.Render(kBlock);
    EXPECT_FLOAT_EQ(rig.mOsc.GetFrequency(), 120000.0f);
    // The cycle-start flag fires at 40 kHz: 4096 samples at 96 kHz hold ~1706 cycles.
    const std::vector<float> flags = rig.Render(4096, 1);
    size_t cycles = 0;
    for (const float f : flags)
        cycles += f == 1.0f ? 1 : 0;
    // The oscillator is not a master here, so no flags: check the phase run instead.
    EXPECT_EQ(cycles, 0u);
    ModOscRig master(96000.0f, 30000.0f, ModOsc::kSine);
    master.mOsc.SetParameterMapped(ModOsc::kSemitone, 24.0f);
    master.mOsc.SetParameter(ModOsc::kHardSyncMaster, 1.0f);
    const std::vector<float> masterFlags = master.Render(96000 / 64 * 64, 1);
    cycles = 0;
    for (const float f : masterFlags)
        cycles += f == 1.0f ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(cycles), 40000.0 * 96000 / 64 * 64 / 96000.0, 2.0);
}

TEST(ModOsc, NoiseIgnoresFrequencyWhileTheFlagsFollowThePhase)
{
    for (int waveform = 5; waveform <= 9; ++waveform)
    {
        ModOscRig low(48000.0f, 100.0f, waveform);
        low.mOsc.SetParameter(ModOsc::kHardSyncMaster, 1.0f);
        const std::vector<float> noise = low.Render(4800);
        double energy = 0.0;
        for (const float v : noise)
        {
            ASSERT_TRUE(std::isfinite(v));
            energy += v * v;
        }
        EXPECT_GT(energy, 0.0) << waveform;
        const std::vector<float> flags = low.Render(4800, 1);
        size_t cycles = 0;
        for (const float f : flags)
            cycles += f == 1.0f ? 1 : 0;
        EXPECT_EQ(cycles, 10u) << waveform;
    }
}

TEST(ModOsc, PhaseChangeRestartsTheCycle)
{
    ModOscRig rig(48000.0f, 480.0f, ModOsc::kSaw);
    rig.mOsc.SetParameter(ModOsc::kPhase, 0.5f);
    const std::vector<float> out = rig.Render(kBlock);
    // Saw starting at phase 0.5 advances 0.01 per sample: 2x - 1 from ~0.
    EXPECT_NEAR(out[0], 2.0f * 0.51f - 1.0f, 1e-4f);
    EXPECT_NEAR(out[9], 2.0f * 0.60f - 1.0f, 1e-4f);
}

TEST(ModOsc, BlocksMarkedUnusedKeepThePhaseRunning)
{
    // Odd block lengths leave a tail the phase does not cover: both rigs must agree there too.
    for (const uint32_t block : {64u, 30u})
        for (int waveform = ModOsc::kSine; waveform <= ModOsc::kSquare; ++waveform)
        {
            ModOsc full("ModOsc");
            ModOsc skipping("ModOsc");
            BlockRunner fullRunner(full, 2, 3, block);
            BlockRunner skippingRunner(skipping, 2, 3, block);
            for (ModOsc* osc : {&full, &skipping})
            {
                osc->SetParameterMapped(ModOsc::kFreq, 437.0f);
                osc->SetParameterMapped(ModOsc::kWaveform, static_cast<float>(waveform));
                osc->Prepare(48000.0f, block);
            }
            for (uint32_t b = 0; b < 40; ++b)
            {
                skipping.SetSignalUnused(b >= 5 && b < 25);
                fullRunner.Run();
                skippingRunner.Run();
                if (b >= 5 && b < 25)
                    continue;
                for (uint32_t i = 0; i < block; ++i)
                    ASSERT_EQ(fullRunner.Outputs()[0][i], skippingRunner.Outputs()[0][i])
                        << "waveform " << waveform << " block " << b << " sample " << i;
            }
        }
}

#include "dsp/oscillators/ModOsc.h"
#include "dsp/oscillators/WTOsc.h"
#include "processorsdk/wavetable/WavetableLoader.h"
#include "support/AllocationCounter.h"
#include "support/BlockRunner.h"

#include <gtest/gtest.h>

#include <memory>

using Orvanta::dsp::ModOsc;
using Orvanta::dsp::WavetableFrame;
using Orvanta::dsp::WTOsc;

TEST(OscillatorAllocation, ProcessingAllocatesNothing)
{
    ModOsc modOsc("ModOsc");
    modOsc.SetParameterMapped(ModOsc::kFreq, 440.0f);
    modOsc.Prepare(48000.0f, 64);
    ProcessorTest::BlockRunner modRunner(modOsc, 2, 3, 64);

    std::vector<WavetableFrame> frames(2);
    auto wtOsc = std::make_unique<WTOsc>();
    const uint32_t base = WTOsc::kChildParameterCount;
    wtOsc->SetParameterMapped(base + WTOsc::kFreqCoeff, 1.0f);
    wtOsc->SetParameterMapped(base + WTOsc::kFMAmount, 0.5f);
    wtOsc->SetParameterMapped(base + WTOsc::kSync, 2.0f);
    wtOsc->SetParameter(Orvanta::dsp::Unison::kVoices, 1.0f);
    wtOsc->SetWavetable(frames.data(), 2);
    wtOsc->Prepare(48000.0f, 64);
    ProcessorTest::BlockRunner wtRunner(*wtOsc, 21, 3, 64);
    modRunner.Run();
    wtRunner.Run();

    ProcessorTest::AllocationCounter counter;
    for (int waveform = 0; waveform < 10; ++waveform)
    {
        modOsc.SetParameterMapped(ModOsc::kWaveform, static_cast<float>(waveform));
        modRunner.Run();
    }
    for (int mode = 0; mode < 3; ++mode)
    {
        wtOsc->SetParameterMapped(base + WTOsc::kModType, static_cast<float>(mode));
        wtRunner.Run();
    }
    EXPECT_EQ(counter.Count(), 0u);
}

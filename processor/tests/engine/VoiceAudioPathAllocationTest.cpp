#include "basictools/CLog.h"
#include "engine/VoiceTestHarness.h"
#include "engine/MidiRemapCurves.h"
#include "engine/ModulatorSlotsManager.h"
#include "modulation/ModulationsManager.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using ProcessorTest::AllocationCounter;
using ProcessorTest::VoiceHarness;

namespace
{

// Two seconds of playing: chords beyond the polyphony, repeated notes,
// sustain, bends, pressure and MPE messages, over all play modes.
std::vector<ProcessorTest::ScriptEvent> BusyScript(uint32_t blockSize)
{
    std::vector<ProcessorTest::ScriptEvent> events;
    for (uint32_t block = 0; block < 3000; block += 3)
    {
        const uint32_t at = block * blockSize;
        const uint8_t note = static_cast<uint8_t>(36 + (block * 7) % 60);
        const uint8_t channel = static_cast<uint8_t>(block % 16);
        events.push_back(ProcessorTest::NoteOnAt(at, note, 90, channel));
        events.push_back(ProcessorTest::NoteOffAt(at + 20 * blockSize, note, 40, channel));
        if (block % 30 == 0)
            events.push_back(ProcessorTest::SustainAt(at, block % 60 == 0));
        events.push_back(ProcessorTest::PitchBendAt(at, static_cast<float>(block % 11) / 5.0f - 1.0f, channel));
        events.push_back(ProcessorTest::ChannelPressureAt(at, static_cast<uint8_t>(block % 128), channel));
        events.push_back(ProcessorTest::PolyPressureAt(at, note, 100, channel));
        events.push_back(ProcessorTest::SlideAt(at, static_cast<uint8_t>(block % 128), channel));
    }
    return events;
}

} // namespace

TEST(AudioPathAllocation, VoiceHandlingAllocatesNothing)
{
    CLog::GetInstance();
    VoiceHarness harness;
    harness.mRecord = false;
    harness.Schedule(BusyScript(harness.GetBlockSize()));
    // Limiting on, with costs that postpone and probation some notes.
    harness.GetCpuLimiter().SetAllowedLoad(40.0f);
    harness.Clock().mElapsed = {200000, 60000, 20000};

    AllocationCounter allocations;
    for (uint32_t block = 0; block < 3000; ++block)
    {
        if (block % 500 == 0)
        {
            harness.SetPlayMode(block / 500 % 6);
            harness.SetAssignMode(static_cast<float>(block / 1000 % 2));
            harness.SetMpe(block / 750 % 2 != 0);
        }
        harness.RunBlock();
        harness.Glide().GlideOutput(block % 17);
    }
    EXPECT_EQ(0u, allocations.Count());
}

TEST(AudioPathAllocation, ModulationMatrixAllocatesNothing)
{
    Orvanta::Processor::ModulationsManager matrix;
    matrix.Prepare(48000.0f, 32);
    Orvanta::dsp::ProcessContext context{};
    context.mNumFrames = 32;

    AllocationCounter allocations;
    for (uint32_t block = 0; block < 500; ++block)
    {
        const uint32_t voice = block % 16;
        matrix.AddActiveVoice(voice);
        matrix.SetReferenceVoice(static_cast<int32_t>(voice));
        for (uint32_t source = 0; source < 13; ++source)
        {
            matrix.GetVoiceSourceBuffer(voice, source).mData[0] = static_cast<float>(block % 7) / 7.0f;
            matrix.GetSourceBuffer(source).mData[0] = static_cast<float>(block % 5) / 5.0f;
            matrix.MarkSourceDirty(source);
        }
        matrix.SetParameter((block * 37) % 8710, static_cast<float>(block % 9) / 9.0f);
        matrix.SetSourceMono(4, block % 2 == 0);
        matrix.SetDestinationIndependent(77 + block % 18, block % 3 == 0);
        matrix.RunBlock(context);
        if (block == 250)
            matrix.Prepare(44100.0f, 64);
    }
    EXPECT_EQ(0u, allocations.Count());
}

TEST(AudioPathAllocation, ModulatorSlotsAndRemapCurvesAllocateNothing)
{
    using Manager = Orvanta::engine::ModulatorSlotsManager<3, 16, Orvanta::Processor::ProductModulations>;
    using Slot = Manager::Slot;
    struct Listener : Orvanta::engine::ModulatorSlotListener
    {
        void OnStepValuesChanged(uint32_t) override {}
        void OnRandomValuesChanged(uint32_t) override {}
        void OnValuesRandomized(uint32_t) override {}
    } listener;
    Orvanta::Processor::ModulationsManager matrix;
    std::vector<uint32_t> active;
    active.reserve(16);
    Manager slots(&active, 10, 77, &listener, {"Modulator1", "Modulator2", "Modulator3"});
    slots.SetMatrix(&matrix);
    for (uint32_t s = 0; s < 3; ++s)
        slots.GetSlot(s).SetAvailableTypes({0, 1, 2, 3, 4});
    matrix.Prepare(48000.0f, 32);
    slots.Prepare(48000.0f, 32);
    Orvanta::engine::MidiRemapCurves<6, 1> curves;
    curves.Prepare(48000.0f, 32);
    std::vector<uint8_t> points(4 + 3 * 12, 0);
    points[0] = 3;
    Orvanta::dsp::ProcessContext context{};
    context.mNumFrames = 32;
    context.mTempo = 120.0f;
    context.mPlaying = 1;

    AllocationCounter allocations;
    for (uint32_t block = 0; block < 2000; ++block)
    {
        if (block % 40 == 0)
            for (uint32_t s = 0; s < 3; ++s)
            {
                const uint32_t own = 536 * s + 524;
                slots.SetParameterMapped(own + Slot::kOffOn, 1.0f);
                slots.SetParameterMapped(own + Slot::kType, static_cast<float>((block / 40 + s) % 5));
                slots.SetParameterMapped(own + Slot::kPlayMode, static_cast<float>(block / 120 % 3));
                slots.SetParameterMapped(own + Slot::kRandomRateType, static_cast<float>(block / 80 % 6));
                for (uint32_t reset = Slot::kFunctionResetSource; reset <= Slot::kEnvelopeResetSource; ++reset)
                    slots.SetParameterMapped(own + reset, static_cast<float>((block / 40 + reset + s) % 6));
            }
        const uint32_t voice = block % 16;
        if (block % 5 == 0)
        {
            if (active.size() < 16 && std::find(active.begin(), active.end(), voice) == active.end())
                active.insert(std::lower_bound(active.begin(), active.end(), voice), voice);
            slots.NoteOn(voice, static_cast<uint8_t>(40 + block % 50), 100, block % 3 == 0, block % 2 == 0);
        }
        if (block % 7 == 0)
            slots.NoteOff((block / 7) % 16);
        if (block % 9 == 0 && !active.empty())
            active.erase(active.begin());
        if (block % 100 == 0)
            slots.SetFunctionPoints(block / 100 % 3, points.data(), points.size());
        slots.RunBlock(context);
        matrix.RunBlock(context);
        curves.SetParameter(curves.GetSwitchId(block % 6), static_cast<float>(block % 2));
        curves.RunBlock(context);
        curves.SetCurvePoints(block % 6, points.data(), points.size());
        curves.VelocitySource(static_cast<uint8_t>(block % 128));
        curves.KeyboardSource(static_cast<uint8_t>(block % 128));
        curves.EnvelopeVelocity(static_cast<uint8_t>(block % 128));
    }
    EXPECT_EQ(0u, allocations.Count());
}

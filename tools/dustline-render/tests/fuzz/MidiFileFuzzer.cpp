// Reads arbitrary bytes as a Standard MIDI File: either a MidiFileError or a
// time-ordered list of well-formed channel messages.

#include "MidiFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        const Orvanta::RenderHost::MidiSequence sequence = Orvanta::RenderHost::ParseMidiFile({data, size});
        double previous = 0.0;
        for (const Orvanta::RenderHost::TimedMidiMessage& message : sequence.mMessages)
        {
            const bool wellFormed = message.mStatus >= 0x80 && message.mStatus < 0xF0 && message.mData1 < 0x80 &&
                                    message.mData2 < 0x80 && std::isfinite(message.mSeconds) &&
                                    message.mSeconds >= previous && message.mSeconds <= sequence.mEndSeconds;
            if (!wellFormed)
                __builtin_trap();
            previous = message.mSeconds;
        }
    }
    catch (const Orvanta::RenderHost::MidiFileError&)
    {
    }
    return 0;
}

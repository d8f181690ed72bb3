#include "BuiltInPhrase.h"

#include <algorithm>
#include <cstdint>

namespace Orvanta::RenderHost
{

namespace
{

struct PhraseNote
{
    double mStart;
    double mLength;
    uint8_t mNote;
    uint8_t mVelocity;
};

constexpr PhraseNote kNotes[] = {
    {0.00, 0.25, 60, 100}, {0.25, 0.25, 64, 90}, {0.50, 0.25, 67, 90}, {0.75, 0.25, 72, 100},
    {1.00, 1.00, 48, 90},  {1.00, 1.00, 60, 80}, {1.00, 1.00, 64, 80}, {1.00, 1.00, 67, 80},
};

} // namespace

MidiSequence BuiltInPhrase()
{
    MidiSequence sequence;
    for (const PhraseNote& note : kNotes)
    {
        sequence.mMessages.push_back({note.mStart, 0x90, note.mNote, note.mVelocity});
        sequence.mMessages.push_back({note.mStart + note.mLength, 0x80, note.mNote, 0});
        sequence.mEndSeconds = std::max(sequence.mEndSeconds, note.mStart + note.mLength);
    }
    // Note-offs before note-ons at the same time, so repeated notes restart.
    std::stable_sort(sequence.mMessages.begin(), sequence.mMessages.end(),
                     [](const TimedMidiMessage& a, const TimedMidiMessage& b) {
                         if (a.mSeconds != b.mSeconds)
                             return a.mSeconds < b.mSeconds;
                         return (a.mStatus & 0xF0) < (b.mStatus & 0xF0);
                     });
    return sequence;
}

} // namespace Orvanta::RenderHost

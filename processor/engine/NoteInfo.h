#pragma once
// The note record passed by value between the block loop, the voice manager
// and the processor's voice hooks.

#include <cstdint>

namespace Orvanta::engine
{

struct NoteInfo
{
    uint8_t note = 0;
    // Note-on velocity; the release velocity in note-off events and in a
    // released voice's record.
    uint8_t velocity = 0;
    uint8_t channel = 0;
    // 1 when a deferred note is submitted again.
    uint8_t retry = 0;
};

static_assert(sizeof(NoteInfo) == 4);

} // namespace Orvanta::engine

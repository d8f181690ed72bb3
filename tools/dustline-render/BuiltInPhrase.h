#pragma once
// The short phrase played when no MIDI file is given: a rising C major
// arpeggio in eighth notes at 120 beats per minute, then a held chord.

#include "MidiFile.h"

namespace Orvanta::RenderHost
{

MidiSequence BuiltInPhrase();

} // namespace Orvanta::RenderHost

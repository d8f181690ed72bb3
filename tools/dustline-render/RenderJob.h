#pragma once
// One run of the render host: load the DSP library, set the processor up,
// play the MIDI on a timeline of processing blocks and write the WAV file.

#include "MidiFile.h"
#include "ProcessorSession.h"
#include "RenderOptions.h"
#include "WavWriter.h"

#include <ostream>
#include <span>

namespace Orvanta::RenderHost
{

// Renders frames samples in processing blocks: the changes go into the first
// block, each message into the block that holds its time (at the block's
// start, as the processor takes all of a block's MIDI). Whole blocks are
// rendered and the signal is cut to frames.
StereoSignal RenderTimeline(ProcessorSession& session, std::span<const Processor::ParameterChange> firstBlockChanges,
                            const std::vector<TimedMidiMessage>& messages, uint64_t frames);

// The parameter changes that arm the processor as the plug-in does after a
// preset load: "PresetLoading" on, "Master Tune" and "VST3_PitchBend" at
// their centres, both engines' type, the built-in patch, the settings in
// order, "PresetLoading" off. Throws HostError naming any unknown parameter.
std::vector<Processor::ParameterChange> ArmingChanges(const ProcessorSession& session, const std::string& engine,
                                                      const std::vector<ParameterSetting>& settings);

// The whole run; messages for the user go to out and err. Returns the exit
// status: 0 done, 1 failed.
int RunRenderHost(const RenderOptions& options, std::ostream& out, std::ostream& err);

} // namespace Orvanta::RenderHost

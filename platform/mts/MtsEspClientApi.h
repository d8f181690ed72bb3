#pragma once
// Stands in for the MTS-ESP client library's C interface: the entry points a
// tuning client binds by name from LIBMTS at run time, with their signatures.

namespace Orvanta::Platform::MtsEsp
{

using RegisterClientFunction = void (*)();
using DeregisterClientFunction = void (*)();
using HasMasterFunction = bool (*)();
using ShouldFilterNoteFunction = bool (*)(char note, char channel);
using ShouldFilterNoteMultiChannelFunction = bool (*)(char note, char channel);
using GetTuningTableFunction = const double* (*)();
using GetMultiChannelTuningTableFunction = const double* (*)(char channel);
using UseMultiChannelTuningFunction = bool (*)(char channel);
using GetScaleNameFunction = const char* (*)();

inline constexpr const char* kRegisterClientName = "MTS_RegisterClient";
inline constexpr const char* kDeregisterClientName = "MTS_DeregisterClient";
inline constexpr const char* kHasMasterName = "MTS_HasMaster";
inline constexpr const char* kShouldFilterNoteName = "MTS_ShouldFilterNote";
inline constexpr const char* kShouldFilterNoteMultiChannelName = "MTS_ShouldFilterNoteMultiChannel";
inline constexpr const char* kGetTuningTableName = "MTS_GetTuningTable";
inline constexpr const char* kGetMultiChannelTuningTableName = "MTS_GetMultiChannelTuningTable";
inline constexpr const char* kUseMultiChannelTuningName = "MTS_UseMultiChannelTuning";
inline constexpr const char* kGetScaleNameName = "MTS_GetScaleName";

// Number of notes in a tuning table and of MIDI channels with their own table.
inline constexpr int kNoteCount = 128;
inline constexpr int kChannelCount = 16;

} // namespace Orvanta::Platform::MtsEsp

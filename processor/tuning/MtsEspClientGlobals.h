#pragma once
// The process-wide record shared by every microtuning client: the entry points
// bound from LIBMTS, the reciprocal equal-tempered frequencies and the master's
// tuning tables. Set up on first use, read-only until released.

#include "platform/mts/MtsEspClientApi.h"
#include "platform/win32/LibraryLoader.h"

namespace Orvanta::tuning
{

struct MtsEspClientGlobals
{
    // Each entry is null when LIBMTS or that function is missing.
    Platform::MtsEsp::RegisterClientFunction MTS_RegisterClient;
    Platform::MtsEsp::DeregisterClientFunction MTS_DeregisterClient;
    Platform::MtsEsp::HasMasterFunction MTS_HasMaster;
    Platform::MtsEsp::ShouldFilterNoteFunction MTS_ShouldFilterNote;
    Platform::MtsEsp::ShouldFilterNoteMultiChannelFunction MTS_ShouldFilterNoteMultiChannel;
    Platform::MtsEsp::GetTuningTableFunction MTS_GetTuningTable;
    Platform::MtsEsp::GetMultiChannelTuningTableFunction MTS_GetMultiChannelTuningTable;
    Platform::MtsEsp::UseMultiChannelTuningFunction MTS_UseMultiChannelTuning;

    // Entry n: 1 / (440 * 2^((n - 69) / 12)), the period of note n in seconds.
    double mReciprocal12Tet[Platform::MtsEsp::kNoteCount];
    // Tables owned by LIBMTS; their entries change whenever the master's do.
    const double* mMasterTuningTable;
    const double* mChannelTuningTables[Platform::MtsEsp::kChannelCount];
    Platform::LibraryHandle mLibraryHandle;
};

namespace detail
{
extern MtsEspClientGlobals gMtsEspClientGlobals;
}

// Read without a lock: valid while a client is registered.
inline const MtsEspClientGlobals& GetMtsEspClientGlobals()
{
    return detail::gMtsEspClientGlobals;
}

// Fills the record and loads LIBMTS once (again only after a release); safe to
// call from several threads. Never runs while the DSP library is being loaded.
void SetUpMtsEspClientGlobals();

// Frees LIBMTS and clears the record so that a later set-up starts afresh;
// while clients are registered the release waits for the last one to go.
void ReleaseMtsEspClientGlobals();

// Client bookkeeping for the client's registration: attaching sets the record
// up when needed; detaching the last client completes a waiting release.
void AttachMtsEspClient();
void DetachMtsEspClient();

} // namespace Orvanta::tuning

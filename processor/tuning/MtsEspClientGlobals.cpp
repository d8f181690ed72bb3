#include "tuning/MtsEspClientGlobals.h"

#include "platform/win32/KnownFolders.h"

#include <cmath>
#include <mutex>
#include <string>

namespace Orvanta::tuning
{

namespace detail
{
// Zero-filled at load: no work happens during the library's initialisation.
constinit MtsEspClientGlobals gMtsEspClientGlobals{};
}

namespace
{

using namespace Platform::MtsEsp;

struct SetUpState
{
    std::mutex mMutex;
    bool mSetUp = false;
    bool mReleaseWaiting = false;
    int mClientCount = 0;
};

constinit SetUpState gSetUpState;

template <typename Function>
void Bind(Function& entry, const char* name)
{
    entry = reinterpret_cast<Function>(Platform::GetLibrarySymbol(detail::gMtsEspClientGlobals.mLibraryHandle, name));
}

// Loads LIBMTS from the common program-files folder and binds its entry points;
// a missing folder, library or function leaves the entry null.
void LoadMtsEspLibrary()
{
    MtsEspClientGlobals& globals = detail::gMtsEspClientGlobals;
    const auto folder = Platform::GetKnownFolder(Platform::KnownFolder::ProgramFilesCommon);
    if (!folder)
        return;

    std::string errorText;
    globals.mLibraryHandle = Platform::LoadLibraryByWindowsPath(*folder + "/MTS-ESP/LIBMTS.dll", errorText);
    if (!globals.mLibraryHandle)
        return;

    Bind(globals.MTS_RegisterClient, kRegisterClientName);
    Bind(globals.MTS_DeregisterClient, kDeregisterClientName);
    Bind(globals.MTS_HasMaster, kHasMasterName);
    Bind(globals.MTS_ShouldFilterNote, kShouldFilterNoteName);
    Bind(globals.MTS_ShouldFilterNoteMultiChannel, kShouldFilterNoteMultiChannelName);
    Bind(globals.MTS_GetTuningTable, kGetTuningTableName);
    Bind(globals.MTS_GetMultiChannelTuningTable, kGetMultiChannelTuningTableName);
    Bind(globals.MTS_UseMultiChannelTuning, kUseMultiChannelTuningName);
}

void SetUpLocked(SetUpState& state)
{
    if (state.mSetUp)
        return;
    MtsEspClientGlobals& globals = detail::gMtsEspClientGlobals;

    for (int n = 0; n < kNoteCount; ++n)
        globals.mReciprocal12Tet[n] = std::pow(2.0, (n - 69) * -0.08333333333333333) * 0.0022727272727272726;

    LoadMtsEspLibrary();

    if (globals.MTS_GetTuningTable)
        globals.mMasterTuningTable = globals.MTS_GetTuningTable();
    for (int channel = 0; channel < kChannelCount; ++channel)
        globals.mChannelTuningTables[channel] = globals.MTS_GetMultiChannelTuningTable
                                                    ? globals.MTS_GetMultiChannelTuningTable(static_cast<char>(channel))
                                                    : nullptr;
    state.mSetUp = true;
}

void ReleaseLocked(SetUpState& state)
{
    state.mReleaseWaiting = false;
    if (!state.mSetUp)
        return;
    MtsEspClientGlobals& globals = detail::gMtsEspClientGlobals;
    Platform::FreeLibraryHandle(globals.mLibraryHandle);
    // The entry points and tables pointed into the freed library.
    globals = MtsEspClientGlobals{};
    state.mSetUp = false;
}

} // namespace

void SetUpMtsEspClientGlobals()
{
    SetUpState& state = gSetUpState;
    std::lock_guard lock(state.mMutex);
    SetUpLocked(state);
}

void ReleaseMtsEspClientGlobals()
{
    SetUpState& state = gSetUpState;
    std::lock_guard lock(state.mMutex);
    if (state.mClientCount > 0)
        state.mReleaseWaiting = true;
    else
        ReleaseLocked(state);
}

void AttachMtsEspClient()
{
    SetUpState& state = gSetUpState;
    std::lock_guard lock(state.mMutex);
    SetUpLocked(state);
    ++state.mClientCount;
}

void DetachMtsEspClient()
{
    SetUpState& state = gSetUpState;
    std::lock_guard lock(state.mMutex);
    if (state.mClientCount > 0)
        --state.mClientCount;
    if (state.mClientCount == 0 && state.mReleaseWaiting)
        ReleaseLocked(state);
}

} // namespace Orvanta::tuning

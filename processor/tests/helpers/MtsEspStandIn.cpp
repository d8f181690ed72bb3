// A tuning master for the tests: serves the microtuning library's entry points
// from tables the tests set through the MtsStandIn_ functions.

#include "platform/mts/MtsEspClientApi.h"

#include <atomic>
#include <cmath>
#include <type_traits>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

using namespace Orvanta::Platform::MtsEsp;

struct MasterState
{
    bool mHasMaster = false;
    double mTable[kNoteCount] = {};
    double mChannelTables[kChannelCount][kNoteCount] = {};
    bool mChannelTableMissing[kChannelCount] = {};
    bool mMultiChannel[kChannelCount] = {};
    bool mFiltered[kNoteCount] = {};
    bool mChannelFiltered[kChannelCount][kNoteCount] = {};
};

MasterState gState;
std::atomic<int> gClientCount{0};

double EqualTempered(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

[[maybe_unused]] int ChannelIndex(char channel)
{
    return static_cast<unsigned char>(channel) & 15;
}

int NoteIndex(char note)
{
    return static_cast<unsigned char>(note) & 127;
}

} // namespace

STAND_IN_EXPORT void MTS_RegisterClient()
{
    ++gClientCount;
}

STAND_IN_EXPORT void MTS_DeregisterClient()
{
    --gClientCount;
}

STAND_IN_EXPORT bool MTS_HasMaster()
{
    return gState.mHasMaster;
}

STAND_IN_EXPORT bool MTS_ShouldFilterNote(char note, char)
{
    return gState.mFiltered[NoteIndex(note)];
}

#ifndef MTS_STAND_IN_WITHOUT_TABLE
STAND_IN_EXPORT const double* MTS_GetTuningTable()
{
    return gState.mTable;
}
static_assert(std::is_same_v<decltype(&MTS_GetTuningTable), GetTuningTableFunction>);
#endif

#ifndef MTS_STAND_IN_WITHOUT_CHANNELS
STAND_IN_EXPORT bool MTS_ShouldFilterNoteMultiChannel(char note, char channel)
{
    return gState.mChannelFiltered[ChannelIndex(channel)][NoteIndex(note)];
}

STAND_IN_EXPORT const double* MTS_GetMultiChannelTuningTable(char channel)
{
    const int c = ChannelIndex(channel);
    return gState.mChannelTableMissing[c] ? nullptr : gState.mChannelTables[c];
}

STAND_IN_EXPORT bool MTS_UseMultiChannelTuning(char channel)
{
    return gState.mMultiChannel[ChannelIndex(channel)];
}

static_assert(std::is_same_v<decltype(&MTS_ShouldFilterNoteMultiChannel), ShouldFilterNoteMultiChannelFunction>);
static_assert(std::is_same_v<decltype(&MTS_GetMultiChannelTuningTable), GetMultiChannelTuningTableFunction>);
static_assert(std::is_same_v<decltype(&MTS_UseMultiChannelTuning), UseMultiChannelTuningFunction>);
#endif

STAND_IN_EXPORT const char* MTS_GetScaleName()
{
    return "Stand-in";
}

static_assert(std::is_same_v<decltype(&MTS_RegisterClient), RegisterClientFunction>);
static_assert(std::is_same_v<decltype(&MTS_DeregisterClient), DeregisterClientFunction>);
static_assert(std::is_same_v<decltype(&MTS_HasMaster), HasMasterFunction>);
static_assert(std::is_same_v<decltype(&MTS_ShouldFilterNote), ShouldFilterNoteFunction>);
static_assert(std::is_same_v<decltype(&MTS_GetScaleName), GetScaleNameFunction>);

// Test controls. A channel of -1 addresses the global table and filter.

STAND_IN_EXPORT void MtsStandIn_Reset()
{
    gState = MasterState{};
    for (int n = 0; n < kNoteCount; ++n)
    {
        gState.mTable[n] = EqualTempered(n);
        for (auto& table : gState.mChannelTables)
            table[n] = EqualTempered(n);
    }
}

STAND_IN_EXPORT void MtsStandIn_SetMaster(bool present)
{
    gState.mHasMaster = present;
}

STAND_IN_EXPORT void MtsStandIn_SetFrequency(int channel, int note, double frequency)
{
    (channel < 0 ? gState.mTable : gState.mChannelTables[channel])[note] = frequency;
}

STAND_IN_EXPORT void MtsStandIn_SetMultiChannel(int channel, bool used)
{
    gState.mMultiChannel[channel] = used;
}

STAND_IN_EXPORT void MtsStandIn_SetChannelTableMissing(int channel, bool missing)
{
    gState.mChannelTableMissing[channel] = missing;
}

STAND_IN_EXPORT void MtsStandIn_SetFiltered(int channel, int note, bool filtered)
{
    (channel < 0 ? gState.mFiltered : gState.mChannelFiltered[channel])[note] = filtered;
}

STAND_IN_EXPORT int MtsStandIn_ClientCount()
{
    return gClientCount;
}

#include "tuning/MtsEspClient.h"

#include "tuning/MtsEspClientGlobals.h"

#include <cmath>
#include <cstring>

namespace Orvanta::tuning
{

namespace
{

constexpr double kSemitonesPerLogUnit = 17.312340490667562; // 12 / ln 2

bool MasterPresent(const MtsEspClientGlobals& globals)
{
    return globals.mMasterTuningTable && globals.MTS_HasMaster && globals.MTS_HasMaster();
}

// Recomputes the logarithm only when the frequency of the note has changed.
double CachedSemitones(MtsEspRetuningCacheEntry& entry, double frequency, int note)
{
    // A master frequency that is no pitch keeps the note in equal temperament.
    if (!(frequency > 0.0) || !std::isfinite(frequency))
        return 0.0;

    if (frequency == entry.mFrequency)
    {
        if (entry.mFlags & MtsEspRetuningCacheEntry::kSemitonesValid)
            return entry.mSemitones;
        if (entry.mFlags & MtsEspRetuningCacheEntry::kRatioValid)
        {
            entry.mSemitones = std::log(entry.mRatio) * kSemitonesPerLogUnit;
            entry.mFlags |= MtsEspRetuningCacheEntry::kSemitonesValid;
            return entry.mSemitones;
        }
    }
    entry.mFrequency = frequency;
    entry.mRatio = frequency * GetMtsEspClientGlobals().mReciprocal12Tet[note];
    entry.mSemitones = std::log(entry.mRatio) * kSemitonesPerLogUnit;
    entry.mFlags = MtsEspRetuningCacheEntry::kRatioValid | MtsEspRetuningCacheEntry::kSemitonesValid;
    return entry.mSemitones;
}

} // namespace

MtsEspClient* RegisterMtsEspClient(MtsEspClient* client)
{
    if (!client)
        return nullptr;

    AttachMtsEspClient();

    std::strncpy(client->mScaleName, "12-TET", MtsEspClient::kScaleNameSize - 1);
    client->mScaleName[MtsEspClient::kScaleNameSize - 1] = '\0';
    client->mFilterQueried = 0;
    client->mFilterChannelValid = 0;
    client->mRetuneChannelValid = 0;
    client->mRetuningQueried = 0;
    client->mOwnTableValid = 0;

    for (int n = 0; n < MtsEspClient::kNoteCount; ++n)
    {
        const double frequency = std::pow(2.0, (n - 69) * (1.0 / 12.0)) * 440.0;
        client->mOwnTuningTable[n] = frequency;
        const MtsEspRetuningCacheEntry unset{0, frequency, 0.0, 0.0};
        client->mMasterCache[n] = unset;
        client->mOwnCache[n] = unset;
        for (auto& channelCache : client->mChannelCache)
            channelCache[n] = unset;
    }

    if (const auto registerClient = GetMtsEspClientGlobals().MTS_RegisterClient)
        registerClient();
    return client;
}

void DeregisterMtsEspClient(MtsEspClient* client)
{
    if (!client)
        return;
    if (const auto deregisterClient = GetMtsEspClientGlobals().MTS_DeregisterClient)
        deregisterClient();
    delete client;
    DetachMtsEspClient();
}

double MtsEspNoteRetuning(MtsEspClient* client, uint8_t note, uint8_t channel)
{
    if (!client)
        return 0.0;

    client->mRetuningQueried = 1;
    client->mRetuneChannelValid = channel < MtsEspClient::kChannelCount;
    const int n = note & 127;
    const int c = channel & 15;

    const MtsEspClientGlobals& globals = GetMtsEspClientGlobals();
    if (MasterPresent(globals))
    {
        const bool channelModeApplies = (!client->mFilterQueried || client->mFilterChannelValid)
                                        && client->mRetuneChannelValid;
        if (channelModeApplies && globals.MTS_UseMultiChannelTuning
            && globals.MTS_UseMultiChannelTuning(static_cast<char>(channel)) && globals.mChannelTuningTables[c])
            return CachedSemitones(client->mChannelCache[c][n], globals.mChannelTuningTables[c][n], n);
        return CachedSemitones(client->mMasterCache[n], globals.mMasterTuningTable[n], n);
    }

    if (!client->mOwnTableValid)
        return 0.0;
    return CachedSemitones(client->mOwnCache[n], client->mOwnTuningTable[n], n);
}

bool MtsEspShouldFilterNote(MtsEspClient* client, uint8_t note, uint8_t channel)
{
    if (!client)
        return false;

    const bool channelValid = channel < MtsEspClient::kChannelCount;
    client->mFilterQueried = 1;
    client->mFilterChannelValid = channelValid;
    if (!client->mRetuningQueried)
        client->mRetuneChannelValid = channelValid;

    const MtsEspClientGlobals& globals = GetMtsEspClientGlobals();
    if (!MasterPresent(globals))
        return false;

    const char noteByte = static_cast<char>(note & 127);
    const char channelByte = static_cast<char>(channel);
    if (client->mFilterChannelValid && client->mRetuneChannelValid && globals.MTS_UseMultiChannelTuning
        && globals.MTS_UseMultiChannelTuning(channelByte))
        return globals.MTS_ShouldFilterNoteMultiChannel
                   && globals.MTS_ShouldFilterNoteMultiChannel(noteByte, channelByte);
    return globals.MTS_ShouldFilterNote && globals.MTS_ShouldFilterNote(noteByte, channelByte);
}

bool MtsEspHasMaster()
{
    return MasterPresent(GetMtsEspClientGlobals());
}

} // namespace Orvanta::tuning

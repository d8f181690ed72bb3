#pragma once
// The processor's microtuning client: retuning of notes in semitones and the
// master's note filter, answered from LIBMTS's tables with per-note caches.

#include "platform/mts/MtsEspClientApi.h"

#include <cstdint>

namespace Orvanta::tuning
{

struct MtsEspRetuningCacheEntry
{
    static constexpr uint32_t kRatioValid = 1;
    static constexpr uint32_t kSemitonesValid = 2;

    uint32_t mFlags;
    double mFrequency;
    double mRatio;
    double mSemitones;
};

struct MtsEspClient
{
    static constexpr int kNoteCount = Platform::MtsEsp::kNoteCount;
    static constexpr int kChannelCount = Platform::MtsEsp::kChannelCount;
    static constexpr int kScaleNameSize = 64;

    double mOwnTuningTable[kNoteCount];
    MtsEspRetuningCacheEntry mMasterCache[kNoteCount];
    MtsEspRetuningCacheEntry mOwnCache[kNoteCount];
    MtsEspRetuningCacheEntry mChannelCache[kChannelCount][kNoteCount];
    char mScaleName[kScaleNameSize];

    uint8_t mFilterQueried;
    uint8_t mFilterChannelValid;
    uint8_t mRetuneChannelValid;
    uint8_t mRetuningQueried;
    uint8_t mOwnTableValid;
};

// Prepares a client the caller has allocated with new and announces it to
// LIBMTS; the first client loads LIBMTS. Not for the audio thread.
MtsEspClient* RegisterMtsEspClient(MtsEspClient* client);

// Withdraws the client from LIBMTS and deletes it (null does nothing).
void DeregisterMtsEspClient(MtsEspClient* client);

// Audio thread: no lock, no allocation. The semitones to add to the note's
// equal-tempered pitch; 0 without a master.
double MtsEspNoteRetuning(MtsEspClient* client, uint8_t note, uint8_t channel);

// Audio thread: true when the master asks to ignore the note.
bool MtsEspShouldFilterNote(MtsEspClient* client, uint8_t note, uint8_t channel);

// True while LIBMTS offers a tuning table and reports a master.
bool MtsEspHasMaster();

} // namespace Orvanta::tuning

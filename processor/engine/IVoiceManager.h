#pragma once
// Voice allocation for a polyphonic synth: turns note-on and note-off events
// into voice starts, releases and fast fade-outs, keeps the held keys and the
// sustain pedal, steals voices when none is free, queues a note on a voice
// that fades out, and asks the embedded CPU-usage limiter whether a note may
// start. It does no audio work: the owner implements the voice hooks and
// renders the voices listed in mActiveVoices. Audio thread only, no locks; the
// lists are reserved at construction and never grow past their capacity.

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"
#include "engine/CpuUsageLimiter.h"
#include "engine/NoteInfo.h"
#include "tuning/MtsEspClient.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Orvanta::engine
{

template <typename Note>
struct VoiceInfoT
{
    Note note{};
    uint8_t active = 0;
    // mBlockCount when the voice was last begun; all ones when never begun.
    uint64_t startBlock = UINT64_MAX;
    uint8_t released = 0;
    uint8_t stolen = 0;
    // Survives the end of the voice; 255 when none.
    uint8_t lastNote = 255;
};

// The operations of a voice manager in slot order; the owner implements the
// voice hooks.
class IVoiceManagerBase
{
public:
    struct StealChoice
    {
        uint32_t mVoice;
        uint64_t mPriority;
    };

    virtual ~IVoiceManagerBase() = default;

    virtual void StealVoice(uint32_t voice) = 0;
    virtual StealChoice FindVoiceToSteal() = 0;
    virtual uint32_t GetActiveVoiceCount() = 0;
    virtual uint32_t GetPlayingVoiceCount() = 0;
    virtual uint32_t GetWaitingNoteCount() = 0;
    // Owner: start the voice, or with legato move it to the new note without
    // retriggering.
    virtual void OnStartVoice(uint32_t voice, NoteInfo note, bool legato) = 0;
    // Owner: true once the voice is silent.
    virtual bool IsVoiceFinished(uint32_t voice) = 0;
    // Owner: note-off of the voice's modules.
    virtual void OnReleaseVoice(uint32_t voice) = 0;
    // Owner: the microtuning client that may filter notes; none here.
    virtual tuning::MtsEspClient* GetTuningClient() { return nullptr; }
    // Owner: fast fade-out of the voice.
    virtual void OnFadeOutVoice(uint32_t voice) = 0;
    // Owner: the voice has become free.
    virtual void OnVoiceEnded(uint32_t) {}
    virtual void Reset() = 0;
    virtual void NoteOn(NoteInfo note) = 0;
    virtual void PolyNoteOn(NoteInfo note) = 0;
    virtual void MonoNoteOn(NoteInfo note) = 0;
    virtual void StealAndStart(NoteInfo note) = 0;
    virtual void NoteOff(NoteInfo note) = 0;
    virtual void PolyNoteOff(NoteInfo note) = 0;
    virtual void MonoNoteOff(NoteInfo note) = 0;
    virtual void BeginVoice(uint32_t voice, NoteInfo note, bool legato) = 0;
    virtual void BeginVoiceRotating(uint32_t voice, NoteInfo note, bool legato) = 0;
    virtual void ReleaseVoice(uint32_t voice) = 0;
    virtual void UpdateVoices() = 0;
    virtual void StealVoices(uint32_t count) = 0;
};

// VoicesPerNote: every note uses exactly one voice.
template <uint32_t N, typename VoiceInfo, uint32_t VoicesPerNote>
class IVoiceManager : public IVoiceManagerBase, public CpuUsageLimiter::Target
{
    static_assert(VoicesPerNote == 1);
    static_assert(N > 0 && N < 255);

public:
    static constexpr uint32_t kVoiceCount = N;
    static constexpr uint32_t kNoteCount = 128;
    static constexpr uint32_t kHeldNoteCapacity = 128;
    static constexpr uint32_t kDeferredCapacity = 16;
    static constexpr uint64_t kHeldStealOffset = uint64_t{1} << 51;
    static constexpr uint32_t kPlayModeCount = 6;

    struct QueuedNote
    {
        NoteInfo note{};
        uint8_t flag = 0;
    };

    IVoiceManager()
    {
        mActiveVoices.reserve(N);
        mVoiceList.reserve(N);
        mDeferredNotes.reserve(kDeferredCapacity);
        mProbationVoices.reserve(N);
        for (uint32_t v = 0; v < N; ++v)
            mVoiceList.push_back(v);
        mCpuLimiter.SetTarget(this);
    }

    IVoiceManager(const IVoiceManager&) = delete;
    IVoiceManager& operator=(const IVoiceManager&) = delete;

    // --- Block protocol (owner) ---

    // Start of a block: the age stamp advances and the voices started on
    // probation in the last block join the rendered voices. A probation voice
    // whose key is already up joins them as well, so that it finishes and is
    // freed like any other; it is released here unless that already happened
    // or the sustain pedal holds it.
    void BeginBlock()
    {
        ++mBlockCount;
        for (const uint32_t voice : mProbationVoices)
        {
            InsertActiveVoice(voice);
            VoiceInfo& record = mVoices[voice];
            if (KeyDownCount(record.note.note) == 0 && !mSustain && record.active && !record.released &&
                !record.stolen)
                ReleaseVoice(voice);
        }
        mProbationVoices.clear();
    }

    // One MIDI channel event; only note-on and note-off are handled. Data bytes
    // above 127 are not MIDI: the event is refused.
    void HandleNoteEvent(uint8_t status, uint8_t data1, uint8_t data2)
    {
        const uint8_t kind = status & 0xF0;
        if (kind != 0x80 && kind != 0x90)
            return;
        if (data1 >= kNoteCount || data2 >= 128)
        {
            ORV_LOG("audio_engine", CLog::kWarning, "IVoiceManager::HandleNoteEvent: refused event ",
                    static_cast<uint32_t>(status), " ", static_cast<uint32_t>(data1), " ",
                    static_cast<uint32_t>(data2));
            return;
        }
        NoteInfo info{data1, data2, static_cast<uint8_t>(status & 0x0F), 0};
        if (kind == 0x90 && data2 > 0)
        {
            if (tuning::MtsEspClient* client = GetTuningClient())
                if (tuning::MtsEspShouldFilterNote(client, info.note, info.channel))
                    return;
            if (FindHeldNote(info.note) < 0 && mHeldNoteCount < kHeldNoteCapacity)
                mHeldNotes[mHeldNoteCount++] = info;
            uint8_t& count = mKeyDownCount[info.note];
            if ((!mMono || count == 0) && count < UINT8_MAX)
                ++count;
            NoteOn(info);
            return;
        }
        if (mKeyDownCount[info.note] > 0)
            --mKeyDownCount[info.note];
        if (mSustain)
            return;
        RemoveHeldNote(FindHeldNote(info.note));
        NoteOff(info);
    }

    void SetSustain(bool down)
    {
        mSustain = down ? 1 : 0;
        if (down)
            return;
        uint64_t index = 0;
        while (index < mHeldNoteCount)
        {
            const NoteInfo entry = mHeldNotes[index];
            uint32_t count = 0;
            bool queued = false;
            for (const uint32_t voice : mActiveVoices)
            {
                if (mVoices[voice].note.note == entry.note && !mVoices[voice].released)
                    ++count;
                if (mQueuedNotes[voice].flag && mQueuedNotes[voice].note.note == entry.note)
                    queued = true;
            }
            const bool keyDown = mKeyDownCount[entry.note] > 0;
            if (keyDown && count > 0 && !queued)
                --count;
            for (uint32_t i = 0; i < count; ++i)
                NoteOff(NoteInfo{entry.note, 0, entry.channel, 0});
            if (keyDown)
                ++index;
            else
                RemoveHeldNote(static_cast<int64_t>(index));
        }
    }

    // Play mode step 0..5: polyphony 1, 1, 4, 8, 12, 16; step 0 mono with
    // retrigger, step 1 mono legato. Larger steps count as the last one.
    void SetPlayMode(uint32_t step)
    {
        static constexpr uint32_t kPolyphony[kPlayModeCount] = {1, 1, 4, 8, 12, 16};
        step = std::min(step, kPlayModeCount - 1);
        const uint32_t polyphony = std::min(kPolyphony[step], N);
        const bool mono = polyphony == 1;

        mVoiceList.clear();
        for (uint32_t v = 0; v < polyphony; ++v)
            mVoiceList.push_back(v);
        if (polyphony < mPolyphony)
        {
            if (mNextVoice >= polyphony)
                mNextVoice = 0;
            ForEachActiveSnapshot([&](uint32_t voice) {
                if (voice >= polyphony)
                    StealVoice(voice);
            });
            // A probation voice beyond the new count fades out and is watched
            // until it has finished, so that it is freed.
            for (size_t i = 0; i < mProbationVoices.size();)
            {
                const uint32_t voice = mProbationVoices[i];
                if (voice < polyphony)
                {
                    ++i;
                    continue;
                }
                mProbationVoices.erase(mProbationVoices.begin() + static_cast<std::ptrdiff_t>(i));
                StealVoice(voice);
                InsertActiveVoice(voice);
            }
        }
        if (!mMono && mono)
        {
            ForEachActiveSnapshot([&](uint32_t voice) { StealVoice(voice); });
            for (QueuedNote& queued : mQueuedNotes)
                queued.flag = 0;
        }
        mPolyphony = polyphony;
        mMono = mono ? 1 : 0;
        mLegato = step == 1 ? 1 : 0;
    }

    // Assign mode step 0 reuses the voice of a repeated note; step 1 rotates.
    void SetAssignMode(float value) { mReuseSameNote = value <= 0.5f ? 1 : 0; }

    // --- Voice manager operations ---

    void StealVoice(uint32_t voice) override
    {
        if (voice >= N)
            return;
        OnFadeOutVoice(voice);
        mVoices[voice].stolen = 1;
    }

    StealChoice FindVoiceToSteal() override
    {
        int32_t released = -1;
        int32_t held = -1;
        for (uint32_t v = 0; v < mPolyphony && v < N; ++v)
        {
            const VoiceInfo& record = mVoices[v];
            if (!record.active || record.stolen || mQueuedNotes[v].flag)
                continue;
            int32_t& best = record.released ? released : held;
            if (best < 0 || record.startBlock < mVoices[best].startBlock)
                best = static_cast<int32_t>(v);
        }
        if (released >= 0)
            return {static_cast<uint32_t>(released), mVoices[released].startBlock};
        if (held >= 0)
            return {static_cast<uint32_t>(held), mVoices[held].startBlock + kHeldStealOffset};
        return {0, UINT64_MAX};
    }

    uint32_t GetActiveVoiceCount() override { return static_cast<uint32_t>(mActiveVoices.size()); }
    uint32_t GetPlayingVoiceCount() override
    {
        return static_cast<uint32_t>(mActiveVoices.size() + mProbationVoices.size());
    }
    uint32_t GetWaitingNoteCount() override
    {
        uint32_t count = 0;
        for (const QueuedNote& queued : mQueuedNotes)
            count += queued.flag ? 1 : 0;
        return count + static_cast<uint32_t>(mDeferredNotes.size());
    }

    void Reset() override
    {
        mActiveVoices.clear();
        mNextVoice = 0;
        for (VoiceInfo& record : mVoices)
            record = VoiceInfo{};
        for (QueuedNote& queued : mQueuedNotes)
            queued.flag = 0;
    }

    void NoteOn(NoteInfo note) override
    {
        if (!IsValidNote(note))
            return;
        if (mMono)
            MonoNoteOn(note);
        else
            PolyNoteOn(note);
    }

    void PolyNoteOn(NoteInfo note) override
    {
        const uint32_t polyphony = std::min(mPolyphony, N);
        if (mReuseSameNote)
        {
            for (uint32_t v = 0; v < polyphony; ++v)
            {
                const VoiceInfo& record = mVoices[v];
                if (record.active && record.note.note == note.note && !record.stolen)
                {
                    FadeOutAndQueue(v, note);
                    return;
                }
            }
        }
        const uint32_t verdict = mCpuLimiter.Evaluate(mReuseSameNote ? note.retry != 0 : false);
        int32_t chosen = -1;
        if (mReuseSameNote && verdict == CpuUsageLimiter::kStartNow)
        {
            for (uint32_t v = 0; v < polyphony; ++v)
            {
                if (!mVoices[v].active && mVoices[v].lastNote == note.note)
                {
                    chosen = static_cast<int32_t>(v);
                    --mNextVoice;
                    break;
                }
            }
        }
        if (chosen < 0 && verdict != CpuUsageLimiter::kDoNotStart)
        {
            for (uint32_t i = 0; i < polyphony; ++i)
            {
                const uint32_t v = (mNextVoice + i) % polyphony;
                if (!mVoices[v].active)
                {
                    chosen = static_cast<int32_t>(v);
                    break;
                }
            }
        }
        if (chosen >= 0)
        {
            StartWithVerdict(verdict, static_cast<uint32_t>(chosen), note);
            return;
        }
        StealAndStart(note);
    }

    void MonoNoteOn(NoteInfo note) override
    {
        const VoiceInfo& record = mVoices[0];
        if (!record.active)
        {
            BeginVoiceRotating(0, note, false);
            return;
        }
        if (!record.released)
        {
            if (mLegato)
                BeginVoiceRotating(0, note, true);
            else
                FadeOutAndQueue(0, note);
            return;
        }
        if (IsVoiceFinished(0))
        {
            BeginVoice(0, note, false);
            ++mNextVoice;
        }
        else
            FadeOutAndQueue(0, note);
    }

    void StealAndStart(NoteInfo note) override
    {
        const StealChoice choice = FindVoiceToSteal();
        FadeOutAndQueue(choice.mVoice, note);
    }

    void NoteOff(NoteInfo note) override
    {
        if (!IsValidNote(note))
            return;
        if (mMono)
            MonoNoteOff(note);
        else
            PolyNoteOff(note);
    }

    void PolyNoteOff(NoteInfo note) override
    {
        for (uint32_t v = 0; v < N; ++v)
        {
            VoiceInfo& record = mVoices[v];
            if (record.note.note == note.note && record.active && !record.released && !record.stolen)
            {
                record.note.velocity = note.velocity;
                ReleaseVoice(v);
                return;
            }
        }
        for (QueuedNote& queued : mQueuedNotes)
        {
            if (queued.flag && queued.note.note == note.note)
            {
                queued.flag = 0;
                return;
            }
        }
    }

    void MonoNoteOff(NoteInfo note) override
    {
        VoiceInfo& record = mVoices[0];
        if (record.note.note != note.note || !record.active || record.released)
            return;
        if (AnyKeyDown() && mHeldNoteCount > 0)
        {
            const NoteInfo entry = mHeldNotes[mHeldNoteCount - 1];
            record.note = entry;
            if (mLegato)
                OnStartVoice(0, entry, true);
            else
                FadeOutAndQueue(0, entry);
            return;
        }
        record.note.velocity = note.velocity;
        ReleaseVoice(0);
    }

    void BeginVoice(uint32_t voice, NoteInfo note, bool legato) override
    {
        if (voice >= N)
            return;
        VoiceInfo& record = mVoices[voice];
        record.note = note;
        record.active = 1;
        record.startBlock = mBlockCount;
        record.released = 0;
        record.stolen = 0;
        record.lastNote = note.note;
        mQueuedNotes[voice].flag = 0;
        if (!legato)
            InsertActiveVoice(voice);
        OnStartVoice(voice, note, legato);
    }

    void BeginVoiceRotating(uint32_t voice, NoteInfo note, bool legato) override
    {
        BeginVoice(voice, note, legato);
        ++mNextVoice;
    }

    void ReleaseVoice(uint32_t voice) override
    {
        if (voice >= N)
            return;
        OnReleaseVoice(voice);
        mVoices[voice].released = 1;
    }

    void UpdateVoices() override
    {
        const size_t deferredAtEntry = mDeferredNotes.size();
        ForEachActiveSnapshot([&](uint32_t voice) { UpdateVoice(voice); });
        for (size_t i = 0; i < deferredAtEntry && !mDeferredNotes.empty(); ++i)
        {
            NoteInfo note = mDeferredNotes.front();
            mDeferredNotes.erase(mDeferredNotes.begin());
            if (KeyDownCount(note.note) == 0)
                continue;
            note.retry = 1;
            NoteOn(note);
        }
    }

    void StealVoices(uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const StealChoice choice = FindVoiceToSteal();
            OnFadeOutVoice(choice.mVoice);
            mVoices[choice.mVoice].stolen = 1;
        }
    }

    // --- CpuUsageLimiter::Target (the stopping count is the owner's) ---

    uint32_t GetProcessedVoiceCount() override { return GetActiveVoiceCount(); }
    uint32_t GetSoundingVoiceCount() override { return GetPlayingVoiceCount(); }
    uint32_t GetWaitingVoiceCount() override { return GetWaitingNoteCount(); }

    // --- State for the owner and for tests ---

    const VoiceInfo& GetVoice(uint32_t voice) const { return mVoices[voice]; }
    const QueuedNote& GetQueuedNote(uint32_t voice) const { return mQueuedNotes[voice]; }
    const std::vector<uint32_t>& GetActiveVoices() const { return mActiveVoices; }
    const std::vector<uint32_t>& GetProbationVoices() const { return mProbationVoices; }
    const std::vector<NoteInfo>& GetDeferredNotes() const { return mDeferredNotes; }
    const std::vector<uint32_t>& GetVoiceList() const { return mVoiceList; }
    uint64_t GetHeldNoteCount() const { return mHeldNoteCount; }
    const NoteInfo& GetHeldNote(uint64_t index) const { return mHeldNotes[index]; }
    uint8_t KeyDownCount(uint8_t note) const { return note < kNoteCount ? mKeyDownCount[note] : 0; }
    uint32_t GetPolyphony() const { return mPolyphony; }
    bool IsMono() const { return mMono != 0; }
    bool IsLegato() const { return mLegato != 0; }
    bool IsSustained() const { return mSustain != 0; }
    uint32_t GetNextVoice() const { return mNextVoice; }
    uint64_t GetBlockCount() const { return mBlockCount; }
    CpuUsageLimiter& GetCpuLimiter() { return mCpuLimiter; }

protected:
    // The note takes the voice over once its fade-out has ended. A queued note
    // that is replaced is logged; the voice is watched by UpdateVoices from
    // now on, so the queued note starts even on a voice that was idle.
    void FadeOutAndQueue(uint32_t voice, NoteInfo note)
    {
        QueuedNote& queued = mQueuedNotes[voice];
        if (queued.flag)
            ORV_LOG("audio_engine", mMono ? CLog::kNotice : CLog::kWarning, "IVoiceManager: voice ", voice,
                    " drops its queued note ", static_cast<uint32_t>(queued.note.note), " for note ",
                    static_cast<uint32_t>(note.note));
        OnFadeOutVoice(voice);
        mVoices[voice].stolen = 1;
        queued.note = note;
        queued.flag = 1;
        if (!IsOnProbation(voice))
            InsertActiveVoice(voice);
    }

    void InsertActiveVoice(uint32_t voice) { InsertSorted(mActiveVoices, voice); }

    void StartWithVerdict(uint32_t verdict, uint32_t voice, NoteInfo note)
    {
        switch (verdict)
        {
        case CpuUsageLimiter::kStartNow:
            BeginVoiceRotating(voice, note, false);
            break;
        case CpuUsageLimiter::kStartOverLimit:
            BeginVoiceRotating(voice, note, false);
            RemoveSorted(mActiveVoices, voice);
            InsertSorted(mProbationVoices, voice);
            break;
        case CpuUsageLimiter::kPostpone:
            Defer(note);
            break;
        default:
            break;
        }
    }

    VoiceInfo mVoices[N] = {};
    NoteInfo mHeldNotes[kHeldNoteCapacity] = {};
    uint64_t mHeldNoteCount = 0;
    uint8_t mKeyDownCount[kNoteCount] = {};
    std::vector<uint32_t> mActiveVoices;
    std::vector<uint32_t> mVoiceList;
    QueuedNote mQueuedNotes[N] = {};
    CpuUsageLimiter mCpuLimiter;
    std::vector<NoteInfo> mDeferredNotes;
    std::vector<uint32_t> mProbationVoices;
    uint32_t mNextVoice = 0;
    uint32_t mPolyphony = N;
    uint64_t mBlockCount = 1;
    uint32_t mMono = 0;
    uint32_t mLegato = 0;
    uint32_t mReuseSameNote = 1;
    uint8_t mSustain = 0;

private:
    static bool IsValidNote(NoteInfo note)
    {
        if (note.note < kNoteCount)
            return true;
        ORV_LOG("audio_engine", CLog::kWarning, "IVoiceManager: refused note ", static_cast<uint32_t>(note.note));
        return false;
    }

    static void InsertSorted(std::vector<uint32_t>& list, uint32_t voice)
    {
        const auto position = std::lower_bound(list.begin(), list.end(), voice);
        if (position == list.end() || *position != voice)
            list.insert(position, voice);
    }

    static void RemoveSorted(std::vector<uint32_t>& list, uint32_t voice)
    {
        const auto position = std::lower_bound(list.begin(), list.end(), voice);
        if (position != list.end() && *position == voice)
            list.erase(position);
    }

    bool IsOnProbation(uint32_t voice) const
    {
        return std::binary_search(mProbationVoices.begin(), mProbationVoices.end(), voice);
    }

    bool AnyKeyDown() const
    {
        for (const uint8_t count : mKeyDownCount)
            if (count > 0)
                return true;
        return false;
    }

    int64_t FindHeldNote(uint8_t note) const
    {
        for (uint64_t i = 0; i < mHeldNoteCount; ++i)
            if (mHeldNotes[i].note == note)
                return static_cast<int64_t>(i);
        return -1;
    }

    void RemoveHeldNote(int64_t index)
    {
        if (index < 0 || static_cast<uint64_t>(index) >= mHeldNoteCount)
            return;
        std::copy(mHeldNotes + index + 1, mHeldNotes + mHeldNoteCount, mHeldNotes + index);
        --mHeldNoteCount;
    }

    // Refused with a log line when the deferred list is full.
    void Defer(NoteInfo note)
    {
        if (mDeferredNotes.size() < kDeferredCapacity)
        {
            mDeferredNotes.push_back(note);
            return;
        }
        ORV_LOG("audio_engine", CLog::kWarning, "IVoiceManager: deferred notes full, note ",
                static_cast<uint32_t>(note.note), " refused");
    }

    // f(voice) over the active voices as they were at the call; f may change the list.
    template <typename F>
    void ForEachActiveSnapshot(F&& f)
    {
        std::array<uint32_t, N> snapshot{};
        const size_t count = std::min<size_t>(mActiveVoices.size(), N);
        std::copy_n(mActiveVoices.begin(), count, snapshot.begin());
        for (size_t i = 0; i < count; ++i)
            f(snapshot[i]);
    }

    void UpdateVoice(uint32_t voice)
    {
        if (!IsVoiceFinished(voice))
            return;
        VoiceInfo& record = mVoices[voice];
        record.active = 0;
        record.stolen = 0;
        OnVoiceEnded(voice);
        QueuedNote& queued = mQueuedNotes[voice];
        if (!queued.flag)
        {
            RemoveSorted(mActiveVoices, voice);
            return;
        }
        const NoteInfo note = queued.note;
        if (KeyDownCount(note.note) == 0)
        {
            if (!mMono || AnyKeyDown())
            {
                queued.flag = 0;
                RemoveSorted(mActiveVoices, voice);
            }
            else
            {
                // Mono with no key down: the note sounds its release.
                BeginVoice(voice, note, false);
                ReleaseVoice(voice);
            }
            return;
        }
        switch (mCpuLimiter.Evaluate(true))
        {
        case CpuUsageLimiter::kStartNow:
            BeginVoice(voice, note, false);
            break;
        case CpuUsageLimiter::kStartOverLimit:
            BeginVoice(voice, note, false);
            RemoveSorted(mActiveVoices, voice);
            InsertSorted(mProbationVoices, voice);
            break;
        case CpuUsageLimiter::kPostpone:
            Defer(note);
            queued.flag = 0;
            RemoveSorted(mActiveVoices, voice);
            break;
        default:
            queued.flag = 0;
            RemoveSorted(mActiveVoices, voice);
            StealAndStart(note);
            break;
        }
    }
};

} // namespace Orvanta::engine

#pragma once
// The steal pick over several voice sources: when their active voices reach
// the limit, the source offering the candidate with the smallest key releases it.

#include <cstdint>
#include <vector>

namespace Orvanta::engine
{

class VoiceStealList
{
public:
    static constexpr uint8_t kNoSlot = 255;
    static constexpr uint64_t kNeverChosen = UINT64_MAX;

    struct Candidate
    {
        uint8_t mSlot = kNoSlot;
        uint64_t mKey = kNeverChosen;
    };

    class Source
    {
    public:
        virtual ~Source() = default;
        virtual Candidate QueryStealCandidate() = 0;
        virtual void ReleaseSlot(uint8_t slot) = 0;
        virtual uint32_t GetActiveVoiceCount() = 0;
    };

    // Not for the audio thread: the list may grow.
    void AddSource(Source* source);
    void SetVoiceLimit(uint32_t limit) { mVoiceLimit = limit; }
    uint32_t GetVoiceLimit() const { return mVoiceLimit; }

    // True when the sources' active voices together have reached the limit.
    bool IsLimitReached();
    // Releases the candidate with the smallest key (the first of equal keys);
    // false when no source offers one.
    bool StealOne();

private:
    std::vector<Source*> mSources;
    uint32_t mVoiceLimit = 0;
};

} // namespace Orvanta::engine

#include "engine/VoiceStealList.h"

namespace Orvanta::engine
{

void VoiceStealList::AddSource(Source* source)
{
    if (source != nullptr)
        mSources.push_back(source);
}

bool VoiceStealList::IsLimitReached()
{
    uint64_t active = 0;
    for (Source* source : mSources)
        active += source->GetActiveVoiceCount();
    return active >= mVoiceLimit;
}

bool VoiceStealList::StealOne()
{
    Source* chosen = nullptr;
    Candidate best;
    for (Source* source : mSources)
    {
        const Candidate candidate = source->QueryStealCandidate();
        if (candidate.mSlot == kNoSlot || candidate.mKey == kNeverChosen)
            continue;
        if (chosen == nullptr || candidate.mKey < best.mKey)
        {
            chosen = source;
            best = candidate;
        }
    }
    if (chosen == nullptr)
        return false;
    chosen->ReleaseSlot(best.mSlot);
    return true;
}

} // namespace Orvanta::engine

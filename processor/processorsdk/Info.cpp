#include "processorsdk/Info.h"

#include <new>

namespace Orvanta::Processor
{

// The classes are polymorphic, hence not standard-layout; g++ lays them out
// predictably without virtual bases, which is what the contract relies on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(Info_V6) == 56);
static_assert(offsetof(Info_V6, mParameterNumber) == 8);
static_assert(offsetof(Info_V6, mOutputChannels) == 12);
static_assert(offsetof(Info_V6, mInputChannels) == 16);
static_assert(offsetof(Info_V6, mAuxOutputChannels) == 20);
static_assert(offsetof(Info_V6, mBlockSize) == 24);
static_assert(offsetof(Info_V6, mVersion) == 28);
static_assert(offsetof(Info_V6, mSideChainChannels) == 32);
static_assert(offsetof(Info_V6, mReserved36) == 36);
static_assert(offsetof(Info_V6, mMidiOutputPorts) == 40);
static_assert(offsetof(Info_V6, mMinSampleRate) == 48);
static_assert(offsetof(Info_V6, mMaxSampleRate) == 52);
// GetInfo's view of the same bytes.
static_assert(offsetof(Info_V6, mSideChainChannels) - 8 == offsetof(InfoRecordV5, mSideChainChannels));
static_assert(offsetof(Info_V6, mReserved36) - 8 == offsetof(InfoRecordV5, mReserved36));
#pragma GCC diagnostic pop

void Info_V6::DeletingDestructor(uint32_t flags)
{
    this->~Info_V6();
    if (flags & 1u)
        ::operator delete(this);
}

const InfoRecordV5* Info_V6::GetData() const
{
    return reinterpret_cast<const InfoRecordV5*>(reinterpret_cast<const unsigned char*>(this) + 8);
}

InfoRecordV5* Info_V6::GetData()
{
    return reinterpret_cast<InfoRecordV5*>(reinterpret_cast<unsigned char*>(this) + 8);
}

} // namespace Orvanta::Processor

#pragma once
// The processor's information record. Info to Info_V6 are one record grown by
// single inheritance behind a table whose only slot is the deleting
// destructor; callers of levels 1 to 5 read its data (from offset 8) through
// GetInfo as an InfoRecordV5, levels 6 to 9 read the whole object.
//
// Slot layout: the other compiler gives a virtual destructor one table slot,
// the "deleting destructor" taking a flag word (bit 0 = free the memory); g++
// would give it two. So no class here has a virtual C++ destructor: slot 0 is
// the explicit DeletingDestructor, and the C++ destructor is protected and
// non-virtual (or the class is final).

#include <cstddef>
#include <cstdint>

namespace Orvanta::Processor
{

// The level-3 information data embedded in a processor object (24 bytes).
struct InfoRecordV3
{
    uint32_t mParameterNumber;
    uint32_t mOutputChannels;
    uint32_t mInputChannels;
    uint32_t mAuxOutputChannels;
    uint32_t mBlockSize;
    uint32_t mVersion;
};

// The information data up to level 5 (32 bytes): the level-4 and level-5
// records of a processor object, and what GetInfo points to.
struct InfoRecordV5
{
    uint32_t mParameterNumber;
    uint32_t mOutputChannels;
    uint32_t mInputChannels;
    uint32_t mAuxOutputChannels;
    uint32_t mBlockSize;
    uint32_t mVersion;
    uint32_t mSideChainChannels;
    uint8_t mReserved36;
    uint8_t mPadding37[3];
};

class Info
{
public:
    virtual void DeletingDestructor(uint32_t flags) = 0;

    uint32_t mParameterNumber = 0;
    uint32_t mOutputChannels = 0;
    uint32_t mInputChannels = 0;
    uint32_t mAuxOutputChannels = 0;

protected:
    Info() = default;
    ~Info() = default;
};

class Info_V2 : public Info
{
public:
    uint32_t mBlockSize = 0;
    uint32_t mVersion = 0;

protected:
    Info_V2() = default;
    ~Info_V2() = default;
};

class Info_V3 : public Info_V2
{
protected:
    Info_V3() = default;
    ~Info_V3() = default;
};

class Info_V4 : public Info_V3
{
public:
    uint32_t mSideChainChannels = 0;
    uint8_t mReserved36 = 0;
    uint8_t mPadding37[3] = {};

protected:
    Info_V4() = default;
    ~Info_V4() = default;
};

class Info_V5 : public Info_V4
{
protected:
    Info_V5() = default;
    ~Info_V5() = default;
};

// The whole record (56 bytes), owned by the processor. Every field starts at 0;
// the processor fills it at construction.
class Info_V6 final : public Info_V5
{
public:
    Info_V6() = default;
    ~Info_V6() = default;

    void DeletingDestructor(uint32_t flags) override;

    // The data from offset 8, as callers of levels 1 to 5 read it.
    const InfoRecordV5* GetData() const;
    InfoRecordV5* GetData();

    uint32_t mMidiOutputPorts = 0;
    uint32_t mPadding44 = 0;
    float mMinSampleRate = 0.0f;
    float mMaxSampleRate = 0.0f;
};

static_assert(sizeof(InfoRecordV3) == 24);
static_assert(offsetof(InfoRecordV3, mBlockSize) == 16);
static_assert(offsetof(InfoRecordV3, mVersion) == 20);
static_assert(sizeof(InfoRecordV5) == 32);
static_assert(offsetof(InfoRecordV5, mSideChainChannels) == 24);
static_assert(offsetof(InfoRecordV5, mReserved36) == 28);

} // namespace Orvanta::Processor

#include "basictools/math/mapping/SemiToneToFreqMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <cmath>

namespace Orvanta::MappingTools
{

SemiToneToFreqMapping::SemiToneToFreqMapping(float baseFrequency, float noteCount)
    : mBaseFrequency(baseFrequency)
    , mSpan(noteCount - 1.0f)
    , mOneTwelfth(1.0f / 12.0f)
    , mInvBaseFrequency(1.0f / baseFrequency)
    , mInvSpan(1.0f / (noteCount - 1.0f))
{
}

float SemiToneToFreqMapping::Map(float x) const
{
    return mBaseFrequency * powf(2.0f, x * mSpan * mOneTwelfth);
}

float SemiToneToFreqMapping::Unmap(float v) const
{
    return mInvSpan * 12.0f * log2f(v * mInvBaseFrequency);
}

void SemiToneToFreqMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachValue(*this, values, count);
}

} // namespace Orvanta::MappingTools

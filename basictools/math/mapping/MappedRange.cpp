#include "basictools/math/mapping/MappedRange.h"

#include <algorithm>

namespace Orvanta
{

using MappingTools::LinearPotardMapping;
using MappingTools::PotardMappingVariant;

namespace
{

// Clamps to [0, 1]; not-a-number becomes 0.
float ClampUnit(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

} // namespace

MappedRange::MappedRange()
    : MappedRange(0.0f, 1.0f, MappingTools::kLinearMapping, 1.0f)
{
}

MappedRange::MappedRange(float min, float max, unsigned type, float first, float second)
    : mMapping(MappingTools::MakePotardMapping(type, first, second))
    , mMin(min)
    , mMax(max)
{
    RebindMapping();
    if (type == MappingTools::kIdentityMapping)
    {
        mMin = 0.0f;
        mMax = 1.0f;
    }
}

MappedRange::MappedRange(const PotardMappingVariant& mapping, float min, float max)
    : mMapping(mapping)
    , mMin(min)
    , mMax(max)
{
    RebindMapping();
}

MappedRange::MappedRange(const MappedRange& other)
    : mMapping(LinearPotardMapping())
{
    mMapping.CopyFrom(other.mMapping);
    RebindMapping();
    CopyFieldsFrom(other);
}

MappedRange& MappedRange::operator=(const MappedRange& other)
{
    if (this != &other)
    {
        mMapping.CopyFrom(other.mMapping);
        RebindMapping();
        CopyFieldsFrom(other);
    }
    return *this;
}

MappedRange::MappedRange(MappedRange&& other) noexcept
    : mMapping(LinearPotardMapping())
{
    mMapping.CopyFrom(other.mMapping);
    RebindMapping();
    CopyFieldsFrom(other);
    other.mMapping = PotardMappingVariant(LinearPotardMapping());
    other.RebindMapping();
}

MappedRange& MappedRange::operator=(MappedRange&& other) noexcept
{
    if (this != &other)
    {
        mMapping.CopyFrom(other.mMapping);
        RebindMapping();
        CopyFieldsFrom(other);
        other.mMapping = PotardMappingVariant(LinearPotardMapping());
        other.RebindMapping();
    }
    return *this;
}

MappedRange::~MappedRange()
{
    mMapping.Reset();
}

void MappedRange::CopyFieldsFrom(const MappedRange& other)
{
    mMin = other.mMin;
    mMax = other.mMax;
    mPrecision = other.mPrecision;
    mFinePrecision = other.mFinePrecision;
    mInverted = other.mInverted;
}

void MappedRange::SetMapping(const PotardMappingVariant& mapping)
{
    mMapping.CopyFrom(mapping);
    RebindMapping();
}

void MappedRange::RebindMapping()
{
    // A range always converts through some mapping.
    if (mMapping.IsEmpty())
        mMapping = PotardMappingVariant(LinearPotardMapping());
    mActiveMapping = mMapping.Get();
    mPlain = mActiveMapping->YieldsPlainValues();
}

float MappedRange::FromNormalized(float x) const
{
    if (mInverted)
        x = 1.0f - x;
    const float y = mActiveMapping->Map(ClampUnit(x));
    if (mPlain)
        return y;
    return y * (mMax - mMin) + mMin;
}

float MappedRange::ToNormalized(float v) const
{
    if (!mPlain)
    {
        v = std::clamp(v, std::min(mMin, mMax), std::max(mMin, mMax));
        v = mMax == mMin ? 0.0f : (v - mMin) / (mMax - mMin);
    }
    float y = mActiveMapping->Unmap(v);
    if (mInverted)
        y = 1.0f - y;
    return ClampUnit(y);
}

} // namespace Orvanta

#include "dsp/ModuleParam.h"

#include "simd/Block.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

float ClampUnit(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

} // namespace

ModuleParam::ModuleParam() = default;

ModuleParam::ModuleParam(std::string name)
    : mName(std::move(name))
{
}

ModuleParam::ModuleParam(std::string name, uint32_t count, float start, float step)
    : mName(std::move(name))
    , mType(kSteppedType)
    , mSteps(static_cast<float>(count))
    , mStep(step)
    , mMin(start)
    , mMax(start + static_cast<float>(count > 0 ? count - 1 : 0) * step)
    , mMapped(start)
{
}

ModuleParam::ModuleParam(std::string name, int32_t type, float min, float max, float shape)
    : mRange(min, max, static_cast<unsigned>(type), shape, 0.5f)
    , mName(std::move(name))
    , mType(type)
    , mMin(min)
    , mMax(max)
    , mMapped(min)
{
}

void ModuleParam::Configure(int32_t type, float min, float max, float shape, float centre, bool flip)
{
    // Built first: a type the factory does not know throws before anything changes.
    MappedRange range(min, max, static_cast<unsigned>(type), shape, centre);
    range.SetInverted(flip);
    mRange = std::move(range);
    mType = type;
    mMin = min;
    mMax = max;
    mMapped = min;
    mNormalized = 0.0f;
    mState = kBothValid;
    mModulatedSource = -1.0f;
}

void ModuleParam::ConfigureStepped(uint32_t count, float start, float step)
{
    const float end = start + static_cast<float>(count > 0 ? count - 1 : 0) * step;
    mType = kSteppedType;
    mSteps = static_cast<float>(count);
    mStep = step;
    mMin = std::min(start, end);
    mMax = std::max(start, end);
    mMapped = mMin;
    mNormalized = 0.0f;
    mState = kBothValid;
    mModulatedSource = -1.0f;
}

float ModuleParam::MapStepped(float x) const
{
    const float k = std::floor(x * mSteps);
    const float v = std::min(k * std::fabs(mStep), mMax - mMin);
    return mStep >= 0.0f ? mMin + v : mMax - v;
}

float ModuleParam::Map(float x) const
{
    if (mType == kIdentityType)
        return x;
    if (mType == kSteppedType)
        return MapStepped(x);
    return mRange.FromNormalized(x);
}

void ModuleParam::MapBlock(float* dst, const float* src, uint32_t count) const
{
    if (mType == kIdentityType)
    {
        if (dst != src)
            std::copy(src, src + count, dst);
        return;
    }
    if (mType == kSteppedType)
    {
        for (uint32_t i = 0; i < count; ++i)
            dst[i] = MapStepped(src[i]);
        return;
    }
    const bool flip = mRange.IsInverted();
    for (uint32_t i = 0; i < count; ++i)
        dst[i] = ClampUnit(flip ? 1.0f - src[i] : src[i]);
    const MappingTools::IPotardMapping& mapping = mRange.GetMapping();
    // The mapping's block form covers whole groups of four; the rest goes one by one.
    const uint32_t whole = count & ~3u;
    mapping.MapBlock(dst, whole);
    for (uint32_t i = whole; i < count; ++i)
        dst[i] = mapping.Map(dst[i]);
    if (!mRange.YieldsPlainValues())
    {
        const float min = mRange.GetMin();
        const float span = mRange.GetMax() - min;
        for (uint32_t i = 0; i < count; ++i)
            dst[i] = dst[i] * span + min;
    }
}

void ModuleParam::RefreshNormalized()
{
    if (mType == kIdentityType)
        mNormalized = mMapped;
    else if (mType == kSteppedType)
    {
        const float span = mMax - mMin;
        if (span == 0.0f)
            mNormalized = 0.0f;
        else
            mNormalized = mStep >= 0.0f ? (mMapped - mMin) / span : (mMax - mMapped) / span;
    }
    else
        mNormalized = mRange.ToNormalized(mMapped);
    mState = kBothValid;
}

void ModuleParam::RefreshMapped()
{
    mMapped = Map(mNormalized);
    mState = kBothValid;
}

float ModuleParam::ModulatedValue(float offset)
{
    const float source = ClampUnit(GetNormalizedValue() + offset);
    if (source != mModulatedSource)
    {
        mModulatedMapped = Map(source);
        mModulatedSource = source;
    }
    return mModulatedMapped;
}

void ModuleParam::GetModulatedBlock(const ProcessContext& context, uint32_t input, float* out)
{
    const uint32_t count = context.mNumFrames;
    const float* buffer = GetInputBuffer(context, input);
    if (IsActiveModulation(buffer))
    {
        const float normalized = GetNormalizedValue();
        for (uint32_t i = 0; i < count; ++i)
            out[i] = ClampUnit(normalized + buffer[i]);
        MapBlock(out, out, count);
        return;
    }
    const float mapped = GetMappedValue();
    simd::FillBlock(out, mapped, count & ~3u);
}

} // namespace Orvanta::dsp

#pragma once
// One parameter of a module: its value range and mapping, its name, and its
// value both normalized (0..1) and mapped (in the parameter's own units), the
// stale one recomputed lazily when read.

#include "basictools/math/mapping/MappedRange.h"
#include "dsp/ProcessContext.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class ModuleParam
{
public:
    // Mapping types besides the MappingTools factory types.
    static constexpr int32_t kIdentityType = 0;
    static constexpr int32_t kSteppedType = 18;

    // Which of the two values is stale.
    enum State : int32_t
    {
        kBothValid = 0,
        kNormalizedNewer = 1,
        kMappedNewer = 2,
    };

    // Linear over 0..1, value 0.
    ModuleParam();
    explicit ModuleParam(std::string name);
    // Stepped: count values from start by step.
    ModuleParam(std::string name, uint32_t count, float start, float step);
    // A MappingTools factory type over min..max with one shape value (centre 0.5).
    ModuleParam(std::string name, int32_t type, float min, float max, float shape);

    ModuleParam(const ModuleParam& other) = default;
    ModuleParam& operator=(const ModuleParam& other) = default;
    // The source keeps a linear mapping.
    ModuleParam(ModuleParam&& other) noexcept = default;
    ModuleParam& operator=(ModuleParam&& other) noexcept = default;

    // Rebuilds the mapping; the value goes back to min (normalized 0).
    void Configure(int32_t type, float min, float max, float shape, float centre, bool flip);
    // count values between start and start + (count - 1) * step; value at the lower end.
    void ConfigureStepped(uint32_t count, float start, float step);

    // Normalized to mapped value.
    float Map(float x) const;
    // dst[i] = Map(src[i]) for count values (dst may equal src).
    void MapBlock(float* dst, const float* src, uint32_t count) const;

    // The normalized value, recomputed from the mapped one when that is newer.
    float GetNormalizedValue()
    {
        if (mState == kMappedNewer)
            RefreshNormalized();
        return mNormalized;
    }
    // The mapped value, recomputed from the normalized one when that is newer.
    float GetMappedValue()
    {
        if (mState == kNormalizedNewer)
            RefreshMapped();
        return mMapped;
    }
    // Store a value and mark the other one stale.
    void StoreNormalized(float normalized)
    {
        mNormalized = normalized;
        mState = kNormalizedNewer;
    }
    void StoreMapped(float mapped)
    {
        mMapped = mapped;
        mState = kMappedNewer;
    }

    // The mapped value with the modulation of input added to the normalized
    // value (first sample), when that input is an active modulation buffer;
    // the cached values are not changed by the modulation.
    float GetModulatedValue(const ProcessContext& context, uint32_t input)
    {
        const float* buffer = GetInputBuffer(context, input);
        if (IsActiveModulation(buffer))
            return ModulatedValue(buffer[0]);
        return GetMappedValue();
    }
    // The block form: one mapped value per sample of the block.
    void GetModulatedBlock(const ProcessContext& context, uint32_t input, float* out);

    bool IsOn() { return GetMappedValue() > 0.5f; }

    MappedRange mRange;
    std::string mName;
    int32_t mType = kIdentityType;
    float mSteps = 2.0f;
    float mStep = 1.0f;
    float mMin = 0.0f;
    float mMax = 1.0f;
    float mNormalized = 0.0f;
    float mMapped = 0.0f;
    int32_t mState = kBothValid;

private:
    // The last modulated value and the clamped normalized value it was mapped
    // from (-1: none); Configure and ConfigureStepped drop it.
    float mModulatedSource = -1.0f;
    float mModulatedMapped = 0.0f;

    float MapStepped(float x) const;
    void RefreshNormalized();
    void RefreshMapped();
    // The mapped value of the normalized value plus offset, clamped to 0..1.
    float ModulatedValue(float offset);
};

} // namespace Orvanta::dsp

#pragma once

#include "basictools/math/mapping/MappingTools.h"

#include <cstdint>

namespace Orvanta
{

// A value range with its mapping held by value: what parameters and widgets
// keep to convert between the normalized value 0..1 and the plain value.
// The conversions allocate nothing and may run on the audio thread.
class MappedRange
{
public:
    // Linear over 0..1.
    MappedRange();
    // The mapping of a type (see MappingTools::MakePotardMapping) over min..max;
    // type 0 forces the range to 0..1. Throws what the factory throws.
    MappedRange(float min, float max, unsigned type, float first, float second = 0.5f);
    // A mapping built elsewhere (by name, or an outside table) over min..max;
    // an empty mapping becomes linear.
    explicit MappedRange(const MappingTools::PotardMappingVariant& mapping, float min = 0.0f, float max = 1.0f);

    MappedRange(const MappedRange& other);
    MappedRange& operator=(const MappedRange& other);
    // Moving leaves the source with a linear mapping over its own range.
    MappedRange(MappedRange&& other) noexcept;
    MappedRange& operator=(MappedRange&& other) noexcept;
    ~MappedRange();

    // Normalized value to plain value.
    float FromNormalized(float x) const;
    // Plain value to normalized value, always within [0, 1].
    float ToNormalized(float v) const;

    const MappingTools::IPotardMapping& GetMapping() const { return *mActiveMapping; }
    const MappingTools::PotardMappingVariant& GetMappingVariant() const { return mMapping; }
    // Replaces the mapping (an empty one becomes linear) and rebinds.
    void SetMapping(const MappingTools::PotardMappingVariant& mapping);
    // Points the active mapping at the held one and refreshes the plain flag.
    void RebindMapping();

    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }
    void SetRange(float min, float max)
    {
        mMin = min;
        mMax = max;
    }

    // Two numbers that belong to the range's holders (display precisions);
    // the range only keeps them.
    int32_t GetPrecision() const { return mPrecision; }
    int32_t GetFinePrecision() const { return mFinePrecision; }
    void SetPrecisions(int32_t precision, int32_t finePrecision)
    {
        mPrecision = precision;
        mFinePrecision = finePrecision;
    }

    bool YieldsPlainValues() const { return mPlain; }
    bool IsInverted() const { return mInverted; }
    void SetInverted(bool inverted) { mInverted = inverted; }

private:
    void CopyFieldsFrom(const MappedRange& other);

    const MappingTools::IPotardMapping* mActiveMapping = nullptr;
    MappingTools::PotardMappingVariant mMapping;
    float mMin = 0.0f;
    float mMax = 1.0f;
    int32_t mPrecision = -1;
    int32_t mFinePrecision = -1;
    bool mPlain = false;
    bool mInverted = false;
};

} // namespace Orvanta

#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Linear in the reciprocal of the value and falling: Map(0) = 1 (the maximum
// b of a range a..b), Map(1) = 0 (the minimum a). The range must not cross 0.
class InversePotardMapping final : public IPotardMapping
{
public:
    // Throws CException when min and max cross 0 or min is not below max.
    InversePotardMapping(float min, float max);

    float Map(float x) const override;
    float Unmap(float y) const override;
    float GetFirstParameter() const override { return mMin; }
    float GetSecondParameter() const override { return mMax; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return false; }

private:
    float mMin;
    float mInvMax;
    float mMax;
    float mInvMin;
};

} // namespace Orvanta::MappingTools

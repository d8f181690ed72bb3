#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Two lines meeting at (0.75, P).
class PiecewiseLinearPotardMapping final : public IPotardMapping
{
public:
    explicit PiecewiseLinearPotardMapping(float kneeValue);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return mKneeValue; }
    float GetSecondParameter() const override { return 0.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return false; }

private:
    float mKneeValue;
};

} // namespace Orvanta::MappingTools

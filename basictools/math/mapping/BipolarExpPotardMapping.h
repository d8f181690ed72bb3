#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Exponential curve on both sides of the centre 0.5, with s = 1 / (e^k - 1).
class BipolarExpPotardMapping final : public IPotardMapping
{
public:
    explicit BipolarExpPotardMapping(float rate);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return mRate; }
    float GetSecondParameter() const override { return 0.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return false; }

private:
    float mRate;
    float mScale;
};

} // namespace Orvanta::MappingTools

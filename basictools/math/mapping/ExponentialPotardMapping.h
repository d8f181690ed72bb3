#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Exponential curve: Map(x) = (e^(k x) - 1) * s, with s = 1 / (e^k - 1) so that
// Map(1) = 1. A negative rate bends the curve the other way.
class ExponentialPotardMapping final : public IPotardMapping
{
public:
    explicit ExponentialPotardMapping(float rate);
    // Rate and scale taken as they stand (the fixed "PotA" curve).
    ExponentialPotardMapping(float rate, float scale);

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

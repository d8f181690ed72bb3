#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Mirrored power law: Map(x) = 1 - (1 - x)^p.
class InvPolynomialPotardMapping final : public IPotardMapping
{
public:
    explicit InvPolynomialPotardMapping(float exponent);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return mExponent; }
    float GetSecondParameter() const override { return 0.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return false; }

private:
    float mExponent;
};

} // namespace Orvanta::MappingTools

#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Power law: Map(x) = x^p.
class PolynomialPotardMapping final : public IPotardMapping
{
public:
    explicit PolynomialPotardMapping(float exponent);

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

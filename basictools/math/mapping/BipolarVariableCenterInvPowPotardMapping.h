#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Power law below the centre c, mirrored power law above it; c stays fixed.
class BipolarVariableCenterInvPowPotardMapping final : public IPotardMapping
{
public:
    BipolarVariableCenterInvPowPotardMapping(float exponent, float center);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return mExponent; }
    float GetSecondParameter() const override { return mCenter; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return false; }

private:
    float mExponent;
    float mCenter;
};

} // namespace Orvanta::MappingTools

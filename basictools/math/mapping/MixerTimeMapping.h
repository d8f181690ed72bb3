#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Fixed mixer-time curve through 10 points at equal steps.
class MixerTimeMapping final : public IPotardMapping
{
public:
    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return 0.0f; }
    float GetSecondParameter() const override { return 0.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return false; }
};

} // namespace Orvanta::MappingTools

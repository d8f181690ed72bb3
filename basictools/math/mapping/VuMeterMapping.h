#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Level-meter law: only Unmap (meter level to position) is meaningful;
// Map gives 1 at exactly 1 and 0 everywhere else.
class VuMeterMapping final : public IPotardMapping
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

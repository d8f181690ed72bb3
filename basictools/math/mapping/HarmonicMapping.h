#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Harmonic ratios: the left half runs through 1/H .. 1, the right half
// linearly through 1 .. H. Yields the ratio itself.
class HarmonicMapping final : public IPotardMapping
{
public:
    explicit HarmonicMapping(float highestRatio);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return mHighestRatio; }
    float GetSecondParameter() const override { return 0.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return true; }

private:
    float mHighestRatio;
};

} // namespace Orvanta::MappingTools

#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

#include <vector>

namespace Orvanta::MappingTools
{

// A curve through a strictly increasing list of points at equal steps of the
// travel: Map(0) is the first point, Map(1) the last. Yields the value itself.
class TablePotardMapping final : public IPotardMapping
{
public:
    // Takes the points over. Throws std::invalid_argument for an empty list or
    // one that is not strictly increasing.
    explicit TablePotardMapping(std::vector<float>&& points);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return 0.0f; }
    float GetSecondParameter() const override { return 0.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return true; }

    virtual float GetFirstValue() const;
    virtual float GetLastValue() const;

private:
    // Map of x, which must lie in [0, 1].
    float Interpolate(float x) const;

    // The points, followed by a copy of the last one so that index N exists.
    std::vector<float> mPoints;
};

} // namespace Orvanta::MappingTools

#include "basictools/math/mapping/TablePotardMapping.h"

#include "basictools/math/mapping/FourLaneMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Orvanta::MappingTools
{

namespace
{

// Out-of-range and not-a-number travel is held to [0, 1] so that no read
// leaves the table.
float ClampTravel(float x)
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

} // namespace

TablePotardMapping::TablePotardMapping(std::vector<float>&& points)
    : mPoints(std::move(points))
{
    if (mPoints.empty())
        throw std::invalid_argument("TablePotardMapping: empty table.");
    for (size_t i = 1; i < mPoints.size(); ++i)
        if (!(mPoints[i] > mPoints[i - 1]))
            throw std::invalid_argument("TablePotardMapping: table is not striclty increasing.");
    mPoints.push_back(mPoints.back());
}

float TablePotardMapping::Interpolate(float x) const
{
    const size_t last = mPoints.size() - 2;
    const float a = x * static_cast<float>(last);
    size_t i = static_cast<size_t>(a);
    if (i > last)
        i = last;
    return mPoints[i] + (a - static_cast<float>(i)) * (mPoints[i + 1] - mPoints[i]);
}

float TablePotardMapping::Map(float x) const
{
    return Interpolate(ClampTravel(x));
}

float TablePotardMapping::Unmap(float v) const
{
    const size_t count = mPoints.size() - 1;
    const auto found = std::lower_bound(mPoints.begin(), mPoints.begin() + count, v);
    if (found == mPoints.begin())
        return 0.0f;
    // A value above the last point finds the appended copy: d is 0 and the
    // result is +infinity, which ranges clamp to 1.
    const size_t i = static_cast<size_t>(found - mPoints.begin());
    const float d = mPoints[i] - mPoints[i - 1];
    return (static_cast<float>(i - 1) * d + v - mPoints[i - 1]) / (static_cast<float>(count - 1) * d);
}

void TablePotardMapping::MapBlock(float* values, unsigned count) const
{
    FourLane::ForEachGroupOfFour(values, count, [this](float x) { return Interpolate(ClampTravel(x)); });
}

float TablePotardMapping::GetFirstValue() const
{
    return mPoints.front();
}

float TablePotardMapping::GetLastValue() const
{
    return mPoints[mPoints.size() - 2];
}

} // namespace Orvanta::MappingTools

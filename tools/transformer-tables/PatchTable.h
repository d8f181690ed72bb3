#pragma once
// The table file of a transformer core: bicubic Hermite patches of f(x, y)
// over a grid made of uniform segments, written as little-endian floats in
// the layout the saturation module reads (header, segments, boundaries, grid
// values, 16 coefficients per cell).

#include "TransformerCore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace transformer
{

// A uniform stretch of an axis: count cells of width step from start.
struct UniformStretch
{
    double mStart;
    double mStep;
    uint32_t mCells;
};

struct AxisSegment
{
    std::vector<float> mKnots;
    float mPointsPerUnit;
    float mFirstIndex;
};

struct Axis
{
    std::vector<float> mValues;
    std::vector<AxisSegment> mSegments;
    std::vector<float> mBounds;
};

// Consecutive stretches share their end points.
Axis MakeUniformAxis(const std::vector<UniformStretch>& stretches);
// One segment per cell between the given ascending values.
Axis MakeCellAxis(const std::vector<double>& values);

class PatchTable
{
public:
    PatchTable(const TransformerCore& core, Axis x, Axis y);

    // The file's values in order.
    std::vector<float> Serialise() const;
    // The patch value as the reader computes it (single precision).
    float Evaluate(float x, float y) const;

    const Axis& GetX() const { return mX; }
    const Axis& GetY() const { return mY; }

private:
    Axis mX;
    Axis mY;
    std::vector<float> mCoefficients;
};

bool WriteFloats(const std::string& path, const std::vector<float>& values);

} // namespace transformer

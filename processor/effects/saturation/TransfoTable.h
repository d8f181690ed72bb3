#pragma once
// The non-linear core of the transformer model: the rate of change f(x, y) of
// the core for a driven input x and integrator state y, as bicubic patches
// over a grid made of uniform segments. Loaded once per process from the
// resource files "tables/TransfoMixBus" and "tables/TransfoLFSat".

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

// A uniform stretch of one axis: K knots, G grid points per unit, L the index
// of its first grid point.
struct TransfoSegment
{
    int32_t mKnotCount = 0;
    std::vector<float> mKnots;
    float mPointsPerUnit = 0.0f;
    float mFirstIndex = 0.0f;
};

class TransfoTable
{
public:
    // Parses a table file (little-endian 32-bit floats); false, and the table
    // invalid, when the file is missing, short or inconsistent.
    bool Load(const std::string& fullPath);

    // f(x, y); 0 while the table is invalid. Allocation-free.
    float Evaluate(float x, float y) const;

    bool IsValid() const { return mValid; }

private:
    bool Parse(const std::vector<float>& values, std::string& problem);
    static int64_t SegmentIndex(const TransfoSegment& segment, float t);

    std::vector<float> mAxisX;
    std::vector<float> mAxisY;
    int32_t mCountX = 0;
    int32_t mCountY = 0;
    std::vector<TransfoSegment> mSegmentsX;
    std::vector<TransfoSegment> mSegmentsY;
    std::vector<float> mBoundsX;
    std::vector<float> mBoundsY;
    int64_t mGridCountX = 0;
    int64_t mRowStride = 0;
    int64_t mCellSize = 0;
    std::vector<float> mCoefficients;
    bool mValid = false;
};

// The process-wide tables of transformer type 0 and type 1, loaded on first
// use from the resource folders (thread-safe); invalid when not found.
const TransfoTable& GetTransfoMixBusTable();
const TransfoTable& GetTransfoLFSatTable();

} // namespace Orvanta::dsp

#include "PatchTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

namespace transformer
{
namespace
{

// Hermite basis: p(t) = sum a_k t^k from p(0), p(1), p'(0), p'(1).
constexpr double kHermite[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {-3, 3, -2, -1}, {2, -2, 1, 1}};

} // namespace

Axis MakeUniformAxis(const std::vector<UniformStretch>& stretches)
{
    Axis axis;
    for (const UniformStretch& stretch : stretches)
    {
        AxisSegment segment;
        segment.mPointsPerUnit = static_cast<float>(1.0 / stretch.mStep);
        if (axis.mValues.empty())
            axis.mValues.push_back(static_cast<float>(stretch.mStart));
        segment.mFirstIndex = static_cast<float>(axis.mValues.size() - 1);
        axis.mBounds.push_back(static_cast<float>(stretch.mStart));
        for (uint32_t k = 0; k <= stretch.mCells; ++k)
        {
            const auto value = static_cast<float>(stretch.mStart + stretch.mStep * k);
            segment.mKnots.push_back(value);
            if (k > 0)
                axis.mValues.push_back(value);
        }
        axis.mSegments.push_back(std::move(segment));
    }
    const UniformStretch& last = stretches.back();
    axis.mBounds.push_back(static_cast<float>(last.mStart + last.mStep * last.mCells));
    return axis;
}

Axis MakeCellAxis(const std::vector<double>& values)
{
    Axis axis;
    for (double value : values)
        axis.mValues.push_back(static_cast<float>(value));
    axis.mBounds = axis.mValues;
    for (size_t i = 0; i + 1 < axis.mValues.size(); ++i)
    {
        AxisSegment segment;
        segment.mKnots = {axis.mValues[i], axis.mValues[i + 1]};
        segment.mPointsPerUnit = 1.0f / (axis.mValues[i + 1] - axis.mValues[i]);
        segment.mFirstIndex = static_cast<float>(i);
        axis.mSegments.push_back(std::move(segment));
    }
    return axis;
}

PatchTable::PatchTable(const TransformerCore& core, Axis x, Axis y)
    : mX(std::move(x))
    , mY(std::move(y))
{
    const size_t nx = mX.mValues.size();
    const size_t ny = mY.mValues.size();
    mCoefficients.assign(16 * nx * ny, 0.0f);
    for (size_t i = 0; i + 1 < nx; ++i)
    {
        const double x0 = mX.mValues[i];
        const double x1 = mX.mValues[i + 1];
        const double dx = x1 - x0;
        for (size_t j = 0; j + 1 < ny; ++j)
        {
            const double y0 = mY.mValues[j];
            const double y1 = mY.mValues[j + 1];
            const double dy = y1 - y0;
            const double xs[2] = {x0, x1};
            const double ys[2] = {y0, y1};
            // Values, u and v slopes (scaled to the cell) and the cross slope (0: f is linear in x).
            double g[4][4] = {};
            for (int a = 0; a < 2; ++a)
            {
                for (int b = 0; b < 2; ++b)
                {
                    g[a][b] = core.Rate(xs[a], ys[b]);
                    g[a][2 + b] = core.RateOverFlux(ys[b]) * dy;
                    g[2 + a][b] = core.RateOverX() * dx;
                }
            }
            double temp[4][4] = {};
            for (int p = 0; p < 4; ++p)
                for (int b = 0; b < 4; ++b)
                    for (int a = 0; a < 4; ++a)
                        temp[p][b] += kHermite[p][a] * g[a][b];
            float* cell = mCoefficients.data() + (i * ny + j) * 16;
            for (int p = 0; p < 4; ++p)
            {
                for (int q = 0; q < 4; ++q)
                {
                    double sum = 0.0;
                    for (int b = 0; b < 4; ++b)
                        sum += temp[p][b] * kHermite[q][b];
                    cell[4 * p + q] = static_cast<float>(sum);
                }
            }
        }
    }
}

std::vector<float> PatchTable::Serialise() const
{
    std::vector<float> out;
    out.push_back(static_cast<float>(mX.mValues.size()));
    out.push_back(static_cast<float>(mY.mValues.size()));
    out.push_back(static_cast<float>(mX.mSegments.size()));
    out.push_back(static_cast<float>(mY.mSegments.size()));
    for (const Axis* axis : {&mX, &mY})
    {
        for (const AxisSegment& segment : axis->mSegments)
        {
            out.push_back(static_cast<float>(segment.mKnots.size()));
            out.insert(out.end(), segment.mKnots.begin(), segment.mKnots.end());
            out.push_back(segment.mPointsPerUnit);
            out.push_back(segment.mFirstIndex);
        }
    }
    out.insert(out.end(), mX.mBounds.begin(), mX.mBounds.end());
    out.insert(out.end(), mY.mBounds.begin(), mY.mBounds.end());
    out.insert(out.end(), mX.mValues.begin(), mX.mValues.end());
    out.insert(out.end(), mY.mValues.begin(), mY.mValues.end());
    out.insert(out.end(), mCoefficients.begin(), mCoefficients.end());
    return out;
}

float PatchTable::Evaluate(float x, float y) const
{
    const auto& xs = mX.mValues;
    const auto& ys = mY.mValues;
    x = std::clamp(x, xs.front(), xs[xs.size() - 2]);
    y = std::clamp(y, ys.front(), ys[ys.size() - 2]);
    const size_t i = std::min<size_t>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin() - 1, xs.size() - 2);
    const size_t j = std::min<size_t>(std::upper_bound(ys.begin(), ys.end(), y) - ys.begin() - 1, ys.size() - 2);
    const float u = (x - xs[i]) / (xs[i + 1] - xs[i]);
    const float v = (y - ys[j]) / (ys[j + 1] - ys[j]);
    const float* c = mCoefficients.data() + (i * ys.size() + j) * 16;
    float rows[4];
    for (int p = 0; p < 4; ++p)
        rows[p] = ((c[4 * p + 3] * v + c[4 * p + 2]) * v + c[4 * p + 1]) * v + c[4 * p];
    return ((rows[3] * u + rows[2]) * u + rows[1]) * u + rows[0];
}

bool WriteFloats(const std::string& path, const std::vector<float>& values)
{
    static_assert(std::endian::native == std::endian::little, "the table format is little-endian");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return static_cast<bool>(file);
}

} // namespace transformer

#include "effects/saturation/TransfoTable.h"

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"
#include "basictools/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Orvanta::dsp
{

namespace
{

constexpr const char* kCategory = "audio_engine";
constexpr int64_t kCellSize = 16;

bool IsFinite(const std::vector<float>& values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool IsNonDecreasing(const std::vector<float>& values)
{
    return std::adjacent_find(values.begin(), values.end(), std::greater<float>()) == values.end();
}

bool IsIncreasing(const std::vector<float>& values)
{
    return std::adjacent_find(values.begin(), values.end(), std::greater_equal<float>()) == values.end();
}

// A count stored as a float: truncated; -1 when not a usable count.
int64_t ReadCount(float value)
{
    if (!(value >= 0.0f && value < 2.0e9f))
        return -1;
    return static_cast<int64_t>(value);
}

TransfoTable LoadFromResources(const char* relativeName)
{
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    std::string path;
    resources->FindFullPath(relativeName, path, true);
    TransfoTable table;
    if (!table.Load(path))
        ORV_LOG(kCategory, CLog::kError, "Transformer table ", relativeName,
                " not loaded: transformer saturation passes its input through");
    return table;
}

} // namespace

bool TransfoTable::Load(const std::string& fullPath)
{
    mValid = false;
    std::ifstream file(fullPath, std::ios::binary);
    if (!file)
    {
        if (!fullPath.empty())
            ORV_LOG(kCategory, CLog::kError, "TransfoTable::Load: cannot open ", fullPath);
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Four bytes per value; a trailing partial value is ignored.
    std::vector<float> values(bytes.size() / sizeof(float));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));

    std::string problem;
    if (!Parse(values, problem))
    {
        *this = TransfoTable();
        ORV_LOG(kCategory, CLog::kError, "TransfoTable::Load: refused ", fullPath, ": ", problem);
        return false;
    }
    mValid = true;
    return true;
}

bool TransfoTable::Parse(const std::vector<float>& values, std::string& problem)
{
    const int64_t available = static_cast<int64_t>(values.size());
    if (available < 4)
    {
        problem = "truncated header";
        return false;
    }
    const int64_t countX = ReadCount(values[0]);
    const int64_t countY = ReadCount(values[1]);
    const int64_t segmentCountX = ReadCount(values[2]);
    const int64_t segmentCountY = ReadCount(values[3]);
    if (countX < 2 || countY < 2 || segmentCountX < 1 || segmentCountY < 1 || countX > available ||
        countY > available || segmentCountX > available || segmentCountY > available)
    {
        problem = "bad grid or segment counts";
        return false;
    }
    mCountX = static_cast<int32_t>(countX);
    mCountY = static_cast<int32_t>(countY);

    int64_t position = 4;
    for (int64_t s = 0; s < segmentCountX + segmentCountY; ++s)
    {
        const bool onX = s < segmentCountX;
        if (position >= available)
        {
            problem = "truncated segments";
            return false;
        }
        const int64_t knotCount = ReadCount(values[position]);
        if (knotCount < 2)
        {
            problem = "segment with fewer than two knots";
            return false;
        }
        if (position + 1 + knotCount + 2 > available)
        {
            problem = "truncated segments";
            return false;
        }
        TransfoSegment segment;
        segment.mKnotCount = static_cast<int32_t>(knotCount);
        segment.mKnots.assign(values.begin() + position + 1, values.begin() + position + 1 + knotCount);
        segment.mPointsPerUnit = values[position + 1 + knotCount];
        segment.mFirstIndex = values[position + 2 + knotCount];
        position += knotCount + 3;
        const float lastIndex = static_cast<float>((onX ? countX : countY) - 1);
        if (!IsFinite(segment.mKnots) || !(segment.mPointsPerUnit > 0.0f) || !std::isfinite(segment.mPointsPerUnit) ||
            !(segment.mFirstIndex >= 0.0f && segment.mFirstIndex <= lastIndex))
        {
            problem = "bad segment";
            return false;
        }
        (onX ? mSegmentsX : mSegmentsY).push_back(std::move(segment));
    }

    // In double: absurd counts must not overflow the comparison.
    const double required = static_cast<double>(position + segmentCountX + segmentCountY + 2 + countX + countY) +
                            static_cast<double>(kCellSize) * static_cast<double>(countX) * static_cast<double>(countY);
    if (static_cast<double>(available) < required)
    {
        problem = "truncated: " + std::to_string(available) + " values of " +
                  std::to_string(static_cast<uint64_t>(required));
        return false;
    }
    auto take = [&values, &position](std::vector<float>& into, int64_t count) {
        into.assign(values.begin() + position, values.begin() + position + count);
        position += count;
    };
    take(mBoundsX, segmentCountX + 1);
    take(mBoundsY, segmentCountY + 1);
    take(mAxisX, countX);
    take(mAxisY, countY);
    take(mCoefficients, kCellSize * countX * countY);
    if (!IsFinite(mBoundsX) || !IsFinite(mBoundsY) || !IsNonDecreasing(mBoundsX) || !IsNonDecreasing(mBoundsY))
    {
        problem = "bad segment boundaries";
        return false;
    }
    if (!IsFinite(mAxisX) || !IsFinite(mAxisY) || !IsIncreasing(mAxisX) || !IsIncreasing(mAxisY))
    {
        problem = "grid values not ascending";
        return false;
    }
    if (!IsFinite(mCoefficients))
    {
        problem = "coefficient not a number";
        return false;
    }
    mGridCountX = countX;
    mRowStride = countY;
    mCellSize = kCellSize;
    return true;
}

int64_t TransfoTable::SegmentIndex(const TransfoSegment& segment, float t)
{
    const float g = segment.mPointsPerUnit;
    const float r = (t - segment.mKnots[1] + 1.0f / g) * g;
    float c = std::ceil(r);
    if (std::fabs(r - c) >= 1e-7f)
        c = std::floor(r);
    const double index = std::trunc(static_cast<double>(segment.mFirstIndex) + static_cast<double>(c));
    // Only a corrupt segment could land far outside; keep the cast defined.
    return static_cast<int64_t>(std::clamp(index, -1.0, 2.0e9));
}

float TransfoTable::Evaluate(float x, float y) const
{
    if (!mValid)
        return 0.0f;
    const int64_t lastX = mCountX - 2;
    const int64_t lastY = mCountY - 2;
    // fmax first: a NaN input lands on the lower edge.
    x = std::fmin(std::fmax(x, mAxisX[0]), mAxisX[lastX]);
    y = std::fmin(std::fmax(y, mAxisY[0]), mAxisY[lastY]);

    size_t a = 0;
    while (a + 1 < mSegmentsX.size() && !(x <= mBoundsX[a + 1]))
        ++a;
    size_t b = 0;
    while (b + 1 < mSegmentsY.size() && !(y <= mBoundsY[b + 1]))
        ++b;
    const int64_t i = std::clamp<int64_t>(SegmentIndex(mSegmentsX[a], x), 0, lastX);
    const int64_t j = std::clamp<int64_t>(SegmentIndex(mSegmentsY[b], y), 0, lastY);

    const float u = (x - mAxisX[i]) / (mAxisX[i + 1] - mAxisX[i]);
    const float v = (y - mAxisY[j]) / (mAxisY[j + 1] - mAxisY[j]);
    const float* c = mCoefficients.data() + (i * mRowStride + j) * mCellSize;
    float rows[4];
    for (int p = 0; p < 4; ++p)
        rows[p] = ((c[4 * p + 3] * v + c[4 * p + 2]) * v + c[4 * p + 1]) * v + c[4 * p];
    return ((rows[3] * u + rows[2]) * u + rows[1]) * u + rows[0];
}

const TransfoTable& GetTransfoMixBusTable()
{
    static const TransfoTable table = LoadFromResources("tables/TransfoMixBus");
    return table;
}

const TransfoTable& GetTransfoLFSatTable()
{
    static const TransfoTable table = LoadFromResources("tables/TransfoLFSat");
    return table;
}

} // namespace Orvanta::dsp

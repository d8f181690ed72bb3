#include "engine/BreakpointFunction.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalCosine.h"
#include "dsp/XorShift32.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Orvanta::engine
{

namespace
{

float Fract(float x)
{
    return x - std::trunc(x);
}

float Finite(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// The "Tension" mapping: linear -1000..1000.
float TensionOf(float normalized)
{
    return -1000.0f + 2000.0f * normalized;
}

} // namespace

std::vector<dsp::ModuleParam> BreakpointLayout::MakeParameters(uint32_t n)
{
    using dsp::ModuleParam;
    const int32_t linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    std::vector<ModuleParam> parameters;
    parameters.reserve(ParameterCount(n));
    parameters.emplace_back("LastActivePointIndex", n, 0.0f, 1.0f);
    parameters.emplace_back("RandomAmount");
    parameters.emplace_back("Bipolar", 2u, 0.0f, 1.0f);
    parameters.emplace_back("Scale", linear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("FeedbackNextPoint", n + 1, 0.0f, 1.0f);
    parameters.emplace_back("FeedbackPositionInSegment");
    parameters.emplace_back("TensionMode", 2u, 0.0f, 1.0f);
    for (uint32_t i = 1; i <= n; ++i)
        parameters.emplace_back("PointX" + std::to_string(i));
    for (uint32_t i = 1; i <= n; ++i)
        parameters.emplace_back("PointY" + std::to_string(i));
    for (uint32_t i = 1; i < n; ++i)
        parameters.emplace_back("Tension" + std::to_string(i), linear, -1000.0f, 1000.0f, 1.0f);
    for (uint32_t i = 1; i <= n; ++i)
        parameters.emplace_back("RandomX" + std::to_string(i));
    for (uint32_t i = 1; i <= n; ++i)
        parameters.emplace_back("RandomY" + std::to_string(i));
    // Defaults the constructors set as mapped values.
    parameters[kLastActivePointIndex].StoreMapped(2.0f);
    parameters[kRandomAmount].StoreMapped(0.0f);
    parameters[kScale].StoreMapped(1.0f);
    parameters[kTensionMode].StoreMapped(0.0f);
    return parameters;
}

BreakpointFunction::BreakpointFunction(uint32_t capacity, bool lastPointAtOne, bool random)
    : mCapacity(std::max(capacity, 1u))
    , mLastPointAtOne(lastPointAtOne)
    , mHasRandom(random)
    , mBase(mCapacity, BreakpointPoint{0.0f, 0.0f, 0.5f})
    , mPoints(mCapacity, BreakpointPoint{0.0f, 0.0f, 0.5f})
    , mOffsetX(mCapacity, 0.0f)
    , mOffsetY(mCapacity, 0.0f)
    , mRangeX(mCapacity, 0.0f)
    , mRangeY(mCapacity, 0.0f)
    , mSegments(mCapacity)
    , mRandom(random ? dsp::XorShift32::MakeSeed() : 5489u)
{
    mCount = std::min(2u, mCapacity);
    if (mLastPointAtOne && mCount > 1)
        mBase[mCount - 1].mX = 1.0f;
    ApplyOffsets();
}

bool BreakpointFunction::Rebuild(dsp::UnitModule& module, uint32_t base)
{
    using L = BreakpointLayout;
    const uint32_t n = mCapacity;
    mScale = module.GetParameterMapped(base + L::kScale);
    mBipolar = module.GetParameterMapped(base + L::kBipolar) >= 0.5f;
    mTensionMode = static_cast<int32_t>(module.GetParameterMapped(base + L::kTensionMode));
    mRandomAmount = module.GetParameterMapped(base + L::kRandomAmount);
    const float last = std::max(module.GetParameterMapped(base + L::kLastActivePointIndex), 0.0f);
    mCount = std::min(static_cast<uint32_t>(last) + 1u, n);

    float previousX = 0.0f;
    for (uint32_t i = 0; i < mCount; ++i)
    {
        BreakpointPoint& point = mBase[i];
        point.mX = i == 0 ? 0.0f : std::max(Finite(module.GetParameterMapped(base + L::PointX(n, i))), previousX);
        point.mY = Finite(module.GetParameterMapped(base + L::PointY(n, i)));
        point.mTension = i + 1 < n ? module.GetParameterNormalized(base + L::Tension(n, i)) : 0.5f;
        mRangeX[i] = module.GetParameterMapped(base + L::RandomX(n, i));
        mRangeY[i] = module.GetParameterMapped(base + L::RandomY(n, i));
        previousX = point.mX;
    }
    if (mLastPointAtOne && mCount > 1)
        mBase[mCount - 1].mX = 1.0f;
    ApplyOffsets();
    return true;
}

void BreakpointFunction::SetPoints(std::span<const BreakpointPoint> points)
{
    mCount = static_cast<uint32_t>(std::min<size_t>(points.size(), mCapacity));
    for (uint32_t i = 0; i < mCount; ++i)
    {
        mBase[i] = {Finite(points[i].mX), Finite(points[i].mY), Finite(points[i].mTension)};
        mOffsetX[i] = 0.0f;
        mOffsetY[i] = 0.0f;
        mPoints[i] = mBase[i];
    }
    ComputeSegments();
}

float BreakpointFunction::DrawTriangular(float low, float high)
{
    // Inverse distribution of a triangle over [low, high] with its peak at 0.
    const float width = high - low;
    if (!(width > 0.0f))
        return 0.0f;
    const float u = std::generate_canonical<float, 24>(mRandom);
    const float peakShare = -low / width;
    if (u < peakShare)
        return low + std::sqrt(width * u * -low);
    return high - std::sqrt(width * (1.0f - u) * high);
}

void BreakpointFunction::Randomize()
{
    if (mRandomAmount != 0.0f && mHasRandom)
    {
        for (uint32_t i = 0; i < mCount; ++i)
        {
            const BreakpointPoint& point = mBase[i];
            if (i == 0 || i + 1 == mCount)
                mOffsetX[i] = 0.0f;
            else
            {
                const float range = mRangeX[i] * mRandomAmount;
                const float low = std::min(std::max(-range, mBase[i - 1].mX - point.mX), 0.0f);
                const float high = std::max(std::min(range, mBase[i + 1].mX - point.mX), 0.0f);
                mOffsetX[i] = DrawTriangular(low, high);
            }
            const float range = mRangeY[i] * mRandomAmount;
            const float low = std::min(std::max(-range, -point.mY), 0.0f);
            const float high = std::max(std::min(range, 1.0f - point.mY), 0.0f);
            mOffsetY[i] = DrawTriangular(low, high);
        }
    }
    else
    {
        std::fill(mOffsetX.begin(), mOffsetX.end(), 0.0f);
        std::fill(mOffsetY.begin(), mOffsetY.end(), 0.0f);
    }
    ApplyOffsets();
}

void BreakpointFunction::ApplyOffsets()
{
    for (uint32_t i = 0; i < mCount; ++i)
    {
        BreakpointPoint point = mBase[i];
        // A displaced point stays between its neighbours and inside 0..1.
        const float low = i > 0 ? mPoints[i - 1].mX : point.mX;
        const float high = i + 1 < mCount ? std::max(mBase[i + 1].mX, low) : point.mX;
        point.mX = std::clamp(point.mX + mOffsetX[i], std::min(low, point.mX), std::max(high, point.mX));
        if (i > 0)
            point.mX = std::max(point.mX, mPoints[i - 1].mX);
        if (mOffsetY[i] != 0.0f)
            point.mY = std::clamp(point.mY + mOffsetY[i], 0.0f, 1.0f);
        mPoints[i] = point;
    }
    ComputeSegments();
}

void BreakpointFunction::ComputeSegments()
{
    if (mCount == 0)
        return;
    mAllSameX = mPoints[0].mX == mPoints[mCount - 1].mX;
    for (uint32_t k = 0; k < mCount; ++k)
    {
        const uint32_t j = k + 1 == mCount ? 0 : k + 1;
        const float startX = mPoints[k].mX;
        Segment& segment = mSegments[k];
        segment.mWraps = mAllSameX || startX > mPoints[j].mX;
        segment.mEndX = segment.mWraps ? mPoints[j].mX + 1.0f : mPoints[j].mX;
        const float width = segment.mEndX - startX;
        segment.mInvWidth = width > 0.0f ? 1.0f / width : 0.0f;
        const float t = TensionOf(mPoints[k].mTension);
        segment.mTension = t;
        const float g = -std::fabs(t);
        segment.mInvExpm1 = g != 0.0f ? 1.0f / std::expm1(g) : 0.0f;
        const float h = (std::exp(0.0015f * std::fabs(t)) - 1.0f) * 1000.0f * 0.28721693f;
        segment.mSExponent = 2.0f * h + 2.0f;
    }
}

float BreakpointFunction::MapOutput(float y) const
{
    if (mBipolar)
        return (2.0f * y - 1.0f) * mScale;
    return mScale >= 0.0f ? y * mScale : y * mScale - mScale;
}

uint32_t BreakpointFunction::FindSegment(float x) const
{
    if (mCount == 0)
        return 0;
    if (!(x >= mPoints[0].mX))
        return mCount - 1;
    const auto end = mPoints.begin() + mCount;
    const auto after = std::upper_bound(mPoints.begin(), end, x,
                                        [](float value, const BreakpointPoint& point) { return value < point.mX; });
    return static_cast<uint32_t>(after - mPoints.begin()) - 1u;
}

float BreakpointFunction::EvaluateCurve(float x, float start, SegmentFeedback& feedback) const
{
    if (mCount == 0)
        return 0.0f;
    if (x != x)
        x = 0.0f;
    if (mCount == 1)
    {
        feedback.mPositionInSegment = Fract(std::clamp(x, 0.0f, 1.0f) - mPoints[0].mX + 1.0f);
        feedback.mNextPoint = 1;
        return mPoints[0].mY;
    }

    float xc = std::clamp(x, 0.0f, 1.0f);
    const uint32_t k = FindSegment(x);
    const uint32_t j = k + 1 == mCount ? 0 : k + 1;
    const Segment& segment = mSegments[k];
    const float startX = mPoints[k].mX;
    if (segment.mWraps && (mAllSameX ? !(x > startX) : xc < startX))
        xc += 1.0f;

    const float y0 = start != -1.0f ? start : mPoints[k].mY;
    const float y1 = mPoints[j].mY;
    float value = y0;
    if (segment.mEndX != startX)
    {
        const float u = (xc - startX) * segment.mInvWidth;
        const float t = segment.mTension;
        if (mTensionMode == 0)
        {
            if (std::fabs(t) < 0.0001f)
                value = y0 + (y1 - y0) * u;
            else if (t >= 1000.0f)
                value = y0;
            else if (t <= -1000.0f)
                value = y1;
            else
            {
                const float g = -std::fabs(t);
                if (t < 0.0f)
                {
                    value = y0 + (y1 - y0) * std::expm1(g * u) * segment.mInvExpm1;
                    if (value != value)
                        value = y1;
                }
                else
                {
                    value = y1 + (y0 - y1) * std::expm1(g * (1.0f - u)) * segment.mInvExpm1;
                    if (value != value)
                        value = y0;
                }
                value = std::clamp(value, std::min(y0, y1), std::max(y0, y1));
            }
        }
        else if (mTensionMode == 1)
        {
            const float uc = std::clamp(u, 0.0f, 1.0f);
            const float base = t >= 0.0f ? uc : 1.0f - uc;
            const float a = std::pow(base, segment.mSExponent);
            const float c = (1.0f - dsp::CosOfSquaredAngle(dsp::kPiSquared * a)) * 0.5f;
            const float w = std::clamp(t >= 0.0f ? c : 1.0f - c, 0.0f, 1.0f);
            value = (1.0f - w) * y0 + w * y1;
        }
        else
            value = 0.0f;
        feedback.mPositionInSegment = std::clamp(u, 0.0f, 1.0f);
    }
    else
        feedback.mPositionInSegment = 1.0f;
    // The 1-based index of the point the segment runs towards.
    feedback.mNextPoint = j + 1;
    return value;
}

float BreakpointFunction::PointValue(uint32_t index) const
{
    return index < mCount ? MapOutput(mPoints[index].mY) : 0.0f;
}

} // namespace Orvanta::engine

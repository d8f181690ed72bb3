#include "dsp/CurveInterpolate.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float k)
{
    return CurveSegment(x0, y0, x1, y1, k)(x);
}

CurveSegment::CurveSegment(float x0, float y0, float x1, float y1, float k)
    : mX0(x0)
    , mY0(y0)
    , mX1(x1)
    , mY1(y1)
    , mK(k)
{
    if (k < 0.0f && k > -1000.0f)
        mDenominator = std::expm1(k);
    else if (k > 0.0f && k < 1000.0f)
        mDenominator = std::expm1(-k);
}

float CurveSegment::operator()(float x) const
{
    if (mX0 == mX1)
        return (mY0 + mY1) * 0.5f;
    if (mK >= 1000.0f)
        return mY0;
    if (mK <= -1000.0f)
        return mY1;
    const float t = (x - mX0) / (mX1 - mX0);
    float y;
    if (mK == 0.0f)
        y = mY0 + (mY1 - mY0) * t;
    else if (mK < 0.0f)
    {
        y = mY0 + (mY1 - mY0) * std::expm1(mK * t) / mDenominator;
        if (std::isnan(y))
            y = mY1;
    }
    else
    {
        y = mY1 + (mY0 - mY1) * std::expm1(-mK * (1.0f - t)) / mDenominator;
        if (std::isnan(y))
            y = mY0;
    }
    return std::clamp(y, std::min(mY0, mY1), std::max(mY0, mY1));
}

double CurveInterpolateIntegral(double x0, double y0, double x1, double y1, double x, double k)
{
    return CurveIntegralSegment(x0, y0, x1, y1, k)(x);
}

CurveIntegralSegment::CurveIntegralSegment(double x0, double y0, double x1, double y1, double k)
    : mX0(x0)
    , mY0(y0)
    , mY1(y1)
    , mWidth(x1 - x0)
    , mK(k)
{
    if (x0 == x1)
        return;
    if (k >= 1000.0)
        mForm = Form::HoldStart;
    else if (k <= -1000.0)
        mForm = Form::HoldEnd;
    else if (k == 0.0)
        mForm = Form::Linear;
    else
    {
        mForm = Form::Exponential;
        if (k > 0.0)
        {
            // The mirrored segment: x reflected, the end values swapped, k negated.
            mMirrored = true;
            mMirrorSum = x0 + x1;
            mY0 = y1;
            mY1 = y0;
            mK = -k;
        }
        mScale = (mY1 - mY0) / std::expm1(mK);
    }
}

double CurveIntegralSegment::operator()(double x) const
{
    switch (mForm)
    {
    case Form::Flat: return (mY0 + mY1) * 0.5 * x;
    case Form::HoldStart: return mY0 * x;
    case Form::HoldEnd: return mY1 * x;
    case Form::Linear: return mY0 * x + (mY1 - mY0) * (x - mX0) * (x - mX0) / (2.0 * mWidth);
    case Form::Exponential: break;
    }
    const double u = mMirrored ? mMirrorSum - x : x;
    const double value = mScale * (std::exp(mK * (u - mX0) / mWidth) * mWidth / mK - u) + mY0 * u;
    return mMirrored ? -value : value;
}

} // namespace Orvanta::dsp

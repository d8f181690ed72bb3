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
    , mFrom(y0)
    , mWidth(x1 - x0)
    , mLow(std::min(y0, y1))
    , mHigh(std::max(y0, y1))
{
    if (x0 == x1)
        mFrom = (y0 + y1) * 0.5f;
    else if (k >= 1000.0f)
        mFrom = y0;
    else if (k <= -1000.0f)
        mFrom = y1;
    else if (k == 0.0f)
    {
        mForm = Form::Linear;
        mRise = y1 - y0;
    }
    else if (k < 0.0f)
    {
        mForm = Form::Bent;
        mRise = y1 - y0;
        mK = k;
        mBase = 0.0f;
        mSign = 1.0f;
        mDenominator = std::expm1(k);
        mNaNValue = y1;
    }
    else
    {
        mForm = Form::Bent;
        mFrom = y1;
        mRise = y0 - y1;
        mK = -k;
        mBase = 1.0f;
        mSign = -1.0f;
        mDenominator = std::expm1(-k);
        mNaNValue = y0;
    }
}

double CurveInterpolateIntegral(double x0, double y0, double x1, double y1, double x, double k)
{
    return CurveIntegralSegment(x0, y0, x1, y1, k)(x);
}

CurveIntegralSegment::CurveIntegralSegment(double x0, double y0, double x1, double y1, double k)
    : mX0(x0)
{
    const double width = x1 - x0;
    if (x0 == x1)
        mB = (y0 + y1) * 0.5;
    else if (k >= 1000.0)
        mB = y0;
    else if (k <= -1000.0)
        mB = y1;
    else if (k == 0.0)
    {
        mB = y0;
        mC = (y1 - y0) / (2.0 * width);
    }
    else if (k < 0.0)
    {
        // (y1 - y0) / expm1(k) (e^(k (x - x0) / w) w / k - x) + y0 x
        const double scale = (y1 - y0) / std::expm1(k);
        mB = y0 - scale;
        mD = scale * width / k;
        mE = k / width;
        mShift = x0;
    }
    else
    {
        // The mirrored segment: x reflected to x0 + x1 - x, the end values
        // swapped, k negated, the result negated.
        const double sum = x0 + x1;
        const double scale = (y0 - y1) / std::expm1(-k);
        mA = (scale - y1) * sum;
        mB = y1 - scale;
        mD = scale * width / k;
        mE = k / width;
        mShift = sum - x0;
    }
}

} // namespace Orvanta::dsp

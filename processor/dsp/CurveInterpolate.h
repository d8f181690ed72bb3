#pragma once
// An exponential segment from (x0, y0) to (x1, y1) with curvature k: k = 0 is
// the straight line, a negative k bends toward the end value early, a positive
// one late; |k| >= 1000 holds one end value. Results stay between y0 and y1.

#include "dsp/ExpDouble.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float k);

// The same segment with its constants worked out once, for evaluating it at
// many points; gives CurveInterpolate.
class CurveSegment
{
public:
    CurveSegment() = default;
    CurveSegment(float x0, float y0, float x1, float y1, float k);

    inline float operator()(float x) const;

private:
    enum class Form
    {
        Constant, // x0 = x1, or |k| >= 1000
        Linear,
        Bent,
    };

    // A bent segment is from + rise expm1(k' (base + sign t)) / expm1(k'): for k < 0 from y0
    // with k' = k, base 0, sign 1; for k > 0 from y1 with k' = -k, base 1, sign -1.
    Form mForm = Form::Constant;
    float mX0 = 0.0f;
    float mFrom = 0.0f; // also the constant and the linear start
    float mWidth = 0.0f;
    float mRise = 0.0f;
    float mK = 0.0f;
    float mBase = 0.0f;
    float mSign = 0.0f;
    float mDenominator = 0.0f;
    float mNaNValue = 0.0f; // the far end: what a NaN result becomes
    float mLow = 0.0f;
    float mHigh = 0.0f;
};

// An antiderivative in x of the same segment (any constant), in double precision
// for differences of nearby points.
double CurveInterpolateIntegral(double x0, double y0, double x1, double y1, double x, double k);

// The same antiderivative with the constants of one segment worked out once,
// for evaluating it at many points; gives CurveInterpolateIntegral.
class CurveIntegralSegment
{
public:
    CurveIntegralSegment() = default;
    CurveIntegralSegment(double x0, double y0, double x1, double y1, double k);

    inline double operator()(double x) const;

private:
    // Every form as A + B x + C (x - x0)^2 + D e^(E (x - shift)).
    double mA = 0.0;
    double mB = 0.0;
    double mC = 0.0;
    double mX0 = 0.0;
    double mD = 0.0;
    double mE = 0.0;
    double mShift = 0.0;
};

// Inline so that per-sample loops over fixed segments keep no call in them.
float CurveSegment::operator()(float x) const
{
    if (mForm == Form::Constant)
        return mFrom;
    const float t = (x - mX0) / mWidth;
    float y;
    if (mForm == Form::Linear)
        y = mFrom + mRise * t;
    else
    {
        // expm1 through the double exponential: its absolute error stays near
        // 1e-16, far below a float step of the result.
        const auto expm1 = static_cast<float>(ExpDouble(mK * (mBase + mSign * t)) - 1.0);
        y = mFrom + mRise * expm1 / mDenominator;
        if (std::isnan(y))
            y = mNaNValue;
    }
    return std::clamp(y, mLow, mHigh);
}

double CurveIntegralSegment::operator()(double x) const
{
    const double offset = x - mX0;
    double value = mA + mB * x + mC * offset * offset;
    if (mD != 0.0)
        value += mD * ExpDouble(mE * (x - mShift));
    return value;
}

} // namespace Orvanta::dsp

#pragma once
// An exponential segment from (x0, y0) to (x1, y1) with curvature k: k = 0 is
// the straight line, a negative k bends toward the end value early, a positive
// one late; |k| >= 1000 holds one end value. Results stay between y0 and y1.

namespace Orvanta::dsp
{

float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float k);

// The same segment with its constants worked out once, for evaluating it at
// many points; gives exactly CurveInterpolate.
class CurveSegment
{
public:
    CurveSegment(float x0, float y0, float x1, float y1, float k);

    float operator()(float x) const;

private:
    float mX0, mY0, mX1, mY1, mK;
    float mDenominator = 0.0f; // expm1(k) or expm1(-k), by the sign of k
};

// An antiderivative in x of the same segment (any constant), in double precision
// for differences of nearby points.
double CurveInterpolateIntegral(double x0, double y0, double x1, double y1, double x, double k);

// The same antiderivative with the constants of one segment worked out once,
// for evaluating it at many points; gives exactly CurveInterpolateIntegral.
class CurveIntegralSegment
{
public:
    CurveIntegralSegment() = default;
    CurveIntegralSegment(double x0, double y0, double x1, double y1, double k);

    double operator()(double x) const;

private:
    enum class Form
    {
        Flat,
        HoldStart,
        HoldEnd,
        Linear,
        Exponential
    };

    Form mForm = Form::Flat;
    bool mMirrored = false; // evaluated at x0 + x1 - x and negated
    double mX0 = 0.0;
    double mY0 = 0.0;
    double mY1 = 0.0;
    double mWidth = 0.0;
    double mK = 0.0;
    double mMirrorSum = 0.0;
    double mScale = 0.0; // (y1 - y0) / expm1(k)
};

} // namespace Orvanta::dsp

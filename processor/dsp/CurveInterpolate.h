#pragma once
// An exponential segment from (x0, y0) to (x1, y1) with curvature k: k = 0 is
// the straight line, a negative k bends toward the end value early, a positive
// one late; |k| >= 1000 holds one end value. Results stay between y0 and y1.

namespace Orvanta::dsp
{

float CurveInterpolate(float x0, float y0, float x1, float y1, float x, float k);

// An antiderivative in x of the same segment (any constant), in double precision
// for differences of nearby points.
double CurveInterpolateIntegral(double x0, double y0, double x1, double y1, double x, double k);

} // namespace Orvanta::dsp

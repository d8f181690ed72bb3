#pragma once
// The sixteen static transfer curves of the multi-mode distortion and their
// antiderivatives, for first-order antiderivative anti-aliasing.

#include <cstdint>

namespace Orvanta::dsp
{

inline constexpr uint32_t kDistortionCurveCount = 16;

// f(x) of a curve; x unchanged for a curve number of 16 or more.
float ShapeSample(float x, uint32_t curve);

// An antiderivative F of a curve, continuous over the real line (only its
// differences matter); 0 for a curve number of 16 or more. The double form
// keeps the precision that differences of nearby points need.
double ShapeAntiderivativeExact(double x, uint32_t curve);
float ShapeAntiderivative(float x, uint32_t curve);

// Shapes count samples in place.
void ShapeBlock(float* samples, uint32_t count, uint32_t curve);

// Shapes count samples in place with first-order antiderivative anti-aliasing:
// the mean of f between the previous input and this one, or f at their midpoint
// when they are closer than 1e-4. lastInput and lastAntiderivative carry the
// previous sample's input and F across blocks.
void ShapeBlockAntialiased(float* samples, uint32_t count, uint32_t curve, float& lastInput,
                           float& lastAntiderivative);

// Curve 7 under anti-aliasing keeps its inputs within this bound.
inline constexpr float kFoldAntialiasLimit = 124.75f;

} // namespace Orvanta::dsp

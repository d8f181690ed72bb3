#pragma once
// The rational tanh approximation u (27 + u^2) / (27 + 9 u^2), clamped to
// -1..1; exact slope 1 at 0 and reaches +-1 at u = +-3.

#include <algorithm>

namespace Orvanta::dsp
{

inline float TanhApprox(float u)
{
    const float u2 = u * u;
    return std::clamp(u * (27.0f + u2) / (27.0f + 9.0f * u2), -1.0f, 1.0f);
}

} // namespace Orvanta::dsp

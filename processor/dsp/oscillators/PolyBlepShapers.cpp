#include "dsp/oscillators/PolyBlepShapers.h"

#include "dsp/oscillators/PolyBlepResiduals.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{

constexpr uint32_t kNoParameter = 0xFFFFFFFFu;

inline float Fraction(float x)
{
    const float f = x - std::floor(x);
    return f < 1.0f ? f : 0.0f;
}

// The phase measured from the pulse edge or peak.
inline float FromEdge(float x, float width)
{
    return x >= width ? x - width : x + 1.0f - width;
}

std::vector<std::string> ShaperNames(PolyBlepShape shape)
{
    if (shape == PolyBlepShape::kSaw)
        return {"on", "HSSlave", "HSPhase0", "AAOn", "FMOn"};
    return {"on", "HSSlave", "HSPhase0", "AAOn", "PulseWidth", "PWMOn", "FMOn"};
}

} // namespace

PolyBlepEdgeShaper::PolyBlepEdgeShaper(std::string name, PolyBlepShape shape)
    : UnitModule(std::move(name), shape == PolyBlepShape::kSaw ? 5 : 6, 1, ShaperNames(shape))
    , mShape(shape)
    , mPulseWidthId(shape == PolyBlepShape::kSaw ? kNoParameter : 4)
    , mPWMOnId(shape == PolyBlepShape::kSaw ? kNoParameter : 5)
    , mFMOnId(shape == PolyBlepShape::kSaw ? 4 : 6)
{
    mPulse.mWidth = -1.0f;
}

void PolyBlepEdgeShaper::SetSampleRate(float, uint32_t)
{
}

void PolyBlepEdgeShaper::ResetState(bool)
{
    mLastResetPhase = 0.0f;
}

PolyBlepPulse PolyBlepEdgeShaper::MakePulse(float width) const
{
    PolyBlepPulse pulse;
    if (mShape == PolyBlepShape::kTriangle)
        width = std::clamp(width, kMinTriangleWidth, kMaxTriangleWidth);
    else
        width = std::clamp(width, 0.0f, 1.0f);
    pulse.mWidth = width;
    const float p0 = std::max(mResetPhase, 0.0f);
    pulse.mPeakDistance = FromEdge(p0, width);
    if (mShape == PolyBlepShape::kTriangle)
    {
        pulse.mRise = 2.0f / width;
        pulse.mFall = -2.0f / (1.0f - width);
        pulse.mFallOffset = (1.0f + width) / (1.0f - width);
        pulse.mCurvature = 1.0f / (width * (1.0f - width));
    }
    return pulse;
}

bool PolyBlepEdgeShaper::UpdateParameters(ProcessContext&)
{
    if (!AnyParameterChanged())
        return true;
    if (IsParameterChanged(kOn))
    {
        mOn = GetParameterMapped(kOn) >= 0.5f;
        ResetState(false);
    }
    if (IsParameterChanged(kHSSlave))
    {
        mSlave = GetParameterMapped(kHSSlave) >= 0.5f;
        ResetState(false);
    }
    if (IsParameterChanged(kAAOn))
        mAntiAliasing = GetParameterMapped(kAAOn) >= 0.5f;
    if (mPWMOnId != kNoParameter && IsParameterChanged(mPWMOnId))
        mPWM = GetParameterMapped(mPWMOnId) >= 0.5f;
    if (IsParameterChanged(mFMOnId))
        mFM = GetParameterMapped(mFMOnId) >= 0.5f;
    const bool widthChanged = mPulseWidthId != kNoParameter && IsParameterChanged(mPulseWidthId);
    if (IsParameterChanged(kHSPhase0) || widthChanged)
    {
        mResetPhase = GetParameterMapped(kHSPhase0);
        mPulse = MakePulse(mPulseWidthId != kNoParameter ? GetParameterMapped(mPulseWidthId) : 0.5f);
    }
    return true;
}

bool PolyBlepEdgeShaper::Process(ProcessContext& context)
{
    RenderShape(context);
    return true;
}

float PolyBlepEdgeShaper::Naive(float x, const PolyBlepPulse& pulse) const
{
    switch (mShape)
    {
    case PolyBlepShape::kSaw:
        return 2.0f * x - 1.0f;
    case PolyBlepShape::kSquare:
        return x < pulse.mWidth ? 1.0f : -1.0f;
    case PolyBlepShape::kTriangle:
        return x < pulse.mWidth ? x * pulse.mRise - 1.0f : x * pulse.mFall + pulse.mFallOffset;
    }
    return 0.0f;
}

PolyBlepEdgeShaper::Jump PolyBlepEdgeShaper::WrapJump(bool rising, float a, const PolyBlepPulse& pulse) const
{
    switch (mShape)
    {
    case PolyBlepShape::kSaw:
        return {rising ? -2.0f : 2.0f, 0.0f};
    case PolyBlepShape::kSquare:
        return {rising ? 2.0f : -2.0f, 0.0f};
    case PolyBlepShape::kTriangle:
        return {0.0f, 2.0f * pulse.mCurvature * a};
    }
    return {};
}

PolyBlepEdgeShaper::Jump PolyBlepEdgeShaper::EdgeJump(bool rising, float a, const PolyBlepPulse& pulse) const
{
    if (mShape == PolyBlepShape::kSquare)
        return {rising ? -2.0f : 2.0f, 0.0f};
    if (mShape == PolyBlepShape::kTriangle)
        return {0.0f, -2.0f * pulse.mCurvature * a};
    return {};
}

PolyBlepEdgeShaper::Jump PolyBlepEdgeShaper::ResetJump(float z, float inc, float a, const PolyBlepPulse& pulse) const
{
    const float p0 = std::max(mResetPhase, 0.0f);
    const float pw = pulse.mWidth;
    switch (mShape)
    {
    case PolyBlepShape::kSaw:
        return {2.0f * (p0 - z), 0.0f};
    case PolyBlepShape::kSquare:
        if (inc >= 0.0f)
        {
            if (z > pw)
                return {p0 < pw ? 2.0f : 0.0f, 0.0f};
            return {(p0 >= pw && z < p0) ? -2.0f : 0.0f, 0.0f};
        }
        if (z >= pw)
            return {(p0 < pw && z > p0) ? 2.0f : 0.0f, 0.0f};
        return {p0 >= pw ? -2.0f : 0.0f, 0.0f};
    case PolyBlepShape::kTriangle:
    {
        const bool zRising = inc >= 0.0f ? z <= pw : z < pw;
        const bool p0Rising = p0 < pw;
        const auto value = [&pulse](float v, bool rising) {
            return rising ? v * pulse.mRise - 1.0f : v * pulse.mFall + pulse.mFallOffset;
        };
        Jump jump{value(p0, p0Rising) - value(z, zRising), 0.0f};
        if (inc == 0.0f || zRising == p0Rising)
            return jump;
        bool corrected = true;
        if (inc > 0.0f && zRising && !p0Rising)
            corrected = z < p0;
        else if (inc < 0.0f && !zRising && p0Rising)
            corrected = z > p0;
        if (corrected)
            jump.mSlope = (p0Rising ? 2.0f : -2.0f) * pulse.mCurvature * a * (inc > 0.0f ? 1.0f : -1.0f);
        return jump;
    }
    }
    return {};
}

namespace
{

// Residual of a jump ahead (before it in time) or behind (after it) at a
// phase distance d, when that lies within two samples.
inline float CorrectAhead(float d, float a, float value, float slope)
{
    if (!(d >= 0.0f && d < 2.0f * a))
        return 0.0f;
    const float t = d / a;
    return -0.5f * value * BlepResidual(t) + 0.5f * slope * BlampResidual(t);
}

inline float CorrectBehind(float d, float a, float value, float slope)
{
    if (!(d >= 0.0f && d < 2.0f * a))
        return 0.0f;
    const float t = d / a;
    return 0.5f * value * BlepResidual(t) + 0.5f * slope * BlampResidual(t);
}

} // namespace

float PolyBlepEdgeShaper::FreeRunning(float x, float inc, const PolyBlepPulse& pulse) const
{
    const float a = std::fabs(inc);
    const bool rising = inc > 0.0f;
    float out = Naive(x, pulse);
    const Jump wrap = WrapJump(rising, a, pulse);
    out += CorrectAhead(rising ? 1.0f - x : x, a, wrap.mValue, wrap.mSlope);
    out += CorrectBehind(rising ? x : 1.0f - x, a, wrap.mValue, wrap.mSlope);
    if (HasPulseEdge())
    {
        const float y = FromEdge(x, pulse.mWidth);
        const Jump edge = EdgeJump(rising, a, pulse);
        out += CorrectAhead(rising ? 1.0f - y : y, a, edge.mValue, edge.mSlope);
        out += CorrectBehind(rising ? y : 1.0f - y, a, edge.mValue, edge.mSlope);
    }
    return out;
}

float PolyBlepEdgeShaper::Synced(float x, float inc, bool sync, float toNext, float sinceLast,
                                 const PolyBlepPulse& pulse)
{
    const float p0 = std::max(mResetPhase, 0.0f);
    const float a = std::fabs(inc);
    if (sync)
        mLastResetPhase = mPendingResetPhase;
    float travel = 0.0f;
    if (toNext < 2.0f)
    {
        travel = inc * toNext;
        float pending = x + travel;
        if (inc > 0.0f && travel > 1.0f - x)
            pending -= 1.0f;
        else if (inc < 0.0f && pending < 0.0f)
            pending += 1.0f;
        mPendingResetPhase = inc == 0.0f ? x : pending;
    }

    float out = Naive(x, pulse);
    if (inc == 0.0f)
    {
        if (toNext < 2.0f)
            out -= 0.5f * ResetJump(mPendingResetPhase, 0.0f, 0.0f, pulse).mValue * BlepResidual(toNext);
        if (sinceLast < 2.0f)
            out += 0.5f * ResetJump(mLastResetPhase, 0.0f, 0.0f, pulse).mValue * BlepResidual(sinceLast);
        return std::clamp(out, -1.0f, 1.0f);
    }

    const bool rising = inc > 0.0f;
    const bool edged = HasPulseEdge();
    const float y = FromEdge(x, pulse.mWidth);
    const float ep = pulse.mPeakDistance;
    const Jump wrap = WrapJump(rising, a, pulse);
    const Jump edge = EdgeJump(rising, a, pulse);
    const float wrapAhead = rising ? 1.0f - x : x;
    const float wrapBehind = rising ? x : 1.0f - x;
    const float edgeAhead = rising ? 1.0f - y : y;
    const float edgeBehind = rising ? y : 1.0f - y;

    if (toNext >= 2.0f)
    {
        out += CorrectAhead(wrapAhead, a, wrap.mValue, wrap.mSlope);
        if (edged)
            out += CorrectAhead(edgeAhead, a, edge.mValue, edge.mSlope);
    }
    else
    {
        const float reach = std::fabs(travel);
        if (wrapAhead < reach)
            out += CorrectAhead(wrapAhead, a, wrap.mValue, wrap.mSlope);
        if (edged && edgeAhead < reach)
            out += CorrectAhead(edgeAhead, a, edge.mValue, edge.mSlope);
        const Jump reset = ResetJump(mPendingResetPhase, inc, a, pulse);
        out += -0.5f * reset.mValue * BlepResidual(toNext) + 0.5f * reset.mSlope * BlampResidual(toNext);
        out += CorrectAhead(reach + (rising ? 1.0f - p0 : p0), a, wrap.mValue, wrap.mSlope);
        if (edged)
            out += CorrectAhead(reach + (rising ? 1.0f - ep : ep), a, edge.mValue, edge.mSlope);
    }

    if (sinceLast >= 2.0f)
    {
        out += CorrectBehind(wrapBehind, a, wrap.mValue, wrap.mSlope);
        if (edged)
            out += CorrectBehind(edgeBehind, a, edge.mValue, edge.mSlope);
    }
    else
    {
        const float c = mLastResetPhase;
        if (rising ? x <= p0 : x >= p0)
            out += CorrectBehind(wrapBehind, a, wrap.mValue, wrap.mSlope);
        if (edged && (rising ? y <= ep : y >= ep))
            out += CorrectBehind(edgeBehind, a, edge.mValue, edge.mSlope);
        const Jump reset = ResetJump(c, inc, a, pulse);
        out += 0.5f * reset.mValue * BlepResidual(sinceLast) + 0.5f * reset.mSlope * BlampResidual(sinceLast);
        float f = rising ? c + x - p0 + (x <= p0 ? 1.0f : 0.0f) : p0 + (1.0f - x) - c + (x >= p0 ? 1.0f : 0.0f);
        out += CorrectBehind(f, a, wrap.mValue, wrap.mSlope);
        if (edged)
        {
            const float pw = pulse.mWidth;
            const float fe = rising ? (c >= pw ? f - pw : f + 1.0f - pw) : (c >= pw ? f + pw : f - (1.0f - pw));
            out += CorrectBehind(fe, a, edge.mValue, edge.mSlope);
        }
    }
    return std::clamp(out, -1.0f, 1.0f);
}

float PolyBlepEdgeShaper::PulseWidthAt(const float* pwm, uint32_t i) const
{
    if (mShape == PolyBlepShape::kTriangle)
        return std::clamp(Fraction(pwm[i]), kMinTriangleWidth, kMaxTriangleWidth);
    return std::clamp(pwm[i], 0.0f, 1.0f);
}

void PolyBlepEdgeShaper::RenderShape(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    float* out = context.mOutputs[0];
    const float* phase = GetInputBuffer(context, 0);
    const float* increment = GetInputBuffer(context, 1);
    if (!mOn || phase == nullptr || increment == nullptr)
    {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const float* pwm = mPWM && HasPulseEdge() ? GetInputBuffer(context, 5) : nullptr;
    PolyBlepPulse pulse = mPulse;
    const auto pulseAt = [&](uint32_t i) -> const PolyBlepPulse& {
        if (pwm != nullptr)
            pulse = MakePulse(PulseWidthAt(pwm, i));
        return pulse;
    };

    if (!mAntiAliasing)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = Naive(phase[i], pulseAt(i));
        return;
    }

    const float* sync = GetInputBuffer(context, 2);
    const float* toNext = GetInputBuffer(context, 3);
    const float* sinceLast = GetInputBuffer(context, 4);
    if (mSlave && sync != nullptr && toNext != nullptr && sinceLast != nullptr)
    {
        for (uint32_t i = 0; i < n; ++i)
            out[i] = Synced(phase[i], mFM ? increment[i] : increment[0], sync[i] != 0.0f, toNext[i], sinceLast[i],
                            pulseAt(i));
        return;
    }

    // Free running: without FM the block's first increment serves the whole block.
    for (uint32_t i = 0; i < n; ++i)
    {
        const float inc = mFM ? increment[i] : increment[0];
        const PolyBlepPulse& current = pulseAt(i);
        out[i] = inc == 0.0f ? Naive(phase[i], current) : FreeRunning(phase[i], inc, current);
    }
}

template <int Variant>
PolyBlepSawBase<Variant>::PolyBlepSawBase(std::string name)
    : PolyBlepEdgeShaper(std::move(name), PolyBlepShape::kSaw)
{
}

template <int Variant>
PolyBlepSquareBase<Variant>::PolyBlepSquareBase(std::string name)
    : PolyBlepEdgeShaper(std::move(name), PolyBlepShape::kSquare)
{
}

template <int Variant>
PolyBlepTriangleBase<Variant>::PolyBlepTriangleBase(std::string name)
    : PolyBlepEdgeShaper(std::move(name), PolyBlepShape::kTriangle)
{
}

template class PolyBlepSawBase<1>;
template class PolyBlepSquareBase<1>;
template class PolyBlepTriangleBase<1>;

} // namespace Orvanta::dsp

#include "dsp/oscillators/PolyBlepBlock.h"

#include "dsp/oscillators/PolyBlepResiduals.h"
#include "simd/Vec.h"

#include <algorithm>
#include <cstring>

namespace Orvanta::dsp
{

namespace
{

using v4f = simd::native_float4;
using v4i = simd::native_int4;

constexpr uint32_t kLanes = 4;

inline v4f Splat(float value)
{
    return v4f{value, value, value, value};
}

// Four samples from count <= 4 floats; missing lanes are 0.
inline v4f Load(const float* source, uint32_t count)
{
    v4f v = Splat(0.0f);
    if (count == kLanes)
        std::memcpy(&v, source, sizeof(v));
    else
        std::memcpy(&v, source, count * sizeof(float));
    return v;
}

inline void Store(const v4f& v, float* target, uint32_t count)
{
    if (count == kLanes)
        std::memcpy(target, &v, sizeof(v));
    else
        std::memcpy(target, &v, count * sizeof(float));
}

inline v4f Abs(const v4f& x)
{
    return reinterpret_cast<v4f>(reinterpret_cast<v4i>(x) & 0x7FFFFFFF);
}

// The residual of a jump at phase distance d when it lies within the
// two-sample window (0 <= d < 2a), else 0.
template <v4f (*Residual)(v4f)>
inline v4f Windowed(const v4f& d, const v4f& twoA, const v4f& invA)
{
    const v4i inside = (d >= 0.0f) & (d < twoA);
    return inside ? Residual(d * invA) : Splat(0.0f);
}

// The pulse-width values of four samples.
struct Pulse4
{
    v4f mWidth;
    v4f mRise;
    v4f mFall;
    v4f mFallOffset;
    v4f mCurvature;

    void Set(uint32_t lane, const PolyBlepPulse& pulse)
    {
        mWidth[lane] = pulse.mWidth;
        mRise[lane] = pulse.mRise;
        mFall[lane] = pulse.mFall;
        mFallOffset[lane] = pulse.mFallOffset;
        mCurvature[lane] = pulse.mCurvature;
    }
};

inline Pulse4 Broadcast(const PolyBlepPulse& pulse)
{
    return {Splat(pulse.mWidth), Splat(pulse.mRise), Splat(pulse.mFall), Splat(pulse.mFallOffset),
            Splat(pulse.mCurvature)};
}

inline v4f Naive(PolyBlepShape shape, const v4f& x, const Pulse4& p)
{
    switch (shape)
    {
    case PolyBlepShape::kSaw:
        return 2.0f * x - 1.0f;
    case PolyBlepShape::kSquare:
        return x < p.mWidth ? Splat(1.0f) : Splat(-1.0f);
    case PolyBlepShape::kTriangle:
        return x < p.mWidth ? x * p.mRise - 1.0f : x * p.mFall + p.mFallOffset;
    }
    return Splat(0.0f);
}

// Naive value plus the corrections of the shape's own edges; one expression
// serves both directions of travel. A zero increment opens no window, so its
// lanes stay naive.
inline v4f FreeRunning(PolyBlepShape shape, const v4f& x, const v4f& inc, const Pulse4& p)
{
    const v4f a = Abs(inc);
    const v4f invA = 1.0f / a;
    const v4f twoA = 2.0f * a;
    const v4f ahead = 1.0f - x;
    const v4f out = Naive(shape, x, p);
    if (shape == PolyBlepShape::kSaw)
        return out + Windowed<BlepResidual<v4f>>(ahead, twoA, invA) - Windowed<BlepResidual<v4f>>(x, twoA, invA);

    const v4f y = x >= p.mWidth ? x - p.mWidth : x + 1.0f - p.mWidth;
    const v4f edgeAhead = 1.0f - y;
    if (shape == PolyBlepShape::kSquare)
        return out - Windowed<BlepResidual<v4f>>(ahead, twoA, invA) + Windowed<BlepResidual<v4f>>(x, twoA, invA) +
               Windowed<BlepResidual<v4f>>(edgeAhead, twoA, invA) - Windowed<BlepResidual<v4f>>(y, twoA, invA);

    const v4f corners = Windowed<BlampResidual<v4f>>(y, twoA, invA) +
                        Windowed<BlampResidual<v4f>>(edgeAhead, twoA, invA) -
                        Windowed<BlampResidual<v4f>>(x, twoA, invA) - Windowed<BlampResidual<v4f>>(ahead, twoA, invA);
    return out - a * p.mCurvature * corners;
}

// sin(2 pi x): Cephes' reduction by pi/4 in three parts and its sine and
// cosine polynomials, the sign taken from the octant.
inline v4f SineOfPhase(const v4f& phase)
{
    const v4f angle = phase * 6.2831855f;
    const v4f x = Abs(angle);
    // Octant rounded up to even, so the reduced argument lies in [-pi/4, pi/4].
    v4i octant = __builtin_convertvector(x * 1.2732395f, v4i);
    octant = (octant + 1) & ~1;
    const v4f y = __builtin_convertvector(octant, v4f);
    const v4f z = ((x - y * 0.78515625f) - y * 2.4187565e-4f) - y * 3.774895e-8f;
    const v4f zz = z * z;
    const v4f cosine =
        ((2.443315711809948e-5f * zz - 1.388731625493765e-3f) * zz + 4.166664568298827e-2f) * zz * zz - 0.5f * zz +
        1.0f;
    const v4f sine = ((-1.9515295891e-4f * zz + 8.3321608736e-3f) * zz - 1.6666654611e-1f) * zz * z + z;
    const v4f value = (octant & 2) != 0 ? cosine : sine;
    const v4i sign = (reinterpret_cast<v4i>(angle) ^ ((octant & 4) << 29)) & static_cast<int>(0x80000000u);
    return reinterpret_cast<v4f>(reinterpret_cast<v4i>(value) ^ sign);
}

} // namespace

struct PolyBlepBlockKernel
{
    // The block's pulse, or one per lane from the modulation of four samples.
    static Pulse4 PulseAt(const PolyBlepEdgeShaper& module, const float* widths, const Pulse4& fixed)
    {
        if (widths == nullptr)
            return fixed;
        Pulse4 p = fixed;
        for (uint32_t l = 0; l < kLanes; ++l)
            p.Set(l, module.MakePulse(module.PulseWidthAt(widths, l)));
        return p;
    }

    static void RenderEdges(PolyBlepEdgeShaper& module, ProcessContext& context)
    {
        const uint32_t n = context.mNumFrames;
        float* out = context.mOutputs[0];
        const float* phase = GetInputBuffer(context, 0);
        const float* increment = GetInputBuffer(context, 1);
        if (!module.mOn || phase == nullptr || increment == nullptr)
        {
            std::fill(out, out + n, 0.0f);
            return;
        }
        const PolyBlepShape shape = module.mShape;
        const float* pwm = module.mPWM && module.HasPulseEdge() ? GetInputBuffer(context, 5) : nullptr;

        const float* sync = GetInputBuffer(context, 2);
        const float* toNext = GetInputBuffer(context, 3);
        const float* sinceLast = GetInputBuffer(context, 4);
        const bool synced =
            module.mAntiAliasing && module.mSlave && sync != nullptr && toNext != nullptr && sinceLast != nullptr;
        // Without FM the block's first increment serves the whole block; zero means naive.
        const bool naive = !module.mAntiAliasing || (!module.mFM && increment[0] == 0.0f && !synced);
        const v4f blockIncrement = Splat(increment[0]);
        const Pulse4 fixed = Broadcast(module.mPulse);
        for (uint32_t i = 0; i < n; i += kLanes)
        {
            const uint32_t count = std::min(kLanes, n - i);
            if (synced && (count < kLanes || NearReset(sync + i, toNext + i, sinceLast + i)))
            {
                // A reset within reach: its corrections latch and carry reset
                // phases from sample to sample.
                PolyBlepPulse pulse = module.mPulse;
                for (uint32_t j = i; j < i + count; ++j)
                {
                    if (pwm != nullptr)
                        pulse = module.MakePulse(module.PulseWidthAt(pwm, j));
                    const float inc = module.mFM ? increment[j] : increment[0];
                    out[j] = module.Synced(phase[j], inc, sync[j] != 0.0f, toNext[j], sinceLast[j], pulse);
                }
                continue;
            }
            float widths[kLanes] = {};
            if (pwm != nullptr)
                std::copy(pwm + i, pwm + i + count, widths);
            const Pulse4 pulse = PulseAt(module, pwm != nullptr ? widths : nullptr, fixed);
            const v4f x = Load(phase + i, count);
            v4f value = naive ? Naive(shape, x, pulse)
                              : FreeRunning(shape, x, module.mFM ? Load(increment + i, count) : blockIncrement,
                                            pulse);
            // Away from resets a slave renders as free running, bounded.
            if (synced)
                value = value < -1.0f ? Splat(-1.0f) : (value > 1.0f ? Splat(1.0f) : value);
            Store(value, out + i, count);
        }
    }

    // Whether any of four samples has a reset within two samples or a sync flag.
    static bool NearReset(const float* sync, const float* toNext, const float* sinceLast)
    {
        bool near = false;
        for (uint32_t l = 0; l < kLanes; ++l)
            near |= sync[l] != 0.0f || !(toNext[l] >= 2.0f) || !(sinceLast[l] >= 2.0f);
        return near;
    }

    static void RenderSine(PolyBlepSine& module, ProcessContext& context)
    {
        const uint32_t n = context.mNumFrames;
        float* out = context.mOutputs[0];
        const float* phase = GetInputBuffer(context, 0);
        if (!module.mOn || phase == nullptr)
        {
            std::fill(out, out + n, 0.0f);
            return;
        }
        for (uint32_t i = 0; i < n; i += kLanes)
        {
            const uint32_t count = std::min(kLanes, n - i);
            Store(SineOfPhase(Load(phase + i, count)), out + i, count);
        }
        module.CorrectResets(context, out);
    }
};

void SineOfPhase4(const float* phase, float* out)
{
    Store(SineOfPhase(Load(phase, kLanes)), out, kLanes);
}

void RenderSine(PolyBlepSine& module, ProcessContext& context)
{
    PolyBlepBlockKernel::RenderSine(module, context);
}

void RenderSquare(PolyBlepSquare& module, ProcessContext& context)
{
    PolyBlepBlockKernel::RenderEdges(module, context);
}

void RenderSaw(PolyBlepSaw& module, ProcessContext& context)
{
    PolyBlepBlockKernel::RenderEdges(module, context);
}

void RenderTriangle(PolyBlepTriangle& module, ProcessContext& context)
{
    PolyBlepBlockKernel::RenderEdges(module, context);
}

} // namespace Orvanta::dsp

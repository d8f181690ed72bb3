#pragma once
// Saw, square and triangle shapers of the PolyBLEP family. Each renders its
// naive waveform from the phase and removes the aliasing of every value or
// slope jump within two samples: its own edges and, under hard sync, the
// resets and the edges a reset creates or suppresses.
#include "dsp/UnitModule.h"

#include <cstdint>

namespace Orvanta::dsp
{

enum class PolyBlepShape
{
    kSaw,
    kSquare,
    kTriangle,
};

// The pulse-width dependent values of one shape.
struct PolyBlepPulse
{
    float mWidth = 0.5f;
    float mPeakDistance = 0.5f;  // reset phase measured from the pulse edge or peak
    float mRise = 4.0f;          // triangle: 2 / pw
    float mFall = -4.0f;         // triangle: -2 / (1 - pw)
    float mFallOffset = 3.0f;    // triangle: (1 + pw) / (1 - pw)
    float mCurvature = 4.0f;     // triangle: 1 / (pw (1 - pw))
};

class PolyBlepEdgeShaper : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kOn = 0,
        kHSSlave,
        kHSPhase0,
        kAAOn,
    };

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Triangle widths are kept inside this range so its slopes stay finite.
    static constexpr float kMinTriangleWidth = 0.001f;
    static constexpr float kMaxTriangleWidth = 0.999f;

protected:
    PolyBlepEdgeShaper(std::string name, PolyBlepShape shape);

private:
    // The block renderers share the shapes' values and residual rules.
    friend struct PolyBlepBlockKernel;

    struct Jump
    {
        float mValue = 0.0f;
        float mSlope = 0.0f;
    };

    PolyBlepPulse MakePulse(float width) const;
    float Naive(float x, const PolyBlepPulse& pulse) const;
    // Value and slope jump of the wrap at 0 and of the pulse edge or peak.
    Jump WrapJump(bool rising, float a, const PolyBlepPulse& pulse) const;
    Jump EdgeJump(bool rising, float a, const PolyBlepPulse& pulse) const;
    Jump ResetJump(float z, float inc, float a, const PolyBlepPulse& pulse) const;
    float FreeRunning(float x, float inc, const PolyBlepPulse& pulse) const;
    float Synced(float x, float inc, bool sync, float toNext, float sinceLast, const PolyBlepPulse& pulse);
    bool HasPulseEdge() const { return mShape != PolyBlepShape::kSaw; }
    float PulseWidthAt(const float* pwm, uint32_t i) const;

    void RenderShape(ProcessContext& context);

    PolyBlepShape mShape;
    uint32_t mPulseWidthId;
    uint32_t mPWMOnId;
    uint32_t mFMOnId;
    float mResetPhase = -1.0f;
    PolyBlepPulse mPulse;
    float mPendingResetPhase = 0.0f;
    float mLastResetPhase = 0.0f;
    bool mOn = false;
    bool mSlave = false;
    bool mAntiAliasing = false;
    bool mFM = false;
    bool mPWM = false;
};

template <int Variant>
class PolyBlepSawBase : public PolyBlepEdgeShaper
{
public:
    static constexpr uint32_t kParameterCount = 5;
    explicit PolyBlepSawBase(std::string name);
};

template <int Variant>
class PolyBlepSquareBase : public PolyBlepEdgeShaper
{
public:
    static constexpr uint32_t kParameterCount = 7;
    explicit PolyBlepSquareBase(std::string name);
};

template <int Variant>
class PolyBlepTriangleBase : public PolyBlepEdgeShaper
{
public:
    static constexpr uint32_t kParameterCount = 7;
    explicit PolyBlepTriangleBase(std::string name);
};

using PolyBlepSaw = PolyBlepSawBase<1>;
using PolyBlepSquare = PolyBlepSquareBase<1>;
using PolyBlepTriangle = PolyBlepTriangleBase<1>;

} // namespace Orvanta::dsp

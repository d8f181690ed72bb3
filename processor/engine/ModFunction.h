#pragma once
// The function generator of the modulator slots: a FunctionGenerator with an
// envelope mode (one-shot only) that holds at a sustain point or loops back to
// a loop start while the gate is on and continues from the level it had when
// the gate closed, and a one-pole low-pass on its output.

#include "dsp/FunctionGenerator.h"
#include "dsp/Smoother.h"

#include <cstdint>
#include <string>

namespace Orvanta::engine
{

template <uint32_t PointCount, uint32_t Channels>
class ModFunction : public dsp::FunctionGenerator<PointCount, Channels>
{
    using Base = dsp::FunctionGenerator<PointCount, Channels>;

public:
    using ProcessContext = dsp::ProcessContext;

    enum Parameter : uint32_t
    {
        kLoopOn = Base::kFunctionGeneratorParameterCount,
        kSustainPoint,
        kLoopStartPoint,
        kEnvMode,
        kLPFSmoothTime,
        kModFunctionParameterCount
    };
    static constexpr uint32_t kParameterCount = kModFunctionParameterCount;

    explicit ModFunction(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;
    void ResetPhase() override;
    bool Generate(ProcessContext& context) override;

    bool IsEnvelopeMode() const { return mEnvMode; }
    bool IsReleased() const { return mReleased; }

private:
    // 0-based index of a point chosen by a 1-based stepped parameter.
    uint32_t ChosenPoint(uint32_t parameter);
    bool GenerateEnvelope(ProcessContext& context);
    // A finished one-shot whose last point lies at x >= 1 holds that point's value.
    bool HoldLastPoint(ProcessContext& context);
    void SmoothOutput(ProcessContext& context);

    bool mReleased = false;
    // The curve value (before the output mapping) from which the release segment starts.
    float mReleaseStart = 0.0f;
    bool mUseLastOutputAsReleaseStart = false;
    float mHeldPosition = 0.0f;
    bool mHolding = false;
    bool mEnvMode = false;
    float mBlockDuration = 0.0f;
    dsp::SmootherLPF mLowPass;
    bool mResetLowPass = true;
    bool mFinishedAtBlockStart = false;
    float mLastCurveValue = 0.0f;
};

extern template class ModFunction<72, 1>;

} // namespace Orvanta::engine

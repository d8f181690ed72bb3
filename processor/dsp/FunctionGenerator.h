#pragma once
// A generator whose output is a drawn breakpoint curve read at the generator's
// phase, slew-limited and scaled: as a repeating shape or as a one-pass
// function. Inputs: 0 rate (per block), 1 "Scale"; output 0 the curve.

#include "dsp/IGenerator.h"
#include "dsp/Smoother.h"
#include "engine/BreakpointFunction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

// Told (parameter id, normalized value) when the generator changes one of its
// output parameters "FeedbackNextPoint", "FeedbackPositionInSegment", "OutputValue".
class FunctionGeneratorListener
{
public:
    virtual ~FunctionGeneratorListener() = default;
    virtual void OnFunctionOutputChanged(uint32_t id, float normalized) = 0;
};

template <uint32_t PointCount, uint32_t Channels>
class FunctionGenerator : public IGenerator
{
    static_assert(Channels == 1, "one output channel");

public:
    using Layout = engine::BreakpointLayout;
    static constexpr uint32_t kCurveBase = kGeneratorParameterCount;
    static constexpr uint32_t kOwnBase = kCurveBase + Layout::ParameterCount(PointCount);

    enum Parameter : uint32_t
    {
        kLastActivePointIndex = kCurveBase + Layout::kLastActivePointIndex,
        kRandomAmount = kCurveBase + Layout::kRandomAmount,
        kBipolar = kCurveBase + Layout::kBipolar,
        kScale = kCurveBase + Layout::kScale,
        kFeedbackNextPoint = kCurveBase + Layout::kFeedbackNextPoint,
        kFeedbackPositionInSegment = kCurveBase + Layout::kFeedbackPositionInSegment,
        kTensionMode = kCurveBase + Layout::kTensionMode,
        kCntrlSrc = kOwnBase,
        kOutputValue,
        kSmooth,
        kDestination,
        kAmount,
        kGateOut,
        kConfResetToLastAfterOneIsFinished,
        kFunctionGeneratorParameterCount
    };
    static constexpr uint32_t kParameterCount = kFunctionGeneratorParameterCount;

    static constexpr uint32_t PointX(uint32_t point) { return kCurveBase + Layout::PointX(PointCount, point); }
    static constexpr uint32_t PointY(uint32_t point) { return kCurveBase + Layout::PointY(PointCount, point); }
    static constexpr uint32_t Tension(uint32_t point) { return kCurveBase + Layout::Tension(PointCount, point); }
    static constexpr uint32_t RandomX(uint32_t point) { return kCurveBase + Layout::RandomX(PointCount, point); }
    static constexpr uint32_t RandomY(uint32_t point) { return kCurveBase + Layout::RandomY(PointCount, point); }

    explicit FunctionGenerator(std::string name, uint32_t parameterCount = kParameterCount);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    void ResetPhase() override;
    bool Generate(ProcessContext& context) override;

    // Not for the audio thread.
    void AddListener(FunctionGeneratorListener* listener) { mListeners.push_back(listener); }

    engine::BreakpointFunction& GetCurve() { return mCurve; }
    const engine::BreakpointFunction& GetCurve() const { return mCurve; }
    float GetLastOutput() const { return mLastOutput; }

protected:
    // Writes an output parameter (mapped) and tells the listeners when it moved.
    void PublishOutput(uint32_t id, float mapped);
    void PublishFeedback(const engine::SegmentFeedback& feedback);
    // The last active point, or the one before it when both share their x.
    uint32_t HeldPointIndex() const;
    bool ControlRateRequested() { return GetParameterNormalized(kControlRate) > 0.5f; }

    std::vector<FunctionGeneratorListener*> mListeners;
    engine::BreakpointFunction mCurve;
    SmootherSRL mSlew;
    float mLastOutput = 0.0f;
    float mFunctionSampleRate = 0.0f;
    uint32_t mFunctionBlockLength = 44;
};

extern template class FunctionGenerator<72, 1>;

} // namespace Orvanta::dsp

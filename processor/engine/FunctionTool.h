#pragma once
// A passive breakpoint curve of up to PointCount points that its owner
// evaluates at any x (the MIDI remap curves). No inputs, no outputs: the
// curve follows its parameters, or a point list the owner sets between blocks.

#include "dsp/UnitModule.h"
#include "engine/BreakpointFunction.h"

#include <cstdint>
#include <span>
#include <string>

namespace Orvanta::engine
{

template <uint32_t PointCount, uint32_t Channels>
class FunctionTool : public dsp::UnitModule
{
    static_assert(Channels == 1, "one curve");

public:
    using Layout = BreakpointLayout;
    static constexpr uint32_t kParameterCount = Layout::ParameterCount(PointCount);

    explicit FunctionTool(std::string name)
        : UnitModule(std::move(name), 0, 0, Layout::MakeParameters(PointCount))
        , mCurve(PointCount, true, false)
    {
        mCurve.Rebuild(*this, 0);
    }

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(dsp::ProcessContext&) override
    {
        if (AnyParameterChanged())
            return mCurve.Rebuild(*this, 0);
        return true;
    }
    bool Process(dsp::ProcessContext&) override { return true; }

    // Replaces the point list (points in their 12-byte form).
    void SetPoints(std::span<const BreakpointPoint> points) { mCurve.SetPoints(points); }
    // The curve's value at x; the segment is published in "FeedbackNextPoint" and
    // "FeedbackPositionInSegment" without marking them changed (that would
    // rebuild the curve from the parameters over a point list set directly).
    float Evaluate(float x)
    {
        SegmentFeedback feedback;
        const float value = mCurve.Evaluate(x, -1.0f, feedback);
        mParameters[Layout::kFeedbackNextPoint].StoreMapped(static_cast<float>(feedback.mNextPoint));
        mParameters[Layout::kFeedbackPositionInSegment].StoreMapped(feedback.mPositionInSegment);
        return value;
    }

    BreakpointFunction& GetCurve() { return mCurve; }
    const BreakpointFunction& GetCurve() const { return mCurve; }

private:
    BreakpointFunction mCurve;
};

} // namespace Orvanta::engine

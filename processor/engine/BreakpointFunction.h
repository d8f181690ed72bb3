#pragma once
// The breakpoint curve of the function tools and function generators: points
// of (x, y, tension) sorted by x, joined by exponential or S-shaped segments,
// the segment from the last point wrapping around 1 to the first. Built from a
// module's breakpoint parameters (or set directly), evaluated at any x.

#include "dsp/ModuleParam.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace Orvanta::engine
{

// One point as the data blocks carry it: 12 bytes, tension as the normalized
// value of the segment's "Tension" parameter.
struct BreakpointPoint
{
    float mX;
    float mY;
    float mTension;
};
static_assert(sizeof(BreakpointPoint) == 12);

// Where the breakpoint parameters of an N-point curve lie, from a base index.
struct BreakpointLayout
{
    enum Offset : uint32_t
    {
        kLastActivePointIndex = 0,
        kRandomAmount = 1,
        kBipolar = 2,
        kScale = 3,
        kFeedbackNextPoint = 4,
        kFeedbackPositionInSegment = 5,
        kTensionMode = 6,
        kFirstPointX = 7,
    };

    static constexpr uint32_t ParameterCount(uint32_t n) { return 6 + 5 * n; }
    static constexpr uint32_t PointX(uint32_t, uint32_t point) { return kFirstPointX + point; }
    static constexpr uint32_t PointY(uint32_t n, uint32_t point) { return kFirstPointX + n + point; }
    // Only for point < n - 1: the last point starts no segment of its own.
    static constexpr uint32_t Tension(uint32_t n, uint32_t point) { return kFirstPointX + 2 * n + point; }
    static constexpr uint32_t RandomX(uint32_t n, uint32_t point) { return 6 + 3 * n + point; }
    static constexpr uint32_t RandomY(uint32_t n, uint32_t point) { return 6 + 4 * n + point; }

    // The parameters in index order, with their kinds and default values.
    static std::vector<dsp::ModuleParam> MakeParameters(uint32_t n);
};

// What an evaluation reports about its segment.
struct SegmentFeedback
{
    // 1-based index of the point the segment runs towards.
    uint32_t mNextPoint = 0;
    float mPositionInSegment = 0.0f;
};

class BreakpointFunction
{
public:
    // capacity: the most points the curve holds; random: whether point offsets are drawn.
    BreakpointFunction(uint32_t capacity, bool lastPointAtOne, bool random);

    // The point list and the output mapping from the module's breakpoint
    // parameters starting at base; the present random offsets stay applied.
    bool Rebuild(dsp::UnitModule& module, uint32_t base);
    // New random offsets within each point's ranges ("RandomX"/"RandomY" times
    // "RandomAmount"), or none when the amount is 0 or there is no generator.
    void Randomize();
    // Replaces the point list (at most the capacity); offsets are cleared.
    void SetPoints(std::span<const BreakpointPoint> points);

    // The curve's value at x through the output mapping; start, unless -1,
    // replaces the y of the segment's first point.
    float Evaluate(float x, float start, SegmentFeedback& feedback) const
    {
        return mCount == 0 ? 0.0f : MapOutput(EvaluateCurve(x, start, feedback));
    }
    // The same before the output mapping (0..1); 0 without points.
    float EvaluateCurve(float x, float start, SegmentFeedback& feedback) const;
    // Bipolar: (2y - 1) * scale; else y * scale, shifted up by |scale| when negative.
    float MapOutput(float y) const;
    float Evaluate(float x) const
    {
        SegmentFeedback feedback;
        return Evaluate(x, -1.0f, feedback);
    }
    // y of a point through the output mapping; 0 beyond the list.
    float PointValue(uint32_t index) const;
    // The index of the point that starts the segment holding x.
    uint32_t FindSegment(float x) const;

    void SetScale(float scale) { mScale = scale; }
    float GetScale() const { return mScale; }
    void SetLastPointAtOne(bool atOne) { mLastPointAtOne = atOne; }
    void SeedRandom(uint32_t seed) { mRandom.seed(seed); }

    uint32_t GetPointCount() const { return mCount; }
    const BreakpointPoint& GetPoint(uint32_t index) const { return mPoints[index]; }

private:
    struct Segment
    {
        float mEndX;
        float mInvWidth;
        float mTension;
        float mInvExpm1;
        float mSExponent;
        bool mWraps;
    };

    // Points from the base points and the offsets, then the segment quantities.
    void ApplyOffsets();
    void ComputeSegments();
    float DrawTriangular(float low, float high);

    uint32_t mCapacity;
    bool mLastPointAtOne;
    bool mHasRandom;
    float mScale = 1.0f;
    bool mBipolar = false;
    int32_t mTensionMode = 0;
    uint32_t mCount = 0;
    bool mAllSameX = false;
    float mRandomAmount = 0.0f;
    std::vector<BreakpointPoint> mBase;
    std::vector<BreakpointPoint> mPoints;
    std::vector<float> mOffsetX;
    std::vector<float> mOffsetY;
    std::vector<float> mRangeX;
    std::vector<float> mRangeY;
    std::vector<Segment> mSegments;
    std::mt19937 mRandom;
};

} // namespace Orvanta::engine

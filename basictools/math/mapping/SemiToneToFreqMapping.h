#pragma once

#include "basictools/math/mapping/IPotardMapping.h"

namespace Orvanta::MappingTools
{

// Semitone position to frequency over n notes from f0: Map(0) = f0 and
// Map(1) = f0 raised by n - 1 semitones. Yields the frequency itself.
class SemiToneToFreqMapping final : public IPotardMapping
{
public:
    SemiToneToFreqMapping(float baseFrequency, float noteCount);

    float Map(float x) const override;
    float Unmap(float v) const override;
    float GetFirstParameter() const override { return mBaseFrequency; }
    float GetSecondParameter() const override { return mSpan + 1.0f; }
    void MapBlock(float* values, unsigned count) const override;
    bool YieldsPlainValues() const override { return true; }

private:
    float mBaseFrequency;
    float mSpan;
    float mOneTwelfth;
    float mInvBaseFrequency;
    float mInvSpan;
};

} // namespace Orvanta::MappingTools

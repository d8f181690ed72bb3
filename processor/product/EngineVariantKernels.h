#pragma once
// Block operations shared by the variants of the engine: a fade gain applied to
// a stereo pair, and a crossfade between two blocks, each driven by a linear
// ramp smoother whose per-sample ramp is rendered into a caller's buffer.

#include "dsp/Smoother.h"
#include "simd/Block.h"

#include <algorithm>
#include <cstdint>

namespace Orvanta::Processor
{

// Settled at x: 1 leaves both blocks, 0 clears them, any other x scales them.
// Moving: the ramp of this block is rendered into ramp (n floats) and both
// blocks are multiplied by it sample by sample. Fade: any smoother with a
// block Process.
template <typename Fade>
void ApplyFadeGain(uint32_t n, float* left, float* right, Fade& fade, float* ramp)
{
    if (!fade.IsMoving())
    {
        const auto gain = static_cast<float>(fade.GetCurrent());
        if (gain == 1.0f)
            return;
        for (float* block : {left, right})
        {
            if (gain == 0.0f)
                std::fill(block, block + n, 0.0f);
            else
                simd::ScaleBlock(block, gain, n);
        }
        return;
    }
    fade.Process(ramp, n);
    for (float* block : {left, right})
        simd::MultiplyBlock(block, ramp, n);
}

// out = (1 - x) a + x b with x the fade's settled value or its ramp of this
// block (rendered into ramp); at a settled 0 or 1 the source is copied, and
// nothing at all when out already is that source.
void CrossfadeBlocks(uint32_t n, float* out, const float* a, const float* b, dsp::SmootherSRL& fade, float* ramp);

} // namespace Orvanta::Processor

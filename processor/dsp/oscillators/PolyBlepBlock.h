#pragma once
// Block renderers of the PolyBLEP shapers: four samples per step, and sample by
// sample only around hard-sync resets, whose corrections carry state from one
// sample to the next. They render what the shapers' per-sample paths render.
#include "dsp/ProcessContext.h"
#include "dsp/oscillators/PolyBlepShapers.h"
#include "dsp/oscillators/PolyBlepSine.h"

namespace Orvanta::dsp
{

void RenderSine(PolyBlepSine& module, ProcessContext& context);
void RenderSquare(PolyBlepSquare& module, ProcessContext& context);
void RenderSaw(PolyBlepSaw& module, ProcessContext& context);
void RenderTriangle(PolyBlepTriangle& module, ProcessContext& context);

// sin(2 pi x) of four phases by the Cephes single-precision method.
void SineOfPhase4(const float* phase, float* out);

} // namespace Orvanta::dsp

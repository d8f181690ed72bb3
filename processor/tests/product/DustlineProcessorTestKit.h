#pragma once
// A product processor for tests, built over the source tree's resources, and a
// parameter update run the way the synth container's block protocol runs it.

#include "product/DustlineProcessor.h"

#include "basictools/Resources.h"
#include "effects/saturation/TransfoTestFiles.h"

#include <cstdint>
#include <memory>

namespace ProcessorTest
{

// The resource search starts at the source tree's resources folder.
inline void UseSourceResources()
{
    Orvanta::Resources::DestroyInstance();
    Orvanta::Resources::GetInstance()->AddNewResourcesPath(SourceResources().string());
}

inline std::unique_ptr<Orvanta::Processor::DustlineProcessor> MakeDustlineProcessor()
{
    UseSourceResources();
    return std::make_unique<Orvanta::Processor::DustlineProcessor>();
}

// The parameter update of one block without its processing: the update hooks
// run, then the own changed flags and the first-block flag are consumed.
inline void UpdateBlock(Orvanta::Processor::DustlineProcessor& processor, uint32_t frames = 64)
{
    Orvanta::dsp::ProcessContext context{};
    context.mNumFrames = frames;
    processor.UpdateParameters(context);
    processor.MarkAllParametersChanged(false);
    processor.SetFirstBlock(false);
}

// A parameter set in its own units, through the container.
inline void SetValue(Orvanta::Processor::DustlineProcessor& processor, uint32_t id, float value)
{
    processor.SetParameterMapped(id, value);
}

inline float MappedOf(Orvanta::Processor::DustlineProcessor& processor, uint32_t id)
{
    float value = -1000.0f;
    processor.GetParameterValue(id, value);
    return value;
}

} // namespace ProcessorTest

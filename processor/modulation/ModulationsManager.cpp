#include "modulation/ModulationsManager.h"

#include <utility>

namespace Orvanta::Processor
{

ModulationsManager::ModulationsManager(std::string name)
    : ProductModulations(std::move(name))
{
    InitialiseMonoSource(kModulationWheel);
    for (uint32_t source = kMacro1; source < kSourceCount; ++source)
        InitialiseMonoSource(source);
    for (uint32_t destination = 31; destination <= 34; ++destination)
        InitialiseIndependentDestination(destination);
    for (uint32_t destination = 36; destination <= 76; ++destination)
        InitialiseIndependentDestination(destination);
    InitialiseIndependentDestination(95);
    InitialiseIndependentDestination(114);
    InitialiseIndependentDestination(133);
    // The modulators change every block.
    for (uint32_t source = kModulator1; source < kSourceCount; ++source)
        mSourcesDirtyAfterBlock.Set(source);
    mDirtySources = mSourcesDirtyAfterBlock;
    SetSampleRate(0.0f, 0);
    ResetState(true);
}

} // namespace Orvanta::Processor

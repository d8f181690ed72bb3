#include "engine/ModulatorSlotsManager.h"

#include "modulation/ModulationsManager.h"

namespace Orvanta::engine
{

// The product's three slots over its matrix.
template class ModulatorSlotsManager<3, 16, Processor::ProductModulations>;

} // namespace Orvanta::engine

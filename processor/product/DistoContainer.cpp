#include "product/DistoContainer.h"

namespace Orvanta::Processor
{

// The effect bus's distortion, compiled once here.
template class DistoContainer<DistoDefaultFilterModes>;

} // namespace Orvanta::Processor

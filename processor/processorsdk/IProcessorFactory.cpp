#include "processorsdk/IProcessorFactory.h"

namespace Orvanta::Processor
{

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(IProcessorFactory) == 776);
static_assert(offsetof(IProcessorFactory, mVersion) == 8);
static_assert(offsetof(IProcessorFactory, mVendor) == 264);
static_assert(offsetof(IProcessorFactory, mProduct) == 520);
static_assert(sizeof(IProcessor_V9) == 8);
static_assert(sizeof(IProcessorHandler) == 8);
#pragma GCC diagnostic pop

} // namespace Orvanta::Processor

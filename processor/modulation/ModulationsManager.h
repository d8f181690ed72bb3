#pragma once
// The product's modulation matrix, "Modulations": 13 sources (0 modulation
// wheel, 1 keyboard tracking, 2 velocity, 3 release velocity, 4 aftertouch,
// 5 MPE slide, 6-9 macros, 10-12 modulators) to 134 destinations for 16
// voices, with the product's partition into mono sources and
// voice-independent destinations.

#include "modulation/PolyModulations.h"

#include <string>

namespace Orvanta::Processor
{

using ProductModulations = PolyModulations<13, 134, 16, 0, ModulationPolicy>;

class ModulationsManager : public ProductModulations
{
public:
    enum Source : uint32_t
    {
        kModulationWheel = 0,
        kKeyboardTracking = 1,
        kVelocity = 2,
        kReleaseVelocity = 3,
        kAftertouch = 4,
        kMpeSlide = 5,
        kMacro1 = 6,
        kModulator1 = 10,
    };

    explicit ModulationsManager(std::string name = "Modulations");
};

} // namespace Orvanta::Processor

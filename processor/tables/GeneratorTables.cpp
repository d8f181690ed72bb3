#include "tables/GeneratorTables.h"

#include <vector>

namespace Orvanta::dsp
{

const MappingTools::TablePotardMapping RandomAndHoldDistanceMapping{
    std::vector<float>(RandomAndHoldDistancePoints.begin(), RandomAndHoldDistancePoints.end())};

} // namespace Orvanta::dsp

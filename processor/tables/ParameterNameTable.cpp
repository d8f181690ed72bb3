#include "tables/ParameterNameTable.h"

namespace Orvanta::dsp
{

std::vector<std::string> ToNameList(ParameterNameTable table)
{
    return {table.begin(), table.end()};
}

} // namespace Orvanta::dsp

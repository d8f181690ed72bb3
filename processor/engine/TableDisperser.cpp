#include "engine/TableDisperser.h"

#include <utility>

namespace Orvanta::engine
{

TableDisperser::TableDisperser(std::vector<float> values)
    : mValues(std::move(values))
{
}

TableDisperser::TableDisperser(std::initializer_list<float> values)
    : mValues(values)
{
}

TableDisperser::~TableDisperser() = default;

void TableDisperser::SetSeed(uint32_t)
{
}

} // namespace Orvanta::engine

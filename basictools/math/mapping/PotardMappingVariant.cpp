#include "basictools/math/mapping/PotardMappingVariant.h"

#include <type_traits>

namespace Orvanta::MappingTools
{

PotardMappingVariant::PotardMappingVariant(const IPotardMapping* outside)
{
    if (outside)
        mMapping = outside;
}

const IPotardMapping* PotardMappingVariant::Get() const
{
    return std::visit(
        [](const auto& held) -> const IPotardMapping* {
            using Held = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<Held, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<Held, const IPotardMapping*>)
                return held;
            else
                return &held;
        },
        mMapping);
}

void PotardMappingVariant::Reset()
{
    mMapping.emplace<std::monostate>();
}

void PotardMappingVariant::CopyFrom(const PotardMappingVariant& other)
{
    if (this != &other)
        mMapping = other.mMapping;
}

} // namespace Orvanta::MappingTools

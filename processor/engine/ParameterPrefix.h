#pragma once
// Presents a module to its container with only its first Count parameters
// numbered; the later ones stay reachable on the module itself.

#include <cstdint>
#include <utility>

namespace Orvanta::engine
{

template <typename M, uint32_t Count>
class ParameterPrefix : public M
{
    static_assert(Count <= M::kParameterCount);

public:
    static constexpr uint32_t kParameterCount = Count;

    template <typename... Arguments>
    explicit ParameterPrefix(Arguments&&... arguments)
        : M(std::forward<Arguments>(arguments)...)
    {
    }
};

} // namespace Orvanta::engine

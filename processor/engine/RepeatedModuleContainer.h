#pragma once
// A ModuleContainer of N children of one type.

#include "dsp/ModuleContainer.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Orvanta::engine
{

namespace detail
{

template <typename T, typename Sequence>
struct RepeatedContainer;

template <typename T, size_t... Index>
struct RepeatedContainer<T, std::index_sequence<Index...>>
{
    template <size_t>
    using Same = T;
    using Type = dsp::ModuleContainer<Same<Index>...>;
};

} // namespace detail

template <typename T, uint32_t N>
using RepeatedModuleContainer = typename detail::RepeatedContainer<T, std::make_index_sequence<N>>::Type;

} // namespace Orvanta::engine

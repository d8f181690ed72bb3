#pragma once
// Parameter names as a module builds them, for tests that check the naming rule.

#include "dsp/FixedStringBuilder.h"
#include "dsp/Module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ProcessorTest
{

inline std::string NameOf(const Orvanta::dsp::Module& module, uint32_t id)
{
    char buffer[256];
    Orvanta::dsp::FixedStringBuilder builder(buffer, sizeof(buffer), 1);
    module.GetParameterName(id, builder);
    return buffer;
}

// Checks the full name of every id in the table.
inline void ExpectParameterNames(const Orvanta::dsp::Module& module,
                                 const std::vector<std::pair<uint32_t, std::string>>& names)
{
    for (const auto& [id, name] : names)
        EXPECT_EQ(NameOf(module, id), name) << id;
}

} // namespace ProcessorTest

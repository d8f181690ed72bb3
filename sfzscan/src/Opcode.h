#pragma once
// One opcode of a block: trimmed name and value, and the name digested into
// a hash without its numbers, the numbers, and a controller category.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sfz
{

enum class OpcodeCategory : int32_t
{
    Normal = 0,
    OnCc = 1,
    CurveCc = 2,
    StepCc = 3,
    SmoothCc = 4,
};

struct Opcode
{
    Opcode(std::string_view inputName, std::string_view inputValue);

    std::string name;
    std::string value;
    uint64_t lettersOnlyHash = 0;
    std::vector<uint16_t> parameters;
    OpcodeCategory category = OpcodeCategory::Normal;
};

} // namespace sfz

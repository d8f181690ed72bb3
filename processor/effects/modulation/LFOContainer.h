#pragma once
// The container of one sweep LFO (child "LFO", flat ids 0..24) followed by the
// own parameters of the effect built on it: 4 inputs and 2 outputs. Derived
// effects pass their own parameter names and declare kParameterCount.

#include "dsp/LFO.h"
#include "dsp/ModuleContainer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Orvanta::dsp
{

// The constructor arguments of an effect's sweep LFO; also used for an
// effect's further LFOs.
inline std::tuple<std::string> SweepLFOArguments(std::string name = "LFO")
{
    return std::tuple<std::string>(std::move(name));
}

class LFOContainer : public ModuleContainer<LFO>
{
public:
    static constexpr uint32_t kInputCount = 4;
    static constexpr uint32_t kOutputCount = 2;
    // Flat id of the first own parameter.
    static constexpr uint32_t kFirstOwnId = kChildParameterCount;

    LFOContainer(std::string name, std::span<const std::string_view> ownNames)
        : ModuleContainer<LFO>(std::move(name), kInputCount, kOutputCount, ToNames(ownNames), SweepLFOArguments())
    {
    }

    // Flat id of own parameter own.
    static constexpr uint32_t OwnId(uint32_t own) { return kFirstOwnId + own; }

    LFO& GetLFO() { return GetChild<0>(); }
    const LFO& GetLFO() const { return GetChild<0>(); }

private:
    static std::vector<std::string> ToNames(std::span<const std::string_view> names)
    {
        return std::vector<std::string>(names.begin(), names.end());
    }
};

} // namespace Orvanta::dsp

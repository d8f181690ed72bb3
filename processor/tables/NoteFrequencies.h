#pragma once
// Equal-tempered frequency of every MIDI note: 440 * 2^((n - 69) / 12) Hz.

#include <array>
#include <cmath>
#include <cstddef>

namespace Orvanta::Processor
{

inline const std::array<float, 128>& NoteFrequencies()
{
    static const std::array<float, 128> frequencies = [] {
        std::array<float, 128> table{};
        for (size_t note = 0; note < table.size(); ++note)
            table[note] = 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f);
        return table;
    }();
    return frequencies;
}

} // namespace Orvanta::Processor

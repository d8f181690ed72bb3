#pragma once
// Playback-head response of the tape echo by delay: one entry per millisecond
// from 60 ms (entry 0) to 162 ms (entry 102), entry 103 repeating entry 102 so
// an interpolation at 162 ms stays inside. Each table is the straight-line
// interpolation of its breakpoints, worked out at compile time.

#include <array>
#include <cstddef>
#include <utility>

namespace Orvanta::dsp
{

namespace TapeHeadTableRules
{

inline constexpr size_t kEntryCount = 104;
inline constexpr double kFirstMs = 60.0;

using Breakpoint = std::pair<double, double>;

template <size_t N>
constexpr std::array<float, kEntryCount> Interpolate(const std::array<Breakpoint, N>& points)
{
    std::array<float, kEntryCount> table{};
    for (size_t i = 0; i + 1 < kEntryCount; ++i)
    {
        const double ms = kFirstMs + static_cast<double>(i);
        double value = points[N - 1].second;
        for (size_t k = 0; k + 1 < N; ++k)
        {
            if (ms <= points[k + 1].first)
            {
                const double t = (ms - points[k].first) / (points[k + 1].first - points[k].first);
                value = points[k].second + t * (points[k + 1].second - points[k].second);
                break;
            }
        }
        table[i] = static_cast<float>(value);
    }
    table[kEntryCount - 1] = table[kEntryCount - 2];
    return table;
}

} // namespace TapeHeadTableRules

// Cut-off in Hz and Q of the five alike head sections.
inline constexpr auto HeadFreqTable = TapeHeadTableRules::Interpolate(std::to_array<TapeHeadTableRules::Breakpoint>(
    {{60.0, 16000.0}, {110.0, 16000.0}, {124.7, 15600.0}, {138.3, 15200.0}, {150.0, 15000.0}, {162.0, 14500.0}}));
inline constexpr auto HeadQTable = TapeHeadTableRules::Interpolate(std::to_array<TapeHeadTableRules::Breakpoint>(
    {{60.0, 0.8}, {110.0, 0.8}, {124.7, 0.78}, {138.3, 0.76}, {150.0, 0.75}, {162.0, 0.75}}));

// Cut-off in Hz and Q of the sixth section, which darkens with the delay.
inline constexpr auto HeadFreq6Table = TapeHeadTableRules::Interpolate(std::to_array<TapeHeadTableRules::Breakpoint>(
    {{60.0, 16100.0},
     {60.3, 16000.0},
     {71.0, 12800.0},
     {83.3, 10000.0},
     {96.3, 8500.0},
     {110.0, 7000.0},
     {124.7, 6200.0},
     {138.3, 5700.0},
     {150.0, 5300.0},
     {162.0, 5000.0}}));
inline constexpr auto HeadQ6Table = TapeHeadTableRules::Interpolate(std::to_array<TapeHeadTableRules::Breakpoint>(
    {{60.0, 0.49},
     {60.3, 0.49},
     {71.0, 0.48},
     {83.3, 0.48},
     {96.3, 0.45},
     {124.7, 0.45},
     {138.3, 0.44},
     {150.0, 0.43},
     {162.0, 0.4}}));

} // namespace Orvanta::dsp

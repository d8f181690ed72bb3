#pragma once
// Tables of the oscillator unison: chord offsets, pan positions and start phases.

#include <array>
#include <cstdint>

namespace Orvanta::dsp
{

struct UnisonChord
{
    uint32_t mCount;
    std::array<float, 4> mOffsets;
};

// Semitone offsets of each "Chord"; voice i plays offset[i mod count] plus
// 12 per completed round, so the chord repeats an octave higher.
inline constexpr std::array<UnisonChord, 12> UnisonChords{{
    {1, {0.0f}},
    {2, {0.0f, 7.0f}},
    {3, {0.0f, 3.0f, 7.0f}},
    {4, {0.0f, 10.0f, 3.0f, 7.0f}},
    {4, {0.0f, 14.0f, 3.0f, 7.0f}},
    {3, {0.0f, 4.0f, 7.0f}},
    {4, {0.0f, 10.0f, 4.0f, 7.0f}},
    {4, {0.0f, 11.0f, 4.0f, 7.0f}},
    {4, {0.0f, 14.0f, 4.0f, 7.0f}},
    {4, {0.0f, 14.0f, 9.0f, 4.0f}},
    {3, {0.0f, 2.0f, 7.0f}},
    {3, {0.0f, 5.0f, 7.0f}},
}};

// Pan position (0 left .. 1 right) of voice v while k voices sound, at
// [v][k - 1]; the k positions j / (k - 1) are dealt from the centre outwards.
// Column 9 repeats column 8 so that a fractional count of 8 stays there.
inline constexpr std::array<std::array<float, 9>, 8> UnisonPans{{
    {0.5f, 1.0f, 0.5f, 0.666666f, 0.5f, 0.6f, 0.5f, 0.571429f, 0.571429f},
    {0.0f, 0.0f, 0.0f, 0.333333f, 0.25f, 0.4f, 0.333333f, 0.428571f, 0.428571f},
    {0.0f, 0.0f, 1.0f, 1.0f, 0.75f, 0.8f, 0.666667f, 0.714286f, 0.714286f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.166667f, 0.285714f, 0.285714f},
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.833333f, 0.857143f, 0.857143f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.142857f, 0.142857f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
}};

// Start phase (in cycles) of voice i is entry i mod 8.
inline constexpr std::array<float, 8> UnisonStartPhases{0.0f,      0.25f, 0.375f, 0.472222f,
                                                        0.055555f, 0.483333f, 0.05f, 0.988888f};

} // namespace Orvanta::dsp

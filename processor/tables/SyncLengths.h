#pragma once
// Tempo-synced note lengths behind the stepped sync parameters. Every entry is
// a length in whole notes (one whole note = four beats, so L whole notes last
// L * 240 / T seconds at T beats per minute); step i of a parameter stepped
// over a list selects entry i, and the list's size is its step count.

#include <array>
#include <cstddef>

namespace Orvanta::dsp
{

// 1/32 up to 8 whole notes, shortest first (entry i = 2^(i - 5)): the sampler's
// "TimeStretchBars", the pitch-shift and octaver delays, the tape echo and the
// delay effect.
inline constexpr std::array<float, 9> SyncDivisions{0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

// Default list of every generator: 8 down to 1/32 (entry i = 2^(3 - i)).
inline constexpr std::array<float, 9> GeneratorSyncLengths{8.0f,  4.0f,   2.0f,    1.0f,    0.5f,
                                                           0.25f, 0.125f, 0.0625f, 0.03125f};

// Function and random-and-hold generators of the modulator slots: 16 down to 1/32.
inline constexpr std::array<float, 10> ModulatorSlotSyncLengths{16.0f, 8.0f,  4.0f,   2.0f,    1.0f,
                                                                0.5f,  0.25f, 0.125f, 0.0625f, 0.03125f};

// The trance gate's phase generator: 1 down to 1/32.
inline constexpr std::array<float, 6> TranceGateSyncLengths{1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};

// The trance gate's reset periods, shortest first; 0 is a period of its own.
inline constexpr std::array<float, 6> TranceGateResetPeriods{0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};

namespace SyncLengthRules
{

// Longest first: each straight length from 8 down to 1/32 followed by the
// dotted length of the next shorter note (3/4) and the triplet (2/3), then
// 1/64; the fractions are worked out in double and stored as floats.
constexpr std::array<float, 28> StraightDottedTriplet()
{
    std::array<float, 28> lengths{};
    size_t i = 0;
    double straight = 8.0;
    for (int note = 0; note < 9; ++note, straight /= 2.0)
    {
        lengths[i++] = static_cast<float>(straight);
        lengths[i++] = static_cast<float>(straight * 3.0 / 4.0);
        lengths[i++] = static_cast<float>(straight * 2.0 / 3.0);
    }
    lengths[i] = static_cast<float>(straight);
    return lengths;
}

} // namespace SyncLengthRules

// What the flanger and the vintage chorus install for their LFO: 8 down to
// 1/64 with the dotted and triplet lengths between the straight ones.
inline constexpr std::array<float, 28> ExtendedSyncedDurations = SyncLengthRules::StraightDottedTriplet();

} // namespace Orvanta::dsp

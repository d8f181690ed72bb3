#pragma once
// Output gains of the tape frequency-response filter, four equal lanes each so
// that one vector multiplication scales four samples.

#include <array>

namespace Orvanta::dsp
{

// -8 dB, while the tone stage is on.
alignas(16) inline constexpr std::array<float, 4> TapeResponseToneOnGain{0.39810717f, 0.39810717f, 0.39810717f,
                                                                         0.39810717f};

// +7 dB, while the tone stage is off.
alignas(16) inline constexpr std::array<float, 4> TapeResponseToneOffGain{2.2387211f, 2.2387211f, 2.2387211f,
                                                                          2.2387211f};

} // namespace Orvanta::dsp

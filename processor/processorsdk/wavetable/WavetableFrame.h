#pragma once
// One prepared wavetable frame: 2048 samples and eight low-passed copies,
// read in place by the wavetable oscillator, with the frame's own filtering
// scratch so that frames can be filtered in parallel.
#include <array>
#include <cstddef>
#include <cstdint>

namespace Orvanta::dsp
{

class WavetableFrame
{
public:
    static constexpr size_t kLength = 2048;
    static constexpr size_t kBandCount = 9;
    static constexpr uint64_t kScratchLength = 32772;

    WavetableFrame();
    ~WavetableFrame();
    WavetableFrame(WavetableFrame&& other) noexcept;
    WavetableFrame& operator=(WavetableFrame&& other) noexcept;
    WavetableFrame(const WavetableFrame&) = delete;
    WavetableFrame& operator=(const WavetableFrame&) = delete;

    float* GetBand(size_t band) { return mBands.data() + band * kLength; }
    const float* GetBand(size_t band) const { return mBands.data() + band * kLength; }
    float* GetScratch() { return mScratch; }
    uint64_t GetScratchLength() const { return mScratchLength; }

private:
    float* mScratch = nullptr;
    uint64_t mScratchLength = kScratchLength;
    alignas(16) std::array<float, kBandCount * kLength> mBands{};
};

// The data block layout: a 16-byte header, then 9 versions of 2048 floats.
static_assert(sizeof(WavetableFrame) == 73744);

} // namespace Orvanta::dsp

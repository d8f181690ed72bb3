#pragma once
// An SFZ instrument ready to play: its regions, each bound to its decoded
// sample. Built from a file on a loading thread, then only read by voices.

#include "platform/sfzengine/SfzRegion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvanta::SfzEngine
{

class SfzInstrument
{
public:
    // Limits that keep a bad or hostile file from exhausting memory.
    static constexpr uint64_t kMaxSfzFileBytes = 8ull << 20;
    static constexpr uint64_t kMaxSampleFileBytes = 1ull << 30;
    static constexpr uint64_t kMaxDecodedBytes = 2ull << 30;
    static constexpr size_t kMaxPathBytes = 4095;

    // Parses the file and decodes every sample it names; throws CException
    // with the reason when the instrument cannot be played as written.
    SfzInstrument(const std::string& path, uint64_t generation);
    SfzInstrument(const SfzInstrument&) = delete;
    SfzInstrument& operator=(const SfzInstrument&) = delete;

    std::vector<SfzRegion>& GetRegions() { return mRegions; }
    uint64_t GetGeneration() const { return mGeneration; }

private:
    const SfzSample& LoadSample(const std::string& path);

    uint64_t mGeneration;
    std::vector<SfzRegion> mRegions;
    std::vector<std::pair<std::string, std::unique_ptr<SfzSample>>> mSamples;
    uint64_t mDecodedBytes = 0;
};

} // namespace Orvanta::SfzEngine

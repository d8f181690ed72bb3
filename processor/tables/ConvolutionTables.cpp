#include "tables/ConvolutionTables.h"

#include <algorithm>

namespace Orvanta::dsp
{

namespace
{

uint64_t PartitionsToCover(uint64_t missing, uint64_t size)
{
    return missing / size + (missing % size != 0 ? 1 : 0);
}

} // namespace

ConvoEngineConfig PlanConvoEngine(std::span<const ConvoEngineStage> levels, uint64_t minHeadLength,
                                  uint64_t impulseLength, uint64_t maxBlockSize)
{
    ConvoEngineConfig config;
    if (impulseLength <= minHeadLength)
    {
        config.mHeadLength = impulseLength;
        return config;
    }

    // A block so large that doubling it overflows makes a head covering everything.
    const uint64_t doubledBlock = maxBlockSize > UINT64_MAX / 2 ? UINT64_MAX : 2 * maxBlockSize;
    config.mHeadLength = std::max(minHeadLength, doubledBlock);
    uint64_t covered = config.mHeadLength;

    for (const ConvoEngineStage& row : levels)
    {
        if (covered >= impulseLength)
            return config;
        // A row of empty partitions or of none covers nothing.
        if (row.mSize == 0 || row.mCount == 0)
            continue;
        const uint64_t count = std::min(PartitionsToCover(impulseLength - covered, row.mSize), row.mCount);
        config.mLevels.push_back({row.mSize, count, row.mWorkerGroup});
        covered += count * row.mSize;
    }

    if (covered < impulseLength && !config.mLevels.empty())
    {
        ConvoEngineStage& last = config.mLevels.back();
        last.mCount += PartitionsToCover(impulseLength - covered, last.mSize);
    }
    return config;
}

ConvoEngineConfig DefaultEngineConfigMaker::operator()(uint64_t impulseLength, uint64_t maxBlockSize, float) const
{
    return PlanConvoEngine(mLevels, kMinHeadLength, impulseLength, maxBlockSize);
}

} // namespace Orvanta::dsp

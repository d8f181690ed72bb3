#pragma once
// Tables of the convolution reverb: its parameter names, the (empty) names of
// its partitioned engine, and the partition levels from which the reverb plans
// how the engine splits an impulse response over partitions and worker threads.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Orvanta::dsp
{

// ConvolutionReverb: 2 inputs, 2 outputs.
inline constexpr auto ConvolutionReverbParameterNames = std::to_array<std::string_view>({
    "Wet",
    "IRGain",
    "PreDelayMs",
    "Decay",
    "Stretch",
    "LengthFactor",
    "EngineCrossfadeDuration",
    "ImpulseUpdateBehaviour",
    "ImpulseUpdatePollingTime",
    "ImpulseFadeBehaviour",
});

// ConvolutionEngine has no parameters of its own.
inline constexpr std::array<std::string_view, 0> ConvolutionEngineParameterNames{};

// A run of mCount partitions of mSize samples; stages of one worker group
// share one worker thread.
struct ConvoEngineStage
{
    uint64_t mSize = 0;
    uint64_t mCount = 0;
    uint64_t mWorkerGroup = 0;

    bool operator==(const ConvoEngineStage&) const = default;
};

// The head length and the stages that follow the head along the response.
struct ConvoEngineConfig
{
    uint64_t mHeadLength = 0;
    std::vector<ConvoEngineStage> mLevels;

    bool operator==(const ConvoEngineConfig&) const = default;
};

// The most partitions of each size the reverb plans; the last row grows
// beyond its count when a response is longer than the rows cover.
inline constexpr std::array<ConvoEngineStage, 4> DefaultPartitionLevels{{
    {1024, 4, 0},
    {4096, 8, 0},
    {32768, 8, 1},
    {65536, 8, 1},
}};

// Plans an engine for a response of impulseLength samples and blocks of at
// most maxBlockSize: a response no longer than minHeadLength is all head;
// otherwise the head is max(minHeadLength, 2 * maxBlockSize) and partitions of
// the rows follow, row by row, until the response is covered, the last stage
// growing as needed.
ConvoEngineConfig PlanConvoEngine(std::span<const ConvoEngineStage> levels, uint64_t minHeadLength,
                                  uint64_t impulseLength, uint64_t maxBlockSize);

// The reverb's default planner: (impulse length, largest block, sample rate)
// -> plan, over its own copy of DefaultPartitionLevels and a smallest head of
// 2048 samples. The rate is not used.
class DefaultEngineConfigMaker
{
public:
    static constexpr uint64_t kMinHeadLength = 2048;

    ConvoEngineConfig operator()(uint64_t impulseLength, uint64_t maxBlockSize, float sampleRate) const;

private:
    std::array<ConvoEngineStage, DefaultPartitionLevels.size()> mLevels = DefaultPartitionLevels;
};

inline constexpr DefaultEngineConfigMaker MakeDefaultEngineConfig{};

} // namespace Orvanta::dsp

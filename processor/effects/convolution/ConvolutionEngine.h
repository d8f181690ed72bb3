#pragma once
// Zero-latency convolution of one or two channels with a fixed stereo impulse
// response: a direct FIR head on the caller's thread, then partition levels of
// growing size, the long ones computed on worker threads ahead of the time
// their output is due.

#include "dsp/AlignedAllocator.h"
#include "dsp/UnitModule.h"
#include "effects/convolution/FdlLevel.h"
#include "effects/convolution/WorkerThread.h"
#include "platform/ipp/IppFIR.h"
#include "tables/ConvolutionTables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

using PartitionLevel = ConvoEngineStage;

class ConvolutionEngine : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 0;
    static constexpr uint64_t kNoWorker = ~uint64_t{0};
    // A head longer than twice this runs its first kHeadPartition taps as a
    // direct FIR and the rest as partitions of this size, computed on the
    // caller's thread at partition boundaries, still without latency.
    static constexpr uint64_t kHeadPartition = 128;

    using WorkerStartHook = std::function<void(uint64_t)>;

    class FDLThread : public WorkerThread<FDLThread>
    {
    };

    // One partition of input, later of output, for a pair of channels.
    struct LevelBlock
    {
        enum State : int32_t
        {
            kFree = 0,
            kFilling = 1,
            kFull = 2,
            kComputing = 3,
            kReady = 4,
        };

        void Release();

        AlignedVector<float> mStorage;
        std::array<float*, 2> mBuffer{};
        int64_t mOutputTime = -1;
        std::atomic<int32_t> mState{kFree};
        uint64_t mFill = 0;
        uint64_t mSize = 0;
        std::atomic<bool> mAbort{false};
        // Order in which full blocks of one level are handed on.
        uint64_t mSequence = 0;
        // Output channels computed for it.
        uint32_t mChannels = 0;
    };

    // Channels 0 and 1 of one level. A reset bumps mResetGeneration; the side
    // that computes the level resets it before its first block of a newer
    // generation and discards blocks of an older one, so a reset task that did
    // not fit in a full queue is not lost.
    struct LevelPair
    {
        void ResetLevels(uint64_t generation);
        // False when the block belongs to an earlier generation.
        bool Synchronise(uint64_t generation);

        std::array<FdlLevel, 2> mLevel;
        std::atomic<uint64_t> mResetGeneration{0};
        uint64_t mAppliedGeneration = 0;
        // Tasks queued or running on the worker that touch this pair.
        std::atomic<int32_t> mPendingTasks{0};
    };

    // impulse1Length 0 = mono: channel 1 uses channel 0's response.
    ConvolutionEngine(const float* impulse0, uint64_t impulse0Length, const float* impulse1, uint64_t impulse1Length,
                      std::vector<PartitionLevel> levels, uint64_t headLength, WorkerStartHook workerStartHook = {});
    ~ConvolutionEngine() override;
    ConvolutionEngine(const ConvolutionEngine&) = delete;
    ConvolutionEngine& operator=(const ConvolutionEngine&) = delete;

    void Terminate() override;
    void SetSampleRate(float sampleRate, uint32_t maxBlockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Written by the owner before each block; false runs every level inline.
    bool mUseWorkers = true;

    uint64_t GetWorkerCount() const { return mWorkerCount; }
    uint64_t GetHeadTapsUsed() const { return mHeadTapsUsed; }
    // Offset into the response of each level, in order.
    std::vector<uint64_t> GetLevelOffsets() const;
    // For tests and offline callers, not for the audio thread: waits until no
    // block is queued on or computed by a worker.
    void WaitForWorkers() const;

private:
    void PrepareLevels();
    void CreateWorkers();
    void StopWorkers();
    void ReleaseFirBuffers();
    void ClearHead();
    void RunHead(const float* const* inputs, float* const* outputs, uint32_t cIn, uint32_t cOut, uint32_t n);
    // Filter channel f of the head over n samples: output = head taps * input.
    void FilterHead(uint32_t f, const float* input, float* output, uint32_t n);
    void DistributeInput(size_t pairIndex, const float* const* inputs, uint32_t cIn, bool secondOutput, uint32_t n);
    // Hands on the full blocks of a level in order while the level can take them.
    void LaunchFullBlocks(size_t pairIndex, uint32_t cIn, uint32_t cOut);
    void TakeOverLevel(LevelPair& pair, FDLThread& owner);
    bool LaunchBlock(LevelBlock& block, LevelPair& pair, uint32_t cIn, uint32_t cOut, FDLThread* worker);
    void MixReadyBlocks(float* const* outputs, uint32_t cOut, uint32_t n);
    FDLThread* WorkerOf(uint64_t size);
    static void ComputeBlock(LevelBlock& block, LevelPair& pair, uint32_t cOut,
                             const std::atomic<int32_t>* flushCounter);
    static void RunBlockTask(bool cancelled, LevelBlock& block, LevelPair& pair, uint32_t cOut,
                             const std::atomic<int32_t>& flushCounter, uint64_t generation);

    uint64_t mHeadTaps = 0;
    bool mMonoImpulse = false;
    uint64_t mHeadTapsUsed = 0;
    std::array<Ipp8u*, 2> mFirSpec{};
    std::array<AlignedVector<float>, 2> mFirDelay;
    std::array<Ipp8u*, 2> mFirWork{};
    // The partitioned rest of a long head, per filter channel.
    bool mHeadPartitioned = false;
    std::array<FdlLevel, 2> mHeadLevel;
    std::array<AlignedVector<float>, 2> mHeadSegment;
    std::array<uint64_t, 2> mHeadPosition{};
    std::vector<std::unique_ptr<LevelPair>> mLevels;
    uint64_t mMaxBlockSize = 0;
    std::vector<std::unique_ptr<LevelBlock>> mBlocks;
    // Blocks of each level pair, in pool order.
    std::vector<std::vector<LevelBlock*>> mBlocksOfLevel;
    std::vector<uint64_t> mNextSequence;
    uint64_t mTime = 0;
    std::map<uint64_t, uint64_t> mWorkerOfSize;
    std::unique_ptr<FDLThread[]> mWorkers;
    WorkerStartHook mWorkerStartHook;
    uint64_t mWorkerCount = 0;
    bool mSkipNextReset = false;
    uint64_t mHeadLength = 0;
    std::array<std::vector<float>, 2> mImpulse;
    std::vector<PartitionLevel> mLevelConfig;
};

} // namespace Orvanta::dsp

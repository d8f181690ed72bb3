#include "effects/convolution/ConvolutionEngine.h"

#include "dsp/ScratchBuffers.h"
#include "platform/ipp/IppMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace Orvanta::dsp
{

namespace
{

constexpr const char* kWorkerName = "ConvoEngine";

const float* InputAt(const ProcessContext& context, uint32_t index)
{
    return GetInputBuffer(context, index);
}

float* OutputAt(const ProcessContext& context, uint32_t index)
{
    if (index >= context.mNumOutputs || context.mOutputs == nullptr)
        return nullptr;
    return context.mOutputs[index];
}

void AddInto(float* destination, const float* source, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        destination[i] += source[i];
}

} // namespace

void ConvolutionEngine::LevelBlock::Release()
{
    mFill = 0;
    mOutputTime = -1;
    mAbort.exchange(false);
    mState.exchange(kFree);
}

void ConvolutionEngine::LevelPair::ResetLevels(uint64_t generation)
{
    mLevel[0].Reset();
    mLevel[1].Reset();
    mAppliedGeneration = generation;
}

bool ConvolutionEngine::LevelPair::Synchronise(uint64_t generation)
{
    if (generation < mAppliedGeneration)
        return false;
    if (generation > mAppliedGeneration)
        ResetLevels(generation);
    return true;
}

ConvolutionEngine::ConvolutionEngine(const float* impulse0, uint64_t impulse0Length, const float* impulse1,
                                     uint64_t impulse1Length, std::vector<PartitionLevel> levels, uint64_t headLength,
                                     WorkerStartHook workerStartHook)
    : UnitModule("ConvolutionEngine", 2, 2, 0u)
    , mWorkerStartHook(std::move(workerStartHook))
    , mHeadLength(headLength)
    , mLevelConfig(std::move(levels))
{
    if (impulse0 != nullptr)
        mImpulse[0].assign(impulse0, impulse0 + impulse0Length);
    if (impulse1 != nullptr && impulse1Length > 0)
    {
        mImpulse[1].assign(impulse1, impulse1 + impulse1Length);
        // The head filters both channels over channel 0's length.
        if (mImpulse[1].size() < mImpulse[0].size())
            mImpulse[1].resize(mImpulse[0].size(), 0.0f);
    }
}

ConvolutionEngine::~ConvolutionEngine()
{
    StopWorkers();
    mWorkers.reset();
    ReleaseFirBuffers();
}

void ConvolutionEngine::Terminate()
{
    // Tasks that never ran give their blocks back.
    StopWorkers();
    for (uint64_t i = 0; i < mWorkerCount; ++i)
    {
        while (mWorkers[i].mTasks.RunOne())
        {
        }
    }
    mWorkers.reset();
    mWorkerCount = 0;
}

void ConvolutionEngine::StopWorkers()
{
    for (uint64_t i = 0; i < mWorkerCount; ++i)
        mWorkers[i].Stop();
}

void ConvolutionEngine::ReleaseFirBuffers()
{
    for (size_t c = 0; c < 2; ++c)
    {
        ippsFree(mFirSpec[c]);
        ippsFree(mFirWork[c]);
        mFirSpec[c] = nullptr;
        mFirWork[c] = nullptr;
    }
}

std::vector<uint64_t> ConvolutionEngine::GetLevelOffsets() const
{
    std::vector<uint64_t> offsets;
    for (const auto& pair : mLevels)
        offsets.push_back(pair->mLevel[0].GetOffset());
    return offsets;
}

void ConvolutionEngine::WaitForWorkers() const
{
    auto busy = [this] {
        for (const auto& block : mBlocks)
        {
            if (block->mState.load() == LevelBlock::kComputing)
                return true;
        }
        for (const auto& pair : mLevels)
        {
            if (pair->mPendingTasks.load() > 0)
                return true;
        }
        return false;
    };
    while (busy())
        std::this_thread::yield();
}

void ConvolutionEngine::PrepareLevels()
{
    mMonoImpulse = mImpulse[1].empty();
    mHeadTapsUsed = 0;
    mHeadTaps = mHeadLength;
    ReleaseFirBuffers();

    const uint64_t length0 = mImpulse[0].size();
    mHeadTapsUsed = std::min(length0, mHeadTaps);
    mHeadPartitioned = mHeadTapsUsed > 2 * kHeadPartition;
    const uint64_t directTaps = mHeadPartitioned ? kHeadPartition : mHeadTapsUsed;
    if (mHeadTapsUsed > 0)
    {
        int specSize = 0;
        int workSize = 0;
        ippsFIRSRGetSize(static_cast<int>(directTaps), ipp32f, &specSize, &workSize);
        for (size_t c = 0; c < 2; ++c)
        {
            mFirDelay[c].assign(static_cast<size_t>(directTaps - 1), 0.0f);
            mFirSpec[c] = ippsMalloc_8u(specSize);
            mFirWork[c] = ippsMalloc_8u(workSize);
            const std::vector<float>& taps = mMonoImpulse ? mImpulse[0] : mImpulse[c];
            ippsFIRSRInit_32f(taps.data(), static_cast<int>(directTaps), ippAlgAuto,
                              reinterpret_cast<IppsFIRSpec_32f*>(mFirSpec[c]));
        }
    }
    if (mHeadPartitioned)
    {
        const uint64_t partitions = (mHeadTapsUsed - kHeadPartition + kHeadPartition - 1) / kHeadPartition;
        for (size_t c = 0; c < 2; ++c)
        {
            const std::vector<float>& taps = mMonoImpulse ? mImpulse[0] : mImpulse[c];
            // Only the head's taps: the levels take the rest.
            mHeadLevel[c].Init(taps.data(), mHeadTapsUsed, kHeadPartition, partitions, kHeadPartition);
            mHeadSegment[c].assign(static_cast<size_t>(kHeadPartition), 0.0f);
        }
    }
    mHeadPosition = {0, 0};

    mLevels.clear();
    uint64_t offset = mHeadTapsUsed;
    for (const PartitionLevel& level : mLevelConfig)
    {
        auto pair = std::make_unique<LevelPair>();
        for (size_t c = 0; c < 2; ++c)
        {
            const std::vector<float>& impulse = mMonoImpulse ? mImpulse[0] : mImpulse[c];
            pair->mLevel[c].Init(impulse.data(), impulse.size(), level.mSize, level.mCount, offset);
        }
        mLevels.push_back(std::move(pair));
        offset += level.mSize * level.mCount;
    }
    CreateWorkers();
}

void ConvolutionEngine::CreateWorkers()
{
    std::vector<uint64_t> groups;
    for (const PartitionLevel& level : mLevelConfig)
    {
        if (level.mWorkerGroup != kNoWorker &&
            std::find(groups.begin(), groups.end(), level.mWorkerGroup) == groups.end())
            groups.push_back(level.mWorkerGroup);
    }
    mWorkers.reset();
    mWorkerCount = groups.size();
    mWorkerOfSize.clear();
    for (const PartitionLevel& level : mLevelConfig)
    {
        // Group values index the worker array directly.
        if (level.mWorkerGroup != kNoWorker && level.mWorkerGroup < mWorkerCount)
            mWorkerOfSize[level.mSize] = level.mWorkerGroup;
    }
    if (mWorkerCount == 0)
        return;
    mWorkers = std::make_unique<FDLThread[]>(mWorkerCount);
    for (uint64_t i = 0; i < mWorkerCount; ++i)
    {
        mWorkers[i].mIndex = i;
        mWorkers[i].mWorkerStartHook = mWorkerStartHook;
    }
}

void ConvolutionEngine::SetSampleRate(float, uint32_t maxBlockSize)
{
    mMaxBlockSize = maxBlockSize;
    StopWorkers();
    PrepareLevels();

    mBlocks.clear();
    mBlocksOfLevel.assign(mLevels.size(), {});
    mNextSequence.assign(mLevels.size(), 0);
    uint64_t offset = mHeadTapsUsed;
    for (size_t p = 0; p < mLevels.size(); ++p)
    {
        const uint64_t size = mLevelConfig[p].mSize;
        const float quotient = static_cast<float>(offset + mMaxBlockSize) / static_cast<float>(size);
        const uint64_t count = std::max<uint64_t>(2 * static_cast<uint64_t>(std::ceil(quotient)), 4);
        for (uint64_t i = 0; i < count; ++i)
        {
            auto block = std::make_unique<LevelBlock>();
            block->mSize = size;
            AllocateScratchBuffers(static_cast<uint32_t>(size), block->mStorage, block->mBuffer.data(), 2);
            mBlocksOfLevel[p].push_back(block.get());
            mBlocks.push_back(std::move(block));
        }
        offset += size * mLevelConfig[p].mCount;
    }
    mTime = 0;

    for (uint64_t i = 0; i < mWorkerCount; ++i)
        mWorkers[i].Start(kWorkerName);
    mSkipNextReset = true;
}

ConvolutionEngine::FDLThread* ConvolutionEngine::WorkerOf(uint64_t size)
{
    const auto found = mWorkerOfSize.find(size);
    if (found == mWorkerOfSize.end() || !mWorkers)
        return nullptr;
    return &mWorkers[found->second];
}

void ConvolutionEngine::ResetState(bool)
{
    if (mSkipNextReset)
    {
        mSkipNextReset = false;
        mTime = 0;
        ClearHead();
        return;
    }

    for (auto& pairOwner : mLevels)
    {
        LevelPair& pair = *pairOwner;
        const uint64_t generation = pair.mResetGeneration.fetch_add(1) + 1;
        FDLThread* worker = WorkerOf(pair.mLevel[0].GetSize());
        if (worker == nullptr)
        {
            pair.ResetLevels(generation);
            continue;
        }
        LevelPair* target = &pair;
        pair.mPendingTasks.fetch_add(1);
        // Runs cancelled during a flush, and still resets.
        const bool queued = worker->mTasks.Push([target, generation](bool) {
            if (generation >= target->mAppliedGeneration)
                target->ResetLevels(generation);
            target->mPendingTasks.fetch_sub(1);
        });
        // Not queued: the next block of the new generation resets the pair first.
        if (!queued)
            pair.mPendingTasks.fetch_sub(1);
    }

    for (uint64_t i = 0; i < mWorkerCount; ++i)
    {
        FDLThread& worker = mWorkers[i];
        if (worker.IsRunning())
        {
            worker.mFlushCount.fetch_add(1);
            FDLThread* target = &worker;
            // Dropped when full: the worker ends the flush itself once its queue is empty.
            worker.mTasks.Push([target](bool) { target->mFlushCount.fetch_sub(1); });
            worker.WakeLocked();
        }
        else
        {
            while (worker.mTasks.RunOne())
            {
            }
            worker.mFlushCount.exchange(0);
        }
    }

    for (auto& block : mBlocks)
    {
        block->mAbort.exchange(true);
        if (block->mState.load() != LevelBlock::kComputing)
            block->Release();
    }
    mTime = 0;
    ClearHead();
}

void ConvolutionEngine::ClearHead()
{
    for (auto& delay : mFirDelay)
        std::fill(delay.begin(), delay.end(), 0.0f);
    if (mHeadPartitioned)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            mHeadLevel[c].Reset();
            std::fill(mHeadSegment[c].begin(), mHeadSegment[c].end(), 0.0f);
        }
    }
    mHeadPosition = {0, 0};
}

bool ConvolutionEngine::UpdateParameters(ProcessContext&)
{
    return true;
}

bool ConvolutionEngine::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float* inputs[2] = {InputAt(context, 0), InputAt(context, 1)};
    float* outputs[2] = {OutputAt(context, 0), OutputAt(context, 1)};
    if (inputs[0] == nullptr || outputs[0] == nullptr || n == 0)
        return true;
    const uint32_t cIn = inputs[1] != nullptr ? 2 : 1;
    const uint32_t cOut = outputs[1] != nullptr ? 2 : 1;

    // Input first, so that an output buffer that is also the input is read before it is written.
    for (size_t p = 0; p < mLevels.size(); ++p)
        DistributeInput(p, inputs, cIn, cOut == 2, n);
    for (size_t p = 0; p < mLevels.size(); ++p)
        LaunchFullBlocks(p, cIn, cOut);

    RunHead(inputs, outputs, cIn, cOut, n);
    MixReadyBlocks(outputs, cOut, n);
    mTime += n;
    return true;
}

void ConvolutionEngine::RunHead(const float* const* inputs, float* const* outputs, uint32_t cIn, uint32_t cOut,
                                uint32_t n)
{
    if (mHeadTapsUsed == 0)
    {
        for (uint32_t c = 0; c < cOut; ++c)
            std::fill_n(outputs[c], n, 0.0f);
        return;
    }
    auto filter = [this, n](uint32_t channel, const float* in, float* out) { FilterHead(channel, in, out, n); };
    if (cIn == 1 && cOut == 2)
    {
        // Channel 1 first: output 0 may be the input itself.
        if (!mMonoImpulse)
            filter(1, inputs[0], outputs[1]);
        filter(0, inputs[0], outputs[0]);
        if (mMonoImpulse)
            std::copy_n(outputs[0], n, outputs[1]);
        return;
    }
    // A second input without a second output is not filtered.
    for (uint32_t c = 0; c < std::min(cIn, cOut); ++c)
        filter(c, inputs[c], outputs[c]);
}

void ConvolutionEngine::FilterHead(uint32_t f, const float* input, float* output, uint32_t n)
{
    float* delay = mFirDelay[f].empty() ? nullptr : mFirDelay[f].data();
    if (!mHeadPartitioned)
    {
        ippsFIRSR_32f(input, output, static_cast<int>(n), reinterpret_cast<IppsFIRSpec_32f*>(mFirSpec[f]), delay,
                      delay, mFirWork[f]);
        return;
    }
    // Partition by partition: the segment computed when a partition completes
    // is the output of the taps past the direct part for the next partition.
    FdlLevel& level = mHeadLevel[f];
    float* segment = mHeadSegment[f].data();
    uint64_t position = mHeadPosition[f];
    for (uint32_t done = 0; done < n;)
    {
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(n - done, kHeadPartition - position));
        // The input is fed before the output is written: they may be the same buffer.
        level.Feed(count, input + done);
        ippsFIRSR_32f(input + done, output + done, static_cast<int>(count),
                      reinterpret_cast<IppsFIRSpec_32f*>(mFirSpec[f]), delay, delay, mFirWork[f]);
        AddInto(output + done, segment + position, count);
        position += count;
        done += count;
        if (position == kHeadPartition)
        {
            level.TakeOutput(segment);
            position = 0;
        }
    }
    mHeadPosition[f] = position;
}

void ConvolutionEngine::DistributeInput(size_t pairIndex, const float* const* inputs, uint32_t cIn,
                                        bool secondOutput, uint32_t n)
{
    const std::vector<LevelBlock*>& blocks = mBlocksOfLevel[pairIndex];
    uint32_t consumed = 0;
    while (consumed < n)
    {
        LevelBlock* block = nullptr;
        for (LevelBlock* candidate : blocks)
        {
            if (candidate->mState.load() == LevelBlock::kFilling)
            {
                block = candidate;
                break;
            }
        }
        if (block == nullptr)
        {
            for (LevelBlock* candidate : blocks)
            {
                if (candidate->mState.load() == LevelBlock::kFree)
                {
                    block = candidate;
                    block->mAbort.exchange(false);
                    break;
                }
            }
        }
        // No free block: the rest of this input never reaches the level.
        if (block == nullptr)
            return;

        const uint64_t count = std::min<uint64_t>(n - consumed, block->mSize - block->mFill);
        for (uint32_t c = 0; c < cIn; ++c)
            std::copy_n(inputs[c] + consumed, count, block->mBuffer[c] + block->mFill);
        if (secondOutput && cIn == 1)
            std::copy_n(inputs[0] + consumed, count, block->mBuffer[1] + block->mFill);
        block->mFill += count;
        consumed += static_cast<uint32_t>(count);
        if (block->mFill == block->mSize)
        {
            block->mSequence = mNextSequence[pairIndex]++;
            block->mState.exchange(LevelBlock::kFull);
        }
        else
        {
            block->mState.exchange(LevelBlock::kFilling);
        }
    }
}

void ConvolutionEngine::LaunchFullBlocks(size_t pairIndex, uint32_t cIn, uint32_t cOut)
{
    LevelPair& pair = *mLevels[pairIndex];
    FDLThread* owner = WorkerOf(pair.mLevel[0].GetSize());
    FDLThread* worker = mUseWorkers ? owner : nullptr;
    const std::vector<LevelBlock*>& blocks = mBlocksOfLevel[pairIndex];
    if (worker == nullptr && owner != nullptr)
        TakeOverLevel(pair, *owner);
    for (;;)
    {
        LevelBlock* oldest = nullptr;
        for (LevelBlock* candidate : blocks)
        {
            if (candidate->mState.load() == LevelBlock::kFull &&
                (oldest == nullptr || candidate->mSequence < oldest->mSequence))
                oldest = candidate;
        }
        // A full queue keeps the block full; it is handed on again next block, in order.
        if (oldest == nullptr || !LaunchBlock(*oldest, pair, cIn, cOut, worker))
            return;
    }
}

void ConvolutionEngine::TakeOverLevel(LevelPair& pair, FDLThread& owner)
{
    // Offline rendering may wait: the worker first finishes what it holds of the level.
    while (pair.mPendingTasks.load() > 0)
    {
        if (owner.IsRunning())
            std::this_thread::yield();
        else
            while (owner.mTasks.RunOne())
            {
            }
    }
}

bool ConvolutionEngine::LaunchBlock(LevelBlock& block, LevelPair& pair, uint32_t, uint32_t cOut, FDLThread* worker)
{
    block.mChannels = cOut;
    block.mState.exchange(LevelBlock::kComputing);
    const uint64_t generation = pair.mResetGeneration.load();
    if (worker == nullptr)
    {
        pair.Synchronise(generation);
        ComputeBlock(block, pair, cOut, nullptr);
        block.mState.exchange(LevelBlock::kReady);
        return true;
    }

    LevelBlock* target = &block;
    LevelPair* level = &pair;
    const std::atomic<int32_t>* counter = &worker->mFlushCount;
    pair.mPendingTasks.fetch_add(1);
    const bool queued = worker->mTasks.Push([target, level, counter, cOut, generation](bool cancelled) {
        RunBlockTask(cancelled, *target, *level, cOut, *counter, generation);
    });
    if (!queued)
    {
        pair.mPendingTasks.fetch_sub(1);
        block.mState.exchange(LevelBlock::kFull);
        return false;
    }
    worker->Wake();
    return true;
}

void ConvolutionEngine::RunBlockTask(bool cancelled, LevelBlock& block, LevelPair& pair, uint32_t cOut,
                                     const std::atomic<int32_t>& flushCounter, uint64_t generation)
{
    if (!cancelled && pair.Synchronise(generation))
    {
        ComputeBlock(block, pair, cOut, &flushCounter);
        if (flushCounter.load() == 0)
            block.mState.exchange(LevelBlock::kReady);
        else
            block.Release();
    }
    else
    {
        block.Release();
    }
    pair.mPendingTasks.fetch_sub(1);
}

void ConvolutionEngine::ComputeBlock(LevelBlock& block, LevelPair& pair, uint32_t cOut,
                                     const std::atomic<int32_t>* flushCounter)
{
    for (uint32_t c = 0; c < cOut; ++c)
    {
        FdlLevel& level = pair.mLevel[c];
        if (flushCounter != nullptr)
        {
            if (flushCounter->load() != 0)
                continue;
            level.FeedAbortable(block.mSize, block.mBuffer[c], *flushCounter);
        }
        else
        {
            level.Feed(block.mSize, block.mBuffer[c]);
        }
        block.mOutputTime = static_cast<int64_t>(level.GetOutputTime());
        if (flushCounter == nullptr || flushCounter->load() <= 0)
            level.TakeOutput(block.mBuffer[c]);
    }
}

void ConvolutionEngine::MixReadyBlocks(float* const* outputs, uint32_t cOut, uint32_t n)
{
    const int64_t t0 = static_cast<int64_t>(mTime);
    const int64_t t1 = t0 + n;
    for (auto& blockOwner : mBlocks)
    {
        LevelBlock& block = *blockOwner;
        if (block.mState.load() != LevelBlock::kReady)
            continue;
        if (block.mAbort.load())
        {
            block.Release();
            continue;
        }
        const int64_t start = block.mOutputTime;
        const int64_t size = static_cast<int64_t>(block.mSize);
        const uint32_t channels = std::min(cOut, block.mChannels);
        if (t0 <= start && start < t1)
        {
            const int64_t count = std::min(t1 - start, size);
            for (uint32_t c = 0; c < channels; ++c)
                AddInto(outputs[c] + (start - t0), block.mBuffer[c], static_cast<uint64_t>(count));
        }
        else if (start <= t0 && t0 < start + size)
        {
            const int64_t count = std::min(start + size - t0, static_cast<int64_t>(n));
            for (uint32_t c = 0; c < channels; ++c)
                AddInto(outputs[c], block.mBuffer[c] + (t0 - start), static_cast<uint64_t>(count));
        }
        if (start + size <= t1)
            block.Release();
    }
}

} // namespace Orvanta::dsp

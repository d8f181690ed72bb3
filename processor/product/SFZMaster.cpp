#include "product/SFZMaster.h"

#include "basictools/ThreadName.h"

#include <algorithm>
#include <chrono>

namespace Orvanta::Processor
{

namespace
{

// Instance arguments the engine is created with.
constexpr uint32_t kEngineVoices = 16;
constexpr uint32_t kEngineBlockSize = 4096;
constexpr uint32_t kEngineLayersPerVoice = 32;

void NameEngineThread(int32_t phase, void* /*user*/)
{
    if (phase == 0)
        SetCurrentThreadName("Razirez Streamer");
}

} // namespace

SFZMaster::SFZMaster(std::string name)
    : mName(std::move(name))
{
    mActiveVoices.reserve(kVoiceCapacity);
    SfzEngine::SetThreadStartCallback(&NameEngineThread, this);
    for (uint32_t engine = 0; engine < kEngineCount; ++engine)
    {
        mEngines[engine] = SfzEngine::Create(kEngineVoices, kEngineBlockSize, kEngineLayersPerVoice);
        SfzEngine::SetDSPSettings(mEngines[engine], 44100.0, kEngineBlockSize, 0);
        mRequestPath[engine].reserve(kPathCapacity);
        mCurrentPath[engine].reserve(kPathCapacity);
        mCurrentPath[engine].assign(256, 0);
    }
    mScratchPath.reserve(kPathCapacity);
    try
    {
        mWorker = std::thread([this] { RunWorker(); });
    }
    catch (...)
    {
        for (SfzEngine::SFZPlayerV31*& engine : mEngines)
        {
            SfzEngine::Destroy(engine);
            engine = nullptr;
        }
        throw;
    }
}

SFZMaster::~SFZMaster()
{
    mStop.store(1);
    if (mWorker.joinable())
        mWorker.join();
    for (SfzEngine::SFZPlayerV31*& engine : mEngines)
    {
        SfzEngine::Destroy(engine);
        engine = nullptr;
    }
}

void SFZMaster::RunWorker()
{
    SetCurrentThreadName("SFZ WT");
    while (mStop.load() == 0)
    {
        for (uint32_t engine = 0; engine < kEngineCount; ++engine)
        {
            int32_t expected = kRequested;
            if (!mLoadState[engine].compare_exchange_strong(expected, kLoading))
                continue;
            const bool loaded =
                SfzEngine::Load(mEngines[engine], reinterpret_cast<const char*>(mRequestPath[engine].data()));
            mLoaded[engine].store(loaded ? 1 : 0);
            mLoadState[engine].store(kDone);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool SFZMaster::SetPath(uint32_t engine, const uint8_t* path, uint32_t length)
{
    if (engine >= kEngineCount)
        return false;
    if (path == nullptr || length == 0)
        mScratchPath.assign(1, '\0');
    else
    {
        mScratchPath.assign(reinterpret_cast<const char*>(path), length);
        std::replace(mScratchPath.begin(), mScratchPath.end(), '\\', '/');
    }

    std::vector<uint8_t>& current = mCurrentPath[engine];
    if (current.size() == mScratchPath.size() && std::equal(current.begin(), current.end(), mScratchPath.begin(),
                                                            [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
        return true;

    for (uint32_t voice : mActiveVoices)
        SfzEngine::EndVoice(mEngines[engine], voice);
    current.assign(mScratchPath.begin(), mScratchPath.end());
    mPathPending[engine] = 1;
    mLoaded[engine].exchange(0);
    return true;
}

void SFZMaster::ApplyPendingLoads()
{
    for (uint32_t engine = 0; engine < kEngineCount; ++engine)
    {
        if (mPathPending[engine] != 0 && mLoadState[engine].load() <= kRequested)
        {
            // A request the worker has not claimed yet is taken back and replaced.
            int32_t expected = kRequested;
            if (mLoadState[engine].compare_exchange_strong(expected, kIdle) || expected == kIdle)
            {
                std::vector<uint8_t>& request = mRequestPath[engine];
                request.assign(mCurrentPath[engine].begin(), mCurrentPath[engine].end());
                request.push_back(0);
                mPathPending[engine] = 0;
                mLoadState[engine].store(kRequested);
            }
        }
        if (mLoadState[engine].load() == kDone)
            mLoadState[engine].store(kIdle);
    }
}

bool SFZMaster::IsActive(uint32_t voice) const
{
    return std::binary_search(mActiveVoices.begin(), mActiveVoices.end(), voice);
}

void SFZMaster::StartVoice(uint32_t voice, uint8_t note0, uint8_t note1, uint8_t velocity, uint8_t skip)
{
    if (skip != 0 || IsActive(voice))
        return;
    mActiveVoices.insert(std::lower_bound(mActiveVoices.begin(), mActiveVoices.end(), voice), voice);
    const uint8_t notes[kEngineCount] = {note0, note1};
    for (uint32_t engine = 0; engine < kEngineCount; ++engine)
        if (IsEngineReady(engine))
            SfzEngine::StartVoice(mEngines[engine], voice, notes[engine], velocity);
}

void SFZMaster::ReleaseVoice(uint32_t voice)
{
    if (!IsActive(voice))
        return;
    for (SfzEngine::SFZPlayerV31* engine : mEngines)
        SfzEngine::VoiceNoteOff(engine, voice);
}

void SFZMaster::EndVoice(uint32_t voice)
{
    const auto found = std::lower_bound(mActiveVoices.begin(), mActiveVoices.end(), voice);
    if (found == mActiveVoices.end() || *found != voice)
        return;
    mActiveVoices.erase(found);
    for (SfzEngine::SFZPlayerV31* engine : mEngines)
        if (!SfzEngine::IsVoiceFree(engine, voice))
            SfzEngine::EndVoice(engine, voice);
}

void SFZMaster::ResetVoices()
{
    for (SfzEngine::SFZPlayerV31* engine : mEngines)
        for (uint32_t voice : mActiveVoices)
            SfzEngine::EndVoice(engine, voice);
    mActiveVoices.clear();
}

} // namespace Orvanta::Processor

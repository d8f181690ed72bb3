#include "platform/sfzengine/SFZPlayerV31.h"

#include "basictools/LogStatements.h"
#include "platform/sfzengine/SfzInstrument.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace Orvanta::SfzEngine
{

namespace
{

constexpr const char* kCategory = "sfz_engine";
constexpr float kMaxPitchCents = 9600.0f;
constexpr float kTwoPi = 6.28318531f;
// Cut-off values from here up (about 18.6 kHz and above) leave the filter open.
constexpr float kOpenCutoff = 0.99f;

std::mutex gCallbackMutex;
ThreadCallback gCallback = nullptr;
void* gCallbackUser = nullptr;

} // namespace

SFZPlayerV31::InstrumentUse::InstrumentUse(SFZPlayerV31& player)
    : mUsers(player.mUsers)
{
    // Counted before the pointer is read: a load that then finds no user
    // has already taken the pointer away, so this call sees null.
    mUsers.fetch_add(1);
    mInstrument = player.mInstrument.load();
}

SFZPlayerV31::SFZPlayerV31(uint32_t voiceCount, uint32_t /*blockSize*/, uint32_t layersPerVoice)
    : mVoiceCount(voiceCount)
    , mLayersPerVoice(std::max(layersPerVoice, 1u))
    , mVoices(voiceCount)
    , mLayers(static_cast<size_t>(voiceCount) * mLayersPerVoice)
    , mControllers(static_cast<size_t>(voiceCount) * kControllerCount, 0.0f)
{
    for (uint32_t v = 0; v < voiceCount; ++v)
    {
        mVoices[v].mControllers = &mControllers[static_cast<size_t>(v) * kControllerCount];
        mVoices[v].mLayers = &mLayers[static_cast<size_t>(v) * mLayersPerVoice];
        mVoices[v].mControllers[kCutoffController] = 1.0f;
    }
    // Samples are decoded whole at load, so this thread only marks the
    // instance's life for whoever watches the engine's threads.
    mServiceThread = std::thread([this] {
        NotifyThread(0);
        std::unique_lock<std::mutex> lock(mServiceMutex);
        mServiceWake.wait(lock, [this] { return mServiceStop; });
        lock.unlock();
        NotifyThread(1);
    });
}

SFZPlayerV31::~SFZPlayerV31()
{
    {
        std::lock_guard<std::mutex> lock(mServiceMutex);
        mServiceStop = true;
    }
    mServiceWake.notify_all();
    if (mServiceThread.joinable())
        mServiceThread.join();
    delete mInstrument.exchange(nullptr);
}

void SFZPlayerV31::SetThreadCallback(ThreadCallback callback, void* user)
{
    std::lock_guard<std::mutex> lock(gCallbackMutex);
    gCallback = callback;
    gCallbackUser = user;
}

void SFZPlayerV31::NotifyThread(int32_t phase)
{
    ThreadCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard<std::mutex> lock(gCallbackMutex);
        callback = gCallback;
        user = gCallbackUser;
    }
    if (callback != nullptr)
        callback(phase, user);
}

void SFZPlayerV31::SetDSPSettings(double sampleRate)
{
    if (sampleRate > 0.0 && std::isfinite(sampleRate))
        mSampleRate.store(sampleRate);
}

bool SFZPlayerV31::Load(const char* path)
{
    std::lock_guard<std::mutex> lock(mLoadMutex);
    std::unique_ptr<SfzInstrument> previous(mInstrument.exchange(nullptr));
    while (mUsers.load() != 0)
        std::this_thread::yield();
    previous.reset();

    if (path == nullptr || *path == '\0')
    {
        ORV_LOG(kCategory, CLog::kInfo, "SFZ engine emptied");
        return false;
    }
    try
    {
        auto instrument = std::make_unique<SfzInstrument>(path, ++mGeneration);
        ORV_LOG(kCategory, CLog::kInfo, "SFZ instrument loaded: ", path, " (", instrument->GetRegions().size(),
                " regions)");
        mInstrument.store(instrument.release());
        return true;
    }
    catch (const std::exception& error)
    {
        ORV_LOG(kCategory, CLog::kError, "SFZ instrument not loaded: ", error.what());
    }
    return false;
}

void SFZPlayerV31::StartVoice(uint32_t id, uint8_t note, uint8_t velocity)
{
    InstrumentUse use(*this);
    if (use.Get() == nullptr || velocity == 0 || id >= mVoiceCount)
        return;
    Voice& voice = mVoices[id];
    for (uint32_t l = 0; l < mLayersPerVoice; ++l)
        voice.mLayers[l].Stop();
    voice.mNote = std::min<uint8_t>(note, 127);
    voice.mVelocity = std::min<uint8_t>(velocity, 127);
    voice.mHeld = true;
    voice.mReleasePending = false;
    voice.mTremoloPhase = 0.0f;
    TriggerRegions(*use.Get(), voice, false, voice.mControllers[kStartOffsetController]);
}

void SFZPlayerV31::TriggerRegions(SfzInstrument& instrument, Voice& voice, bool release, float startFraction)
{
    const uint64_t generation = instrument.GetGeneration();
    const double sampleRate = mSampleRate.load();
    for (SfzRegion& region : instrument.GetRegions())
    {
        const bool wanted = release ? region.mTrigger == Trigger::kRelease
                                    : region.mTrigger == Trigger::kAttack || region.mTrigger == Trigger::kFirst;
        if (!wanted || !region.Matches(voice.mNote, voice.mVelocity) || !region.TakeSequenceTurn())
            continue;
        if (region.mGroup != 0)
            CutGroup(region.mGroup, generation);
        SfzLayer* end = voice.mLayers + mLayersPerVoice;
        SfzLayer* layer = std::find_if(voice.mLayers, end, [&](const SfzLayer& l) { return !l.IsActiveIn(generation); });
        if (layer == end)
            continue;
        // Release samples play out whole, from their start.
        layer->Start(region, voice.mNote, voice.mVelocity, release ? 0.0f : startFraction, sampleRate, release,
                     generation);
    }
}

void SFZPlayerV31::CutGroup(int64_t group, uint64_t generation)
{
    for (SfzLayer& layer : mLayers)
        if (layer.IsActiveIn(generation) && layer.GetOffBy() == group)
            layer.FastRelease();
}

void SFZPlayerV31::NoteOff(uint32_t id)
{
    InstrumentUse use(*this);
    if (use.Get() == nullptr || id >= mVoiceCount || !mVoices[id].mHeld)
        return;
    Voice& voice = mVoices[id];
    if (voice.mControllers[kSustainController] >= 0.5f)
        voice.mReleasePending = true;
    else
        ReleaseHeldVoice(*use.Get(), voice);
}

void SFZPlayerV31::ReleaseHeldVoice(SfzInstrument& instrument, Voice& voice)
{
    voice.mHeld = false;
    voice.mReleasePending = false;
    const uint64_t generation = instrument.GetGeneration();
    for (uint32_t l = 0; l < mLayersPerVoice; ++l)
        if (voice.mLayers[l].IsActiveIn(generation))
            voice.mLayers[l].Release();
    TriggerRegions(instrument, voice, true, 0.0f);
}

void SFZPlayerV31::EndVoice(uint32_t id)
{
    InstrumentUse use(*this);
    if (use.Get() == nullptr || id >= mVoiceCount)
        return;
    Voice& voice = mVoices[id];
    for (uint32_t l = 0; l < mLayersPerVoice; ++l)
        voice.mLayers[l].Stop();
    voice.mHeld = false;
    voice.mReleasePending = false;
}

bool SFZPlayerV31::IsVoiceFree(uint32_t id)
{
    InstrumentUse use(*this);
    if (use.Get() == nullptr || id >= mVoiceCount)
        return true;
    const uint64_t generation = use.Get()->GetGeneration();
    const Voice& voice = mVoices[id];
    return std::none_of(voice.mLayers, voice.mLayers + mLayersPerVoice,
                        [generation](const SfzLayer& layer) { return layer.IsActiveIn(generation); });
}

void SFZPlayerV31::SetController(int32_t id, uint32_t number, float value)
{
    if (number >= kControllerCount || (id >= 0 && static_cast<uint32_t>(id) >= mVoiceCount) || !std::isfinite(value))
        return;
    InstrumentUse use(*this);
    const uint32_t first = id < 0 ? 0 : static_cast<uint32_t>(id);
    const uint32_t last = id < 0 ? mVoiceCount : first + 1;
    for (uint32_t v = first; v < last; ++v)
    {
        Voice& voice = mVoices[v];
        voice.mControllers[number] = value;
        if (number == kSustainController && value < 0.5f && voice.mReleasePending && use.Get() != nullptr)
            ReleaseHeldVoice(*use.Get(), voice);
    }
}

void SFZPlayerV31::SetVoicePitch(uint32_t id, float cents)
{
    if (id >= mVoiceCount)
        return;
    mVoices[id].mPitchCents = std::isfinite(cents) ? std::clamp(cents, -kMaxPitchCents, kMaxPitchCents) : 0.0f;
}

bool SFZPlayerV31::RenderVoice(uint32_t id, float** buffers, uint32_t frames)
{
    InstrumentUse use(*this);
    if (use.Get() == nullptr || frames % 4 != 0 || buffers == nullptr || buffers[0] == nullptr ||
        buffers[1] == nullptr)
        return false;
    if (id >= mVoiceCount)
        return true;
    Voice& voice = mVoices[id];
    const uint64_t generation = use.Get()->GetGeneration();
    const double sampleRate = mSampleRate.load();

    LayerBlockSettings settings;
    settings.mPitchRatio = std::exp2(voice.mPitchCents / 1200.0f);
    const float cutoff = std::clamp(voice.mControllers[kCutoffController], 0.0f, 1.0f);
    settings.mFilterOn = cutoff < kOpenCutoff;
    if (settings.mFilterOn)
    {
        const double cutoffHz = std::min(20.0 * std::exp2(10.0 * cutoff), 0.45 * sampleRate);
        settings.mFilterG = static_cast<float>(std::tan(3.14159265358979 * cutoffHz / sampleRate));
        // Resonance 0..1 takes Q from 0.5 to 10.
        settings.mFilterK = 2.0f - 1.9f * std::clamp(voice.mControllers[kResonanceController], 0.0f, 1.0f);
        settings.mFilterNorm = 1.0f / (1.0f + settings.mFilterG * (settings.mFilterG + settings.mFilterK));
    }

    bool sounding = false;
    for (uint32_t l = 0; l < mLayersPerVoice; ++l)
    {
        SfzLayer& layer = voice.mLayers[l];
        if (!layer.IsActiveIn(generation))
            continue;
        layer.Render(buffers[0], buffers[1], frames, settings);
        sounding = true;
    }

    const float depth = std::clamp(voice.mControllers[kTremoloAmountController], 0.0f, 1.0f);
    if (sounding && depth > 0.0f)
    {
        const float rate = std::clamp(voice.mControllers[kTremoloRateController], 0.0f, 1.0f);
        const float hz = 0.1f + 19.9f * rate * rate;
        const auto increment = static_cast<float>(kTwoPi * hz / sampleRate);
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float gain = 1.0f - depth * 0.5f * (1.0f - std::cos(voice.mTremoloPhase));
            buffers[0][i] *= gain;
            buffers[1][i] *= gain;
            voice.mTremoloPhase += increment;
            if (voice.mTremoloPhase >= kTwoPi)
                voice.mTremoloPhase -= kTwoPi;
        }
    }
    return true;
}

} // namespace Orvanta::SfzEngine

#include "effects/convolution/ConvolutionReverb.h"

#include "basictools/LogStatements.h"
#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "sndfile_wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr const char* kCategory = "audio_engine";
constexpr uint64_t kMaxResponseMs = 100000;
constexpr float kHalfPi = 1.57079632679f;
constexpr float kMinCrossfadeSeconds = 1e-12f;
constexpr std::array<uint32_t, 4> kDecimationFactors{2, 4, 6, 8};

// Regions of the work buffer, in order.
enum Region : uint32_t
{
    kDelayed0,
    kDelayed1,
    kWet0,
    kWet1,
    kFadeRampRegion,
    kWetNext0,
    kWetNext1,
    kPreDelayRegion,
    kDecimated0,
    kDecimated1,
    kWetGainRegion,
    kDryGainRegion,
    kDecimatedInput0,
    kDecimatedInput1,
    kRegionCount
};

std::vector<ModuleParam> MakeParameters()
{
    auto name = [](uint32_t id) { return std::string(ConvolutionReverbParameterNames[id]); };
    const auto identity = static_cast<int32_t>(MappingTools::kIdentityMapping);
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    return {
        ModuleParam(name(ConvolutionReverb::kWet), identity, 0.0f, 1.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kIRGain), linear, -40.0f, 40.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kPreDelayMs), linear, 0.0f, 1000.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kDecay), identity, 0.0f, 1.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kStretch), linear, 0.1f, 2.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kLengthFactor), identity, 0.0f, 1.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kEngineCrossfadeDuration), identity, 0.0f, 1.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kImpulseUpdateBehaviour), 2u, 0.0f, 1.0f),
        ModuleParam(name(ConvolutionReverb::kImpulseUpdatePollingTime), linear, 100.0f, 1000.0f, 0.0f),
        ModuleParam(name(ConvolutionReverb::kImpulseFadeBehaviour), 2u, 0.0f, 1.0f),
    };
}

float DecibelsToGain(float decibels)
{
    return std::pow(10.0f, decibels * 0.05f);
}

void Crossfade(float* current, const float* next, const float* ramp, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        current[i] += (next[i] - current[i]) * ramp[i];
}

void Scale(float* buffer, const float* gain, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        buffer[i] *= gain[i];
}

} // namespace

ConvolutionReverb::Convolver::Convolver(std::span<const float> left, std::span<const float> right,
                                        std::vector<PartitionLevel> levels, uint64_t headLength,
                                        WorkerStartHook workerStartHook, uint32_t factor)
    : ConvolutionEngine(left.data(), left.size(), right.data(), right.size(), std::move(levels), headLength,
                        std::move(workerStartHook))
{
    if (factor == 0)
        return;
    const OversamplingFilterDesign& design = ConvolverOversamplingDesigns.At(static_cast<int32_t>(factor));
    for (auto& oversampler : mOversampler)
        oversampler = std::make_unique<Oversampler>(factor, design);
}

ConvolutionReverb::ConvolutionReverb(std::string name)
    : UnitModule(std::move(name), 2, 2, MakeParameters())
    , mEngineConfigFactory(MakeDefaultEngineConfig)
    , mImpulseReader(&ConvolutionReverb::ReadImpulseResponseFile)
{
    SetParameterMapped(kWet, 0.0f);
    SetParameterMapped(kIRGain, 0.0f);
    SetParameterMapped(kPreDelayMs, 0.0f);
    SetParameterMapped(kDecay, 1.0f);
    SetParameterMapped(kStretch, 1.0f);
    SetParameterMapped(kLengthFactor, 1.0f);
    SetParameterMapped(kEngineCrossfadeDuration, 1.0f);
    SetParameterMapped(kImpulseUpdateBehaviour, 0.0f);
    SetParameterMapped(kImpulseUpdatePollingTime, 500.0f);
    SetParameterMapped(kImpulseFadeBehaviour, 0.0f);
    SetCrossfadeTime(GetParameterMapped(kEngineCrossfadeDuration));
}

ConvolutionReverb::~ConvolutionReverb()
{
    // Load jobs use this reverb: the thread that runs them ends first.
    try
    {
        mResources.Stop();
    }
    catch (const std::system_error& error)
    {
        ORV_LOG(kCategory, CLog::kError, "Convolution reverb: resource thread stop failed: ", error.what());
    }
}

void ConvolutionReverb::SetCrossfadeTime(float seconds)
{
    mCrossfade.mTime = seconds > kMinCrossfadeSeconds ? seconds : kMinCrossfadeSeconds;
    mCrossfade.mRange = 1.0f;
    mCrossfade.UpdateStep();
}

ConvolutionReverb::LoadRequest ConvolutionReverb::MakeRequest(bool force, float rate, bool crossfade) const
{
    LoadRequest request;
    request.mPath = mPathBuffer;
    request.mPathLength = mPathLength;
    request.mForce = force;
    request.mRate = rate;
    for (size_t i = 0; i < request.mValues.size(); ++i)
        request.mValues[i] = mAppliedValues[i].load();
    request.mCrossfade = crossfade;
    return request;
}

bool ConvolutionReverb::PostLoad(const LoadRequest& request)
{
    return mResources.PushWorker([this, request](bool cancelled) {
        if (!cancelled)
            RunLoadJob(request);
    });
}

bool ConvolutionReverb::LoadImpulseResponse(const char* path, size_t length, float sampleRate, bool force,
                                            bool crossfade)
{
    if (length > kMaxPathBytes)
        throw std::length_error("impulse response path longer than 256 bytes");
    // The audio thread also posts jobs; it only ever tries this lock.
    while (mPostLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    if (length > 0)
        std::memcpy(mPathBuffer.data(), path, length);
    mPathLength = static_cast<uint32_t>(length);
    mAppliedValues[0].store(GetParameterMapped(kIRGain));
    mAppliedValues[1].store(GetParameterMapped(kDecay));
    mAppliedValues[2].store(GetParameterMapped(kStretch));
    mAppliedValues[3].store(GetParameterMapped(kLengthFactor));
    bool queued = false;
    if (sampleRate != 0.0f)
    {
        queued = PostLoad(MakeRequest(force, sampleRate, crossfade));
        if (!queued)
            ORV_LOG(kCategory, CLog::kWarning, "Convolution reverb: load queue full, load of ",
                    std::string(path, length), " dropped");
    }
    mPostLock.clear(std::memory_order_release);
    return queued;
}

bool ConvolutionReverb::ReadImpulseResponseFile(const std::string& path, Samples& left, Samples& right, float& rate,
                                                std::optional<IrDecayData>&)
{
    std::u16string widePath;
    if (!Utf8ToUtf16(path, widePath))
    {
        ORV_LOG(kCategory, CLog::kError, "Impulse response load failed: path is not valid UTF-8");
        return false;
    }
    try
    {
        SndfileLibrary& library = SndfileLibrary::Instance();
        SndfileWrapper file;
        if (!file.open_impl(widePath.c_str(), library.mWideOpen) || !file.IsOpen())
        {
            ORV_LOG(kCategory, CLog::kError, "Impulse response load failed: ", path, ": ", file.LastErrorText());
            return false;
        }
        rate = static_cast<float>(file.GetInfo().samplerate);
        if (!file.ReadAllFrames(left, right, kMaxResponseMs))
        {
            ORV_LOG(kCategory, CLog::kError, "Impulse response load failed: ", path,
                    ": unreadable or not one or two channels");
            return false;
        }
        return true;
    }
    catch (const std::exception& error)
    {
        ORV_LOG(kCategory, CLog::kError, "Impulse response load failed: ", path, ": ", error.what());
        return false;
    }
}

void ConvolutionReverb::RunLoadJob(const LoadRequest& request)
{
    std::lock_guard<std::mutex> lock(mLoadMutex);
    BuildConvolver(request);
}

bool ConvolutionReverb::BuildConvolver(const LoadRequest& request)
{
    const std::string path(request.mPath.data(), request.mPathLength);
    const LoadingValues& values = request.mValues;
    const bool valuesChanged = values != mLoadedValues;
    if (valuesChanged)
        mLoadedValues = values;
    if (path.empty() || path[0] == '\0')
        return false;
    if (path == mLoadedPath && request.mRate == mSampleRate.load() && !request.mForce && !valuesChanged)
        return false;

    Samples left;
    Samples right;
    float fileRate = 0.0f;
    std::optional<IrDecayData> decayData;
    if (!mImpulseReader(path, left, right, fileRate, decayData) || left.empty() || !(fileRate > 0.0f))
    {
        // Not remembered as loaded, so asking for it again retries.
        mLoadedPath.clear();
        ORV_LOG(kCategory, CLog::kError, "Convolution reverb: no usable impulse response in ", path,
                "; the current one keeps playing");
        return false;
    }
    mLoadedPath = path;
    const auto [gainDb, decay, stretch, lengthFactor] = values;

    if (lengthFactor != 1.0f)
    {
        for (Samples* channel : {&left, &right})
        {
            if (!channel->empty())
                channel->resize(std::max<size_t>(1, static_cast<size_t>(channel->size() * lengthFactor)), 0.0f);
        }
    }

    if (decayData && decay != 1.0f)
    {
        const float natural = decayData->mDecibelsPerSecond;
        const float target = decay > 0.0f ? std::min(natural / decay, 20000.0f) : 20000.0f;
        const auto start = static_cast<size_t>(decayData->mStartSeconds * fileRate);
        const size_t end = std::max(left.size(), right.size());
        for (size_t i = start; i < end; ++i)
        {
            const float gain = std::exp(-0.115129255f * (target - natural) * static_cast<float>(i - start) / fileRate);
            if (i < left.size())
                left[i] *= gain;
            if (i < right.size())
                right[i] *= gain;
        }
    }

    const float rate = request.mRate;
    const float maxEngineRate = mMaxEngineRate.load();
    const uint64_t maxBlockSize = mMaxBlockSize.load();
    uint32_t factor = 0;
    if (mAllowDecimation.load() && rate > maxEngineRate)
    {
        const auto wholeRate = static_cast<uint64_t>(rate);
        for (uint32_t f : kDecimationFactors)
        {
            if (wholeRate % f == 0 && rate / static_cast<float>(f) <= maxEngineRate)
            {
                factor = f;
                break;
            }
        }
        if (factor != 0 && maxBlockSize % (4 * factor) != 0)
            factor = 0;
    }
    mDecimation.store(factor);
    const float engineRate = factor != 0 ? rate / static_cast<float>(factor) : rate;

    const double ratio = static_cast<double>(engineRate) / fileRate * stretch;
    if (ratio != 1.0)
    {
        for (Samples* channel : {&left, &right})
            mImpulseResampler.Resample(*channel, ratio);
    }
    if (right.empty())
        right = left;

    const float gain = DecibelsToGain(gainDb) / static_cast<float>(ImpulseResampler::ClampFactor(ratio));
    for (Samples* channel : {&left, &right})
    {
        for (float& sample : *channel)
            sample *= gain;
    }

    if (!decayData && decay != 1.0f)
    {
        const float slope = (-5.0f / engineRate) * (1.0f - decay);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const float shape = std::exp(static_cast<float>(i) * slope);
            left[i] *= shape;
            if (i < right.size())
                right[i] *= shape;
        }
    }

    const ConvoEngineConfig config = mEngineConfigFactory(left.size(), maxBlockSize, rate);
    std::shared_ptr<Convolver> convolver = mResources.Create<Convolver>(
        std::span<const float>(left), std::span<const float>(right), config.mLevels, config.mHeadLength,
        mWorkerStartHook, factor);
    const auto engineBlock = static_cast<uint32_t>(factor != 0 ? maxBlockSize / factor : maxBlockSize);
    convolver->SetSampleRate(engineRate, engineBlock);
    convolver->ResetState(true);
    convolver->MarkAllParametersChanged(true);

    const bool crossfade = request.mCrossfade;
    if (!mResources.PushAudio([this, convolver, crossfade](bool cancelled) {
            if (!cancelled)
                InstallConvolver(convolver, crossfade);
        }))
    {
        ORV_LOG(kCategory, CLog::kWarning, "Convolution reverb: completion queue full, response of ", path,
                " not installed");
        return false;
    }
    return true;
}

void ConvolutionReverb::ReleaseAllConvolvers()
{
    mCurrent.reset();
    mNext.reset();
    mQueued.reset();
}

void ConvolutionReverb::SetSampleRate(float sampleRate, uint32_t maxBlockSize)
{
    mSampleRate.store(sampleRate);
    mMaxBlockSize.store(maxBlockSize);

    std::array<float*, kRegionCount> regions{};
    AllocateScratchBuffers(maxBlockSize, mWorkBuffer, regions.data(), kRegionCount);
    mRegionSize = RoundUpToFour(maxBlockSize);
    mDelayed = {regions[kDelayed0], regions[kDelayed1]};
    mWet = {regions[kWet0], regions[kWet1]};
    mFadeRamp = regions[kFadeRampRegion];
    mWetNext = {regions[kWetNext0], regions[kWetNext1]};
    mPreDelaySamples = regions[kPreDelayRegion];
    mDecimated = {regions[kDecimated0], regions[kDecimated1]};
    mWetGain = regions[kWetGainRegion];
    mDryGain = regions[kDryGainRegion];
    mDecimatedInput = {regions[kDecimatedInput0], regions[kDecimatedInput1]};

    ReleaseAllConvolvers();
    RunLoadJob(MakeRequest(true, sampleRate, false));
    mResources.RunAudioQueue();

    mCrossfade.mSampleRate = sampleRate;
    mCrossfade.mStepsPerCall = 1;
    mCrossfade.UpdateStep();
    for (auto& line : mPreDelayLine)
        line.SetSize(static_cast<int32_t>(1000.0f * 0.001f * sampleRate) + 5);
    for (SmootherLPF* smoother : {&mPreDelaySmoother, &mDrySmoother, &mWetSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
}

void ConvolutionReverb::SetMixTargets(bool jump)
{
    const float wet = GetParameterMapped(kWet);
    const float dryGain = std::cos(wet * kHalfPi);
    const float wetGain = std::sin(wet * kHalfPi);
    if (jump)
    {
        mDrySmoother.Reset(dryGain);
        mWetSmoother.Reset(wetGain);
    }
    else
    {
        mDrySmoother.SetTarget(dryGain);
        mWetSmoother.SetTarget(wetGain);
    }
}

void ConvolutionReverb::ResetState(bool hard)
{
    if (mQueued)
        std::swap(mQueued, mCurrent);
    else if (mNext)
        std::swap(mNext, mCurrent);
    if (mCurrent)
    {
        mCurrent->ResetState(hard);
        mCurrent->MarkAllParametersChanged(true);
        for (auto& oversampler : mCurrent->mOversampler)
        {
            if (oversampler)
                oversampler->Reset();
        }
    }
    mNext.reset();
    mQueued.reset();
    mCrossfade.Reset(1.0f);
    for (auto& line : mPreDelayLine)
        line.Reset();
    mPreDelaySmoother.Reset(mSampleRate.load() * GetParameterMapped(kPreDelayMs) * 0.001f);
    SetMixTargets(true);
}

bool ConvolutionReverb::UpdateParameters(ProcessContext& context)
{
    const uint32_t behaviour = static_cast<uint32_t>(GetParameterMapped(kImpulseUpdateBehaviour));
    bool reload = mReloadRetry;
    mSamplesSincePoll += context.mNumFrames;
    if (IsParameterChanged(kImpulseUpdatePollingTime))
        mPollInterval = static_cast<uint64_t>(GetParameterMapped(kImpulseUpdatePollingTime) * 0.001f *
                                              mSampleRate.load());

    auto noteLoadingValue = [&](uint32_t id, size_t slot) {
        const float value = GetParameterMapped(id);
        if (!IsParameterChanged(id) || value == mAppliedValues[slot].load())
            return;
        mAppliedValues[slot].store(value);
        if (behaviour == 1)
            mReloadPending = true;
        else
            reload = true;
    };
    noteLoadingValue(kIRGain, 0);
    if (IsParameterChanged(kPreDelayMs))
        mPreDelaySmoother.SetTarget(mSampleRate.load() * GetParameterMapped(kPreDelayMs) * 0.001f);
    noteLoadingValue(kDecay, 1);
    noteLoadingValue(kStretch, 2);
    noteLoadingValue(kLengthFactor, 3);

    if (behaviour == 1 && mPollInterval != 0 && mSamplesSincePoll > mPollInterval)
    {
        mSamplesSincePoll %= mPollInterval;
        if (mReloadPending)
        {
            mReloadPending = false;
            reload = true;
        }
    }

    if (reload)
    {
        // Busy lock or full queue: tried again next block.
        mReloadRetry = true;
        if (!mPostLock.test_and_set(std::memory_order_acquire))
        {
            mReloadRetry = !PostLoad(MakeRequest(true, mSampleRate.load(), true));
            mPostLock.clear(std::memory_order_release);
        }
    }

    if (IsParameterChanged(kEngineCrossfadeDuration))
        SetCrossfadeTime(GetParameterMapped(kEngineCrossfadeDuration));
    if (IsParameterChanged(kWet))
        SetMixTargets(false);
    return true;
}

void ConvolutionReverb::InstallConvolver(std::shared_ptr<Convolver> convolver, bool crossfade)
{
    if (!crossfade)
    {
        mCurrent = std::move(convolver);
        mCrossfade.Reset(1.0f);
        mNext.reset();
        mQueued.reset();
        return;
    }
    if (GetParameterMapped(kImpulseFadeBehaviour) < 0.5f)
    {
        if (mNext)
        {
            mQueued = std::move(convolver);
        }
        else
        {
            mNext = std::move(convolver);
            mCrossfade.Set(0.0f, 1.0f);
        }
        return;
    }
    mNext = std::move(convolver);
    if (mCrossfade.GetTarget() == 1.0f)
        mCrossfade.SetTarget(0.0f);
}

void ConvolutionReverb::RunConvolver(Convolver& convolver, float* const* destination, const ProcessContext& context,
                                     uint32_t mode, uint32_t n)
{
    // A convolver runs at the rate it was built for.
    Oversampler* down0 = convolver.mOversampler[0].get();
    Oversampler* down1 = convolver.mOversampler[1].get();
    const uint32_t factor = down0 != nullptr ? down0->GetFactor() : 0;
    const uint32_t frames = factor != 0 ? n / factor : n;

    float* inputs[2] = {mDelayed[0], nullptr};
    float* outputs[2] = {destination[0], mode != 0 ? destination[1] : nullptr};
    if (factor != 0)
    {
        down0->Downsample(mDelayed[0], mDecimatedInput[0], frames);
        inputs[0] = mDecimatedInput[0];
        if (mode == 1 && down1 != nullptr)
            down1->Downsample(mDelayed[1], mDecimatedInput[1], frames);
        outputs[0] = mDecimated[0];
        outputs[1] = mode != 0 ? mDecimated[1] : nullptr;
    }
    if (mode == 1)
        inputs[1] = factor != 0 ? mDecimatedInput[1] : mDelayed[1];
    else if (mode == 2)
        inputs[1] = inputs[0];

    ProcessContext engineContext = MakeChildContext(context, inputs, 2, outputs, 2);
    engineContext.mNumFrames = frames;
    engineContext.mOffline = 0;
    if (convolver.UpdateParameters(engineContext) && convolver.GetInputCount() >= 2 &&
        convolver.GetOutputCount() >= 2)
        convolver.Process(engineContext);
    convolver.MarkAllParametersChanged(false);

    if (factor != 0)
    {
        down0->Upsample(mDecimated[0], destination[0], frames);
        if (mode != 0 && down1 != nullptr)
            down1->Upsample(mDecimated[1], destination[1], frames);
    }
}

bool ConvolutionReverb::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mRegionSize || mWorkBuffer.empty())
        return false;
    mResources.RunAudioQueue();

    const float* in0 = GetInputBuffer(context, 0);
    const float* in1 = context.mNumInputs > 1 ? GetInputBuffer(context, 1) : nullptr;
    float* out0 = context.mNumOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
    float* out1 = context.mNumOutputs > 1 && context.mOutputs != nullptr ? context.mOutputs[1] : nullptr;
    if (in0 == nullptr || out0 == nullptr)
        return true;
    const uint32_t inputChannels = in1 != nullptr ? 2 : 1;
    const uint32_t mode = out1 != nullptr ? (inputChannels == 2 ? 1 : 2) : 0;
    const uint32_t wetChannels = mode == 0 ? 1 : 2;
    const float* inputs[2] = {in0, in1};

    const bool useWorkers = context.mOffline == 0;
    for (Convolver* convolver : {mCurrent.get(), mNext.get(), mQueued.get()})
    {
        if (convolver != nullptr)
            convolver->mUseWorkers = useWorkers;
    }
    for (uint32_t c = 0; c < wetChannels; ++c)
    {
        std::fill_n(mWet[c], n, 0.0f);
        std::fill_n(mDecimated[c], n, 0.0f);
    }

    // Pre-delay; only the channels that are convolved.
    const uint32_t delayedChannels = mode == 1 ? 2 : 1;
    RenderValues(mPreDelaySmoother, mPreDelaySamples, n);
    if (n == 0 || mPreDelaySamples[0] < 2.0f || mPreDelaySamples[n - 1] < 2.0f)
    {
        for (uint32_t c = 0; c < delayedChannels; ++c)
        {
            std::copy_n(inputs[c], n, mDelayed[c]);
            for (uint32_t i = 0; i < n; ++i)
                mPreDelayLine[c].Write(inputs[c][i]);
        }
    }
    else
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const float d = mPreDelaySamples[i];
            const auto k = static_cast<int32_t>(d);
            for (uint32_t c = 0; c < delayedChannels; ++c)
            {
                mDelayed[c][i] = mPreDelayLine[c].ReadSpline5(k, d - static_cast<float>(k));
                mPreDelayLine[c].Write(inputs[c][i]);
            }
        }
    }

    if (mCurrent)
    {
        RunConvolver(*mCurrent, mWet.data(), context, mode, n);
    }
    else
    {
        const float gain = DecibelsToGain(GetParameterMapped(kIRGain));
        for (uint32_t i = 0; i < n; ++i)
            mWet[0][i] = mDelayed[0][i] * gain;
        if (mode == 1)
        {
            for (uint32_t i = 0; i < n; ++i)
                mWet[1][i] = mDelayed[1][i] * gain;
        }
        else if (mode == 2)
        {
            std::copy_n(mWet[0], n, mWet[1]);
        }
    }

    if (GetParameterMapped(kImpulseFadeBehaviour) < 0.5f)
    {
        if (mCrossfade.IsMoving() && mNext)
        {
            RunConvolver(*mNext, mWetNext.data(), context, mode, n);
            RenderValues(mCrossfade, mFadeRamp, n);
            for (uint32_t c = 0; c < wetChannels; ++c)
                Crossfade(mWet[c], mWetNext[c], mFadeRamp, n);
            if (!mCrossfade.IsMoving())
            {
                mCurrent = std::move(mNext);
                mNext.reset();
                if (mQueued)
                {
                    mNext = std::move(mQueued);
                    mQueued.reset();
                    mCrossfade.Set(0.0f, 1.0f);
                }
            }
        }
    }
    else if (mCrossfade.IsMoving() || mCrossfade.GetTarget() != 1.0f)
    {
        RenderValues(mCrossfade, mFadeRamp, n);
        for (uint32_t c = 0; c < wetChannels; ++c)
            Scale(mWet[c], mFadeRamp, n);
        if (mCrossfade.GetCurrent() == 0.0f && mCrossfade.GetTarget() == 0.0f)
        {
            mCurrent = std::move(mNext);
            mNext.reset();
            mCrossfade.SetTarget(1.0f);
        }
    }

    RenderValues(mWetSmoother, mWetGain, n);
    RenderValues(mDrySmoother, mDryGain, n);
    // Output 1 first: output 0 may be input 0 itself.
    if (mode == 1)
    {
        for (uint32_t i = 0; i < n; ++i)
            out1[i] = in1[i] * mDryGain[i] + mWet[1][i] * mWetGain[i];
    }
    else if (mode == 2)
    {
        for (uint32_t i = 0; i < n; ++i)
            out1[i] = in0[i] * mDryGain[i] + mWet[1][i] * mWetGain[i];
    }
    for (uint32_t i = 0; i < n; ++i)
        out0[i] = in0[i] * mDryGain[i] + mWet[0][i] * mWetGain[i];
    return true;
}

void ConvolutionReverb::Terminate()
{
    mResources.Stop();
    for (Convolver* convolver : {mCurrent.get(), mNext.get(), mQueued.get()})
    {
        if (convolver != nullptr)
            convolver->Terminate();
    }
}

} // namespace Orvanta::dsp

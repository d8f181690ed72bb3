#pragma once
// Stereo convolution reverb: pre-delay, impulse-response gain, decay, stretch
// and length controls, equal-power dry/wet mix and click-free exchange of
// responses while playing. Responses are loaded and their convolvers built and
// freed on the "Resource worker" thread; the audio thread only installs,
// cross-fades and releases them.

#include "dsp/AlignedAllocator.h"
#include "dsp/Oversampler.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/convolution/ConvolutionEngine.h"
#include "effects/convolution/ImpulseResampler.h"
#include "effects/delay/DelayLineBase.h"
#include "processorsdk/resources/ResourceManager.h"
#include "tables/ConvolutionTables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Orvanta::dsp
{

class ConvolutionReverb : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kWet = 0,
        kIRGain,
        kPreDelayMs,
        kDecay,
        kStretch,
        kLengthFactor,
        kEngineCrossfadeDuration,
        kImpulseUpdateBehaviour,
        kImpulseUpdatePollingTime,
        kImpulseFadeBehaviour,
        kParameterCount
    };

    static constexpr size_t kMaxPathBytes = 256;

    using ConvoEngineConfig = dsp::ConvoEngineConfig;
    using Samples = AlignedVector<float>;

    // Natural decay of a response, when a reader knows it.
    struct IrDecayData
    {
        float mDecibelsPerSecond = 0.0f;
        float mStartSeconds = 0.0f;
    };

    // Gain (dB), decay, stretch and length factor of one load.
    using LoadingValues = std::array<float, 4>;

    // An engine for one response and one set of loading values, with one
    // decimating oversampler per channel when it runs at a reduced rate.
    class Convolver : public ConvolutionEngine
    {
    public:
        // factor 0 runs at the full rate; a factor other than 2, 4, 6 or 8 throws std::out_of_range.
        Convolver(std::span<const float> left, std::span<const float> right, std::vector<PartitionLevel> levels,
                  uint64_t headLength, WorkerStartHook workerStartHook, uint32_t factor);

        std::array<std::unique_ptr<Oversampler>, 2> mOversampler;
    };

    using EngineConfigFactory = std::function<ConvoEngineConfig(uint64_t, uint64_t, float)>;
    using ImpulseReader =
        std::function<bool(const std::string&, Samples&, Samples&, float&, std::optional<IrDecayData>&)>;

    explicit ConvolutionReverb(std::string name);
    ~ConvolutionReverb() override;
    ConvolutionReverb(const ConvolutionReverb&) = delete;
    ConvolutionReverb& operator=(const ConvolutionReverb&) = delete;

    // Queues a load of path (at most 256 bytes; longer throws std::length_error)
    // with the current loading values; a rate of 0 loads nothing. Answers
    // whether the job was queued.
    bool LoadImpulseResponse(const char* path, size_t length, float sampleRate, bool force, bool crossfade);

    void Terminate() override;
    void SetSampleRate(float sampleRate, uint32_t maxBlockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Audio thread, from the completion queue.
    void InstallConvolver(std::shared_ptr<Convolver> convolver, bool crossfade);

    // Reads a mono or stereo sound file, at most 100 s of it.
    static bool ReadImpulseResponseFile(const std::string& path, Samples& left, Samples& right, float& rate,
                                        std::optional<IrDecayData>& decay);

    // Written by the owner before the reverb is prepared.
    std::atomic<bool> mAllowDecimation{true};
    std::atomic<float> mMaxEngineRate{48000.0f};
    // Replaceable by owners and tests before the first load.
    EngineConfigFactory mEngineConfigFactory;
    ImpulseReader mImpulseReader;
    ConvolutionEngine::WorkerStartHook mWorkerStartHook;

    // For tests and owners off the audio thread.
    uint64_t GetDecimation() const { return mDecimation.load(); }
    size_t GetLiveConvolverCount() { return mResources.GetResourceCount(); }
    const Convolver* GetCurrentConvolver() const { return mCurrent.get(); }
    // The path of the last LoadImpulseResponse call; off the worker thread.
    std::string_view GetImpulseResponsePath() const { return {mPathBuffer.data(), mPathLength}; }

private:
    struct LoadRequest
    {
        std::array<char, kMaxPathBytes> mPath{};
        uint32_t mPathLength = 0;
        bool mForce = false;
        float mRate = 0.0f;
        LoadingValues mValues{};
        bool mCrossfade = false;
    };

    LoadRequest MakeRequest(bool force, float rate, bool crossfade) const;
    bool PostLoad(const LoadRequest& request);
    void RunLoadJob(const LoadRequest& request);
    // The load job's body under mLoadMutex; false, logged, when nothing is installed.
    bool BuildConvolver(const LoadRequest& request);
    void RunConvolver(Convolver& convolver, float* const* destination, const ProcessContext& context, uint32_t mode,
                      uint32_t n);
    void SetCrossfadeTime(float seconds);
    void SetMixTargets(bool jump);
    void ReleaseAllConvolvers();

    std::atomic<float> mSampleRate{0.0f};
    std::atomic<uint64_t> mMaxBlockSize{0};
    std::shared_ptr<Convolver> mCurrent;
    std::shared_ptr<Convolver> mNext;
    std::shared_ptr<Convolver> mQueued;
    bool mReloadPending = false;
    uint64_t mSamplesSincePoll = 0;
    uint64_t mPollInterval = 0;
    Samples mWorkBuffer;
    std::array<float*, 2> mDelayed{};
    std::array<float*, 2> mWet{};
    std::array<float*, 2> mWetNext{};
    std::array<float*, 2> mDecimated{};
    // Pre-delayed input at a convolver's reduced rate.
    std::array<float*, 2> mDecimatedInput{};
    SmootherSRL mCrossfade{1.0f};
    float* mFadeRamp = nullptr;
    std::string mLoadedPath;
    std::array<char, kMaxPathBytes> mPathBuffer{};
    uint32_t mPathLength = 0;
    ImpulseResampler mImpulseResampler;
    std::array<DelayLineBase<float>, 2> mPreDelayLine;
    SmootherLPF mPreDelaySmoother{0.2};
    float* mPreDelaySamples = nullptr;
    std::mutex mLoadMutex;
    // Written by LoadImpulseResponse's caller and by the audio thread.
    std::array<std::atomic<float>, 4> mAppliedValues{0.0f, 1.0f, 1.0f, 1.0f};
    // Keeps the job queue single-producer: the audio thread only tries it.
    std::atomic_flag mPostLock = ATOMIC_FLAG_INIT;
    // A reload the audio thread could not post; tried again next block.
    bool mReloadRetry = false;
    std::atomic<uint64_t> mDecimation{0};
    SmootherLPF mDrySmoother{0.002};
    SmootherLPF mWetSmoother{0.002};
    float* mDryGain = nullptr;
    float* mWetGain = nullptr;
    LoadingValues mLoadedValues{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t mRegionSize = 0;
    // Last: its thread runs load jobs on this reverb and stops first.
    ResourceManager<328, 10> mResources;
};

} // namespace Orvanta::dsp

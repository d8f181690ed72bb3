#pragma once
// The instrument's tape stage on the summed voices: flutter and wow, tape
// hiss, the tape's frequency response, mechanics background noise, a smoothed
// low-pass, a tilt equaliser and a short convolution. Both noises are played
// in loops from two recordings and follow the level of the incoming signal,
// which is also published as "InputSignalPowerDB".
//
// Inputs: 0, 1 the mix; 2 (optional) modulates the tilt. Outputs: 0, 1.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/SampleData.h"
#include "dsp/Simpler.h"
#include "dsp/Smoother.h"
#include "dsp/TapeFrequencyResponse.h"
#include "effects/envelope/EnvFollower.h"
#include "effects/eq/TiltEQ.h"
#include "effects/modulation/Flutter.h"
#include "effects/modulation/Wow.h"
#include "product/ConvoReverbWrapper.h"
#include "product/StereoSvfStage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Orvanta::Processor
{

class TapeProcessor
    : public dsp::ModuleContainer<dsp::Wow, dsp::Flutter, dsp::Simpler<1, 0>, dsp::Simpler<1, 0>,
                                  dsp::TapeFrequencyResponse, dsp::TiltEQ, engine::ConvoReverbWrapper<0>,
                                  dsp::EnvFollower>
{
public:
    using ProcessContext = dsp::ProcessContext;
    using Sampler = dsp::Simpler<1, 0>;
    using Reverb = engine::ConvoReverbWrapper<0>;

    enum OwnParameter : uint32_t
    {
        kNoiseAmount = 0,
        kMechNoiseAmount,
        kStereoWidth,
        kLPCutoff,
        kInputSignalPowerDB,
        kOwnParameterCount
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    static constexpr const char* kNoisePath = "mechanics/Noise.flac";
    static constexpr const char* kBackgroundPath = "mechanics/Background.flac";

    // Flat id of an own parameter.
    static constexpr uint32_t Id(OwnParameter own) { return kChildParameterCount + own; }

    explicit TapeProcessor(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    dsp::Wow& GetWow() { return GetChild<0>(); }
    dsp::Flutter& GetFlutter() { return GetChild<1>(); }
    Sampler& GetNoiseSampler() { return GetChild<2>(); }
    Sampler& GetBackgroundSampler() { return GetChild<3>(); }
    dsp::TapeFrequencyResponse& GetResponse() { return GetChild<4>(); }
    dsp::TiltEQ& GetTiltEQ() { return GetChild<5>(); }
    Reverb& GetReverb() { return GetChild<6>(); }
    dsp::EnvFollower& GetEnvFollower() { return GetChild<7>(); }
    // The recordings as loaded; null when their file could not be read.
    const dsp::SampleData* GetNoiseSample() const { return mNoiseSample.get(); }
    const dsp::SampleData* GetBackgroundSample() const { return mBackgroundSample.get(); }

private:
    // Work buffers, in pool order.
    enum Buffer : uint32_t
    {
        kFlutter0 = 0,
        kFlutter1,
        kWow0,
        kWow1,
        kHiss,
        kBackground0,
        kBackground1,
        kResponse0,
        kResponse1,
        kLowPass0,
        kLowPass1,
        kTilt0,
        kTilt1,
        kEnvelope,
        kHissGain,
        kBackgroundGain,
        kBufferCount
    };

    // Loads the first channel of at most 6 s of a recording into slot 0 of the
    // sampler; on any failure the sampler stays empty.
    void LoadTapeSample(const char* relativePath, Sampler& sampler, std::unique_ptr<dsp::SampleData>& holder);
    float HissGain();
    float BackgroundGain();
    // Runs a child with the given buffers by the block protocol.
    static void RunChild(dsp::Module& child, const ProcessContext& context, float** inputs, uint32_t inputCount,
                         float** outputs, uint32_t outputCount);

    dsp::AlignedVector<float> mPool;
    float* mBuffers[kBufferCount] = {};
    uint32_t mBlockSize = 0;
    std::unique_ptr<dsp::SampleData> mNoiseSample;
    std::unique_ptr<dsp::SampleData> mBackgroundSample;
    StereoSvfStage mLowPass;
    dsp::SmootherLPF mCutoffSmoother{0.05};
    dsp::SmootherLPF mHissGainSmoother{0.01};
    dsp::SmootherLPF mBackgroundGainSmoother{0.01};
    float* mTiltInputs[3] = {};
    float* mReverbInputs[Reverb::kInputCount] = {};
};

} // namespace Orvanta::Processor

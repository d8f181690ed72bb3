#include "product/TapeProcessor.h"

#include "basictools/LogStatements.h"
#include "basictools/Resources.h"
#include "basictools/math/mapping/MappingTools.h"
#include "dsp/DecibelsToGainBlock.h"
#include "dsp/RationalTangent.h"
#include "dsp/ScratchBuffers.h"
#include "sndfile_wrapper.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

namespace Orvanta::Processor
{

namespace
{

constexpr const char* kCategory = "audio_engine";
constexpr uint64_t kMaxSampleMs = 6000;
constexpr float kDamping = 1.4142071f;
constexpr float kHissScale = 0.1f;
constexpr float kBackgroundScale = 1.059254f;
constexpr float kEnvelopeFloor = 0.0001f;

void PrepareSmoother(dsp::SmootherLPF& smoother, float sampleRate, uint32_t stepsPerCall)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = stepsPerCall;
    smoother.UpdateStep();
}

// The noise level of an amount: exactly 0 at the bottom of its range.
float NoiseGain(dsp::ModuleParam& amount, float scale)
{
    if (!(amount.GetNormalizedValue() > 0.0f))
        return 0.0f;
    return scale * dsp::DecibelsToGain(amount.GetMappedValue());
}

// Scales a noise by the input's envelope and its gain curve and adds it to both channels.
void MixNoise(float* noise, const float* envelope, const float* gain, float* const* pair, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        noise[i] *= envelope[i] * gain[i];
        pair[0][i] += noise[i];
        pair[1][i] += noise[i];
    }
}

} // namespace

TapeProcessor::TapeProcessor(std::string name)
    : ModuleContainer(std::move(name), 3, 2,
                      {"NoiseAmount", "MechNoiseAmount", "StereoWidth", "LPCutoff", "InputSignalPowerDB"},
                      dsp::ChildArguments("Wow"), dsp::ChildArguments("Flutter"), dsp::ChildArguments("NoiseSampler"),
                      dsp::ChildArguments("BackgroundSampler"), dsp::ChildArguments("Filter"),
                      dsp::ChildArguments("TiltEQ"), dsp::ChildArguments("ConvoIR"),
                      dsp::ChildArguments("EnvFollower"))
{
    const auto linear = static_cast<int32_t>(MappingTools::kLinearMapping);
    const auto exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    mAdditional[kNoiseAmount].Configure(exponential, -70.0f, 0.0f, -1.5f, 0.5f, false);
    mAdditional[kMechNoiseAmount].Configure(exponential, -70.0f, 0.0f, -1.5f, 0.5f, false);
    mAdditional[kStereoWidth].ConfigureStepped(2, 0.0f, 1.0f);
    mAdditional[kLPCutoff].Configure(exponential, 20.0f, 20000.0f, 6.0f, 0.5f, false);
    mAdditional[kInputSignalPowerDB].Configure(linear, -80.0f, 0.0f, 0.0f, 0.5f, false);
    // One width for both transports: flutter's offset first, then wow's.
    LinkParameter(kStereoWidth, kChildOffsets[1] + dsp::Flutter::kStereoOffset);
    LinkParameter(kStereoWidth, kChildOffsets[0] + dsp::Wow::kStereoOffset);

    GetFlutter().ConfigureParameter(dsp::Flutter::kAmount, exponential, 0.0f, 1.0f, 2.0f);
    GetWow().ConfigureParameter(dsp::Wow::kAmount, exponential, 0.0f, 1.0f, 4.0f);
    GetWow().ConfigureParameter(dsp::Wow::kDegradation, exponential, 0.0f, 1.0f, 2.0f);

    GetNoiseSampler().SetParameterMapped(Sampler::kIsStereo, 0.0f);
    LoadTapeSample(kNoisePath, GetNoiseSampler(), mNoiseSample);
    LoadTapeSample(kBackgroundPath, GetBackgroundSampler(), mBackgroundSample);

    dsp::TiltEQ& tilt = GetTiltEQ();
    tilt.SetParameter(dsp::TiltEQ::kChildParameterCount + dsp::TiltEQ::kStereo, 1.0f);
    tilt.ConfigureParameter(dsp::TiltEQ::kChildParameterCount + dsp::TiltEQ::kTilt, linear, -15.0f, 15.0f, 0.0f);

    // Fully wet, unfiltered and stereo.
    Reverb& reverb = GetReverb();
    reverb.SetParameterMapped(Reverb::Id(Reverb::kLPFOn), 0.0f);
    reverb.SetParameterMapped(Reverb::Id(Reverb::kHPFOn), 0.0f);
    reverb.SetParameterMapped(Reverb::Id(Reverb::kMonoize), 0.0f);
    reverb.SetParameterMapped(Reverb::Id(Reverb::kDryWetInternal), 1.0f);
    reverb.SetParameterMapped(Reverb::Id(Reverb::kBypass), 0.0f);

    dsp::EnvFollower& follower = GetEnvFollower();
    follower.SetParameterMapped(dsp::EnvFollower::kStereoInput, 1.0f);
    follower.SetParameterMapped(dsp::EnvFollower::kThresholdActive, 1.0f);
    follower.SetParameterMapped(dsp::EnvFollower::kGain, 24.0f);
    follower.SetParameterMapped(dsp::EnvFollower::kAttack, 0.005f);
    follower.SetParameterMapped(dsp::EnvFollower::kRelease, 0.3f);
    follower.SetParameterMapped(dsp::EnvFollower::kThreshold, -120.0f);
}

void TapeProcessor::LoadTapeSample(const char* relativePath, Sampler& sampler,
                                   std::unique_ptr<dsp::SampleData>& holder)
{
    // Own pitch, looped with a cross-fade, each start at a random position.
    sampler.SetParameter(Sampler::kKeyTrack, 0.0f);
    sampler.SetParameter(Sampler::SlotParameter(Sampler::kLoopOn, 0), 1.0f);
    sampler.SetParameter(Sampler::SlotParameter(Sampler::kCrossFade, 0), 0.5f);
    sampler.SetParameterMapped(Sampler::kPhaseRetrigMode, 1.0f);

    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    std::string path;
    std::u16string widePath;
    // A missing file is logged by the search.
    if (!resources->FindFullPath(relativePath, path, true) || !Utf8ToUtf16(path, widePath))
        return;
    try
    {
        SndfileWrapper file;
        if (!file.open_impl(widePath.c_str(), SndfileLibrary::Instance().mWideOpen) || !file.IsOpen())
            return;
        dsp::AlignedVector<float> left;
        dsp::AlignedVector<float> right;
        if (!file.ReadAllFrames(left, right, kMaxSampleMs))
        {
            ORV_LOG(kCategory, CLog::kError, "Tape sample not read: ", path, ": not one or two channels or short");
            return;
        }
        const float rate = static_cast<float>(file.GetInfo().samplerate);
        holder = std::make_unique<dsp::SampleData>(std::move(left), rate, dsp::SampleData::InstrumentBlock{});
        sampler.SetSlotSample(holder.get(), 0);
    }
    catch (const std::exception& error)
    {
        ORV_LOG(kCategory, CLog::kError, "Tape sample not read: ", path, ": ", error.what());
    }
}

void TapeProcessor::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    dsp::AllocateScratchBuffers(blockSize, mPool, mBuffers, kBufferCount);
    std::fill(mPool.begin(), mPool.end(), 0.0f);
    mLowPass.mPiOverRate = std::numbers::pi_v<float> / sampleRate;
    mLowPass.ClearState();
    PrepareSmoother(mCutoffSmoother, sampleRate, blockSize);
    PrepareSmoother(mHissGainSmoother, sampleRate, 1);
    PrepareSmoother(mBackgroundGainSmoother, sampleRate, 1);
    mBlockSize = blockSize;

    mTiltInputs[0] = mBuffers[kLowPass0];
    mTiltInputs[1] = mBuffers[kLowPass1];
    std::fill(std::begin(mReverbInputs), std::end(mReverbInputs), nullptr);
    mReverbInputs[0] = mBuffers[kTilt0];
    mReverbInputs[1] = mBuffers[kTilt1];
}

void TapeProcessor::ResetState(bool)
{
    mLowPass.ClearState();
    mCutoffSmoother.Reset(mAdditional[kLPCutoff].GetMappedValue());
    mHissGainSmoother.Reset(NoiseGain(mAdditional[kNoiseAmount], kHissScale));
    mBackgroundGainSmoother.Reset(NoiseGain(mAdditional[kMechNoiseAmount], kBackgroundScale));
}

bool TapeProcessor::UpdateParameters(ProcessContext&)
{
    if (IsOwnParameterChanged(kNoiseAmount))
        mHissGainSmoother.SetTarget(NoiseGain(mAdditional[kNoiseAmount], kHissScale));
    if (IsOwnParameterChanged(kMechNoiseAmount))
        mBackgroundGainSmoother.SetTarget(NoiseGain(mAdditional[kMechNoiseAmount], kBackgroundScale));
    if (IsOwnParameterChanged(kLPCutoff))
        mCutoffSmoother.SetTarget(mAdditional[kLPCutoff].GetMappedValue());
    dsp::RenderValues(mHissGainSmoother, mBuffers[kHissGain], mBlockSize);
    dsp::RenderValues(mBackgroundGainSmoother, mBuffers[kBackgroundGain], mBlockSize);

    const float x = mCutoffSmoother.Next() * mLowPass.mPiOverRate;
    const float g = dsp::RationalTangent(x) * mLowPass.mCutoffScale;
    mLowPass.mG = g;
    mLowPass.mGPlusK = g + kDamping;
    mLowPass.mNorm = 1.0f / (g * (g + kDamping) + 1.0f);
    return true;
}

void TapeProcessor::RunChild(dsp::Module& child, const ProcessContext& context, float** inputs, uint32_t inputCount,
                             float** outputs, uint32_t outputCount)
{
    ProcessContext childContext = dsp::MakeChildContext(context, inputs, inputCount, outputs, outputCount);
    child.RunBlock(childContext);
}

bool TapeProcessor::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mBlockSize || context.mNumInputs < 2 || context.mInputs == nullptr || context.mInputs[0] == nullptr ||
        context.mInputs[1] == nullptr)
        return true;
    // The noises are mixed in whole groups of four samples.
    const uint32_t grouped = n / 4 * 4;
    const float* envelope = mBuffers[kEnvelope];

    RunChild(GetEnvFollower(), context, context.mInputs, 2, mBuffers + kEnvelope, 1);
    float level = envelope[0];
    if (!(level >= kEnvelopeFloor))
        level = kEnvelopeFloor;
    level = std::min(level, 1.0f);
    SetParameterMapped(Id(kInputSignalPowerDB), 20.0f * std::log10(level));

    RunChild(GetFlutter(), context, context.mInputs, 2, mBuffers + kFlutter0, 2);
    RunChild(GetWow(), context, mBuffers + kFlutter0, 2, mBuffers + kWow0, 2);

    RunChild(GetNoiseSampler(), context, nullptr, 0, mBuffers + kHiss, 1);
    MixNoise(mBuffers[kHiss], envelope, mBuffers[kHissGain], mBuffers + kWow0, grouped);

    RunChild(GetResponse(), context, mBuffers + kWow0, 2, mBuffers + kResponse0, 2);

    RunChild(GetBackgroundSampler(), context, nullptr, 0, mBuffers + kBackground0, 2);
    MixNoise(mBuffers[kBackground0], envelope, mBuffers[kBackgroundGain], mBuffers + kResponse0, grouped);

    for (uint32_t c = 0; c < 2; ++c)
        LowPassBlock(mLowPass, n, mBuffers[kResponse0 + c], mBuffers[kLowPass0 + c], c);

    mTiltInputs[2] = context.mNumInputs > 2 ? context.mInputs[2] : nullptr;
    RunChild(GetTiltEQ(), context, mTiltInputs, 3, mBuffers + kTilt0, 2);
    RunChild(GetReverb(), context, mReverbInputs, Reverb::kInputCount, context.mOutputs, context.mNumOutputs);
    return true;
}

} // namespace Orvanta::Processor

#include "effects/reverb/Reverb.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/CephesTrig.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kHalfPi = std::numbers::pi_v<float> * 0.5f;

} // namespace

Reverb::Reverb(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {"LPBandWith", "HPBandWith", "Wet", "OutputGain", "MSMix"},
                      ChildArguments(std::string()))
{
    mAdditional[kLPBandWith].Configure(MappingTools::kExponentialMapping, 100.0f, 20000.0f, 6.0f, 0.5f, false);
    mAdditional[kHPBandWith].Configure(MappingTools::kExponentialMapping, 30.0f, 10000.0f, 6.0f, 0.5f, false);
    mAdditional[kWet].Configure(MappingTools::kLinearMapping, 0.0f, 1.0f, 1.0f, 0.5f, false);
    mAdditional[kOutputGain].Configure(MappingTools::kLinearMapping, -20.0f, 20.0f, 1.0f, 0.5f, false);
    mAdditional[kMSMix].Configure(MappingTools::kLinearMapping, 0.0f, 0.5f, 1.0f, 0.5f, false);
    SetParameter(kOwnId + kLPBandWith, 0.9995f);
    SetParameter(kOwnId + kHPBandWith, 0.0005f);
    SetParameter(kOwnId + kWet, 0.5f);
    SetParameterMapped(kOwnId + kOutputGain, 0.0f);
    SetParameterMapped(kOwnId + kMSMix, 0.5f);

    mWetAngleSmoother.mTime = 0.002;
    mCrossfeedSmoother.mTime = 0.002;
}

void Reverb::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    if (!(sampleRate > 0.0f))
        sampleRate = DattorroCore::kNominalRate;
    mSampleRate = sampleRate;
    for (SmootherInterpLPF* smoother : {&mWetAngleSmoother, &mCrossfeedSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->SetInterpolationSteps(blockSize);
        smoother->UpdateStep();
    }
    mOutputGainSmoother.mSampleRate = sampleRate;
    mOutputGainSmoother.mStepsPerCall = std::max(blockSize, 1u);
    mOutputGainSmoother.UpdateStep();

    mBlockSize = blockSize;
    float* buffers[7];
    AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, buffers, 7);
    mWetAngle = buffers[0];
    mMono = buffers[1];
    mFiltered[0] = buffers[2];
    mFiltered[1] = buffers[3];
    mWet[0] = buffers[4];
    mWet[1] = buffers[5];
    mCrossfeed = buffers[6];

    mLowPassCutoff = mAdditional[kLPBandWith].GetMappedValue();
    mHighPassCutoff = mAdditional[kHPBandWith].GetMappedValue();
    ComputeFilters(true, true);
}

void Reverb::ComputeFilters(bool lowPass, bool highPass)
{
    if (lowPass)
    {
        // Held below the Nyquist frequency: above it the prewarped pole leaves the unit circle.
        const float cutoff = std::min(mLowPassCutoff, 0.49f * mSampleRate);
        const float k = 1.0f / std::tan(std::numbers::pi_v<float> * cutoff / mSampleRate);
        const float d = 1.0f / (k + 1.0f);
        mLowPass = {d, d, (1.0f - k) * d};
    }
    if (highPass)
    {
        const float c = mSampleRate / (std::numbers::pi_v<float> * mHighPassCutoff);
        const float d = 1.0f / (c + 1.0f);
        mHighPass = {c * d, -c * d, (1.0f - c) * d};
    }
}

void Reverb::ResetState(bool)
{
    mLowPassMemory = {};
    mHighPassMemory = {};
    const float gain = mAdditional[kOutputGain].GetMappedValue();
    mOutputGainSmoother.Reset(gain);
    mLinearGain = std::pow(10.0f, gain / 20.0f);
    mLowPassModulated = true;
    mHighPassModulated = true;
}

bool Reverb::UpdateParameters(ProcessContext& context)
{
    if (std::all_of(mChanged.begin(), mChanged.end(), [](uint8_t changed) { return changed != 0; }))
    {
        mWetAngleSmoother.Reset(mAdditional[kWet].GetMappedValue() * kHalfPi);
        mCrossfeedSmoother.Reset(1.0f - 2.0f * mAdditional[kMSMix].GetMappedValue());
    }
    if (IsOwnParameterChanged(kOutputGain))
        mOutputGainSmoother.SetTarget(mAdditional[kOutputGain].GetMappedValue());
    if (mOutputGainSmoother.IsMoving())
        mLinearGain = std::pow(10.0f, mOutputGainSmoother.Next() * 0.05f);

    const bool lowPassActive = IsActiveModulation(GetInputBuffer(context, kInputLowPassModulation));
    const bool highPassActive = IsActiveModulation(GetInputBuffer(context, kInputHighPassModulation));
    const bool lowPassDue = IsOwnParameterChanged(kLPBandWith) || lowPassActive || mLowPassModulated;
    const bool highPassDue = IsOwnParameterChanged(kHPBandWith) || highPassActive || mHighPassModulated;
    if (lowPassDue || highPassDue)
    {
        mLowPassCutoff = mAdditional[kLPBandWith].GetModulatedValue(context, kInputLowPassModulation);
        mHighPassCutoff = mAdditional[kHPBandWith].GetModulatedValue(context, kInputHighPassModulation);
        ComputeFilters(lowPassDue, highPassDue);
    }
    mLowPassModulated = lowPassActive;
    mHighPassModulated = highPassActive;
    return true;
}

bool Reverb::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float* in[2] = {GetInputBuffer(context, kInputLeft), GetInputBuffer(context, kInputRight)};
    float* out[2] = {GetOutputBuffer(context, 0), GetOutputBuffer(context, 1)};
    if (n == 0 || n > mBlockSize || in[0] == nullptr || in[1] == nullptr || out[0] == nullptr || out[1] == nullptr)
        return false;

    for (uint32_t c = 0; c < 2; ++c)
    {
        float lowPassState = mLowPassMemory[c];
        float highPassState = mHighPassMemory[c];
        for (uint32_t i = 0; i < n; ++i)
        {
            const float x = in[c][i];
            const float low = mLowPass.mB0 * x + lowPassState;
            lowPassState = mLowPass.mB1 * x - mLowPass.mA1 * low;
            const float high = mHighPass.mB0 * low + highPassState;
            highPassState = mHighPass.mB1 * low - mHighPass.mA1 * high;
            mFiltered[c][i] = high;
        }
        mLowPassMemory[c] = lowPassState;
        mHighPassMemory[c] = highPassState;
    }
    for (uint32_t i = 0; i < n; ++i)
        mMono[i] = (mFiltered[0][i] + mFiltered[1][i]) * 0.5f;

    mCoreInputs[0] = mMono;
    for (uint32_t k = 1; k < DattorroCore::kInputCount; ++k)
    {
        const uint32_t index = kInputCoreFirst + k - 1;
        mCoreInputs[k] = context.mInputs && index < context.mNumInputs ? context.mInputs[index] : nullptr;
    }
    mCoreOutputs = {mWet[0], mWet[1]};
    ProcessContext coreContext = MakeChildContext(context, mCoreInputs.data(), DattorroCore::kInputCount,
                                                  mCoreOutputs.data(), 2);
    GetCore().RunBlock(coreContext);

    mWetAngleSmoother.SetTarget(mAdditional[kWet].GetModulatedValue(context, kInputWetModulation) * kHalfPi);
    mWetAngleSmoother.Process(mWetAngle, n);
    mCrossfeedSmoother.SetTarget(1.0f - 2.0f * mAdditional[kMSMix].GetModulatedValue(context, kInputMSMixModulation));
    mCrossfeedSmoother.Process(mCrossfeed, n);

    // A settled mix angle gives one sine and cosine for the block.
    bool angleSettled = true;
    for (uint32_t i = 1; i < n; ++i)
        angleSettled = angleSettled && mWetAngle[i] == mWetAngle[0];
    float settledSine = 0.0f;
    float settledCosine = 0.0f;
    CephesSinCos(mWetAngle[0], settledSine, settledCosine);

    const float g = mLinearGain;
    uint32_t first = 0;
    if (angleSettled)
    {
        using simd::native_float4;
        const native_float4 g4 = {g, g, g, g};
        const float w = kWetLevel * settledSine;
        const native_float4 wet = {w, w, w, w};
        const native_float4 cosine = {settledCosine, settledCosine, settledCosine, settledCosine};
        for (; first + 4 <= n; first += 4)
        {
            const native_float4 m = simd::LoadFloat4(mCrossfeed + first);
            const native_float4 wetLeft = simd::LoadFloat4(mWet[0] + first);
            const native_float4 wetRight = simd::LoadFloat4(mWet[1] + first);
            const native_float4 left = simd::LoadFloat4(in[0] + first);
            const native_float4 right = simd::LoadFloat4(in[1] + first);
            simd::StoreFloat4(out[0] + first, g4 * (cosine * left + wet * (wetLeft + m * wetRight)));
            simd::StoreFloat4(out[1] + first, g4 * (cosine * right + wet * (wetRight + m * wetLeft)));
        }
    }
    for (uint32_t i = first; i < n; ++i)
    {
        float sine = settledSine;
        float cosine = settledCosine;
        if (!angleSettled)
            CephesSinCos(mWetAngle[i], sine, cosine);
        const float wet = kWetLevel * sine;
        const float m = mCrossfeed[i];
        const float left = in[0][i];
        const float right = in[1][i];
        out[0][i] = g * (cosine * left + wet * (mWet[0][i] + m * mWet[1][i]));
        out[1][i] = g * (cosine * right + wet * (mWet[1][i] + m * mWet[0][i]));
    }
    return true;
}

} // namespace Orvanta::dsp

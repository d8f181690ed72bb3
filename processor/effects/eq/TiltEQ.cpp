#include "effects/eq/TiltEQ.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kHighestTilt = 12.0f;

} // namespace

TiltEQ::TiltEQ(std::string name)
    : ModuleContainer(std::move(name), kInputCount, 2, {"Stereo", "Tilt"}, ChildArguments("ParamEq"))
{
    mAdditional[kStereo].ConfigureStepped(2, 0.0f, 1.0f);
    mAdditional[kStereo].StoreMapped(1.0f);
    mAdditional[kTilt].Configure(MappingTools::kLinearMapping, -kHighestTilt, kHighestTilt, 0.0f, 0.5f, false);
    LinkParameter(kStereo, Equaliser::kStereo);

    Equaliser& eq = GetEqualiser();
    eq.ConfigureParameter(Equaliser::kScale, MappingTools::kLinearMapping, -1.0f, 1.0f, 0.0f);
    eq.SetParameterMapped(Equaliser::kSmoothOn, 1.0f);
    constexpr int32_t kModes[3] = {3, 5, 5};
    constexpr float kCutoffs[3] = {63.0f, 630.0f, 6300.0f};
    // At full tilt the low shelf moves by a third of it one way, the highs the other way.
    constexpr float kGains[3] = {-kHighestTilt / 3.0f, kHighestTilt / 3.0f, kHighestTilt / 3.0f};
    for (uint32_t band = 0; band < 3; ++band)
    {
        eq.SetParameterMapped(Equaliser::OnId(band), 1.0f);
        eq.SetParameterMapped(Equaliser::ModeId(band), static_cast<float>(kModes[band]));
        eq.SetParameterMapped(Equaliser::CutoffId(band), kCutoffs[band]);
        eq.SetParameterMapped(Equaliser::QId(band), 0.43f);
        eq.SetParameterMapped(Equaliser::GainId(band), kGains[band]);
    }
}

void TiltEQ::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mOutputGainSmoother.mSampleRate = sampleRate;
    mOutputGainSmoother.mStepsPerCall = 1;
    mOutputGainSmoother.UpdateStep();
    mBlockSize = blockSize;
    mGainStorage.assign(RoundUpToFour(std::max(blockSize, 1u)), 1.0f);
    mGain = mGainStorage.data();
}

void TiltEQ::ResetState(bool)
{
}

bool TiltEQ::UpdateParameters(ProcessContext& context)
{
    ModuleParam& tilt = mAdditional[kTilt];
    float t = tilt.GetNormalizedValue();
    const float* modulation = GetInputBuffer(context, kInputTiltModulation);
    if (IsActiveModulation(modulation))
        t = std::clamp(t + modulation[0], 0.0f, 1.0f);
    GetEqualiser().SetParameter(Equaliser::kScale, t);

    // Half of the shelves' mean lift, undone at the output: -tilt / 6 dB.
    const float tiltDb = tilt.GetModulatedValue(context, kInputTiltModulation);
    const float gain = std::pow(10.0f, tiltDb * (-1.0f / 6.0f) * 0.05f);
    if (IsFirstBlock())
        mOutputGainSmoother.Reset(gain);
    else
        mOutputGainSmoother.SetTarget(gain);
    mOutputGainSmoother.Process(mGain, std::min(context.mNumFrames, mBlockSize));
    return true;
}

bool TiltEQ::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mBlockSize)
        return false;
    // The tilt modulation already sits in the equaliser's "Scale"; its own
    // modulation input stays empty so that it is not added a second time.
    std::fill(std::begin(mChildInputs), std::end(mChildInputs), nullptr);
    mChildInputs[0] = kInputLeft < context.mNumInputs ? context.mInputs[kInputLeft] : nullptr;
    mChildInputs[1] = kInputRight < context.mNumInputs ? context.mInputs[kInputRight] : nullptr;
    ProcessContext child =
        MakeChildContext(context, mChildInputs, Equaliser::kInputCount, context.mOutputs, context.mNumOutputs);
    const bool result = GetEqualiser().RunBlock(child);

    const bool stereo = mAdditional[kStereo].GetMappedValue() > 0.5f;
    const uint32_t channels = context.mOutputs ? std::min(context.mNumOutputs, stereo ? 2u : 1u) : 0u;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float* out = context.mOutputs[c];
        if (out == nullptr)
            continue;
        for (uint32_t i = 0; i < n; ++i)
            out[i] *= mGain[i];
    }
    return result;
}

} // namespace Orvanta::dsp

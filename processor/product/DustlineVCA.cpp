#include "product/DustlineVCA.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/FastExp.h"
#include "dsp/ScratchBuffers.h"
#include "dsp/TanhApprox.h"

#include <algorithm>

namespace Orvanta::Processor
{

using dsp::FastExp;
using dsp::ModuleParam;
using dsp::TanhApprox;

namespace
{

constexpr float kInputScale = 0.06533334f;
// Preset filter states of the cell with its DC offset, for a quiet start.
constexpr float kInputStateWithOffset = 4.649069e-05f;
constexpr float kOutputStateWithOffset = 0.0021394789f;

std::vector<ModuleParam> MakeParameters()
{
    const auto exponential = static_cast<int32_t>(MappingTools::kExponentialMapping);
    std::vector<ModuleParam> parameters;
    parameters.emplace_back("ConfInputGainStaging", exponential, 0.05f, 10.0f, 1.0f);
    parameters.emplace_back("ConfOutputGainStaging", exponential, 0.05f, 10.0f, 1.0f);
    parameters.emplace_back("ConfNlDC", 2u, 0.0f, 1.0f);
    return parameters;
}

} // namespace

void DustlineVCA::HighPass::SetCorner(double c)
{
    const double b0 = c / (1.0 + c);
    mB0 = static_cast<float>(b0);
    mB1 = static_cast<float>(-b0);
    mA1 = static_cast<float>((1.0 - c) / (1.0 + c));
}

DustlineVCA::DustlineVCA(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, MakeParameters())
{
    SetParameter(kConfInputGainStaging, 0.6f);
    SetParameter(kConfOutputGainStaging, 0.014f);
    SetParameter(kConfNlDC, 0.0f);
    mNlDcOn = GetParameterMapped(kConfNlDC) > 0.5f;
}

void DustlineVCA::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    dsp::AllocateScratchBuffers(blockSize, mScratch, mLevelRamp, mGainControl);
    mBlockSize = dsp::RoundUpToFour(blockSize);
    // Bilinear high-passes at 5 Hz and 3 Hz, without pre-warping: c = fs / (pi f).
    for (uint32_t c = 0; c < 2; ++c)
    {
        mInputHighPass[c].SetCorner(sampleRate * 0.06366197764873505);
        mOutputHighPass[c].SetCorner(sampleRate * 0.10610329359769821);
    }
    mLevelSmoother.mSampleRate = sampleRate;
    mLevelSmoother.UpdateStep();
    mNlDcOn = GetParameterMapped(kConfNlDC) > 0.5f;
}

void DustlineVCA::ResetState(bool)
{
    for (uint32_t c = 0; c < 2; ++c)
    {
        mInputHighPass[c].mState = mNlDcOn ? kInputStateWithOffset : 0.0f;
        mOutputHighPass[c].mState = mNlDcOn ? kOutputStateWithOffset : 0.0f;
    }
}

bool DustlineVCA::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kConfInputGainStaging))
        mInputGain = GetParameterMapped(kConfInputGainStaging);
    if (IsParameterChanged(kConfOutputGainStaging))
        mOutputGain = GetParameterMapped(kConfOutputGainStaging);
    return true;
}

float DustlineVCA::LevelTarget(const ProcessContext& context) const
{
    const float* level = context.mNumInputs > kInputLevel ? dsp::GetInputBuffer(context, kInputLevel) : nullptr;
    return dsp::IsActiveModulation(level) ? std::clamp(mLevelBase + level[0], 0.0f, 1.0f) : 1.0f;
}

void DustlineVCA::PrepareGainControl(const ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float target = LevelTarget(context);
    if (IsFirstBlock())
        mLevelSmoother.Reset(target);
    const float* control = dsp::GetInputBuffer(context, kInputGainControl);
    if (control != nullptr)
        std::copy(control, control + n, mGainControl);
    else
        std::fill(mGainControl, mGainControl + n, 0.0f);
    mLevelSmoother.SetTarget(target);
    const float* level = context.mNumInputs > kInputLevel ? dsp::GetInputBuffer(context, kInputLevel) : nullptr;
    if (dsp::IsActiveModulation(level) || mLevelSmoother.IsMoving())
    {
        mLevelSmoother.Process(mLevelRamp, n);
        for (uint32_t i = 0; i < n; ++i)
            mGainControl[i] *= mLevelRamp[i];
    }
}

float DustlineVCA::ProcessSample(float x, uint32_t channel, float g)
{
    const float h = mInputHighPass[channel].Run(mInputGain * kInputScale * x);
    float y;
    if (!mNlDcOn)
    {
        const float v = 0.5486665f * TanhApprox(2.9730196f * h) * g;
        const float z = TanhApprox(1.8977755f * v);
        y = 0.40814906f * TanhApprox(5.005738f * z) - 0.72643745f * z * FastExp(-20.74104f * z * z);
    }
    else
    {
        const float v = (0.5486665f * TanhApprox(2.9730196f * h - 0.037209257f) + 0.019805845f) * g + 0.006949463f;
        const float z = TanhApprox(1.8977755f * v);
        y = 0.40814906f * TanhApprox(5.005738f * z - 0.08174419f) +
            (0.011862794f - 0.72643745f * z) * FastExp((0.6774064f - 20.74104f * z) * z - 0.005531057f) +
            0.001998905f;
    }
    return mOutputGain * 10.0f * mOutputHighPass[channel].Run(y);
}

bool DustlineVCA::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (n > mBlockSize)
    {
        // Longer than the scratch buffers were sized for: silence, not an overrun.
        for (uint32_t c = 0; c < 2; ++c)
            std::fill(context.mOutputs[c], context.mOutputs[c] + n, 0.0f);
        return false;
    }
    PrepareGainControl(context);
    for (uint32_t c = 0; c < 2; ++c)
    {
        const float* input = dsp::GetInputBuffer(context, c);
        float* output = context.mOutputs[c];
        for (uint32_t i = 0; i < n; ++i)
            output[i] = ProcessSample(input != nullptr ? input[i] : 0.0f, c, mGainControl[i]);
    }
    return true;
}

} // namespace Orvanta::Processor

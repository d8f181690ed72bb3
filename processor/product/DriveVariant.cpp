#include "product/DriveVariant.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Orvanta::Processor
{

namespace
{

constexpr float kPlus3dB = 1.4125376f;
constexpr float kPlus9dB = 2.818383f;
constexpr float kPlus13dB = 4.466836f;
constexpr float kMinus3dB = 0.70794576f;
constexpr float kMinus2Point1dB = 0.78523564f;

// The gain staging of the multi-curve distortion's settings, by "DistoType".
struct MultiDistStaging
{
    int32_t mDistoType;
    float mInputGain;
    float mOutputGain;
    float mListPosition;
};
constexpr std::array<MultiDistStaging, 5> kMultiDistStagings{{
    {1, 2.0f * kPlus3dB, 0.5f, 0.0f},
    {2, 0.4466836f * kPlus3dB, 2.2387211f, 1.0f},
    {4, 0.5623413f * kPlus3dB, 1.7782794f, 2.0f},
    {5, 0.4466836f * kPlus3dB, 2.2387211f, 3.0f},
    {6, kPlus3dB, 1.0f, 4.0f},
}};

float* InputOrNull(const dsp::ProcessContext& context, uint32_t index)
{
    return context.mInputs && index < context.mNumInputs ? context.mInputs[index] : nullptr;
}

void Scale(float* buffer, float gain, uint32_t frames)
{
    simd::ScaleBlock(buffer, gain, frames);
}

} // namespace

DriveVariant::DriveVariant(std::string name)
    : Container(std::move(name), 3, 2, {"Drive", "DistoType", "DriveDispersionAmount", "ConfDriveDispersion"},
                dsp::ChildArguments(std::string("NonLinearityL")), dsp::ChildArguments(std::string("NonLinearityR")),
                dsp::ChildArguments(std::string("MultiDist")), std::tuple<>(),
                dsp::ChildArguments(std::string("TransfoPreCompute")))
{
    mAdditional[kDistoType].ConfigureStepped(8, 0.0f, 1.0f);
    mAdditional[kDriveDispersionAmount].Configure(MappingTools::kLinearMapping, 0.0f, 1.0f, 1.0f, 0.5f, false);
    mAdditional[kConfDriveDispersion].Configure(MappingTools::kLinearMapping, -1.0f, 1.0f, 1.0f, 0.5f, false);

    for (DriveNonLinearity* clipper : {&GetNonLinearityLeft(), &GetNonLinearityRight()})
    {
        clipper->SetParameter(dsp::NonLinearity::kBoostOn, 1.0f);
        clipper->SetParameterMapped(dsp::NonLinearity::kConfAmountMax, 80.0f);
    }

    dsp::MultiDist& multiDist = GetMultiDist();
    multiDist.SetParameter(dsp::MultiDist::kStereo, 1.0f);
    multiDist.SetParameter(dsp::MultiDist::kAutoComp, 1.0f);
    multiDist.SetParameter(dsp::MultiDist::kConfUpsamp, 0.0f);
    multiDist.SetParameter(dsp::MultiDist::kConfAntiAl, 1.0f);
    multiDist.ConfigureParameter(dsp::MultiDist::kDrive, MappingTools::kLinearMapping, 0.0f, 36.0f, 1.0f, 0.5f, false);
    multiDist.SetAvailableTypes(std::vector<uint32_t>(kMultiDistCurves.begin(), kMultiDistCurves.end()));

    dsp::Waveshaper& waveshaper = GetWaveshaper();
    waveshaper.SetParameter(dsp::Waveshaper::kStereo, 1.0f);
    waveshaper.SetParameter(dsp::Waveshaper::kWet, 1.0f);
    waveshaper.SetParameter(dsp::Waveshaper::kAutoComp, 1.0f);
    waveshaper.ConfigureParameter(dsp::Waveshaper::kDrive, MappingTools::kLinearMapping, 0.0f, 48.0f, 1.0f);
    waveshaper.ConfigureParameter(dsp::Waveshaper::kOutGain, MappingTools::kLinearMapping, -24.0f, 3.0f, 1.0f);
    waveshaper.SetParameterMapped(dsp::Waveshaper::kOutGain, 0.0f);

    dsp::TransfoPreCompute& transfo = GetTransfo();
    transfo.ConfigureParameter(dsp::TransfoPreCompute::kDrive, MappingTools::kExponentialMapping, 0.0f, 80.0f, -3.0f,
                               0.5f, false);
    transfo.SetParameter(dsp::TransfoPreCompute::kStereo, 1.0f);
    transfo.SetParameter(dsp::TransfoPreCompute::kAutoComp, 1.0f);
    transfo.SetParameterMapped(dsp::TransfoPreCompute::kGainOut, 0.0f);
    transfo.SetParameterMapped(dsp::TransfoPreCompute::kType, 1.0f);

    SetParameterMapped(kOwnId + kConfDriveDispersion, -1.0f);
}

void DriveVariant::SetSampleRate(float, uint32_t blockSize)
{
    mBlockSize = blockSize;
    dsp::AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, mStaged[0], mStaged[1]);
}

void DriveVariant::ResetState(bool)
{
}

bool DriveVariant::UpdateParameters(dsp::ProcessContext&)
{
    if (IsOwnParameterChanged(kDistoType))
    {
        const int32_t type = static_cast<int32_t>(mAdditional[kDistoType].GetMappedValue());
        switch (type)
        {
        case 0: mDriveStage = kNonLinearityStage; break;
        case 3: mDriveStage = kWaveshaperStage; break;
        case 7: mDriveStage = kTransfoStage; break;
        default:
            for (const MultiDistStaging& staging : kMultiDistStagings)
            {
                if (staging.mDistoType != type)
                    continue;
                mDriveStage = kMultiDistStage;
                mMultiDistInputGain.fill(staging.mInputGain);
                mMultiDistOutputGain.fill(staging.mOutputGain);
                GetMultiDist().SetParameterMapped(dsp::MultiDist::kDistType, staging.mListPosition);
            }
            break;
        }
    }

    if (IsOwnParameterChanged(kDrive) || IsOwnParameterChanged(kDriveDispersionAmount) ||
        IsOwnParameterChanged(kConfDriveDispersion))
    {
        // The dispersion's normalized value (0..1) enters, so it only raises the drive.
        const float drive = std::clamp(mAdditional[kDrive].GetNormalizedValue() +
                                           mAdditional[kDriveDispersionAmount].GetNormalizedValue() *
                                               mAdditional[kConfDriveDispersion].GetNormalizedValue(),
                                       0.0f, 1.0f);
        GetNonLinearityLeft().SetParameter(dsp::NonLinearity::kAmount, drive);
        GetNonLinearityRight().SetParameter(dsp::NonLinearity::kAmount, drive);
        GetMultiDist().SetParameter(dsp::MultiDist::kDrive, drive);
        GetWaveshaper().SetParameter(dsp::Waveshaper::kDrive, drive);
        GetTransfo().SetParameter(dsp::TransfoPreCompute::kDrive, drive);
    }
    return true;
}

void DriveVariant::StageInput(const float* const* input, float gain, uint32_t frames)
{
    const simd::native_float4 gains = {gain, gain, gain, gain};
    for (uint32_t c = 0; c < 2; ++c)
    {
        uint32_t i = 0;
        for (; i + 4 <= frames; i += 4)
            simd::StoreFloat4(mStaged[c] + i, simd::LoadFloat4(input[c] + i) * gains);
        for (; i < frames; ++i)
            mStaged[c][i] = input[c][i] * gain;
    }
}

void DriveVariant::RunStage(dsp::Module& stage, dsp::ProcessContext& context, std::array<float*, 4> inputs,
                            uint32_t inputCount, float** outputs, uint32_t outputCount)
{
    mStageInputs = inputs;
    dsp::ProcessContext child = dsp::MakeChildContext(context, mStageInputs.data(), inputCount, outputs, outputCount);
    stage.RunBlock(child);
}

bool DriveVariant::Process(dsp::ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float* in[2] = {InputOrNull(context, 0), InputOrNull(context, 1)};
    float* out[2] = {context.mOutputs && context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr,
                     context.mOutputs && context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr};
    if (n > mBlockSize || in[0] == nullptr || in[1] == nullptr || out[0] == nullptr || out[1] == nullptr)
        return false;
    float* drive = InputOrNull(context, 2);

    switch (mDriveStage)
    {
    case kNonLinearityStage:
        StageInput(in, kPlus13dB, n);
        RunStage(GetNonLinearityLeft(), context, {mStaged[0], drive}, 2, &out[0], 1);
        RunStage(GetNonLinearityRight(), context, {mStaged[1], drive}, 2, &out[1], 1);
        Scale(out[0], kMinus3dB, n);
        Scale(out[1], kMinus3dB, n);
        break;
    case kMultiDistStage:
        StageInput(in, mMultiDistInputGain[0], n);
        RunStage(GetMultiDist(), context, {mStaged[0], mStaged[1], drive, nullptr}, 4, out, 2);
        Scale(out[0], mMultiDistOutputGain[0], n);
        Scale(out[1], mMultiDistOutputGain[0], n);
        break;
    case kWaveshaperStage:
        StageInput(in, kPlus9dB, n);
        RunStage(GetWaveshaper(), context, {mStaged[0], mStaged[1], nullptr, drive}, 4, out, 2);
        Scale(out[0], kMinus2Point1dB, n);
        Scale(out[1], kMinus2Point1dB, n);
        break;
    case kTransfoStage:
        StageInput(in, kPlus9dB, n);
        RunStage(GetTransfo(), context, {mStaged[0], mStaged[1], drive, nullptr}, 4, out, 2);
        break;
    default:
        break;
    }
    return true;
}

} // namespace Orvanta::Processor

#include "product/DistoVariant.h"

#include "basictools/math/mapping/MappingTools.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

namespace
{

struct DistoTypeChoice
{
    uint32_t mModuleType;
    int32_t mCurve; // -1: the multi-curve distortion's curve is left as it is
};

// "InternalDistoType" 0..15: the engine, and the curve for the multi-curve distortion.
constexpr std::array<DistoTypeChoice, 16> kDistoTypes{{
    {DistoVariant::kOverdriveType, -1},
    {DistoVariant::kMultiDistType, 0},
    {DistoVariant::kMultiDistType, 1},
    {DistoVariant::kWaveshaperType, -1},
    {DistoVariant::kMultiDistType, 2},
    {DistoVariant::kMultiDistType, 3},
    {DistoVariant::kMultiDistType, 4},
    {DistoVariant::kMultiDistType, 5},
    {DistoVariant::kMultiDistType, 6},
    {DistoVariant::kWavefolderType, -1},
    {DistoVariant::kMultiDistType, 7},
    {DistoVariant::kMultiDistType, 8},
    {DistoVariant::kMultiDistType, 9},
    {DistoVariant::kMultiDistType, 10},
    {DistoVariant::kMultiDistType, 11},
    {DistoVariant::kMultiDistType, 12},
}};

constexpr float kLowestDriveDb = 0.0f;
constexpr float kHighestDriveDb = 48.0f;
constexpr float kLowestOutputDb = -24.0f;
constexpr float kHighestOutputDb = 3.0f;

} // namespace

DistoVariant::DistoVariant(std::string name, bool outputLink)
    : ModuleVariant(std::move(name), {"InternalDistoType", "Drive", "AutoGain", "OutputGain"}, std::tuple<>(),
                    std::tuple<>(), dsp::ChildArguments("Wavefolder"), dsp::ChildArguments("MultiDist"))
{
    mAdditional[kInternalDistoType].ConfigureStepped(16, 0.0f, 1.0f);
    mAdditional[kOutputGain].Configure(MappingTools::kLinearMapping, kLowestOutputDb, kHighestOutputDb, 0.0f, 0.5f,
                                       false);

    LinkParameter(kDrive, kWavefolderId + dsp::Wavefolder::kDrive);
    LinkParameter(kDrive, kWaveshaperId + dsp::Waveshaper::kDrive);
    LinkParameter(kDrive, kOverdriveId + dsp::TubeScreamer808::kDrive);
    LinkParameter(kDrive, kMultiDistId + dsp::MultiDist::kDrive);
    LinkParameter(kAutoGain, kWaveshaperId + dsp::Waveshaper::kAutoComp);
    LinkParameter(kAutoGain, kWavefolderId + dsp::Wavefolder::kAutoComp);
    LinkParameter(kAutoGain, kMultiDistId + dsp::MultiDist::kAutoComp);
    if (outputLink)
    {
        LinkParameter(kOutputGain, kWaveshaperId + dsp::Waveshaper::kOutGain);
        LinkParameter(kOutputGain, kWavefolderId + dsp::Wavefolder::kOutputGain);
        LinkParameter(kOutputGain, kOverdriveId + dsp::TubeScreamer808::kLevel);
        LinkParameter(kOutputGain, kMultiDistId + dsp::MultiDist::kOutputGain);
    }

    dsp::TubeScreamer808& overdrive = GetOverdrive();
    overdrive.SetParameterMapped(dsp::TubeScreamer808::kInGainCompensated, -10.0f);
    overdrive.SetParameter(dsp::TubeScreamer808::kDryWet, 1.0f);

    dsp::Waveshaper& waveshaper = GetWaveshaper();
    waveshaper.ConfigureParameter(dsp::Waveshaper::kDrive, MappingTools::kLinearMapping, kLowestDriveDb,
                                  kHighestDriveDb, 0.0f);
    waveshaper.ConfigureParameter(dsp::Waveshaper::kOutGain, MappingTools::kLinearMapping, kLowestOutputDb,
                                  kHighestOutputDb, 0.0f);
    waveshaper.SetParameter(dsp::Waveshaper::kStereo, 1.0f);
    waveshaper.SetParameter(dsp::Waveshaper::kWet, 1.0f);

    DistoWavefolder& wavefolder = GetWavefolder();
    wavefolder.ConfigureParameter(dsp::Wavefolder::kDrive, MappingTools::kLinearMapping, kLowestDriveDb,
                                  kHighestDriveDb, 0.0f);
    wavefolder.ConfigureParameter(dsp::Wavefolder::kOutputGain, MappingTools::kLinearMapping, kLowestOutputDb,
                                  kHighestOutputDb, 0.0f);
    wavefolder.SetParameter(dsp::Wavefolder::kStereo, 1.0f);
    wavefolder.SetParameter(dsp::Wavefolder::kWet, 1.0f);

    DistoMultiDist& multiDist = GetMultiDist();
    multiDist.SetParameter(dsp::MultiDist::kStereo, 1.0f);
    multiDist.ConfigureParameter(dsp::MultiDist::kDrive, MappingTools::kLinearMapping, kLowestDriveDb,
                                 kHighestDriveDb, 0.0f);
    std::vector<uint32_t> curves;
    for (uint32_t curve = 0; curve <= 12; ++curve)
        curves.push_back(curve);
    multiDist.SetAvailableTypes(curves);
}

bool DistoVariant::UpdateParameters(dsp::ProcessContext& context)
{
    if (IsOwnParameterChanged(kInternalDistoType))
    {
        const float value = mAdditional[kInternalDistoType].GetMappedValue();
        const size_t type = value > 0.0f ? std::min(static_cast<size_t>(value), kDistoTypes.size() - 1) : 0;
        const DistoTypeChoice& choice = kDistoTypes[type];
        SetParameterMapped(kOwnId + kModuleType, static_cast<float>(choice.mModuleType));
        if (choice.mCurve >= 0)
            SetParameterMapped(kMultiDistId + dsp::MultiDist::kDistType, static_cast<float>(choice.mCurve));
    }
    return ModuleVariant::UpdateParameters(context);
}

bool DistoVariant::Process(dsp::ProcessContext& context)
{
    const bool result = ModuleVariant::Process(context);
    if (result && GetActiveType() == kOverdriveType && mAdditional[kAutoGain].GetNormalizedValue() > 0.5f &&
        context.mOutputs != nullptr)
    {
        for (uint32_t channel = 0; channel < std::min(context.mNumOutputs, 2u); ++channel)
            if (float* output = context.mOutputs[channel])
                for (uint32_t i = 0; i < context.mNumFrames; ++i)
                    output[i] *= kOverdriveAutoGain;
    }
    return result;
}

} // namespace Orvanta::engine

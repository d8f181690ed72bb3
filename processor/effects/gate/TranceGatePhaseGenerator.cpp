#include "effects/gate/TranceGatePhaseGenerator.h"

#include "tables/SyncLengths.h"

#include <utility>
#include <vector>

namespace Orvanta::dsp
{

TranceGatePhaseGenerator::TranceGatePhaseGenerator(std::string name)
    : IGenerator(std::move(name), 1, 0, kParameterCount)
    , mBarReseter("BarReseter")
{
    std::vector<ModuleParam> own;
    own.emplace_back("ResetPeriod", static_cast<uint32_t>(TranceGateResetPeriods.size()), 0.0f, 1.0f);
    own.emplace_back("ResetOnFirstKeyPressed", 2u, 0.0f, 1.0f);
    own.emplace_back("NoteOn");
    AppendParameters(std::move(own));

    SetParameterMapped(kMode, 2.0f);
    SetParameter(kSppHardFollow, 1.0f);
    SetParameter(kGateIn, 1.0f);
    SetParameter(kControlRate, 0.0f);
    SetTable(TranceGateSyncLengths);
    SetParameterMapped(kRateSynced, 0.0f);
    SetSyncTypeSelector(1);
    ConfigureSteppedParameter(kRateSyncedType, 5, 0.0f, 1.0f);

    mBarReseter.SetTable(TranceGateResetPeriods);
    mBarReseter.SetParameterMapped(kMode, 2.0f);
    for (const uint32_t on : {kMidiSync, kGateIn, kControlRate, kSppHardFollow})
        mBarReseter.SetParameter(on, 1.0f);
}

void TranceGatePhaseGenerator::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    IGenerator::SetSampleRate(sampleRate, blockSize);
    mBarReseter.Prepare(sampleRate, blockSize);
}

void TranceGatePhaseGenerator::ResetState(bool hard)
{
    IGenerator::ResetState(hard);
    mBarReseter.Reset(hard);
}

void TranceGatePhaseGenerator::SetKeyRestartMode(bool onKeys)
{
    SetParameterMapped(kMode, onKeys ? 1.0f : 2.0f);
    SetParameter(kSppHardFollow, onKeys ? 0.0f : 1.0f);
    mBarReseter.SetParameterMapped(kMode, onKeys ? 1.0f : 2.0f);
    mBarReseter.SetParameter(kSppHardFollow, onKeys ? 0.0f : 1.0f);
}

bool TranceGatePhaseGenerator::UpdateParameters(ProcessContext& context)
{
    if (IsParameterChanged(kResetOnFirstKeyPressed))
        SetKeyRestartMode(GetParameterNormalized(kResetOnFirstKeyPressed) > 0.5f);
    if (IsParameterChanged(kNoteOn) && GetParameterNormalized(kNoteOn) > 0.5f)
    {
        for (UnitModule* generator : {static_cast<UnitModule*>(this), static_cast<UnitModule*>(&mBarReseter)})
        {
            generator->SetParameter(kGateIn, 0.0f);
            generator->SetParameter(kGateIn, 1.0f);
        }
    }
    IGenerator::UpdateParameters(context);

    ProcessContext barContext = MakeChildContext(context, nullptr, 0, nullptr, 0);
    mBarReseter.RunBlock(barContext);

    if (IsParameterChanged(kResetPeriod))
        mBarReseter.SetParameterMapped(kRateSynced, GetParameterMapped(kResetPeriod));
    return true;
}

bool TranceGatePhaseGenerator::Generate(ProcessContext&)
{
    return true;
}

} // namespace Orvanta::dsp

#include "dsp/UnitModule.h"

#include <algorithm>
#include <utility>

namespace Orvanta::dsp
{

UnitModule::UnitModule(std::string name, uint32_t inputCount, uint32_t outputCount,
                       const std::vector<std::string>& names)
    : Module(std::move(name), inputCount, outputCount)
    , mChanged(names.size(), 0)
{
    mParameters.reserve(names.size());
    for (const std::string& parameterName : names)
        mParameters.emplace_back(parameterName);
}

UnitModule::UnitModule(std::string name, uint32_t inputCount, uint32_t outputCount,
                       std::vector<ModuleParam> parameters)
    : Module(std::move(name), inputCount, outputCount)
    , mParameters(std::move(parameters))
    , mChanged(mParameters.size(), 0)
{
}

UnitModule::UnitModule(std::string name, uint32_t inputCount, uint32_t outputCount, uint32_t count)
    : Module(std::move(name), inputCount, outputCount)
{
    mParameters.reserve(count);
    mChanged.reserve(count);
}

void UnitModule::MarkEverythingChanged()
{
    std::fill(mChanged.begin(), mChanged.end(), uint8_t{1});
    mAnyChanged = true;
}

void UnitModule::Prepare(float sampleRate, uint32_t blockSize)
{
    SetSampleRate(sampleRate, blockSize);
    ResetState(true);
    mFirstBlock = true;
    MarkEverythingChanged();
}

void UnitModule::Reset(bool hard)
{
    ResetState(hard);
    mFirstBlock = true;
    if (hard)
        MarkEverythingChanged();
}

// Ids are checked although every container routes only valid ones: an id past
// the records is refused and nothing is touched.
bool UnitModule::SetParameter(uint32_t id, float normalized)
{
    if (id >= mParameters.size())
        return false;
    if (ParameterRules::StoreNormalized(mParameters[id], mChanged[id], normalized))
        mAnyChanged = true;
    return true;
}

bool UnitModule::SetParameterMapped(uint32_t id, float plainValue)
{
    if (id >= mParameters.size())
        return false;
    if (ParameterRules::StoreMapped(mParameters[id], mChanged[id], plainValue))
        mAnyChanged = true;
    return true;
}

float UnitModule::GetParameterNormalized(uint32_t id)
{
    return id < mParameters.size() ? mParameters[id].GetNormalizedValue() : 0.0f;
}

void UnitModule::GetParameterName(uint32_t id, FixedStringBuilder& out) const
{
    if (id >= mParameters.size())
        return;
    AppendNamePrefix(out);
    out.Append(mParameters[id].mName);
}

void UnitModule::MarkAllParametersChanged(bool changed)
{
    if (mAnyChanged || changed)
        std::fill(mChanged.begin(), mChanged.end(), static_cast<uint8_t>(changed ? 1 : 0));
    mAnyChanged = changed;
}

float UnitModule::GetParameterMapped(uint32_t id)
{
    return id < mParameters.size() ? mParameters[id].GetMappedValue() : 0.0f;
}

const ModuleParam* UnitModule::GetParameterRecord(uint32_t id) const
{
    return id < mParameters.size() ? &mParameters[id] : nullptr;
}

ModuleParam* UnitModule::GetParameterRecord(uint32_t id)
{
    return id < mParameters.size() ? &mParameters[id] : nullptr;
}

void UnitModule::ConfigureParameter(uint32_t id, int32_t type, float min, float max, float shape, float centre,
                                    bool flip)
{
    if (id >= mParameters.size())
        return;
    mParameters[id].Configure(type, min, max, shape, centre, flip);
    MarkChanged(id);
}

void UnitModule::ConfigureSteppedParameter(uint32_t id, uint32_t count, float start, float step)
{
    if (id >= mParameters.size())
        return;
    mParameters[id].ConfigureStepped(count, start, step);
    MarkChanged(id);
}

void UnitModule::AppendParameters(std::vector<ModuleParam> parameters)
{
    mChanged.insert(mChanged.end(), parameters.size(), uint8_t{0});
    for (ModuleParam& parameter : parameters)
        mParameters.push_back(std::move(parameter));
}

} // namespace Orvanta::dsp

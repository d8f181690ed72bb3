#pragma once
// The base of leaf modules: owns the parameter records and their change marks.
// Concrete classes implement SetSampleRate, ResetState, UpdateParameters and
// Process, and declare their parameter count as kParameterCount.

#include "dsp/Module.h"
#include "dsp/ModuleParam.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class UnitModule : public Module
{
public:
    // One default parameter per name.
    UnitModule(std::string name, uint32_t inputCount, uint32_t outputCount, const std::vector<std::string>& names);
    UnitModule(std::string name, uint32_t inputCount, uint32_t outputCount, std::vector<ModuleParam> parameters);
    // No parameters yet, room for count; the derived class appends them.
    UnitModule(std::string name, uint32_t inputCount, uint32_t outputCount, uint32_t count);
    UnitModule(const UnitModule&) = default;
    UnitModule& operator=(const UnitModule&) = default;

    // Also marks every parameter changed.
    void Prepare(float sampleRate, uint32_t blockSize) override;
    // A hard reset also marks every parameter changed.
    void Reset(bool hard) override;
    // Marks the parameter changed when it was marked or the value differs.
    bool SetParameter(uint32_t id, float normalized) override;
    float GetParameterNormalized(uint32_t id) override;
    void GetParameterName(uint32_t id, FixedStringBuilder& out) const override;
    // Writes changed into every mark when any is set or changed is true.
    void MarkAllParametersChanged(bool changed) override;
    // The value in the parameter's own units.
    virtual bool SetParameterMapped(uint32_t id, float plainValue);

    // The mapped value, 0 for an unknown id.
    float GetParameterMapped(uint32_t id);
    // The record of a parameter, null for an unknown id.
    const ModuleParam* GetParameterRecord(uint32_t id) const;
    ModuleParam* GetParameterRecord(uint32_t id);
    uint32_t GetParameterCount() const { return static_cast<uint32_t>(mParameters.size()); }
    bool IsParameterChanged(uint32_t id) const { return id < mChanged.size() && mChanged[id] != 0; }
    bool AnyParameterChanged() const { return mAnyChanged; }

    // Reconfigure a parameter (marked changed); for derived constructors and owners.
    void ConfigureParameter(uint32_t id, int32_t type, float min, float max, float shape, float centre = 0.5f,
                            bool flip = false);
    void ConfigureSteppedParameter(uint32_t id, uint32_t count, float start, float step);
    void AppendParameters(std::vector<ModuleParam> parameters);

protected:
    void MarkChanged(uint32_t id)
    {
        mChanged[id] = 1;
        mAnyChanged = true;
    }
    void MarkEverythingChanged();

    std::vector<ModuleParam> mParameters;
    std::vector<uint8_t> mChanged;
    bool mAnyChanged = false;
};

// The change rules shared by every owner of parameter records.
namespace ParameterRules
{

// Normalized write: marks when already marked or the value differs; stores it.
inline bool StoreNormalized(ModuleParam& parameter, uint8_t& changed, float normalized)
{
    if (changed != 0 || normalized != parameter.GetNormalizedValue())
        changed = 1;
    parameter.StoreNormalized(normalized);
    return changed != 0;
}

// Mapped write: marks when the value differs from the current mapped value; stores it.
inline bool StoreMapped(ModuleParam& parameter, uint8_t& changed, float plainValue)
{
    if (changed == 0 && plainValue != parameter.GetMappedValue())
        changed = 1;
    parameter.StoreMapped(plainValue);
    return changed != 0;
}

} // namespace ParameterRules

} // namespace Orvanta::dsp

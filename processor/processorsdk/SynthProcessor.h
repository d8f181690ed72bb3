#pragma once
// The root of the module tree: a container of the whole synthesizer that adds
// the host-event and per-channel MPE parameters, parameter links, the output
// lists for the plug-in, the master-volume gain stage with its smoother, the
// output meter and the microtuning client. The product derives from it and
// fills the hooks.

#include "dsp/AlignedAllocator.h"
#include "dsp/DigitalPPMN.h"
#include "dsp/ModuleContainer.h"
#include "dsp/ModuleParam.h"
#include "dsp/Smoother.h"
#include "processorsdk/EngineContext.h"
#include "processorsdk/ProcessorRecords.h"
#include "processorsdk/tools/OutputPacketManager.h"
#include "tuning/MtsEspClient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvanta::Processor
{

// The synth container's own parameters by own index; the flat id is the
// container's OwnId(index).
enum SynthParameter : uint32_t
{
    kVST3_PitchBend = 0,
    kVST3_CtrlModWheel,
    kVST3_CtrlSustainOnOff,
    kVST3_CtrlAllNotesOff,
    kVST3_AfterTouch,
    kPanic,
    kPresetLoading,
    kGUI_Visible,
    kSynth_Master_Volume,
    kMPE_Enabled,
    kMPE_PitchRange,
    kMPE_SlideMode,
    kMPE_GlobalBrightness,
    kMTS_HasMaster,
    kMTS_Retuning_Mode,
    kVU_LevelLeft,
    kVU_LevelRight,
    kHostEventParameterCount,
    // Per MIDI channel 0..15: kMPE_PitchBend_0 + channel, and so on.
    kMPE_PitchBend_0 = kHostEventParameterCount,
    kMPE_Aftertouch_0 = kMPE_PitchBend_0 + 16,
    kMPE_Brightness_0 = kMPE_Aftertouch_0 + 16,
    // The first own index of the product's parameters.
    kSynthParameterCount = kMPE_Brightness_0 + 16,
};

// The 17 host-event records followed by the 48 per-channel MPE records, with
// their construction values.
std::vector<dsp::ModuleParam> MakeSynthParameters();

// The reset-source lists the product offers in every modulator slot.
struct ResetSourceChoices
{
    std::vector<uint32_t> mFunction;
    std::vector<uint32_t> mRandom;
    std::vector<uint32_t> mSequencer;
    std::vector<uint32_t> mEnvelope;
};
const ResetSourceChoices& GetProductResetSourceChoices();

// What GetParameterDataInfo answers: a data parameter's current bytes.
struct ParameterDataInfo
{
    uint64_t mSize = 0;
    const void* mData = nullptr;
};

// The settled-gain path and the ramp of the master-volume stage, over both
// channels of a block.
void ApplyConstantGain(float* left, float* right, uint32_t frames, float gain);
void ApplyGainRamp(float* left, float* right, const float* gains, uint32_t frames);

namespace details
{

struct MtsEspClientRelease
{
    void operator()(tuning::MtsEspClient* client) const { tuning::DeregisterMtsEspClient(client); }
};

// Builds the host-event and MPE parameters and the children.
template <uint32_t ChangeCapacity, uint32_t PacketCapacity, uint32_t Reserved, typename... Children>
class ConstructionHelper : public dsp::ModuleContainer<Children...>
{
    using Container = dsp::ModuleContainer<Children...>;

public:
    // One tuple of constructor arguments per child, as for ModuleContainer.
    template <typename... ChildArgumentTuples>
        requires(sizeof...(ChildArgumentTuples) == sizeof...(Children))
    explicit ConstructionHelper(ChildArgumentTuples&&... childArguments)
        : Container("", 0, 2, {}, std::forward<ChildArgumentTuples>(childArguments)...)
    {
        for (dsp::ModuleParam& parameter : MakeSynthParameters())
            this->AppendAdditionalParameter(std::move(parameter));
        std::unique_ptr<tuning::MtsEspClient, MtsEspClientRelease> client(new tuning::MtsEspClient());
        tuning::RegisterMtsEspClient(client.get());
        mMtsClient = std::move(client);
    }

protected:
    std::unique_ptr<tuning::MtsEspClient, MtsEspClientRelease> mMtsClient;
};

} // namespace details

template <uint32_t ChangeCapacity, uint32_t PacketCapacity, uint32_t Reserved, typename... Children>
class SynthProcessor : public details::ConstructionHelper<ChangeCapacity, PacketCapacity, Reserved, Children...>
{
    using Helper = details::ConstructionHelper<ChangeCapacity, PacketCapacity, Reserved, Children...>;
    using Container = dsp::ModuleContainer<Children...>;

public:
    using ProcessContext = dsp::ProcessContext;
    using OutputLists = OutputPacketManager<ChangeCapacity, PacketCapacity>;
    static constexpr uint32_t kChildParameterCount = Container::kChildParameterCount;

    // The flat id of an own parameter (SynthParameter or a product index).
    static constexpr uint32_t OwnId(uint32_t own) { return kChildParameterCount + own; }

    // The product's own parameters follow the container's, in list order.
    template <typename... ChildArgumentTuples>
        requires(sizeof...(ChildArgumentTuples) == sizeof...(Children))
    explicit SynthProcessor(std::vector<dsp::ModuleParam> productParameters, ChildArgumentTuples&&... childArguments)
        : Helper(std::forward<ChildArgumentTuples>(childArguments)...)
    {
        mGainSmoother.mStepsPerCall = 1;
        for (dsp::ModuleParam& parameter : productParameters)
            AddOwnParameter(std::move(parameter));
    }

    // --- Module operations ---

    // Own ids store and follow their links; "Panic" and "PresetLoading" act.
    bool SetParameter(uint32_t id, float normalized) override
    {
        Container::SetParameter(id, normalized);
        if (id == OwnId(kPanic) && normalized >= 0.5f)
        {
            this->Reset(true);
            OnPanic();
        }
        else if (id == OwnId(kPresetLoading))
        {
            mPresetLoading = this->mAdditional[kPresetLoading].GetNormalizedValue() >= 0.5f;
            mOutputs.SetPresetLoading(mPresetLoading);
            if (!mPresetLoading)
            {
                this->Reset(false);
                mMeteringArmed = true;
            }
            OnPresetLoading(mPresetLoading);
        }
        return true;
    }

    void SetSampleRate(float sampleRate, uint32_t maxBlock) override
    {
        mGainSmoother.mStepsPerCall = 1;
        mGainSmoother.mSampleRate = sampleRate;
        mGainSmoother.UpdateStep();
        mGains.assign(maxBlock, 0.0f);
        mMeter.SetSampleRate(sampleRate, maxBlock);
        mMeter.ResetState(true);
        mMeter.MarkAllParametersChanged(true);
        OnSampleRateChanged(sampleRate, maxBlock);
    }

    void ResetState(bool hard) override
    {
        mGainSmoother.Reset(MasterGain());
        mMeter.ResetState(hard);
        if (hard)
            mMeter.MarkAllParametersChanged(true);
        OnResetState(hard);
    }

    bool UpdateParameters(ProcessContext& context) override
    {
        if (this->IsOwnParameterChanged(kGUI_Visible))
            mGuiVisible = this->mAdditional[kGUI_Visible].GetNormalizedValue() >= 0.5f;
        if (this->IsOwnParameterChanged(kSynth_Master_Volume))
            mGainSmoother.SetTarget(MasterGain());
        if (mMtsClient)
            this->mAdditional[kMTS_HasMaster].StoreNormalized(tuning::MtsEspHasMaster() ? 1.0f : 0.0f);
        return OnUpdateParameters(context);
    }

    bool Process(ProcessContext& context) override
    {
        const bool result = OnProcess(context);
        float* left = dsp::GetOutputBuffer(context, 0);
        float* right = dsp::GetOutputBuffer(context, 1);
        if (left == nullptr || right == nullptr)
            return result;
        ApplyMasterGain(left, right, context.mNumFrames);
        if (context.mOffline != 1 && !mPresetLoading && mMeteringArmed && mGuiVisible)
            RunMeter(context, left, right);
        return result;
    }

    // --- Hooks of the product ---

    virtual void OnSampleRateChanged(float sampleRate, uint32_t maxBlock) = 0;
    virtual void OnResetState(bool hard) = 0;
    // The block's audio into the first two outputs.
    virtual bool OnProcess(ProcessContext& context) = 0;
    virtual bool OnUpdateParameters(ProcessContext& context) = 0;
    virtual void OnPanic() {}
    virtual void OnPresetLoading(bool /*loading*/) {}
    // A data parameter's bytes; size may be rewritten. False when not taken.
    virtual bool SetParamData(uint32_t /*id*/, const void* /*data*/, uint32_t& /*size*/) { return false; }
    virtual void GetToolTipText(uint32_t /*id*/, uint64_t capacity, char* buffer)
    {
        if (capacity != 0 && buffer != nullptr)
            buffer[0] = '\0';
    }
    virtual uint32_t GetProcessingLatency() { return 0; }
    virtual ParameterDataInfo GetParameterDataInfo(uint32_t /*id*/) { return {}; }

    // --- Construction helpers for the product ---

    // Appends an own parameter with no links; answers its flat id.
    uint32_t AddOwnParameter(dsp::ModuleParam parameter)
    {
        return OwnId(this->AppendAdditionalParameter(std::move(parameter)));
    }

    // Replaces the links of the own parameter id (flat) by the given flat ids.
    void LinkParameter(uint32_t id, uint32_t target) { SetLinks(id, {target}); }
    void LinkParameter(uint32_t id, uint32_t targetA, uint32_t targetB) { SetLinks(id, {targetA, targetB}); }

    // Every modulator slot offers the types 0..4 of the list, ascending.
    void SetModulatorTypeChoices(std::initializer_list<uint32_t> types)
    {
        this->ForEachChild([&](auto& child) {
            if constexpr (requires { child.GetSlot(0u).SetAvailableTypes(types); })
                for (uint32_t s = 0; s < std::remove_reference_t<decltype(child)>::kSlotCount; ++s)
                    child.GetSlot(s).SetAvailableTypes(types);
        });
    }

    // Every modulator slot gets the product's four reset-source lists.
    void SetResetSourceChoices()
    {
        const ResetSourceChoices& choices = GetProductResetSourceChoices();
        this->ForEachChild([&](auto& child) {
            if constexpr (requires {
                              child.GetSlot(0u).SetResetSourceChoices(choices.mFunction, choices.mRandom,
                                                                      choices.mSequencer, choices.mEnvelope);
                          })
                for (uint32_t s = 0; s < std::remove_reference_t<decltype(child)>::kSlotCount; ++s)
                    child.GetSlot(s).SetResetSourceChoices(choices.mFunction, choices.mRandom, choices.mSequencer,
                                                           choices.mEnvelope);
        });
    }

    // --- Parameter access by flat id ---

    // The mapped value of any parameter of the tree; an id outside every range
    // leaves value untouched.
    void GetParameterValue(uint32_t id, float& value)
    {
        if (this->RouteToChild(id, [&value](auto& child, uint32_t local) { value = ChildValue(child, local); }))
            return;
        if (dsp::ModuleParam* parameter = GetOwnParameter(id))
            value = parameter->GetMappedValue();
    }

    // The record of an own parameter, null for any other id.
    dsp::ModuleParam* GetOwnParameter(uint32_t id)
    {
        const uint32_t own = id - kChildParameterCount;
        return id >= kChildParameterCount && own < this->mAdditional.size() ? &this->mAdditional[own] : nullptr;
    }
    float GetOwnNormalized(uint32_t id)
    {
        dsp::ModuleParam* parameter = GetOwnParameter(id);
        return parameter != nullptr ? parameter->GetNormalizedValue() : 0.0f;
    }
    float GetOwnMapped(uint32_t id)
    {
        dsp::ModuleParam* parameter = GetOwnParameter(id);
        return parameter != nullptr ? parameter->GetMappedValue() : 0.0f;
    }
    // The changed flag of an own parameter since the last update.
    bool IsOwnChanged(uint32_t id) const
    {
        return id >= kChildParameterCount && this->IsOwnParameterChanged(id - kChildParameterCount);
    }
    bool AnyOwnChanged() const { return this->AnyOwnParameterChanged(); }
    uint32_t GetOwnParameterCount() const { return this->GetAdditionalCount(); }

    // --- Output lists ---

    bool AddOutputParameterChange(uint32_t id, float value) { return mOutputs.AddOutputParameterChange(id, value); }
    bool UpdateOutputParameterChange(uint32_t id, float value)
    {
        return mOutputs.UpdateOutputParameterChange(id, value);
    }
    bool AddDataPacket(uint32_t id, uint64_t size, const void* data) { return mOutputs.AddDataPacket(id, size, data); }
    ParameterChange* DrainParameterChanges(int32_t& count) { return mOutputs.DrainParameterChanges(count); }
    ParameterPacket* DrainDataPackets(int32_t& count) { return mOutputs.DrainDataPackets(count); }
    OutputLists& GetOutputLists() { return mOutputs; }

    // --- State ---

    bool IsPresetLoading() const { return mPresetLoading; }
    bool IsMeteringArmed() const { return mMeteringArmed; }
    bool IsGuiVisible() const { return mGuiVisible; }
    tuning::MtsEspClient* GetMtsEspClient() const { return mMtsClient.get(); }
    const dsp::SmootherLPF& GetGainSmoother() const { return mGainSmoother; }

protected:
    using Helper::mMtsClient;

    bool mPresetLoading = false;
    bool mMeteringArmed = false;
    bool mGuiVisible = false;

private:
    // 10^(dB / 20) of "Synth_Master_Volume".
    double MasterGain()
    {
        return std::pow(10.0, static_cast<double>(this->mAdditional[kSynth_Master_Volume].GetMappedValue()) * 0.05);
    }

    void ApplyMasterGain(float* left, float* right, uint32_t frames)
    {
        if (!mGainSmoother.IsMoving())
        {
            ApplyConstantGain(left, right, frames, static_cast<float>(mGainSmoother.GetCurrent()));
            return;
        }
        // One smoother step per frame, through the scratch buffer sized for the largest block.
        const uint32_t chunk = static_cast<uint32_t>(mGains.size());
        for (uint32_t start = 0; start < frames && chunk > 0; start += chunk)
        {
            const uint32_t count = std::min(chunk, frames - start);
            dsp::StepValues(mGainSmoother, mGains.data(), count);
            ApplyGainRamp(left + start, right + start, mGains.data(), count);
        }
    }

    void SetLinks(uint32_t id, std::initializer_list<uint32_t> targets)
    {
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= this->mLinks.size())
            return;
        this->mLinks[own].assign(targets.begin(), targets.end());
    }

    void RunMeter(ProcessContext& context, float* left, float* right)
    {
        float* inputs[2] = {left, right};
        ProcessContext meterContext = dsp::MakeChildContext(context, inputs, 2, nullptr, 0);
        mMeter.UpdateParameters(meterContext);
        mMeter.Process(meterContext);
        mMeter.MarkAllParametersChanged(false);
        this->mAdditional[kVU_LevelLeft].StoreNormalized(mMeter.GetParameterNormalized(0));
        this->mAdditional[kVU_LevelRight].StoreNormalized(mMeter.GetParameterNormalized(1));
    }

    // A child's parameter in its own units; the matrix answers its route values.
    template <typename Child>
    static float ChildValue(Child& child, uint32_t local)
    {
        if constexpr (requires { Child::kRouteCount; child.GetStoredAmount(0u); child.GetRemap(0u); })
            return MatrixValue(child, local);
        else if constexpr (requires { child.GetParameterMapped(local); })
            return child.GetParameterMapped(local);
        else
            return child.GetParameterNormalized(local);
    }

    template <typename Matrix>
    static float MatrixValue(Matrix& matrix, uint32_t id)
    {
        constexpr uint32_t routes = Matrix::kRouteCount;
        const uint32_t route = id % routes;
        switch (id / routes)
        {
        case 0:
            return matrix.GetStoredAmount(route);
        case 1:
            return matrix.GetParameterNormalized(id);
        case 2:
            return matrix.GetRemap(route).mCurve;
        case 3:
            return matrix.GetRemap(route).mMinRange;
        default:
            return matrix.GetRemap(route).mMaxRange;
        }
    }

    OutputLists mOutputs;
    dsp::SmootherLPF mGainSmoother{0.005};
    std::vector<float, dsp::AlignedAllocator<float>> mGains;
    dsp::DigitalPPMN<2> mMeter{"DigitalPPM"};
};

} // namespace Orvanta::Processor

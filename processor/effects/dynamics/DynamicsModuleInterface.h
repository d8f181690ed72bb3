#pragma once
// The frame of the dynamics modules: a container whose "children" are the
// envelope smoothers (held by value, without parameters), parameter 0
// "ConfOnlyComputeGain" in front of the module's own parameters, per-parameter
// callbacks, and the application of the computed gain. The derived module
// writes into output c the gain for input c in DoProcess; unless
// "ConfOnlyComputeGain" is on, the interface multiplies the inputs by it.

#include "dsp/ModuleContainer.h"
#include "effects/dynamics/DynamicsTools.h"
#include "stlutils/stack_function.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace Orvanta::dsp
{

// Runs when its parameter changed, with the parameter's mapped value.
struct ParameterCallback
{
    uint32_t mParamIndex = 0;
    stlutils::stack_function<void(float), 128> mFunction;
};

template <typename... Smoothers>
class DynamicsModuleInterface : public ModuleContainer<>
{
public:
    static constexpr uint32_t kConfOnlyComputeGain = 0;

    // names: the derived module's parameters, numbered from 1; the derived
    // constructor configures them.
    DynamicsModuleInterface(std::string name, uint32_t inputCount, uint32_t outputCount,
                            const std::vector<std::string>& names)
        : ModuleContainer<>(std::move(name), inputCount, outputCount, {"ConfOnlyComputeGain"})
    {
        for (const std::string& parameterName : names)
            AppendAdditionalParameter(ModuleParam(parameterName));
    }

    // Fixed smoothers take the children's rate, AR smoothers are cleared; then
    // the module's own rate and hard reset.
    void Prepare(float sampleRate, uint32_t blockSize) override
    {
        const ChildSettings settings = GetChildSettings(sampleRate, blockSize);
        std::apply(
            [&](auto&... smoother) {
                (PrepareSmoother(smoother, settings.mSampleRate), ...);
            },
            mSmoothers);
        SetSampleRate(sampleRate, blockSize);
        ResetState(true);
        mFirstBlock = true;
        MarkOwnParametersChanged();
    }

    void Reset(bool hard) override
    {
        std::apply([](auto&... smoother) { (smoother.ClearState(), ...); }, mSmoothers);
        FinishReset(hard);
    }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override { DoSetSampleRate(sampleRate, blockSize); }
    void ResetState(bool hard) override { DoResetState(hard); }

    bool UpdateParameters(ProcessContext& context) override
    {
        const bool result = DoUpdateParameters(context);
        if (IsOwnParameterChanged(kConfOnlyComputeGain))
            mOnlyComputeGain = mAdditional[kConfOnlyComputeGain].GetNormalizedValue() > 0.5f;
        for (ParameterCallback& callback : mParameterCallbacks)
            if (IsOwnParameterChanged(callback.mParamIndex))
                callback.mFunction(mAdditional[callback.mParamIndex].GetMappedValue());
        return result;
    }

    bool Process(ProcessContext& context) override
    {
        DoProcess(context);
        if (!mOnlyComputeGain)
        {
            const uint32_t frames = context.mNumFrames;
            for (uint32_t c = 0; c < mChannelCount && c < context.mNumOutputs; ++c)
            {
                const float* in = GetInputBuffer(context, c);
                float* out = context.mOutputs[c];
                if (in == nullptr || out == nullptr)
                    continue;
                for (uint32_t i = 0; i < frames; ++i)
                    out[i] = in[i] * out[i];
            }
        }
        DoPostProcess(context);
        return true;
    }

    // Appends a callback; it runs in insertion order.
    void AddParameterCallback(uint32_t index, stlutils::stack_function<void(float), 128> function)
    {
        mParameterCallbacks.push_back(ParameterCallback{index, std::move(function)});
    }

    template <size_t Index>
    auto& GetSmoother()
    {
        return std::get<Index>(mSmoothers);
    }

    uint32_t GetChannelCount() const { return mChannelCount; }

protected:
    virtual void DoSetSampleRate(float sampleRate, uint32_t blockSize) = 0;
    virtual void DoResetState(bool hard) = 0;
    virtual bool DoUpdateParameters(ProcessContext& context) = 0;
    virtual void DoProcess(ProcessContext& context) = 0;
    virtual void DoPostProcess(ProcessContext&) {}

    // Reconfigures one of the module's parameters (marked changed).
    void ConfigureOwnParameter(uint32_t id, int32_t type, float min, float max, float shape)
    {
        mAdditional[id].Configure(type, min, max, shape, 0.5f, false);
        MarkOwnChanged(id);
    }
    ModuleParam& Parameter(uint32_t id) { return mAdditional[id]; }
    float Mapped(uint32_t id) { return mAdditional[id].GetMappedValue(); }
    float Normalized(uint32_t id) { return mAdditional[id].GetNormalizedValue(); }
    bool Changed(uint32_t id) const { return IsOwnParameterChanged(id); }
    float Modulated(uint32_t id, const ProcessContext& context, uint32_t input)
    {
        return mAdditional[id].GetModulatedValue(context, input);
    }

    uint32_t mChannelCount = 2;
    std::vector<ParameterCallback> mParameterCallbacks;
    bool mOnlyComputeGain = false;
    std::tuple<Smoothers...> mSmoothers;

private:
    static void PrepareSmoother(DynamicsTools::SmootherFixed& smoother, float sampleRate)
    {
        smoother.SetSampleRate(sampleRate);
    }
    static void PrepareSmoother(DynamicsTools::SmootherAR& smoother, float) { smoother.ClearState(); }
};

} // namespace Orvanta::dsp

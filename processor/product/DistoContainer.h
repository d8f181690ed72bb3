#pragma once
// The distortion effect of the effect bus: the four-engine distortion variant
// with a multimode filter before or after it, a fixed "dark" low-pass on the
// output, an input gain into the distortion that the wet signal gives back,
// and a smoothed dry/wet mix.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "dsp/ScratchBuffers.h"
#include "dsp/Smoother.h"
#include "effects/filter/MultiModeFilter.h"
#include "product/DistoVariant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace Orvanta::Processor
{

// Parameterises the container with the filter's default offered responses.
enum class DistoDefaultFilterModes : uint32_t
{
};

template <typename FilterModes>
class DistoContainer : public dsp::ModuleContainer<engine::DistoVariant, dsp::MultiModeFilter>
{
    using Container = dsp::ModuleContainer<engine::DistoVariant, dsp::MultiModeFilter>;

public:
    enum OwnParameter : uint32_t
    {
        kDryWet = 0,
        kType,
        kFilterRouting,
        kFilterOnOff,
        kFilterType,
        kFilterSlope,
        kFilterDarkOn,
        kInGainCompensated,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    static constexpr uint32_t kVariantId = kChildOffsets[0];
    static constexpr uint32_t kFilterId = kChildOffsets[1];
    static constexpr uint32_t kOwnId = kChildParameterCount;

    enum Input : uint32_t
    {
        kInputLeft = 0,
        kInputRight,
        kInputDryWetModulation,
        kInputDriveModulation,
        kInputEngine4,
        kInputEngine5,
        kInputFilterFreqModulation,
        kInputFilterQModulation,
        kInputCount,
    };

    // The responses the filter offers, and the family-by-slope table of "_Type" and "_Slope".
    static constexpr std::array<uint32_t, 15> kFilterModes{1, 2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    static constexpr std::array<uint32_t, 9> kFilterTypeSlopeModes{1, 2, 3, 5, 6, 7, 9, 10, 11};

    DistoContainer(std::string name, std::string variantName, const std::string& filterName)
        : Container(std::move(name), kInputCount, 2,
                    {"DryWet", "Type", filterName + "_Routing", filterName + "_OnOff", filterName + "_Type",
                     filterName + "_Slope", filterName + "_DarkOn", "__InGainCompensated"},
                    dsp::ChildArguments(std::move(variantName), true), dsp::ChildArguments(filterName))
    {
        mAdditional[kType].ConfigureStepped(16, 0.0f, 1.0f);
        mAdditional[kFilterRouting].ConfigureStepped(2, 0.0f, 1.0f);
        mAdditional[kFilterOnOff].ConfigureStepped(2, 0.0f, 1.0f);
        mAdditional[kFilterType].ConfigureStepped(3, 0.0f, 1.0f);
        mAdditional[kFilterSlope].ConfigureStepped(3, 0.0f, 1.0f);
        mAdditional[kFilterDarkOn].ConfigureStepped(2, 0.0f, 1.0f);
        mAdditional[kInGainCompensated].Configure(MappingTools::kLinearMapping, -40.0f, 40.0f, 0.0f, 0.5f, false);
        LinkParameter(kType, kVariantId + engine::DistoVariant::kOwnId + engine::DistoVariant::kInternalDistoType);

        dsp::MultiModeFilter& filter = GetFilter();
        filter.SetParameter(dsp::MultiModeFilter::kStereo, 1.0f);
        filter.SetParameter(dsp::MultiModeFilter::kFMAmount, 0.0f);
        this->SetParameterMapped(kOwnId + kFilterDarkOn, 0.0f);
        this->SetParameterMapped(kOwnId + kInGainCompensated, 0.0f);
        filter.SetModeList(kFilterModes);
        mDryWetSmoother.mTime = 0.005;
    }

    engine::DistoVariant& GetVariant() { return GetChild<0>(); }
    dsp::MultiModeFilter& GetFilter() { return GetChild<1>(); }
    bool IsFilterOn() const { return mFilterOn; }
    bool IsFilterFirst() const { return mFilterFirst; }
    double GetDryWetTime() const { return mDryWetSmoother.mTime; }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override
    {
        mBlockSize = blockSize;
        float* buffers[5];
        dsp::AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, buffers, 5);
        mFilterScratch[0] = buffers[0];
        mFilterScratch[1] = buffers[1];
        mMix = buffers[2];
        mDry[0] = buffers[3];
        mDry[1] = buffers[4];

        // RBJ low-pass at 6000 Hz, Q 1.
        const float w0 = 37699.113f / sampleRate;
        const float alpha = std::sin(w0) * 0.5f;
        const float a0 = 1.0f + alpha;
        const float cosine = std::cos(w0);
        mDarkB0 = (1.0f - cosine) * 0.5f / a0;
        mDarkB1 = (1.0f - cosine) / a0;
        mDarkB2 = mDarkB0;
        mDarkA1 = -2.0f * cosine / a0;
        mDarkA2 = (1.0f - alpha) / a0;

        mDryWetSmoother.mSampleRate = sampleRate;
        mDryWetSmoother.mStepsPerCall = 1;
        mDryWetSmoother.SetInterpolationSteps(blockSize);
        mDryWetSmoother.UpdateStep();
    }

    void ResetState(bool) override
    {
        ClearDarkFilter();
        mDryWetSmoother.Reset(mAdditional[kDryWet].GetMappedValue());
    }

    bool UpdateParameters(dsp::ProcessContext&) override
    {
        if (IsOwnParameterChanged(kFilterOnOff))
            mFilterOn = mAdditional[kFilterOnOff].GetNormalizedValue() >= 0.5f;
        if (IsOwnParameterChanged(kFilterRouting))
            mFilterFirst = static_cast<int32_t>(mAdditional[kFilterRouting].GetMappedValue()) == 0;
        if (IsOwnParameterChanged(kFilterType) || IsOwnParameterChanged(kFilterSlope))
        {
            const size_t family = static_cast<size_t>(std::max(mAdditional[kFilterType].GetMappedValue(), 0.0f));
            const size_t slope = static_cast<size_t>(std::max(mAdditional[kFilterSlope].GetMappedValue(), 0.0f));
            const size_t entry = std::min(3 * family + slope, kFilterTypeSlopeModes.size() - 1);
            GetFilter().SelectModeNumber(kFilterTypeSlopeModes[entry]);
        }
        if (IsOwnParameterChanged(kType))
        {
            const int32_t type = static_cast<int32_t>(mAdditional[kType].GetMappedValue());
            mDryWetSmoother.mTime = type == 0 || type == 9 ? 0.05 : type == 3 ? 0.002 : 0.005;
            mDryWetSmoother.UpdateStep();
        }
        if (IsOwnParameterChanged(kFilterDarkOn))
        {
            const bool darkOn = mAdditional[kFilterDarkOn].GetNormalizedValue() > 0.5f;
            if (darkOn && !mDarkOn)
                ClearDarkFilter();
            mDarkOn = darkOn;
        }
        if (IsOwnParameterChanged(kInGainCompensated))
        {
            mInputGain = std::pow(10.0f, mAdditional[kInGainCompensated].GetMappedValue() * 0.05f);
            mInverseInputGain = 1.0f / mInputGain;
        }
        return true;
    }

    bool Process(dsp::ProcessContext& context) override
    {
        const uint32_t n = context.mNumFrames;
        float* in[2] = {Input(context, kInputLeft), Input(context, kInputRight)};
        float* out[2] = {context.mOutputs && context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr,
                         context.mOutputs && context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr};
        if (n > mBlockSize || in[0] == nullptr || in[1] == nullptr || out[0] == nullptr || out[1] == nullptr)
            return false;

        const bool mixModulated =
            context.mNumInputs > kInputDryWetModulation &&
            dsp::IsActiveModulation(context.mInputs[kInputDryWetModulation]);
        const float mix = mixModulated ? mAdditional[kDryWet].GetModulatedValue(context, kInputDryWetModulation)
                                       : mAdditional[kDryWet].GetMappedValue();
        mDryWetSmoother.SetTarget(mix);
        mDryWetSmoother.Process(mMix, n);

        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                mDry[c][i] = in[c][i] * mInputGain;

        float* filterFreq = Input(context, kInputFilterFreqModulation);
        float* filterQ = Input(context, kInputFilterQModulation);
        if (mFilterOn && mFilterFirst)
        {
            RunFilter(context, mDry, mFilterScratch, filterFreq, filterQ);
            RunVariant(context, mFilterScratch, out);
        }
        else
        {
            RunVariant(context, mDry, mFilterOn ? mFilterScratch : out);
            if (mFilterOn)
                RunFilter(context, mFilterScratch, out, filterFreq, filterQ);
        }

        if (mDarkOn)
        {
            for (uint32_t c = 0; c < 2; ++c)
            {
                float s1 = mDarkState[c][0];
                float s2 = mDarkState[c][1];
                for (uint32_t i = 0; i < n; ++i)
                {
                    const float x = out[c][i];
                    const float y = mDarkB0 * x + s1;
                    s1 = mDarkB1 * x - mDarkA1 * y + s2;
                    s2 = mDarkB2 * x - mDarkA2 * y;
                    out[c][i] = y;
                }
                mDarkState[c][0] = s1;
                mDarkState[c][1] = s2;
            }
        }

        // The dry signal leaves at unity, the wet one with the input gain undone.
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                out[c][i] = ((1.0f - mMix[i]) * mDry[c][i] + mMix[i] * out[c][i]) * mInverseInputGain;
        return true;
    }

private:
    static float* Input(const dsp::ProcessContext& context, uint32_t index)
    {
        return context.mInputs && index < context.mNumInputs ? context.mInputs[index] : nullptr;
    }

    void ClearDarkFilter()
    {
        for (auto& state : mDarkState)
            state[0] = state[1] = 0.0f;
    }

    void RunFilter(dsp::ProcessContext& context, float* const* source, float* const* destination, float* freq,
                   float* q)
    {
        mFilterInputs = {source[0], source[1], nullptr, freq, q, nullptr, nullptr};
        mFilterOutputs = {destination[0], destination[1]};
        dsp::ProcessContext child = dsp::MakeChildContext(context, mFilterInputs.data(),
                                                          static_cast<uint32_t>(mFilterInputs.size()),
                                                          mFilterOutputs.data(), 2);
        GetFilter().RunBlock(child);
    }

    void RunVariant(dsp::ProcessContext& context, float* const* source, float* const* destination)
    {
        mVariantInputs = {source[0],
                          source[1],
                          nullptr,
                          Input(context, kInputDriveModulation),
                          Input(context, kInputEngine4),
                          Input(context, kInputEngine5),
                          Input(context, kInputFilterFreqModulation),
                          Input(context, kInputFilterQModulation)};
        mVariantOutputs = {destination[0], destination[1]};
        dsp::ProcessContext child = dsp::MakeChildContext(context, mVariantInputs.data(),
                                                          static_cast<uint32_t>(mVariantInputs.size()),
                                                          mVariantOutputs.data(), 2);
        GetVariant().RunBlock(child);
    }

    bool mFilterOn = false;
    bool mFilterFirst = true;
    bool mDarkOn = false;
    float mInputGain = 1.0f;
    float mInverseInputGain = 1.0f;
    dsp::SmootherInterpLPF mDryWetSmoother;
    float mDarkB0 = 0.0f;
    float mDarkB1 = 0.0f;
    float mDarkB2 = 0.0f;
    float mDarkA1 = 0.0f;
    float mDarkA2 = 0.0f;
    std::array<std::array<float, 2>, 2> mDarkState{};

    uint32_t mBlockSize = 0;
    dsp::AlignedVector<float> mScratch;
    float* mFilterScratch[2] = {};
    float* mMix = nullptr;
    float* mDry[2] = {};
    std::array<float*, 7> mFilterInputs{};
    std::array<float*, 2> mFilterOutputs{};
    std::array<float*, 8> mVariantInputs{};
    std::array<float*, 2> mVariantOutputs{};
};

} // namespace Orvanta::Processor

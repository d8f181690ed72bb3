#pragma once
// A container whose children are alternatives: "ModuleType" selects the one
// that runs. Bypass can silence the variant at once, crossfade it over 0.05 s,
// or pass the shared inputs through; a change of module can fade the old one
// out and the new one in over 0.025 s each.
//
// SharedInputs (a): the leading inputs every child receives before its own
// slice of the variant's inputs. Outputs (b): the channels every child writes.

#include "dsp/ModuleContainer.h"
#include "dsp/ScratchBuffers.h"
#include "dsp/Smoother.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

template <uint32_t SharedInputs, uint32_t Outputs, typename... Children>
class ModuleVariant : public ModuleContainer<Children...>
{
    using Container = ModuleContainer<Children...>;

public:
    // Own parameter indices of every variant; concrete variants append theirs.
    enum VariantParameter : uint32_t
    {
        kModuleType = 0,
        kBypass = 1,
        kCopyOnBypass = 2,
        kCrossfadeOnBypass = 3,
        kFadeOnModuleChange = 4,
        kVariantParameterCount = 5,
    };

    static constexpr float kBypassTime = 0.05f;
    static constexpr float kModuleChangeTime = 0.025f;

    // The input count follows from the children: the shared inputs plus each
    // child's own slice.
    template <typename... ChildArgumentTuples>
    ModuleVariant(std::string name, const std::vector<std::string>& extraNames,
                  ChildArgumentTuples&&... childArguments)
        : Container(std::move(name), 0, Outputs, AllNames(extraNames),
                    std::forward<ChildArgumentTuples>(childArguments)...)
    {
        this->ConfigureOwnStepped(kModuleType, static_cast<uint32_t>(Container::kChildCount));
        for (uint32_t own = kBypass; own < kVariantParameterCount; ++own)
            this->ConfigureOwnStepped(own, 2);

        uint32_t next = SharedInputs;
        uint32_t largest = SharedInputs;
        size_t k = 0;
        this->ForEachChild([&](Module& child) {
            const uint32_t slice = child.GetInputCount() > SharedInputs ? child.GetInputCount() - SharedInputs : 0;
            mSliceStart[k] = next;
            mSliceCount[k] = slice;
            next += slice;
            largest = std::max(largest, SharedInputs + slice);
            ++k;
        });
        this->SetChannelCounts(next, Outputs);
        mGatheredInputs.assign(largest, nullptr);
    }

    // The child "ModuleType" selects (truncated), whether it runs yet or not.
    uint64_t GetSelectedType()
    {
        const float value = this->mAdditional[kModuleType].GetMappedValue();
        if (!(value >= 0.0f))
            return 0;
        return value < 1.8e19f ? static_cast<uint64_t>(value) : UINT64_MAX;
    }
    uint64_t GetActiveType() const { return mActiveType; }

    // The child that runs: the selected one at once unless a module change
    // fades, in which case the old one until its fade-out ends.
    uint64_t ResolveActiveModule()
    {
        const uint64_t selected = GetSelectedType();
        if (selected == mActiveType)
            return mActiveType;
        if (!IsOwnOn(kFadeOnModuleChange))
            mActiveType = selected;
        return mActiveType;
    }

    // Only the running child is reset.
    void Reset(bool hard) override
    {
        const uint64_t active = ResolveActiveModule();
        this->VisitChild(active, [hard](Module& child) { child.Reset(hard); });
        this->FinishReset(hard);
    }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override
    {
        for (SmootherSRL* smoother : {&mBypassSmoother, &mFadeSmoother})
        {
            smoother->mSampleRate = sampleRate;
            smoother->mStepsPerCall = 1;
            smoother->UpdateStep();
        }
        mBypassSmoother.Reset(0.0f);
        mFadeSmoother.Reset(1.0f);
        mActiveType = GetSelectedType();
        mBlockSize = blockSize;
        AllocateScratchBuffers(blockSize, mScratch, mBypassRamp, mFadeRamp);
    }

    void ResetState(bool) override
    {
        mBypassSmoother.Reset(IsOwnOn(kCrossfadeOnBypass) && !IsOwnOn(kBypass) ? 1.0f : 0.0f);
        mFadeSmoother.Reset(1.0f);
        mActiveType = GetSelectedType();
    }

    bool UpdateParameters(ProcessContext&) override
    {
        const bool fadeOn = IsOwnOn(kFadeOnModuleChange);
        if (this->IsOwnParameterChanged(kFadeOnModuleChange) && !fadeOn)
        {
            mFadeSmoother.Reset(1.0f);
            mActiveType = GetSelectedType();
        }
        const bool typeChanged = this->IsOwnParameterChanged(kModuleType);
        const bool bypassChanged = this->IsOwnParameterChanged(kBypass);
        if (typeChanged || (bypassChanged && !IsOwnOn(kBypass)))
        {
            const uint64_t selected = GetSelectedType();
            const bool differ = mActiveType != selected;
            if (typeChanged && differ)
            {
                if (fadeOn)
                    mFadeSmoother.SetTarget(0.0f);
                else
                {
                    mActiveType = selected;
                    mFadeSmoother.SetTarget(1.0f);
                }
            }
            if (!(this->mFirstBlock && !differ))
                this->VisitChild(selected, [](Module& child) { child.Reset(false); });
        }
        if (IsOwnOn(kCrossfadeOnBypass) && bypassChanged)
            mBypassSmoother.SetTarget(IsOwnOn(kBypass) ? 0.0f : 1.0f);
        else if (this->IsOwnParameterChanged(kCrossfadeOnBypass) && !IsOwnOn(kCrossfadeOnBypass))
            mBypassSmoother.Reset(0.0f);
        return true;
    }

    bool Process(ProcessContext& context) override
    {
        if (context.mNumInputs < RequiredInputCount() || context.mNumFrames > mBlockSize)
            return false;
        const bool bypassed = IsOwnOn(kBypass);
        const bool copy = SharedInputs > 0 && IsOwnOn(kCopyOnBypass);
        const bool ramping = mBypassSmoother.IsMoving();
        if (IsOwnOn(kCrossfadeOnBypass) && ramping)
            RunActiveChild(context);
        if (!copy)
        {
            if (!bypassed && !ramping)
                return RunActiveChild(context);
            ApplyBypassGain(context, false);
            return true;
        }
        if (bypassed || ramping)
        {
            ApplyBypassGain(context, true);
            return true;
        }
        return RunActiveChild(context);
    }

    const SmootherSRL& GetBypassSmoother() const { return mBypassSmoother; }
    const SmootherSRL& GetFadeSmoother() const { return mFadeSmoother; }

protected:
    bool IsOwnOn(uint32_t own) { return this->mAdditional[own].GetMappedValue() > 0.5f; }
    // The inputs Process needs; a variant that declares inputs of its own
    // beyond the children's narrows it to what the children use.
    virtual uint32_t RequiredInputCount() const { return this->mInputCount; }

private:
    static std::vector<std::string> AllNames(const std::vector<std::string>& extraNames)
    {
        std::vector<std::string> names{"ModuleType", "Bypass", "CopyOnBypass", "CrossfadeOnBypass",
                                       "FadeOnModuleChange"};
        names.insert(names.end(), extraNames.begin(), extraNames.end());
        return names;
    }

    void ConfigureOwnStepped(uint32_t own, uint32_t count)
    {
        this->mAdditional[own].ConfigureStepped(count, 0.0f, 1.0f);
        this->MarkOwnChanged(own);
    }

    uint32_t OutputChannels(const ProcessContext& context) const
    {
        return context.mOutputs ? std::min(Outputs, context.mNumOutputs) : 0;
    }

    // The active child with the shared inputs and its own slice, then the
    // module-change fade.
    bool RunActiveChild(ProcessContext& context)
    {
        const uint64_t active = mActiveType;
        if (active >= Container::kChildCount)
            return false;
        bool result = false;
        this->VisitChild(active, [&](Module& child) {
            for (uint32_t i = 0; i < SharedInputs; ++i)
                mGatheredInputs[i] = context.mInputs[i];
            const uint32_t start = mSliceStart[active];
            for (uint32_t i = 0; i < mSliceCount[active]; ++i)
                mGatheredInputs[SharedInputs + i] = context.mInputs[start + i];
            ProcessContext childContext = MakeChildContext(context, mGatheredInputs.data(), child.GetInputCount(),
                                                           context.mOutputs, context.mNumOutputs);
            result = child.RunBlock(childContext);
        });

        const uint32_t frames = context.mNumFrames;
        if (IsOwnOn(kFadeOnModuleChange) && mFadeSmoother.IsMoving())
        {
            mFadeSmoother.Process(mFadeRamp, frames);
            for (uint32_t channel = 0; channel < OutputChannels(context); ++channel)
                if (float* output = context.mOutputs[channel])
                    for (uint32_t i = 0; i < frames; ++i)
                        output[i] *= mFadeRamp[i];
        }
        if (!mFadeSmoother.IsMoving() && mFadeSmoother.GetCurrent() == 0.0f)
        {
            mActiveType = GetSelectedType();
            mFadeSmoother.SetTarget(1.0f);
        }
        return result;
    }

    // output = g * output, or with copy (1 - g) * input + g * output, where g
    // is the bypass gain: its ramp for the block while it moves, else constant
    // (0 silences or copies the input, 1 leaves the output as it is).
    void ApplyBypassGain(ProcessContext& context, bool copy)
    {
        const uint32_t frames = context.mNumFrames;
        const bool ramping = mBypassSmoother.IsMoving();
        if (ramping)
            mBypassSmoother.Process(mBypassRamp, frames);
        const float gain = mBypassSmoother.GetCurrent();
        if (!ramping && gain == 1.0f)
            return;
        for (uint32_t channel = 0; channel < OutputChannels(context); ++channel)
        {
            float* output = context.mOutputs[channel];
            if (!output)
                continue;
            const float* input = copy && channel < context.mNumInputs ? context.mInputs[channel] : nullptr;
            if (!ramping && gain == 0.0f)
            {
                if (input)
                    std::copy(input, input + frames, output);
                else
                    std::fill(output, output + frames, 0.0f);
                continue;
            }
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float g = ramping ? mBypassRamp[i] : gain;
                const float wet = g * output[i];
                output[i] = input ? (1.0f - g) * input[i] + wet : wet;
            }
        }
    }

    SmootherSRL mBypassSmoother{kBypassTime};
    SmootherSRL mFadeSmoother{kModuleChangeTime};
    uint32_t mBlockSize = 0;
    AlignedVector<float> mScratch;
    float* mBypassRamp = nullptr;
    float* mFadeRamp = nullptr;
    uint64_t mActiveType = 0;
    std::array<uint32_t, Container::kChildCount> mSliceStart{};
    std::array<uint32_t, Container::kChildCount> mSliceCount{};
    std::vector<float*> mGatheredInputs;
};

} // namespace Orvanta::dsp

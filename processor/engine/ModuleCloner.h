#pragma once
// Polyphony by cloning: N copies of one module, one per voice, presented as one
// module whose parameters are the copied module's (shared by every copy) plus
// DispersionSeeds "DispersionSeed" parameters. Writing a parameter writes every
// copy; each copy runs on its own slice of the inputs and outputs. Each seed
// parameter re-applies a per-voice spread table to one parameter of the copies.
//
// ExtraSlice (a): with 1 the context carries N + 1 slices; the copies use the
// first N while polyphonic, and only the first copy runs, on slice N, when not.

#include "dsp/FixedStringBuilder.h"
#include "dsp/Module.h"
#include "dsp/ModuleParam.h"
#include "dsp/UnitModule.h"
#include "engine/TableDisperser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

template <typename T, uint32_t N, uint32_t ExtraSlice, uint32_t DispersionSeeds>
class ModuleCloner : public dsp::Module
{
    static_assert(N > 0);
    static_assert(ExtraSlice <= 1);

public:
    using ProcessContext = dsp::ProcessContext;

    static constexpr uint32_t kCopyCount = N;
    // P: the parameters of the copied module.
    static constexpr uint32_t kCopyParameterCount = dsp::ParameterCountOf<T>;
    static constexpr uint32_t kParameterCount = kCopyParameterCount + DispersionSeeds;
    static constexpr uint32_t kSliceCount = N + ExtraSlice;

    using DispersionEntries = std::array<DispersionEntry, DispersionSeeds>;

    // Every copy is built with copyName.
    ModuleCloner(std::string name, std::string copyName, DispersionEntries entries = {})
        : dsp::Module(std::move(name), 0, 0)
        , mOwn(kParameterCount)
        , mChanged(kParameterCount, 0)
        , mCopies(MakeCopies(copyName, std::make_index_sequence<N>{}))
    {
        SetChannelCounts(kSliceCount * mCopies[0].GetInputCount(), kSliceCount * mCopies[0].GetOutputCount());
        for (uint32_t i = 0; i < DispersionSeeds; ++i)
            mDispersion[i] = std::move(entries[i]);

        for (uint32_t id = 0; id < kCopyParameterCount; ++id)
            if (const dsp::ModuleParam* record = mCopies[0].GetParameterRecord(id))
                mOwn[id] = *record;
        for (uint32_t j = 0; j < DispersionSeeds; ++j)
        {
            dsp::ModuleParam& seed = mOwn[kCopyParameterCount + j];
            seed = dsp::ModuleParam("DispersionSeed" + std::to_string(j + 1), 100, 0.0f, 1.0f);
        }
        for (DispersionEntry& entry : mDispersion)
        {
            if (!entry.mDisperser)
                entry.mDisperser = std::make_unique<TableDisperser>(std::vector<float>());
            if (entry.mDisperser->GetValues().empty())
                entry.mDisperser->GetValues().assign(N, 0.0f);
            ApplyDispersion(entry);
        }
    }

    ModuleCloner(const ModuleCloner&) = delete;
    ModuleCloner& operator=(const ModuleCloner&) = delete;

    T& GetCopy(uint32_t index) { return mCopies[index]; }
    const T& GetCopy(uint32_t index) const { return mCopies[index]; }
    const DispersionEntry& GetDispersionEntry(uint32_t index) const { return mDispersion[index]; }

    bool IsPolyphonic() const { return mPolyphonic; }
    void SetPolyphonic(bool polyphonic) { mPolyphonic = polyphonic; }
    bool IsOwnParameterChanged(uint32_t id) const { return id < mChanged.size() && mChanged[id] != 0; }

    void Prepare(float sampleRate, uint32_t blockSize) override
    {
        for (T& copy : mCopies)
            copy.Prepare(sampleRate, blockSize);
        mFirstBlock = true;
        std::fill(mChanged.begin(), mChanged.end(), uint8_t{1});
    }

    void Terminate() override
    {
        for (T& copy : mCopies)
            copy.Terminate();
    }

    void Reset(bool hard) override
    {
        for (T& copy : mCopies)
            copy.Reset(hard);
        mFirstBlock = true;
        if (hard)
            std::fill(mChanged.begin(), mChanged.end(), uint8_t{1});
    }

    // Ids past the range are refused. A changed seed re-applies its table.
    bool SetParameter(uint32_t id, float normalized) override
    {
        if (id >= kParameterCount)
            return false;
        if (id < kCopyParameterCount)
            for (T& copy : mCopies)
                copy.SetParameter(id, normalized);
        dsp::ModuleParam& own = mOwn[id];
        if (mChanged[id] != 0 || normalized != own.GetNormalizedValue())
            mChanged[id] = 1;
        if (id >= kCopyParameterCount && mChanged[id] != 0)
        {
            DispersionEntry& entry = mDispersion[id - kCopyParameterCount];
            entry.mDisperser->SetSeed(SeedOf(own.Map(normalized)));
            ApplyDispersion(entry);
        }
        own.StoreNormalized(normalized);
        return true;
    }

    // The value in the parameter's own units, forwarded to every copy; a seed
    // written this way is stored without re-applying its table.
    bool SetParameterMapped(uint32_t id, float plainValue)
    {
        if (id >= kParameterCount)
            return false;
        if (id < kCopyParameterCount)
            for (T& copy : mCopies)
                copy.SetParameterMapped(id, plainValue);
        dsp::ParameterRules::StoreMapped(mOwn[id], mChanged[id], plainValue);
        return true;
    }

    // The cloner's own record, never a copy's.
    float GetParameterNormalized(uint32_t id) override
    {
        return id < kParameterCount ? mOwn[id].GetNormalizedValue() : 0.0f;
    }

    float GetParameterMapped(uint32_t id) { return id < kParameterCount ? mOwn[id].GetMappedValue() : 0.0f; }

    const dsp::ModuleParam* GetParameterRecord(uint32_t id) const
    {
        return id < kParameterCount ? &mOwn[id] : nullptr;
    }

    // Every copy shares one name: no copy index is part of it.
    void GetParameterName(uint32_t id, dsp::FixedStringBuilder& out) const override
    {
        if (id >= kParameterCount)
            return;
        AppendNamePrefix(out);
        if (id < kCopyParameterCount)
            mCopies[0].GetParameterName(id, out);
        else
            out.Append(mOwn[id].mName);
    }

    // Configures the parameter in every copy and in the own record alike.
    void ConfigureParameter(uint32_t id, int32_t type, float min, float max, float shape, float centre = 0.5f,
                            bool flip = false)
    {
        if (id >= kParameterCount)
            return;
        if (id < kCopyParameterCount)
            for (T& copy : mCopies)
                copy.ConfigureParameter(id, type, min, max, shape, centre, flip);
        mOwn[id].Configure(type, min, max, shape, centre, flip);
        mChanged[id] = 1;
    }

    // The stepped form: count values from start by step, in every copy and the own record.
    void ConfigureSteppedParameter(uint32_t id, uint32_t count, float start, float step)
    {
        if (id >= kParameterCount)
            return;
        if (id < kCopyParameterCount)
            for (T& copy : mCopies)
                copy.ConfigureSteppedParameter(id, count, start, step);
        mOwn[id].ConfigureStepped(count, start, step);
        mChanged[id] = 1;
    }

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return true; }

    void MarkAllParametersChanged(bool changed) override
    {
        std::fill(mChanged.begin(), mChanged.end(), static_cast<uint8_t>(changed ? 1 : 0));
    }

    // Every copy on its own slice; false, with nothing run, when the context
    // does not have exactly the cloner's slices.
    bool Process(ProcessContext& context) override
    {
        if (ExtraSlice == 1 && !mPolyphonic)
            return RunSoloCopy(context);
        if (!HasExactSlices(context))
            return false;
        bool result = true;
        for (uint32_t i = 0; i < N; ++i)
            result = RunCopy(i, context) && result;
        return result;
    }

    // The listed copies only, in list order. Runs the cloner's own update and
    // count check first, and consumes its first-block flag and marks after.
    bool ProcessVoices(ProcessContext& context, std::span<const uint32_t> voices)
    {
        if (!UpdateParameters(context))
            return false;
        if (mInputCount < context.mNumInputs || mOutputCount < context.mNumOutputs)
            return false;
        bool result = true;
        if (ExtraSlice == 1 && !mPolyphonic)
            result = RunSoloCopy(context);
        else if (!HasExactSlices(context))
            return false;
        else
            for (const uint32_t voice : voices)
                result = (voice < N && RunCopy(voice, context)) && result;
        mFirstBlock = false;
        MarkAllParametersChanged(false);
        return result;
    }

private:
    template <size_t... Index>
    static std::array<T, N> MakeCopies(const std::string& copyName, std::index_sequence<Index...>)
    {
        return {{((void)Index, T(copyName))...}};
    }

    static uint32_t SeedOf(float value)
    {
        if (!(value > 0.0f))
            return 0;
        return value < 4294967295.0f ? static_cast<uint32_t>(value) : UINT32_MAX;
    }

    void ApplyDispersion(const DispersionEntry& entry)
    {
        for (uint32_t i = 0; i < N; ++i)
            mCopies[i].SetParameterMapped(entry.mTarget, entry.mDisperser->GetValue(i));
    }

    uint32_t CopyInputs() const { return mCopies[0].GetInputCount(); }
    uint32_t CopyOutputs() const { return mCopies[0].GetOutputCount(); }

    bool HasExactSlices(const ProcessContext& context) const
    {
        return context.mNumInputs == kSliceCount * CopyInputs() && context.mNumOutputs == kSliceCount * CopyOutputs();
    }

    // Copy index on slice index of the context, by the block protocol.
    bool RunCopy(uint32_t index, ProcessContext& context, uint32_t slice)
    {
        ProcessContext copyContext =
            dsp::MakeChildContext(context, context.mInputs ? context.mInputs + slice * CopyInputs() : nullptr,
                                  CopyInputs(), context.mOutputs ? context.mOutputs + slice * CopyOutputs() : nullptr,
                                  CopyOutputs());
        return mCopies[index].RunBlock(copyContext);
    }
    bool RunCopy(uint32_t index, ProcessContext& context) { return RunCopy(index, context, index); }

    // The first copy alone on slice N; the context must reach that far.
    bool RunSoloCopy(ProcessContext& context)
    {
        if (context.mNumInputs < kSliceCount * CopyInputs() || context.mNumOutputs < kSliceCount * CopyOutputs())
            return false;
        return RunCopy(0, context, N);
    }

    std::vector<dsp::ModuleParam> mOwn;
    std::vector<uint8_t> mChanged;
    std::array<T, N> mCopies;
    bool mPolyphonic = true;
    std::array<DispersionEntry, DispersionSeeds> mDispersion;
};

} // namespace Orvanta::engine

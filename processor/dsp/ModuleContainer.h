#pragma once
// A module made of a fixed list of child modules held by value, numbered flat:
// child k owns the ids after those of the children before it, and the
// container's own ("additional") parameters follow all children. Names are the
// chain of non-empty module names joined by "_". Concrete containers declare
// kParameterCount (kChildParameterCount plus their own count) and implement
// SetSampleRate, ResetState, UpdateParameters and Process.

#include "basictools/CLog.h"
#include "basictools/LogStatements.h"
#include "dsp/Module.h"
#include "dsp/ModuleParam.h"
#include "dsp/UnitModule.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

// Flat ids of the same container that follow one of its own parameters.
using LinkedParameterList = boost::container::small_vector<uint32_t, 4>;

namespace detail
{

// The children by value; constructed from the last to the first.
template <typename... Children>
struct ChildStorage;

template <>
struct ChildStorage<>
{
};

template <typename Head, typename... Tail>
struct ChildStorage<Head, Tail...> : ChildStorage<Tail...>
{
    template <typename HeadArguments, typename... TailArguments>
    explicit ChildStorage(HeadArguments&& headArguments, TailArguments&&... tailArguments)
        : ChildStorage<Tail...>(std::forward<TailArguments>(tailArguments)...)
        , mChild(std::make_from_tuple<Head>(std::forward<HeadArguments>(headArguments)))
    {
    }

    Head mChild;
};

template <size_t Index, typename Head, typename... Tail>
auto& GetChild(ChildStorage<Head, Tail...>& storage)
{
    if constexpr (Index == 0)
        return storage.mChild;
    else
        return GetChild<Index - 1>(static_cast<ChildStorage<Tail...>&>(storage));
}

template <size_t Index, typename Head, typename... Tail>
const auto& GetChild(const ChildStorage<Head, Tail...>& storage)
{
    if constexpr (Index == 0)
        return storage.mChild;
    else
        return GetChild<Index - 1>(static_cast<const ChildStorage<Tail...>&>(storage));
}

template <typename... Children>
constexpr std::array<uint32_t, sizeof...(Children) + 1> ChildOffsets()
{
    std::array<uint32_t, sizeof...(Children) + 1> offsets{};
    const uint32_t counts[] = {ParameterCountOf<Children>..., 0u};
    for (size_t k = 0; k < sizeof...(Children); ++k)
        offsets[k + 1] = offsets[k] + counts[k];
    return offsets;
}

} // namespace detail

// The arguments of one child's constructor, for the container's constructor.
template <typename... Arguments>
auto ChildArguments(Arguments&&... arguments)
{
    return std::forward_as_tuple(std::forward<Arguments>(arguments)...);
}

template <typename... Children>
class ModuleContainer : public Module
{
public:
    static constexpr size_t kChildCount = sizeof...(Children);
    static constexpr std::array<uint32_t, kChildCount + 1> kChildOffsets = detail::ChildOffsets<Children...>();
    // C: the number of ids the children own; the own parameters start here.
    static constexpr uint32_t kChildParameterCount = kChildOffsets[kChildCount];

    // One default own parameter per name; one tuple of constructor arguments
    // per child (ChildArguments(...), or std::tuple<>() for a default child).
    template <typename... ChildArgumentTuples>
        requires(sizeof...(ChildArgumentTuples) == kChildCount)
    ModuleContainer(std::string name, uint32_t inputCount, uint32_t outputCount,
                    const std::vector<std::string>& additionalNames, ChildArgumentTuples&&... childArguments)
        : Module(std::move(name), inputCount, outputCount)
        , mChildren(std::forward<ChildArgumentTuples>(childArguments)...)
    {
        mAdditional.reserve(additionalNames.size());
        for (const std::string& additionalName : additionalNames)
            mAdditional.emplace_back(additionalName);
        mLinks.resize(mAdditional.size());
        mChanged.assign(mAdditional.size(), 0);
    }

    ModuleContainer(const ModuleContainer&) = delete;
    ModuleContainer& operator=(const ModuleContainer&) = delete;

    template <size_t Index>
    auto& GetChild()
    {
        return detail::GetChild<Index>(mChildren);
    }
    template <size_t Index>
    const auto& GetChild() const
    {
        return detail::GetChild<Index>(mChildren);
    }

    // The total count: the children's ids and the own parameters.
    uint32_t GetParameterCount() const { return kChildParameterCount + GetAdditionalCount(); }
    uint32_t GetAdditionalCount() const { return static_cast<uint32_t>(mAdditional.size()); }

    void Prepare(float sampleRate, uint32_t blockSize) override
    {
        const ChildSettings settings = GetChildSettings(sampleRate, blockSize);
        ForEachChild([&](Module& child) { child.Prepare(settings.mSampleRate, settings.mBlockSize); });
        SetSampleRate(sampleRate, blockSize);
        ResetState(true);
        mFirstBlock = true;
        MarkOwnParametersChanged();
    }

    void Terminate() override
    {
        ForEachChild([](Module& child) { child.Terminate(); });
        OnTerminate();
    }

    void Reset(bool hard) override
    {
        ForEachChild([hard](Module& child) { child.Reset(hard); });
        FinishReset(hard);
    }

    // Ids past the total are ignored; always true.
    bool SetParameter(uint32_t id, float normalized) override
    {
        if (RouteToChild(id, [normalized](auto& child, uint32_t local) { child.SetParameter(local, normalized); }))
            return true;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return true;
        if (ParameterRules::StoreNormalized(mAdditional[own], mChanged[own], normalized))
            mAnyChanged = true;
        for (const uint32_t linked : mLinks[own])
            SetParameter(linked, normalized);
        return true;
    }

    // The value in the parameter's own units; linked ids get the normalized value.
    virtual bool SetParameterMapped(uint32_t id, float plainValue)
    {
        if (RouteToChild(id, [plainValue](auto& child, uint32_t local) {
                // A child without the mapped setter takes the value in its own units this way.
                if constexpr (requires { child.SetParameterMapped(local, plainValue); })
                    child.SetParameterMapped(local, plainValue);
                else
                    child.SetParameterIfChanged(local, plainValue);
            }))
            return true;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return true;
        if (ParameterRules::StoreMapped(mAdditional[own], mChanged[own], plainValue))
            mAnyChanged = true;
        if (!mLinks[own].empty())
        {
            const float normalized = mAdditional[own].GetNormalizedValue();
            for (const uint32_t linked : mLinks[own])
                SetParameter(linked, normalized);
        }
        return true;
    }

    float GetParameterNormalized(uint32_t id) override
    {
        float value = 0.0f;
        if (RouteToChild(id, [&value](auto& child, uint32_t local) { value = child.GetParameterNormalized(local); }))
            return value;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return 0.0f;
        return mAdditional[own].GetNormalizedValue();
    }

    float GetParameterMapped(uint32_t id)
    {
        float value = 0.0f;
        if (RouteToChild(id, [&value](auto& child, uint32_t local) { value = child.GetParameterMapped(local); }))
            return value;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return 0.0f;
        return mAdditional[own].GetMappedValue();
    }

    // The record of a flat id, null past the total.
    const ModuleParam* GetParameterRecord(uint32_t id) const
    {
        const ModuleParam* record = nullptr;
        if (RouteToChild(id, [&record](const auto& child, uint32_t local) { record = child.GetParameterRecord(local); }))
            return record;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return nullptr;
        return &mAdditional[own];
    }

    void GetParameterName(uint32_t id, FixedStringBuilder& out) const override
    {
        if (RouteToChild(id, [this, &out](const auto& child, uint32_t local) {
                AppendNamePrefix(out);
                child.GetParameterName(local, out);
            }))
            return;
        const uint32_t own = id - kChildParameterCount;
        if (id >= kChildParameterCount && own < mAdditional.size())
        {
            AppendNamePrefix(out);
            out.Append(mAdditional[own].mName);
            return;
        }
        ORV_LOG("audio_engine", CLog::kError, "ModuleContainer::GetParameterName: paramId ", id, " out of bounds. ",
                "Accessing ", static_cast<uint64_t>(id) - kChildParameterCount + 1,
                " additional parameters but only ", mAdditional.size(), " ModuleParam are initialized");
    }

    void MarkAllParametersChanged(bool changed) override
    {
        if (mAnyChanged || changed)
            std::fill(mChanged.begin(), mChanged.end(), static_cast<uint8_t>(changed ? 1 : 0));
        mAnyChanged = changed;
    }

    // Child ids go to the child; an own parameter is reconfigured in place
    // (marked changed) and so is every id it links to.
    void ConfigureSteppedParameter(uint32_t id, uint32_t count, float start, float step)
    {
        if (RouteToChild(id, [&](auto& child, uint32_t local) {
                if constexpr (requires { child.ConfigureSteppedParameter(local, count, start, step); })
                    child.ConfigureSteppedParameter(local, count, start, step);
            }))
            return;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return;
        mAdditional[own].ConfigureStepped(count, start, step);
        MarkOwnChanged(own);
        for (const uint32_t linked : mLinks[own])
            ConfigureSteppedParameter(linked, count, start, step);
    }

    // The same routing for a general mapping (ModuleParam::Configure).
    void ConfigureParameter(uint32_t id, int32_t type, float min, float max, float shape, float centre = 0.5f,
                            bool flip = false)
    {
        if (RouteToChild(id, [&](auto& child, uint32_t local) {
                if constexpr (requires { child.ConfigureParameter(local, type, min, max, shape, centre, flip); })
                    child.ConfigureParameter(local, type, min, max, shape, centre, flip);
            }))
            return;
        const uint32_t own = id - kChildParameterCount;
        if (id < kChildParameterCount || own >= mAdditional.size())
            return;
        mAdditional[own].Configure(type, min, max, shape, centre, flip);
        MarkOwnChanged(own);
        for (const uint32_t linked : mLinks[own])
            ConfigureParameter(linked, type, min, max, shape, centre, flip);
    }

    // The container's own stop hook, run after the children's Terminate.
    virtual void OnTerminate() {}

    struct ChildSettings
    {
        uint32_t mBlockSize;
        float mSampleRate;
    };
    // The rate and block size the children are prepared with: unchanged.
    virtual ChildSettings GetChildSettings(float sampleRate, uint32_t blockSize)
    {
        return {blockSize, sampleRate};
    }

    bool IsOwnParameterChanged(uint32_t own) const { return own < mChanged.size() && mChanged[own] != 0; }
    bool AnyOwnParameterChanged() const { return mAnyChanged; }
    const LinkedParameterList& GetLinks(uint32_t own) const { return mLinks[own]; }

protected:
    // Applies f(child, local id) to the child whose range holds id; false when none does.
    template <typename F>
    bool RouteToChild(uint32_t id, F&& f)
    {
        return RouteToChildImpl(*this, id, f, std::index_sequence_for<Children...>{});
    }
    template <typename F>
    bool RouteToChild(uint32_t id, F&& f) const
    {
        return RouteToChildImpl(*this, id, f, std::index_sequence_for<Children...>{});
    }

    // Applies f(child) to every child in order.
    template <typename F>
    void ForEachChild(F&& f)
    {
        [&]<size_t... Index>(std::index_sequence<Index...>) {
            (f(GetChild<Index>()), ...);
        }(std::index_sequence_for<Children...>{});
    }

    // Applies f(child) to the child at a run-time index; false past the last one.
    template <typename F>
    bool VisitChild(size_t index, F&& f)
    {
        return [&]<size_t... Index>(std::index_sequence<Index...>) {
            return ((index == Index ? (f(GetChild<Index>()), true) : false) || ...);
        }(std::index_sequence_for<Children...>{});
    }

    // Own part of a reset: ResetState, first block, and every mark when hard.
    void FinishReset(bool hard)
    {
        ResetState(hard);
        mFirstBlock = true;
        if (hard)
            MarkOwnParametersChanged();
    }

    void MarkOwnParametersChanged()
    {
        std::fill(mChanged.begin(), mChanged.end(), uint8_t{1});
        mAnyChanged = true;
    }
    void MarkOwnChanged(uint32_t own)
    {
        mChanged[own] = 1;
        mAnyChanged = true;
    }

    // For derived constructors: another own parameter, and a flat id it links to.
    uint32_t AppendAdditionalParameter(ModuleParam parameter)
    {
        mAdditional.push_back(std::move(parameter));
        mLinks.emplace_back();
        mChanged.push_back(0);
        return static_cast<uint32_t>(mAdditional.size() - 1);
    }
    void LinkParameter(uint32_t own, uint32_t linkedId) { mLinks[own].push_back(linkedId); }

    detail::ChildStorage<Children...> mChildren;
    std::vector<ModuleParam> mAdditional;
    std::vector<LinkedParameterList> mLinks;
    std::vector<uint8_t> mChanged;
    bool mAnyChanged = false;

private:
    template <typename Self, typename F, size_t... Index>
    static bool RouteToChildImpl([[maybe_unused]] Self& self, [[maybe_unused]] uint32_t id, [[maybe_unused]] F& f,
                                 std::index_sequence<Index...>)
    {
        return ((id >= kChildOffsets[Index] && id < kChildOffsets[Index + 1]
                     ? (f(self.template GetChild<Index>(), id - kChildOffsets[Index]), true)
                     : false) ||
                ...);
    }
};

} // namespace Orvanta::dsp

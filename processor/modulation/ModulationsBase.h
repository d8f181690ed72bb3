#pragma once
// The route layer of the modulation matrix: S sources times D destinations,
// five parameters per route (amount, activated, remap curve, min and max of
// the source range), the route formula and the dirty bookkeeping that limits
// each block's work to what changed. Flat id = block x (S x D) + route, route
// = destination x S + source. Buffers and voices belong to the derived layer.

#include "basictools/math/mapping/MappedRange.h"
#include "dsp/FastExp.h"
#include "dsp/Module.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::Processor
{

// A fixed set of Bits bits in 64-bit words, walked bit by bit.
template <uint32_t Bits>
class FixedBitSet
{
public:
    static constexpr uint32_t kWordCount = (Bits + 63) / 64;

    void Set(uint32_t bit) { mWords[bit >> 6] |= uint64_t{1} << (bit & 63); }
    void Reset(uint32_t bit) { mWords[bit >> 6] &= ~(uint64_t{1} << (bit & 63)); }
    void Assign(uint32_t bit, bool value) { value ? Set(bit) : Reset(bit); }
    bool Test(uint32_t bit) const { return bit < Bits && (mWords[bit >> 6] >> (bit & 63) & 1) != 0; }
    void Clear() { mWords.fill(0); }
    void SetAll()
    {
        mWords.fill(~uint64_t{0});
        if constexpr (Bits % 64 != 0)
            mWords[kWordCount - 1] = (uint64_t{1} << (Bits % 64)) - 1;
    }
    bool Any() const
    {
        for (const uint64_t word : mWords)
            if (word != 0)
                return true;
        return false;
    }
    FixedBitSet& operator|=(const FixedBitSet& other)
    {
        for (uint32_t w = 0; w < kWordCount; ++w)
            mWords[w] |= other.mWords[w];
        return *this;
    }
    FixedBitSet operator&(const FixedBitSet& other) const
    {
        FixedBitSet result;
        for (uint32_t w = 0; w < kWordCount; ++w)
            result.mWords[w] = mWords[w] & other.mWords[w];
        return result;
    }
    // The bits of this set that other does not hold.
    FixedBitSet Without(const FixedBitSet& other) const
    {
        FixedBitSet result;
        for (uint32_t w = 0; w < kWordCount; ++w)
            result.mWords[w] = mWords[w] & ~other.mWords[w];
        return result;
    }
    bool operator==(const FixedBitSet& other) const { return mWords == other.mWords; }

    template <typename F>
    void ForEach(F&& f) const
    {
        for (uint32_t w = 0; w < kWordCount; ++w)
        {
            uint64_t word = mWords[w];
            while (word != 0)
            {
                const uint32_t bit = static_cast<uint32_t>(__builtin_ctzll(word));
                f(w * 64 + bit);
                word &= word - 1;
            }
        }
    }

private:
    std::array<uint64_t, kWordCount> mWords{};
};

// The product's policy; it names the sources that the voice-independent
// evaluation always reads from their shared buffers (aftertouch, MPE slide).
struct ModulationPolicy
{
    static constexpr uint32_t kSharedReadSources = (1u << 4) | (1u << 5);
};

template <uint32_t S, uint32_t D, typename Policy>
class ModulationsBase : public dsp::Module
{
    static_assert(S > 0 && S <= 32);

public:
    static constexpr uint32_t kSourceCount = S;
    static constexpr uint32_t kDestinationCount = D;
    static constexpr uint32_t kRouteCount = S * D;
    static constexpr uint32_t kParameterCount = 5 * kRouteCount;
    // Before the values of a destination buffer while a route reaches it.
    static constexpr float kMarker = 1.23456f;

    enum Block : uint32_t
    {
        kAmount = 0,
        kActivated = 1,
        kRemapCurve = 2,
        kMinRange = 3,
        kMaxRange = 4,
    };

    using DestinationSet = FixedBitSet<D>;
    using SourceSet = FixedBitSet<S>;
    using RouteActivityListener = std::function<void(uint32_t source, uint32_t destination, bool active)>;

    struct Remap
    {
        float mCurve = 0.0f;
        float mCurveScale = 1.0f;
        float mMinRange = 0.0f;
        float mMaxRange = 1.0f;
        float mInverseRange = 1.0f;

        bool IsDefault() const { return mCurve == 0.0f && mMinRange == 0.0f && mMaxRange == 1.0f; }
    };

    explicit ModulationsBase(std::string name)
        : Module(std::move(name), 0, 0)
        , mAmountRange(-1.0f, 1.0f, MappingTools::kLinearMapping, 1.0f)
        , mCurveRange(-20.0f, 20.0f, MappingTools::kBipolarExpMapping, 6.0f)
    {
        mStoredAmount.fill(0.0f);
        mEffectiveAmount.fill(0.0f);
        for (DestinationSet& activated : mActivated)
            activated.SetAll();
    }

    // Normalized values: the amount and the curve through their mappings.
    // Ids past the matrix are ignored.
    bool SetParameter(uint32_t id, float normalized) override
    {
        if (id >= kParameterCount)
            return true;
        const uint32_t block = id / kRouteCount;
        float value = normalized;
        if (block == kAmount)
            value = mAmountRange.FromNormalized(normalized);
        else if (block == kRemapCurve)
            value = mCurveRange.FromNormalized(normalized);
        ApplyRouteParameter(block, id % kRouteCount, value);
        return true;
    }

    // Values in the parameters' own units.
    bool SetParameterIfChanged(uint32_t id, float value)
    {
        if (id < kParameterCount)
            ApplyRouteParameter(id / kRouteCount, id % kRouteCount, value);
        return true;
    }

    float GetParameterNormalized(uint32_t id) override
    {
        if (id >= kParameterCount)
            return 0.0f;
        const uint32_t route = id % kRouteCount;
        switch (id / kRouteCount)
        {
        case kAmount:
            return mAmountRange.ToNormalized(mStoredAmount[route]);
        case kActivated:
            return mActivated[route % S].Test(route / S) ? 1.0f : 0.0f;
        case kRemapCurve:
            return mCurveRange.ToNormalized(mRemap[route].mCurve);
        case kMinRange:
            return mRemap[route].mMinRange;
        default:
            return mRemap[route].mMaxRange;
        }
    }

    void GetParameterName(uint32_t id, dsp::FixedStringBuilder& out) const override
    {
        if (id >= kParameterCount)
            return;
        static constexpr const char* kSuffixes[] = {"_Amount", "_Activated", "_RemapCurve", "_MinRange",
                                                    "_MaxRange"};
        const uint32_t route = id % kRouteCount;
        AppendNamePrefix(out);
        GetDestinationName(route / S, out);
        out.Append("_");
        GetSourceName(route % S, out);
        out.Append(kSuffixes[id / kRouteCount]);
    }

    void ResetState(bool) override {}
    bool UpdateParameters(dsp::ProcessContext&) override { return true; }

    // Once per block: markers of dirty destinations, then every destination a
    // dirty route or source reaches is computed (all of them when the block
    // length changed).
    bool Process(dsp::ProcessContext& context) override
    {
        DestinationSet compute = mDirtyDestinations;
        if (compute.Any())
            UpdateMarkers(compute);
        mDirtySources.ForEach([&](uint32_t source) { compute |= mActiveRoutes[source]; });
        OnDirtySources(mDirtySources);
        mDirtySources = mSourcesDirtyAfterBlock;
        mDirtyDestinations.Clear();
        if (context.mNumFrames != mLastBlockLength)
            compute.SetAll();
        ComputeDestinations(compute, context.mNumFrames);
        mLastBlockLength = context.mNumFrames;
        return true;
    }

    // --- Matrix slots ---

    virtual bool IsDestinationModulated(uint32_t destination) = 0;
    // Told the dirty sources before they are reset; nothing here.
    virtual void OnDirtySources(const SourceSet&) {}
    virtual void GetSourceName(uint32_t source, dsp::FixedStringBuilder& out) const
    {
        out.Append("Src");
        out.AppendUnsigned(static_cast<uint64_t>(source) + 1);
    }
    virtual void GetDestinationName(uint32_t destination, dsp::FixedStringBuilder& out) const
    {
        out.Append("Dst");
        out.AppendUnsigned(static_cast<uint64_t>(destination) + 1);
    }
    virtual void ComputeDestinations(const DestinationSet& destinations, uint32_t length) = 0;
    virtual void UpdateMarkers(const DestinationSet& destinations) = 0;

    // --- Writers and readers ---

    // A writer of a source marks it after writing its buffers.
    void MarkSourceDirty(uint32_t source)
    {
        if (source < S)
            mDirtySources.Set(source);
    }
    void MarkDestinationDirty(uint32_t destination)
    {
        if (destination < D)
            mDirtyDestinations.Set(destination);
    }
    void AddRouteActivityListener(RouteActivityListener listener) { mListeners.push_back(std::move(listener)); }

    float GetStoredAmount(uint32_t route) const { return mStoredAmount[route]; }
    float GetEffectiveAmount(uint32_t route) const { return mEffectiveAmount[route]; }
    const Remap& GetRemap(uint32_t route) const { return mRemap[route]; }
    bool IsRouteActive(uint32_t source, uint32_t destination) const
    {
        return mActiveRoutes[source].Test(destination);
    }
    bool HasActiveRoute(uint32_t destination) const
    {
        for (uint32_t s = 0; s < S; ++s)
            if (mActiveRoutes[s].Test(destination))
                return true;
        return false;
    }
    const DestinationSet& GetDirtyDestinations() const { return mDirtyDestinations; }
    const SourceSet& GetDirtySources() const { return mDirtySources; }

    // The route formula: the sum over the routes into destination of their
    // contributions, source s read from sources[s][index].
    float RouteValue(uint32_t destination, const float* const* sources, uint32_t index) const
    {
        const uint32_t first = destination * S;
        float sum = 0.0f;
        for (uint32_t s = 0; s < S; ++s)
        {
            const float amount = mEffectiveAmount[first + s];
            if (amount == 0.0f || sources[s] == nullptr)
                continue;
            const float u = sources[s][index];
            const Remap& remap = mRemap[first + s];
            if (remap.IsDefault())
            {
                sum += amount * u;
                continue;
            }
            float f;
            if (u <= remap.mMinRange)
                f = 0.0f;
            else if (u >= remap.mMaxRange)
                f = 1.0f;
            else
                f = (u - remap.mMinRange) * remap.mInverseRange;
            if (remap.mCurve != 0.0f)
                f = (dsp::FastExp(remap.mCurve * f) - 1.0f) * remap.mCurveScale;
            sum += amount * f;
        }
        return sum;
    }

protected:
    void ApplyRouteParameter(uint32_t block, uint32_t route, float value)
    {
        const uint32_t destination = route / S;
        const uint32_t source = route % S;
        Remap& remap = mRemap[route];
        switch (block)
        {
        case kAmount:
            if (value == mStoredAmount[route])
                return;
            mStoredAmount[route] = value;
            mEffectiveAmount[route] = mActivated[source].Test(destination) ? value : 0.0f;
            UpdateActiveRoute(source, destination);
            break;
        case kActivated:
        {
            const bool activated = value > 0.5f;
            if (activated == mActivated[source].Test(destination))
                return;
            mActivated[source].Assign(destination, activated);
            mEffectiveAmount[route] = activated ? mStoredAmount[route] : 0.0f;
            UpdateActiveRoute(source, destination);
            break;
        }
        case kRemapCurve:
            if (value == remap.mCurve)
                return;
            if (std::fabs(value) > 0.001f)
            {
                remap.mCurve = value;
                remap.mCurveScale = 1.0f / (dsp::FastExp(value) - 1.0f);
            }
            else
                remap.mCurve = 0.0f;
            break;
        case kMinRange:
            if (value == remap.mMinRange)
                return;
            remap.mMinRange = value;
            remap.mInverseRange = 1.0f / (remap.mMaxRange - remap.mMinRange);
            break;
        case kMaxRange:
            if (value == remap.mMaxRange)
                return;
            remap.mMaxRange = value;
            remap.mInverseRange = 1.0f / (remap.mMaxRange - remap.mMinRange);
            break;
        default:
            return;
        }
        mDirtyDestinations.Set(destination);
    }

    void UpdateActiveRoute(uint32_t source, uint32_t destination)
    {
        const bool active = mEffectiveAmount[destination * S + source] != 0.0f;
        if (active == mActiveRoutes[source].Test(destination))
            return;
        mActiveRoutes[source].Assign(destination, active);
        for (const RouteActivityListener& listener : mListeners)
            listener(source, destination, active);
    }

    std::array<float, kRouteCount> mStoredAmount;
    // By destination then source; the stored amount while activated, else 0.
    std::array<float, kRouteCount> mEffectiveAmount;
    std::array<DestinationSet, S> mActivated{};
    std::array<DestinationSet, S> mActiveRoutes{};
    std::array<Remap, kRouteCount> mRemap{};
    DestinationSet mDirtyDestinations{};
    SourceSet mDirtySources{};
    SourceSet mSourcesDirtyAfterBlock{};
    uint32_t mLastBlockLength = 0;
    MappedRange mAmountRange;
    MappedRange mCurveRange;
    std::vector<RouteActivityListener> mListeners;
};

} // namespace Orvanta::Processor

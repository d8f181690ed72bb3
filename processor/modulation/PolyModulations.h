#pragma once
// The voice layer of the modulation matrix: per-voice and voice-independent
// source and destination buffers (one value per block), the source views of
// each voice (its own buffer, or the shared one for a mono source) and the
// evaluation per voice, once more for the voice-independent destinations, and
// for the reference voice reported to the editor. Buffers are sized in
// SetSampleRate; nothing allocates afterwards.

#include "dsp/AlignedAllocator.h"
#include "modulation/ModulationsBase.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace Orvanta::Processor
{

// {length, pointer} of one buffer.
struct ModulationBuffer
{
    uint32_t mLength = 0;
    float* mData = nullptr;
};

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Reserved, typename Policy>
class PolyModulations : public ModulationsBase<S, D, Policy>
{
    static_assert(Reserved == 0);
    static_assert(V > 0 && V <= 32);
    using Base = ModulationsBase<S, D, Policy>;

public:
    using typename Base::DestinationSet;
    using typename Base::SourceSet;
    static constexpr uint32_t kVoiceCount = V;
    using Base::kMarker;

    explicit PolyModulations(std::string name)
        : Base(std::move(name))
    {
        mReferenceValues.fill(0.0f);
    }

    PolyModulations(const PolyModulations&) = delete;
    PolyModulations& operator=(const PolyModulations&) = delete;

    // One value per buffer whatever the rate; the buffers are made once.
    void SetSampleRate(float, uint32_t) override
    {
        if (mLength != 1)
        {
            mLength = 1;
            ResizeBuffers(mLength);
        }
        DestinationSet all;
        all.SetAll();
        UpdateMarkers(all);
        ComputeDestinations(all, mLength);
        RefreshReferenceValues(all);
    }

    bool IsDestinationModulated(uint32_t destination) override
    {
        return destination < D && !mIndependentDestinationBuffers.empty() &&
               mIndependentDestinationBuffers[destination * (1 + mLength)] == kMarker;
    }

    void UpdateMarkers(const DestinationSet& destinations) override
    {
        if (mIndependentDestinationBuffers.empty())
            return;
        destinations.ForEach([&](uint32_t d) {
            const float marker = this->HasActiveRoute(d) ? kMarker : 0.0f;
            mIndependentDestinationBuffers[d * (1 + mLength)] = marker;
            for (uint32_t v = 0; v < V; ++v)
                mVoiceDestinationBuffers[VoiceDestinationOffset(v, d)] = marker;
        });
    }

    void ComputeDestinations(const DestinationSet& destinations, uint32_t) override
    {
        if (!destinations.Any() || mLength == 0)
            return;
        const DestinationSet perVoice = destinations.Without(mIndependentDestinations);
        if (perVoice.Any())
            for (uint32_t v = 0; v < V; ++v)
                if (IsVoiceActive(v))
                    ComputeVoice(v, perVoice, mLength);
        ComputeIndependent(mIndependentSourcePointers.data(), destinations & mIndependentDestinations, mLength);
        RefreshReferenceValues(destinations);
    }

    // --- Buffer access ---

    // The buffer a source writes for one voice (its own, mono or not).
    ModulationBuffer GetVoiceSourceBuffer(uint32_t voice, uint32_t source)
    {
        if (voice >= V || source >= S || mVoiceSourceBuffers.empty())
            return {};
        return {mLength, mVoiceSourceBuffers.data() + (static_cast<size_t>(voice) * S + source) * mLength};
    }
    ModulationBuffer GetSourceBuffer(uint32_t source)
    {
        if (source >= S || mIndependentSourceBuffers.empty())
            return {};
        return {mLength, mIndependentSourceBuffers.data() + static_cast<size_t>(source) * mLength};
    }
    ModulationBuffer GetGlobalSourceBuffer(uint32_t source) { return GetSourceBuffer(source); }
    // The first value; the marker sits just before it.
    ModulationBuffer GetVoiceDestinationBuffer(uint32_t voice, uint32_t destination)
    {
        if (voice >= V || destination >= D || mVoiceDestinationBuffers.empty())
            return {};
        return {mLength, mVoiceDestinationBuffers.data() + VoiceDestinationOffset(voice, destination) + 1};
    }
    ModulationBuffer GetDestinationBuffer(uint32_t destination)
    {
        if (destination >= D || mIndependentDestinationBuffers.empty())
            return {};
        return {mLength, mIndependentDestinationBuffers.data() + static_cast<size_t>(destination) * (1 + mLength) + 1};
    }
    ModulationBuffer GetGlobalDestinationBuffer(uint32_t destination) { return GetDestinationBuffer(destination); }

    void ResizeBuffers(uint32_t length)
    {
        mVoiceSourceBuffers.assign(static_cast<size_t>(V) * S * length, 0.0f);
        mIndependentSourceBuffers.assign(static_cast<size_t>(S) * length, 0.0f);
        mVoiceDestinationBuffers.assign(static_cast<size_t>(V) * D * (1 + length), 0.0f);
        mIndependentDestinationBuffers.assign(static_cast<size_t>(D) * (1 + length), 0.0f);
        for (uint32_t s = 0; s < S; ++s)
            BindSource(s);
    }

    // Every value of the voice's per-voice destinations in the set.
    void ComputeVoice(uint32_t voice, const DestinationSet& destinations, uint32_t length)
    {
        const float* const* sources = mVoiceSourcePointers[voice].data();
        destinations.ForEach([&](uint32_t d) {
            float* values = mVoiceDestinationBuffers.data() + VoiceDestinationOffset(voice, d) + 1;
            for (uint32_t i = 0; i < length; ++i)
                values[i] = this->RouteValue(d, sources, i);
        });
    }

    void ComputeIndependent(const float* const* sources, const DestinationSet& destinations, uint32_t length)
    {
        destinations.ForEach([&](uint32_t d) {
            float* values = mIndependentDestinationBuffers.data() + static_cast<size_t>(d) * (1 + length) + 1;
            for (uint32_t i = 0; i < length; ++i)
                values[i] = this->RouteValue(d, sources, i);
        });
    }

    // --- Voices ---

    void SetReferenceVoice(int32_t voice)
    {
        if (voice == mReferenceVoice || voice >= static_cast<int32_t>(V))
            return;
        mReferenceVoice = voice < 0 ? -1 : voice;
        for (uint32_t s = 0; s < S; ++s)
            BindIndependentSource(s);
        ComputeIndependent(mIndependentSourcePointers.data(), mIndependentDestinations, mLength);
        DestinationSet all;
        all.SetAll();
        RefreshReferenceValues(all);
    }

    // A voice joins at its first note and stays.
    void AddActiveVoice(uint32_t voice)
    {
        if (voice >= V || IsVoiceActive(voice))
            return;
        mActiveVoices |= uint32_t{1} << voice;
        DestinationSet all;
        all.SetAll();
        ComputeVoice(voice, all.Without(mIndependentDestinations), mLength);
        if (static_cast<int32_t>(voice) == mReferenceVoice)
            RefreshReferenceValues(all);
    }

    void SetSourceMono(uint32_t source, bool mono)
    {
        if (source >= S || mono == mMonoSources.Test(source))
            return;
        mMonoSources.Assign(source, mono);
        BindSource(source);
        if (!mIndependentSourceBuffers.empty())
            std::fill_n(mIndependentSourceBuffers.data() + static_cast<size_t>(source) * mLength, mLength, 0.0f);
        this->MarkSourceDirty(source);
    }

    // The dirty sources of the set are computed now rather than at the next block.
    void UpdateSources(const SourceSet& sources, uint32_t length)
    {
        const SourceSet taken = this->mDirtySources & sources;
        DestinationSet reached;
        taken.ForEach([&](uint32_t s) {
            this->mDirtySources.Reset(s);
            reached |= this->mActiveRoutes[s];
        });
        ComputeDestinations(reached, length);
    }

    // Moves a destination between per-voice and voice-independent; a change
    // marks it dirty. True when it changed.
    bool SetDestinationIndependent(uint32_t destination, bool independent)
    {
        if (destination >= D || independent == mIndependentDestinations.Test(destination))
            return false;
        mIndependentDestinations.Assign(destination, independent);
        this->MarkDestinationDirty(destination);
        return true;
    }

    bool IsVoiceActive(uint32_t voice) const { return voice < V && (mActiveVoices >> voice & 1) != 0; }
    bool IsSourceMono(uint32_t source) const { return mMonoSources.Test(source); }
    bool IsDestinationIndependent(uint32_t destination) const { return mIndependentDestinations.Test(destination); }
    int32_t GetReferenceVoice() const { return mReferenceVoice; }
    float GetReferenceValue(uint32_t destination) const { return destination < D ? mReferenceValues[destination] : 0.0f; }
    uint32_t GetBufferLength() const { return mLength; }
    const float* GetVoiceSourceView(uint32_t voice, uint32_t source) const { return mVoiceSourcePointers[voice][source]; }
    const float* GetIndependentSourceView(uint32_t source) const { return mIndependentSourcePointers[source]; }

protected:
    // For the product's construction: initial partition without dirty marks.
    void InitialiseMonoSource(uint32_t source) { mMonoSources.Set(source); }
    void InitialiseIndependentDestination(uint32_t destination)
    {
        mIndependentDestinations.Set(destination);
        this->MarkDestinationDirty(destination);
    }

private:
    size_t VoiceDestinationOffset(uint32_t voice, uint32_t destination) const
    {
        return (static_cast<size_t>(voice) * D + destination) * (1 + mLength);
    }

    float* OwnSource(uint32_t voice, uint32_t source)
    {
        return mVoiceSourceBuffers.data() + (static_cast<size_t>(voice) * S + source) * mLength;
    }
    float* SharedSource(uint32_t source)
    {
        return mIndependentSourceBuffers.data() + static_cast<size_t>(source) * mLength;
    }

    void BindSource(uint32_t source)
    {
        if (mVoiceSourceBuffers.empty())
            return;
        const bool mono = mMonoSources.Test(source);
        for (uint32_t v = 0; v < V; ++v)
            mVoiceSourcePointers[v][source] = mono ? SharedSource(source) : OwnSource(v, source);
        BindIndependentSource(source);
    }

    // The reference voice's view, except mono sources, the policy's shared
    // sources and every source while there is no reference voice.
    void BindIndependentSource(uint32_t source)
    {
        if (mVoiceSourceBuffers.empty())
            return;
        const bool shared = mReferenceVoice < 0 || mMonoSources.Test(source) ||
                            (source < 32 && (Policy::kSharedReadSources >> source & 1) != 0);
        mIndependentSourcePointers[source] =
            shared ? SharedSource(source) : OwnSource(static_cast<uint32_t>(mReferenceVoice), source);
    }

    void RefreshReferenceValues(const DestinationSet& destinations)
    {
        if (mIndependentDestinationBuffers.empty())
            return;
        destinations.ForEach([&](uint32_t d) {
            const bool independent = mIndependentDestinations.Test(d);
            if (independent)
                mReferenceValues[d] = mIndependentDestinationBuffers[static_cast<size_t>(d) * (1 + mLength) + 1];
            else if (mReferenceVoice < 0)
                mReferenceValues[d] = this->RouteValue(d, mIndependentSourcePointers.data(), 0);
            else
                mReferenceValues[d] =
                    mVoiceDestinationBuffers[VoiceDestinationOffset(static_cast<uint32_t>(mReferenceVoice), d) + 1];
        });
    }

    uint32_t mLength = 0;
    dsp::AlignedVector<float> mIndependentSourceBuffers;
    dsp::AlignedVector<float> mVoiceSourceBuffers;
    dsp::AlignedVector<float> mIndependentDestinationBuffers;
    dsp::AlignedVector<float> mVoiceDestinationBuffers;
    SourceSet mMonoSources{};
    DestinationSet mIndependentDestinations{};
    uint32_t mActiveVoices = 0;
    int32_t mReferenceVoice = -1;
    std::array<std::array<const float*, S>, V> mVoiceSourcePointers{};
    std::array<const float*, S> mIndependentSourcePointers{};
    std::array<float, D> mReferenceValues;
};

} // namespace Orvanta::Processor

#pragma once
// The synth's global effect section: four effect slots run as one chain in a
// settable order, or as two parallel buses of two slots with their own
// volumes. Adds the on/off switch, an input gain that the effects see and
// the output takes back, send-type slots mixed in after the chain, and the
// routing of the bus's modulation inputs to each slot's effect type.
//
// Inputs: 0, 1 audio; 2 + s the shared modulation of slot s; 6 + 8 s + j the
// slot's modulation j (0..7). Outputs: left, right.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "product/FXVariant.h"
#include "product/OrderableBus.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Orvanta::Processor
{

// The product runs FX9Container<1, 1>; the arguments select no behaviour.
template <int VariantA, int VariantB>
class FX9Container : public OrderableBus<FXVariant, FXVariant, FXVariant, FXVariant>
{
    using Bus = OrderableBus<FXVariant, FXVariant, FXVariant, FXVariant>;

public:
    enum OwnParameter : uint32_t
    {
        kRouting = 0,
        kEnable,
        kInGainCompensated,
        kBus1Volume,
        kBus2Volume,
        kOwnParameterCount,
    };
    static constexpr uint32_t kOwnId = kChildParameterCount;
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    static constexpr uint32_t kSharedModulationInput = 2;
    static constexpr uint32_t kSlotModulationInput = 6;
    static constexpr uint32_t kSlotModulationCount = 8;
    static constexpr uint32_t kInputCount = kSlotModulationInput + kSlotModulationCount * kSlotCount;
    static constexpr float kBusVolumeTime = 0.005f;

    explicit FX9Container(uint8_t type2AltWiring);

    // The slot run at each chain position: a permutation of the slot numbers.
    // A repeated or unknown slot number gives the identity order at once; a
    // shorter list is completed with the missing slots in ascending order.
    void SetOrder(const uint8_t* bytes, uint32_t length);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;
    bool ProcessSlot(dsp::ProcessContext& context, uint32_t slot, float** stageInput, float** stageOutput) override;

private:
    enum WorkBuffer : uint32_t
    {
        kTempLeft = 0,
        kTempRight,
        kSecondBusLeft,
        kSecondBusRight,
        kCompensatedLeft,
        kCompensatedRight,
        kBus1Ramp,
        kBus2Ramp,
        kWorkBufferCount,
    };

    FXVariant& Slot(uint32_t slot);
    float OwnMapped(uint32_t own) { return mAdditional[own].GetMappedValue(); }
    float BusGainTarget(uint32_t volumeOwn);
    void WireSlotInputs(const dsp::ProcessContext& context, uint32_t slot);
    bool RunSlot(const dsp::ProcessContext& context, uint32_t slot, float** outputs);
    void ProcessParallel(dsp::ProcessContext& context);
    // Bus 1 scales `pair` in place; bus 2 adds `pair` scaled into `destination`.
    void ApplyBusGain(dsp::SmootherLPF& smoother, float* ramp, float** pair, float** destination, uint32_t frames);

    dsp::AlignedVector<float> mWorkStorage;
    std::array<float*, kWorkBufferCount> mWork{};
    uint32_t mBlockSize = 0;
    bool mUseCompensatedInput = false;
    int32_t mRoutingMode = 0;
    std::array<float, 4> mInGain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> mInGainInverse{1.0f, 1.0f, 1.0f, 1.0f};
    dsp::SmootherLPF mBus1Smoother{kBusVolumeTime};
    dsp::SmootherLPF mBus2Smoother{kBusVolumeTime};
    std::array<std::vector<float*>, kSlotCount> mSlotInputs;
    uint8_t mType2AltWiring;
};

extern template class FX9Container<1, 1>;

} // namespace Orvanta::Processor

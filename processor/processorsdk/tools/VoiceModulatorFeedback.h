#pragma once
// The editor's view of the voice modulators: per modulator slot running the
// voice modulator, the largest feedback value among the sounding voices on
// each of its eight lanes, written to eight consecutive parameters of the
// owner (slot s from firstFeedbackId + 8 s). Other slots keep their values.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Orvanta::Processor
{

inline constexpr uint32_t kVoiceModulatorLanes = 8;

// feedbackOfVoice(voice) -> float is the voice's current feedback value.
template <typename SlotsManager, typename Owner, typename VoiceFeedback>
void UpdateVoiceModulatorFeedback(SlotsManager& slots, const std::vector<uint32_t>& soundingVoices, Owner& owner,
                                  uint32_t firstFeedbackId, VoiceFeedback&& feedbackOfVoice)
{
    using Slot = typename SlotsManager::Slot;
    for (uint32_t s = 0; s < SlotsManager::kSlotCount; ++s)
    {
        auto& slot = slots.GetSlot(s);
        if (slot.GetType() != Slot::kVoiceModulatorType)
            continue;
        const auto& modulator = slot.GetVoiceModulator();
        std::array<float, kVoiceModulatorLanes> values{};
        for (const uint32_t voice : soundingVoices)
        {
            const uint32_t lane = modulator.GetAssignment(voice);
            if (lane < kVoiceModulatorLanes)
                values[lane] = std::max(values[lane], static_cast<float>(feedbackOfVoice(voice)));
        }
        for (uint32_t lane = 0; lane < kVoiceModulatorLanes; ++lane)
            owner.SetParameter(firstFeedbackId + kVoiceModulatorLanes * s + lane, values[lane]);
    }
}

} // namespace Orvanta::Processor

#pragma once
// One user-drawn response curve per MIDI-derived modulation source (wheel,
// keyboard tracking, velocity, release velocity, aftertouch, MPE slide), each
// with an on/off switch. The owner evaluates the curves when a source value
// arrives; the curves hold no audio.

#include "dsp/ModuleContainer.h"
#include "engine/FunctionTool.h"
#include "engine/RepeatedModuleContainer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

using RemapCurve = FunctionTool<4, 1>;

template <uint32_t CurveCount, uint32_t Channels>
class MidiRemapCurves : public RepeatedModuleContainer<RemapCurve, CurveCount>
{
    static_assert(Channels == 1, "one curve per source");
    using Container = RepeatedModuleContainer<RemapCurve, CurveCount>;

public:
    static constexpr uint32_t kCurveCount = CurveCount;
    static constexpr uint32_t kParameterCount = Container::kChildParameterCount + CurveCount;
    static constexpr uint32_t kNoCurve = UINT32_MAX;

    // Remap slots as the owner addresses them.
    enum Slot : uint32_t
    {
        kModulationWheel = 0,
        kVelocity = 1,
        kReleaseVelocity = 2,
        kKeyboardTracking = 3,
        kAftertouch = 4,
        kMpeSlide = 5,
    };

    // Curve k is named names[k] and serves remap slot slots[k] (slots past
    // the last are left without a curve).
    MidiRemapCurves(const std::array<std::string, CurveCount>& names,
                    const std::array<uint32_t, CurveCount>& slots)
        : MidiRemapCurves(names, slots, std::make_index_sequence<CurveCount>{})
    {
    }

    // The product's six curves.
    MidiRemapCurves()
        requires(CurveCount == 6)
        : MidiRemapCurves({"Modulation Wheel", "Keyboard Tracking", "Velocity", "Release Velocity", "Aftertouch",
                           "MPE Slide"},
                          {kModulationWheel, kKeyboardTracking, kVelocity, kReleaseVelocity, kAftertouch, kMpeSlide})
    {
    }

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(dsp::ProcessContext&) override { return true; }

    // Brings each curve up to date with its parameters.
    bool Process(dsp::ProcessContext& context) override
    {
        dsp::ProcessContext none = dsp::MakeChildContext(context, nullptr, 0, nullptr, 0);
        this->ForEachChild([&](dsp::Module& curve) { curve.RunBlock(none); });
        return true;
    }

    // data: a u32 count, then count points of 12 bytes. A block shorter than
    // that, or a curve index past the last, changes nothing and answers false.
    bool SetCurvePoints(uint32_t curve, const uint8_t* data, uint64_t length)
    {
        if (curve >= CurveCount || data == nullptr || length < 4)
            return false;
        uint32_t count = 0;
        std::memcpy(&count, data, sizeof(count));
        if ((length - 4) / sizeof(BreakpointPoint) < count)
            return false;
        std::array<BreakpointPoint, 64> points{};
        const uint32_t kept = std::min<uint32_t>(count, static_cast<uint32_t>(points.size()));
        std::memcpy(points.data(), data + 4, kept * sizeof(BreakpointPoint));
        this->VisitChild(curve, [&](RemapCurve& tool) {
            tool.SetPoints(std::span<const BreakpointPoint>(points.data(), kept));
        });
        return true;
    }

    bool HasCurve(uint32_t slot) const { return slot < CurveCount && mCurveBySlot[slot] != nullptr; }
    bool IsCurveOn(uint32_t slot)
    {
        return HasCurve(slot) && this->GetParameterNormalized(mSwitchBySlot[slot]) > 0.5f;
    }
    // The curve of slot at x; x itself without a curve.
    float ApplyCurve(uint32_t slot, float x)
    {
        return HasCurve(slot) ? mCurveBySlot[slot]->Evaluate(x) : x;
    }

    // --- The sources as the owner derives them ---

    // A value 0..1 through its curve while on; 0 while switched off; unchanged without a curve.
    float RemapValue(uint32_t slot, float x)
    {
        if (!HasCurve(slot))
            return x;
        return IsCurveOn(slot) ? ApplyCurve(slot, x) : 0.0f;
    }
    // The velocity source at a voice start; the raw byte without a curve.
    float VelocitySource(uint8_t velocity)
    {
        return HasCurve(kVelocity) ? RemapValue(kVelocity, velocity / 127.0f) : static_cast<float>(velocity);
    }
    float ReleaseVelocitySource(uint8_t velocity)
    {
        return HasCurve(kReleaseVelocity) ? RemapValue(kReleaseVelocity, velocity / 127.0f)
                                          : static_cast<float>(velocity);
    }
    // The keyboard source: note 60 is the curve's middle, 0 and 120 its ends.
    float KeyboardSource(uint8_t note)
    {
        if (!HasCurve(kKeyboardTracking))
            return static_cast<float>(note);
        const float position = std::clamp((static_cast<float>(note) - mKeyCenter) * mKeyScale, -1.0f, 1.0f);
        return RemapValue(kKeyboardTracking, (position + 1.0f) * 0.5f);
    }
    // The envelopes' velocity passes the curve whether it is switched on or not.
    float EnvelopeVelocity(uint8_t velocity)
    {
        return HasCurve(kVelocity) ? ApplyCurve(kVelocity, velocity / 127.0f) : static_cast<float>(velocity);
    }

    uint32_t GetSwitchId(uint32_t slot) const { return slot < CurveCount ? mSwitchBySlot[slot] : kNoCurve; }
    RemapCurve* GetCurve(uint32_t slot) { return slot < CurveCount ? mCurveBySlot[slot] : nullptr; }

private:
    template <size_t... Index>
    MidiRemapCurves(const std::array<std::string, CurveCount>& names, const std::array<uint32_t, CurveCount>& slots,
                    std::index_sequence<Index...>)
        : Container("", 0, 0, SwitchNames(names), dsp::ChildArguments(names[Index])...)
    {
        mCurveBySlot.fill(nullptr);
        mSwitchBySlot.fill(kNoCurve);
        for (uint32_t k = 0; k < CurveCount; ++k)
        {
            const uint32_t slot = slots[k];
            if (slot >= CurveCount)
                continue;
            this->VisitChild(k, [&](RemapCurve& curve) { mCurveBySlot[slot] = &curve; });
            mSwitchBySlot[slot] = Container::kChildParameterCount + k;
        }
        if (RemapCurve* keyboard = mCurveBySlot[kKeyboardTracking])
            keyboard->SetParameter(BreakpointLayout::kBipolar, 1.0f);
    }

    static std::vector<std::string> SwitchNames(const std::array<std::string, CurveCount>& names)
    {
        std::vector<std::string> switches;
        for (const std::string& name : names)
            switches.push_back(name + "_Off/On");
        return switches;
    }

    std::array<RemapCurve*, CurveCount> mCurveBySlot{};
    std::array<uint32_t, CurveCount> mSwitchBySlot{};
    float mKeyCenter = 60.0f;
    float mKeyScale = 1.0f / 60.0f;
};

} // namespace Orvanta::engine

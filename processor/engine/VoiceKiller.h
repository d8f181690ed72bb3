#pragma once
// The last stage of a voice: passes the audio until asked to fade out, then
// ramps it to silence in 6 ms and keeps it silent. "State" 0 pass, 1 fading
// out (set by the owner), 2 silent (set by the module when the ramp ends).
// Runs in place on the voice's buffers.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <string>

namespace Orvanta::engine
{

class VoiceKiller : public dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 2;
    enum Parameter : uint32_t
    {
        kState = 0,
        kStereo = 1,
    };
    enum State : uint32_t
    {
        kPass = 0,
        kFadingOut = 1,
        kSilent = 2,
    };
    static constexpr float kFadeTime = 0.006f;

    explicit VoiceKiller(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

    float GetFadeGain() const { return mFade.GetCurrent(); }

private:
    dsp::SmootherSRL mFade;
    dsp::AlignedVector<float> mGain;
    bool mStereo = true;
};

} // namespace Orvanta::engine

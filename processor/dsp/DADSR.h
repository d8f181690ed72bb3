#pragma once
// The envelope of the modulator slots: an ADSR with a delay stage before the
// attack and its own gate ("DADSRGate"), an output scale, decay and release
// times that follow the key and the velocity, a velocity-dependent scale and a
// choice of retrigger behaviour. Runs at control rate unless told otherwise.
// Inputs 0..6 as ADSR, 7 delay, 8 scale, 9 key time, 10 velocity time,
// 11 velocity scale.

#include "dsp/ADSR.h"
#include "dsp/AlignedAllocator.h"
#include "dsp/ConstantSignalBuffer.h"
#include "dsp/Smoother.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class DADSR : public ADSR
{
public:
    enum Parameter : uint32_t
    {
        kDADSRGate = kADSRParameterCount,
        kDelayTime,
        kScale,
        kKeyboardOn,
        kKeyboardNote,
        kKeyboardTimeAmount,
        kVelocityOn,
        kVelocityValue,
        kVelocityTimeAmount,
        kVelocityScaleAmount,
        kConfRetrigBehavior,
        kDADSRParameterCount
    };
    static constexpr uint32_t kParameterCount = kDADSRParameterCount;

    enum DelayState : int32_t
    {
        kDelayIdle = 0,
        kDelayRunning = 1,
        kEnvelopeRunning = 2,
    };

    explicit DADSR(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    virtual float DelayIncrement(float time, uint32_t blockLength);

    int32_t GetDelayState() const { return mDelayState; }
    float GetDelayPosition() const { return mDelayPosition; }

private:
    // Re-opens the inner gate: "GateIn" to 0 then to 1.
    void Regate();
    // The context the ADSR part runs with: the key and velocity inputs, or the caller's own.
    ProcessContext InnerContext(const ProcessContext& context);

    int32_t mDelayState = kDelayIdle;
    float mDelayIncrement = 0.0f;
    float mDelayPosition = 0.0f;
    bool mRegatePending = false;
    float mKeyFactor = 0.0f;
    float mVelocityFactor = 0.0f;
    bool mKeyboardOnFlag = false;
    bool mVelocityOnFlag = false;
    float mVelocityScaleFactor = 1.0f;
    int32_t mRetrigBehavior = 0;
    ConstantSignalBuffer mDecayInput;
    ConstantSignalBuffer mReleaseInput;
    std::array<float*, kInputCount> mInputTable{};
    bool mUseInputTable = false;
    SmootherLPF mScaleSmoother;
    SmootherInterpLPF mScaleSmootherPerSample;
    AlignedVector<float> mScaleStorage;
};

} // namespace Orvanta::dsp

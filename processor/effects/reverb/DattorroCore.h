#pragma once
// The plate reverberator of Dattorro's figure-eight design: a predelay, four
// input all-pass diffusers and a tank of two halves (modulated all-pass,
// delay, one-pole damping, all-pass, delay), read by seven taps per channel.
// Every length follows the size control and the sample rate; the two
// modulated all-passes follow two sine LFOs of their own.
//
// Inputs: 0 mono audio; 1 modulation of "Decay"; 2 of "E_Size"; 3 of
// "Predelay"; 4 of "Damping"; 5 an extra size modulation (+1 adds 0.1).
// Outputs: 0 left, 1 right.

#include "dsp/AlignedAllocator.h"
#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/delay/DelayLineBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

class DattorroCore : public UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 14;
    enum Parameter : uint32_t
    {
        kPredelay = 0,
        kInputDiffusion1,
        kInputDiffusion2,
        kDecay,
        kDecayDiffusion1,
        kDecayDiffusion2,
        kDamping,
        kExcursion,
        kModulationFrequency,
        kModulationDetune,
        kSize,
        kSmoothTimeDelay,
        kFreeze,
        kInterpType,
    };
    enum Input : uint32_t
    {
        kInputAudio = 0,
        kInputDecayModulation,
        kInputSizeModulation,
        kInputPredelayModulation,
        kInputDampingModulation,
        kInputExtraSize,
        kInputCount,
    };

    // Lengths are nominal at this rate.
    static constexpr float kNominalRate = 29761.0f;
    static constexpr float kNominalRateFactor = 3.360102e-5f;

    static constexpr uint32_t kAllpassCount = 8;
    static constexpr uint32_t kTankCount = 4;
    static constexpr uint32_t kTapCount = 14;
    static constexpr std::array<float, kAllpassCount> kAllpassLengths{142, 407, 379, 277, 908, 2656, 672, 1800};
    static constexpr std::array<float, kTankCount> kTankLengths{4217, 3163, 4453, 3720};

    // Where each output tap reads, with its sign; left taps first.
    enum class TapSource : uint8_t
    {
        kTank0,
        kTank1,
        kTank2,
        kTank3,
        kAllpass5,
        kAllpass7,
    };
    struct Tap
    {
        TapSource mSource;
        float mPosition;
        float mSign;
    };
    static constexpr std::array<Tap, kTapCount> kTaps{{
        {TapSource::kTank0, 266, 1},
        {TapSource::kTank0, 2974, 1},
        {TapSource::kAllpass5, 1913, -1},
        {TapSource::kTank1, 1996, 1},
        {TapSource::kTank2, 1990, -1},
        {TapSource::kAllpass7, 187, -1},
        {TapSource::kTank3, 1066, -1},
        {TapSource::kTank2, 353, 1},
        {TapSource::kTank2, 3627, 1},
        {TapSource::kAllpass7, 1228, -1},
        {TapSource::kTank3, 2673, 1},
        {TapSource::kTank0, 2111, -1},
        {TapSource::kAllpass5, 335, -1},
        {TapSource::kTank1, 121, -1},
    }};

    explicit DattorroCore(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Current lengths in samples: whole part plus fraction.
    float GetAllpassLength(uint32_t index) const { return mAllpass[index].mLength; }
    float GetTankLength(uint32_t index) const { return static_cast<float>(mTankWhole[index]) + mTankFraction[index]; }
    float GetTapPosition(uint32_t index) const { return static_cast<float>(mTapWhole[index]) + mTapFraction[index]; }
    // Storage of the lines, sized for the largest size and excursion.
    int32_t GetAllpassCapacity(uint32_t index) const { return mAllpass[index].mLine.GetSize(); }
    int32_t GetTankCapacity(uint32_t index) const { return mTank[index].GetSize(); }
    int32_t GetPredelayCapacity() const { return mPredelayLine.GetSize(); }
    float GetRateFactor() const { return mRateFactor; }
    float GetSize() const { return mSize; }
    bool IsFrozen() const { return mFrozen; }
    bool IsSizeMoving() const { return mSizeSmoother.IsMoving(); }
    // The damping pole of the current block.
    float GetDampingPole() const { return mDampingPole; }

private:
    struct Allpass
    {
        DelayLine mLine;
        float mGain = 0.0f;
        int32_t mWhole = 1;
        float mLength = 1.0f;
        float mFraction = 0.0f;
    };

    // Runs one all-pass section at a delay of whole + fraction samples.
    static float RunAllpass(Allpass& section, float x, int32_t whole, float fraction);
    static float ReadAt(const DelayLine& line, int32_t whole, float fraction);
    void UpdateLengths();
    // One tank half (0: A, 1: B) for one sample: modulated all-pass, delay,
    // damping, all-pass, delay.
    void RunTankHalf(uint32_t half, float x, float lfo, bool moving, float pole);
    float ReadTap(uint32_t tap, bool interpolated) const;

    // The settled-size block: each stage runs over runs of samples short
    // enough that no read within a run needs a value the run writes later.
    // Returns 0 when the current lengths allow no such run.
    uint32_t GetSettledRunLimit() const;
    void ProcessSettled(uint32_t n, float pole, float* left, float* right);
    // A fixed-length all-pass over count samples in place.
    void RunAllpassBlock(Allpass& section, float* x, uint32_t count);
    // The modulated all-pass of a tank half over count samples in place.
    void RunModulatedBlock(Allpass& section, float* x, const float* lfo, uint32_t count);
    // One tank half over a run, its feed already in mRunFeed.
    void RunTankHalfBlock(uint32_t half, const float* x, const float* decay, const float* lfo, float pole,
                          uint32_t run);
    const DelayLine& GetTapLine(uint32_t tap) const;

    std::array<float, 2> mDampingMemory{};
    DelayLine mPredelayLine;
    std::array<DelayLine, kTankCount> mTank;
    std::array<Allpass, kAllpassCount> mAllpass;
    std::array<int32_t, kTankCount> mTankWhole{};
    std::array<float, kTankCount> mTankFraction{};
    std::array<int32_t, kTapCount> mTapWhole{};
    std::array<float, kTapCount> mTapFraction{};
    float mSampleRate = kNominalRate;
    float mRateFactor = 1.0f;
    std::array<float, 4> mExcursionLanes{16.0f, 16.0f, 16.0f, 16.0f};
    bool mFrozen = false;
    float mSize = 1.0f;
    float mLfoIncrement[2] = {};
    float mLfoPhase[2] = {};
    float mLastLfo[2] = {};
    float mDampingPole = 0.0f;
    SmootherLPF mPredelaySmoother{0.5};
    SmootherLPF mDecaySmoother{0.05};
    SmootherInterpLPF mSizeSmoother;
    SmootherInterpLPF mExcursionSmoother;

    AlignedVector<float> mScratch;
    float* mDecayBlock = nullptr;
    float* mPredelayBlock = nullptr;
    float* mLfoBlock[2] = {};
    float* mPhaseBlock[2] = {};
    float* mZeroBlock = nullptr;
    float* mPredelayed = nullptr;
    float* mExcursionBlock = nullptr;
    float* mRunInput = nullptr;
    float* mRunDelayed = nullptr;
    float* mRunFeed = nullptr;
    float* mRunTemp = nullptr;
    // Linear copy of a modulated all-pass's reach over one run.
    AlignedVector<float> mWindow;
    std::vector<int32_t> mWholes;
    // GetSettledRunLimit for the current lengths and line sizes.
    uint32_t mRunLimit = 0;
    bool mRunLimitValid = false;
    uint32_t mBlockSize = 0;
    float mSmallestSize = 0.1f;
    float mLargestSize = 1.9f;
    bool mExcursionSettled = false;
};

} // namespace Orvanta::dsp

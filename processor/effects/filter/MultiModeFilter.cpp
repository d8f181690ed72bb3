#include "effects/filter/MultiModeFilter.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "effects/filter/SoftSaturate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

using MultiModeFilterTopology = MultiModeFilter::Topology;

constexpr float kLowestCutoff = 20.0f;
constexpr float kHighestCutoff = 20000.0f;
// Keeps tan() of the pre-warp finite when a rate below 40 kHz puts the top
// of the cutoff range above Nyquist.
constexpr float kHighestCutoffShareOfRate = 0.49f;

struct ModeShape
{
    MultiModeFilterTopology mTopology;
    uint32_t mStages;
    float mInputGain;
};

constexpr std::array<ModeShape, MultiModeFilter::kModeCount> kModeShapes{{
    {MultiModeFilter::kOnePole, 1, 1.0f},       // 0 low-pass
    {MultiModeFilter::kStateVariable, 1, 1.0f}, // 1-3 low-pass
    {MultiModeFilter::kStateVariable, 2, 1.0f},
    {MultiModeFilter::kStateVariable, 3, 1.0f},
    {MultiModeFilter::kOnePole, 1, 1.0f},       // 4 high-pass
    {MultiModeFilter::kStateVariable, 1, 1.0f}, // 5-7 high-pass
    {MultiModeFilter::kStateVariable, 2, 1.0f},
    {MultiModeFilter::kStateVariable, 3, 1.0f},
    {MultiModeFilter::kOnePole, 2, 1.0f},        // 8 band-pass of two sections
    {MultiModeFilter::kStateVariable, 1, 2.0f},  // 9-11 band-pass
    {MultiModeFilter::kStateVariable, 2, 4.0f},
    {MultiModeFilter::kStateVariable, 3, 10.0f},
    {MultiModeFilter::kStateVariable, 1, 1.0f}, // 12-14 all-pass
    {MultiModeFilter::kStateVariable, 2, 1.0f},
    {MultiModeFilter::kStateVariable, 3, 1.0f},
    {MultiModeFilter::kStateVariable, 1, 1.0f}, // 15-17 notch
    {MultiModeFilter::kStateVariable, 2, 1.0f},
    {MultiModeFilter::kStateVariable, 3, 1.0f},
    {MultiModeFilter::kStateVariable, 1, 1.0f}, // 18 bell
    {MultiModeFilter::kComb, 1, 1.0f},          // 19 feedback comb
    {MultiModeFilter::kComb, 1, 1.0f},          // 20 feed-forward comb
}};

bool IsLowPass(int32_t mode) { return mode >= 1 && mode <= 3; }
bool IsHighPass(int32_t mode) { return mode >= 5 && mode <= 7; }
bool IsBandPass(int32_t mode) { return mode >= 9 && mode <= 11; }
bool IsAllPass(int32_t mode) { return mode >= 12 && mode <= 14; }
bool IsNotch(int32_t mode) { return mode >= 15 && mode <= 17; }
constexpr int32_t kBellMode = 18;
constexpr int32_t kFeedbackCombMode = 19;
constexpr int32_t kFeedForwardCombMode = 20;

bool TakesBassCompensation(int32_t mode)
{
    return IsLowPass(mode) || IsHighPass(mode) || IsBandPass(mode) || mode == kFeedbackCombMode ||
           mode == kFeedForwardCombMode;
}

// Level compensation against resonance, in dB at the Q breakpoints, by stage count.
constexpr std::array<float, 6> kCompensationQ{0.5f, 1.25f, 2.5f, 5.0f, 10.0f, 15.0f};
constexpr std::array<std::array<float, 6>, 3> kPassCompensationDb{{
    {0.0f, -1.0f, -2.0f, -3.0f, -5.0f, -6.0f},
    {0.0f, -1.5f, -3.0f, -11.0f, -22.0f, -28.0f},
    {0.0f, -3.0f, -10.0f, -22.0f, -36.0f, -48.0f},
}};
constexpr std::array<std::array<float, 6>, 3> kBandPassCompensationDb{{
    {6.0f, 4.0f, 2.0f, -2.0f, -6.0f, -8.0f},
    {12.0f, 6.0f, 0.0f, -12.0f, -22.0f, -24.0f},
    {20.0f, 10.0f, -3.0f, -18.0f, -36.0f, -48.0f},
}};

// Input level of the saturating bass-compensation path, in dB, by 2Q - 1.
constexpr std::array<float, 31> kBassCompensationDb{
    -31.0f,     -23.72727f, -16.45455f, -14.02865f, -12.81447f, -11.60029f, -10.38611f, -9.67724f,
    -9.20398f,  -8.73071f,  -8.25745f,  -7.86912f,  -7.58209f,  -7.29506f,  -7.00804f,  -6.72101f,
    -6.43398f,  -6.14696f,  -6.0f,      -6.0f,      -6.0f,      -6.0f,      -6.0f,      -6.0f,
    -6.0f,      -6.0f,      -6.0f,      -6.0f,      -6.0f,      -6.0f,      -6.0f};

float DecibelsToGain(float decibels)
{
    return std::pow(10.0f, 0.05f * decibels);
}

float ClampUnit(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(MultiModeFilter::kParameterCount);
    parameters.emplace_back("Stereo");
    parameters.emplace_back("Mode", MultiModeFilter::kModeCount, 0.0f, 1.0f);
    parameters.emplace_back("Freq", MappingTools::kExponentialMapping, kLowestCutoff, kHighestCutoff, 6.0f);
    parameters.emplace_back("CombFreq", MappingTools::kExponentialMapping, 20.0f, 2000.0f, 6.0f);
    parameters.emplace_back("Q", MappingTools::kExponentialMapping, 0.5f, 15.0f, 5.0f);
    parameters.emplace_back("Gain", MappingTools::kLinearMapping, -15.0f, 15.0f, 0.0f);
    parameters.emplace_back("FMAmount");
    parameters.emplace_back("ConfBypassOnOpen");
    parameters.emplace_back("ConfFadeOnModeChange");
    parameters.emplace_back("ConfGainCompensationOn");
    parameters.emplace_back("BassComp");
    parameters.emplace_back("ConfFMAudioRate", 2, 0.0f, 1.0f);

    parameters[MultiModeFilter::kMode].StoreMapped(1.0f);
    parameters[MultiModeFilter::kFreq].StoreMapped(kHighestCutoff);
    parameters[MultiModeFilter::kCombFreq].StoreMapped(2000.0f);
    parameters[MultiModeFilter::kQ].StoreMapped(0.70710677f);
    parameters[MultiModeFilter::kGain].StoreMapped(0.0f);
    parameters[MultiModeFilter::kConfGainCompensationOn].StoreMapped(1.0f);
    return parameters;
}

// The buffer of an input, or null when the context does not carry it.
const float* InputOf(const ProcessContext& context, uint32_t index)
{
    return GetInputBuffer(context, index);
}

} // namespace

MultiModeFilter::MultiModeFilter(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, MakeParameters())
{
    // Until an owner restricts it, every response is offered at its own number.
    mModeList.resize(kModeCount);
    for (uint32_t mode = 0; mode < kModeCount; ++mode)
    {
        mModeList[mode] = mode;
        mModePositions[mode] = static_cast<float>(mode);
    }
    mGainCompSmoother.mTime = 0.01;
    mBassGainSmoother.mTime = 0.01;
    mGainCompSmoother.Reset(1.0f);
    mBassGainSmoother.Reset(1.0f);
    mBellGainSmoother.Reset(1.0f);
}

void MultiModeFilter::SetModeList(std::span<const uint32_t> modes)
{
    if (mPrepared)
        return;
    mModeList.clear();
    for (const uint32_t mode : modes)
        if (mode < kModeCount)
            mModeList.push_back(mode);
    if (mModeList.empty())
    {
        for (uint32_t mode = 0; mode < kModeCount; ++mode)
            mModeList.push_back(mode);
    }
    ConfigureSteppedParameter(kMode, static_cast<uint32_t>(mModeList.size()), 0.0f, 1.0f);
    mModePositions.fill(-1.0f);
    for (size_t position = 0; position < mModeList.size(); ++position)
        mModePositions[mModeList[position]] = static_cast<float>(position);
}

void MultiModeFilter::SelectModeNumber(uint32_t mode)
{
    SetParameterMapped(kMode, std::max(GetModePosition(mode), 0.0f));
}

void MultiModeFilter::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mBlockSize = blockSize;
    mInvBlockSize = blockSize > 0 ? 1.0f / static_cast<float>(blockSize) : 1.0f;

    const size_t length = RoundUpToFour(std::max(blockSize, 1u));
    mScratch.assign(4 * length, 0.0f);
    mCombDelay = mScratch.data();
    mGainComp = mCombDelay + length;
    mBassGain = mGainComp + length;
    mCutoffs = mBassGain + length;

    const bool hasComb = std::any_of(mModeList.begin(), mModeList.end(), [](uint32_t mode) {
        return mode == kFeedbackCombMode || mode == kFeedForwardCombMode;
    });
    if (hasComb)
    {
        for (DelayLine& line : mCombLines)
        {
            line.SetSize(static_cast<int32_t>(sampleRate / 20.0f) + 5);
            line.Reset();
        }
    }

    mMinCutoff = mParameters[kFreq].mMin;
    mMaxCutoff = mParameters[kFreq].mMax;

    for (SmootherLPF* smoother : {&mCutoffSmoother, &mBellGainSmoother, &mQSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = std::max(blockSize, 1u);
        smoother->UpdateStep();
    }
    mFadeStep = 1.0f / (static_cast<float>(kFadeBlocks) * static_cast<float>(blockSize) - 1.0f);

    mCombDelaySmoother.mRange = sampleRate / 20.0f - sampleRate / 2000.0f;
    mCombDelaySmoother.mSampleRate = sampleRate;
    mCombDelaySmoother.mStepsPerCall = 1;
    mCombDelaySmoother.UpdateStep();

    for (SmootherInterpLPF* smoother : {&mGainCompSmoother, &mBassGainSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->SetInterpolationSteps(blockSize);
        smoother->UpdateStep();
    }

    mPrepared = true;
    mFMAudioRate = mParameters[kConfFMAudioRate].GetMappedValue() > 0.5f;
}

void MultiModeFilter::ResetState(bool)
{
    mGainCompensationOn = mParameters[kConfGainCompensationOn].GetMappedValue() > 0.5f;
    mFadeState = kFadeIdle;
    mFadeCounter = 0;
}

void MultiModeFilter::ApplyMode()
{
    const size_t last = mModeList.size() - 1;
    const float value = mParameters[kMode].GetMappedValue();
    const size_t position = value > 0.0f ? std::min(static_cast<size_t>(value), last) : 0;
    mMode = static_cast<int32_t>(mModeList[position]);
    const ModeShape& shape = kModeShapes[static_cast<size_t>(mMode)];
    mTopology = shape.mTopology;
    mStages = shape.mStages;
    mInputGain = shape.mInputGain;
    mBassCompSwitch = mParameters[kBassComp].GetMappedValue() > 0.5f;
    mBassCompActive = mBassCompSwitch && TakesBassCompensation(mMode);
}

void MultiModeFilter::ReadTargets(const ProcessContext& context)
{
    mTargets.mQ = mParameters[kQ].GetModulatedValue(context, kInputQModulation);
    float combAmount = mParameters[kQ].GetNormalizedValue();
    const float* qModulation = InputOf(context, kInputQModulation);
    if (IsActiveModulation(qModulation))
        combAmount = ClampUnit(combAmount + qModulation[0]);
    mTargets.mCombAmount = combAmount;
    mTargets.mCutoff = mParameters[kFreq].GetModulatedValue(context, kInputFreqModulation);
    mTargets.mBellGain = DecibelsToGain(mParameters[kGain].GetModulatedValue(context, kInputGainModulation));
    mTargets.mCombDelay = mSampleRate / mParameters[kCombFreq].GetModulatedValue(context, kInputFreqModulation);
}

void MultiModeFilter::JumpSmoothers()
{
    mCutoffSmoother.Reset(mTargets.mCutoff);
    mCutoff = mTargets.mCutoff;
    mQSmoother.Reset(mTargets.mQ);
    mQ = mTargets.mQ;
    mInvQ = 1.0f / mQ;
    mBellGainSmoother.Reset(mTargets.mBellGain);
    mBellGain = mTargets.mBellGain;
    mCombAmount = mTargets.mCombAmount;
    mCombGain = 0.99f * mCombAmount;
    mCombDelaySmoother.Reset(mTargets.mCombDelay);
    mGainCompSmoother.Reset(GainCompensationTarget());
    mBassGainSmoother.Reset(BassCompensationTarget());
    mJumpCoefficients = true;
}

void MultiModeFilter::ClearMemories()
{
    switch (mTopology)
    {
    case kOnePole:
        for (OnePoleSection& section : mOnePole)
            section.mState[0] = section.mState[1] = 0.0f;
        break;
    case kStateVariable:
        for (uint32_t stage = 0; stage < 3; ++stage)
            for (uint32_t channel = 0; channel < 2; ++channel)
                mS1[stage][channel] = mS2[stage][channel] = 0.0f;
        break;
    default:
        mCombDelaySmoother.Reset(mSampleRate / mParameters[kCombFreq].GetMappedValue());
        for (DelayLine& line : mCombLines)
            line.Reset();
        break;
    }
}

// Whether a change of "Mode" (or of "BassComp") is applied in this block;
// starts or advances the fade that holds it back.
bool MultiModeFilter::DecideModeChange()
{
    const bool modeChanged = IsParameterChanged(kMode);
    const bool bassSwitch = mParameters[kBassComp].GetMappedValue() > 0.5f;
    const bool settled = mFadeState == kFadeIdle && mFadeCounter == 0;

    bool apply = !mFadeOn && modeChanged;
    bool wantsFade = bassSwitch != mBassCompSwitch && (IsParameterChanged(kBassComp) || settled);
    if (mFadeOn)
    {
        const size_t last = mModeList.size() - 1;
        const float value = mParameters[kMode].GetMappedValue();
        const size_t position = value > 0.0f ? std::min(static_cast<size_t>(value), last) : 0;
        const bool entryDiffers = static_cast<int32_t>(mModeList[position]) != mMode;
        wantsFade = wantsFade || modeChanged || (settled && entryDiffers);
    }
    if (wantsFade && mFadeState == kFadeIdle)
    {
        // A fade runs its 25 blocks from the first one.
        mFadeState = kFadingOut;
        mFadeCounter = 0;
    }
    if (mFadeState == kFadingIn && mFadeCounter == 0)
        apply = true;
    return apply;
}

bool MultiModeFilter::UpdateParameters(ProcessContext& context)
{
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);

    if (IsParameterChanged(kConfBypassOnOpen))
        mBypassOnOpen = mParameters[kConfBypassOnOpen].GetMappedValue() > 0.5f;
    if (IsParameterChanged(kConfGainCompensationOn))
        mGainCompensationOn = mParameters[kConfGainCompensationOn].GetMappedValue() > 0.5f;
    if (IsParameterChanged(kConfFadeOnModeChange))
        mFadeOn = mParameters[kConfFadeOnModeChange].GetMappedValue() > 0.5f;
    if (IsParameterChanged(kStereo))
        mStereo = mParameters[kStereo].GetNormalizedValue() > 0.5f;

    if (IsFirstBlock() || DecideModeChange())
    {
        ApplyMode();
        ReadTargets(context);
        JumpSmoothers();
        ClearMemories();
    }

    if (IsParameterChanged(kConfFMAudioRate))
        mFMAudioRate = mParameters[kConfFMAudioRate].GetMappedValue() > 0.5f;

    const float* fm = InputOf(context, kInputFM);
    if (mTopology != kComb)
    {
        mFMAmount = mParameters[kFMAmount].GetModulatedValue(context, kInputFMAmountModulation);
        const float base = mParameters[kFreq].GetModulatedValue(context, kInputFreqModulation);
        float target = base;
        if (!mFMAudioRate && mFMAmount > 0.0f && fm != nullptr)
            target = std::clamp(base * std::exp2(10.0f * mFMAmount * fm[0]), kLowestCutoff, kHighestCutoff);
        mCutoffSmoother.SetTarget(target);
        mCutoff = mCutoffSmoother.Next();
        if (mTopology == kStateVariable)
        {
            mQSmoother.SetTarget(mParameters[kQ].GetModulatedValue(context, kInputQModulation));
            mQ = mQSmoother.Next();
            mInvQ = 1.0f / mQ;
            if (mMode == kBellMode)
            {
                mBellGainSmoother.SetTarget(
                    DecibelsToGain(mParameters[kGain].GetModulatedValue(context, kInputGainModulation)));
                mBellGain = mBellGainSmoother.Next();
            }
        }
    }
    else
    {
        mCombDelaySmoother.SetTarget(mSampleRate /
                                     mParameters[kCombFreq].GetModulatedValue(context, kInputFreqModulation));
        mCombDelaySmoother.Process(mCombDelay, frames);
        float combAmount = mParameters[kQ].GetNormalizedValue();
        const float* qModulation = InputOf(context, kInputQModulation);
        if (IsActiveModulation(qModulation))
            combAmount = ClampUnit(combAmount + qModulation[0]);
        mCombAmount = combAmount;
    }

    if (mTopology == kComb || mFMAmount <= 0.0f || !mFMAudioRate)
    {
        mPerSampleCoefficients = false;
        UpdateCoefficients(mCutoff);
    }
    else
    {
        mPerSampleCoefficients = true;
        const float scale = 10.0f * mFMAmount;
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float modulation = fm != nullptr ? fm[i] : 0.0f;
            mCutoffs[i] = std::clamp(mCutoff * std::exp2(scale * modulation), kLowestCutoff, kHighestCutoff);
        }
    }

    mGainCompSmoother.SetTarget(GainCompensationTarget());
    mGainCompSmoother.Process(mGainComp, frames);

    if (mBypassOnOpen)
    {
        const bool open = (mCutoff >= mMaxCutoff && mMode >= 0 && mMode <= 3) ||
                          (mCutoff <= mMinCutoff && mMode >= 4 && mMode <= 7);
        const bool bypassed = !IsActiveModulation(InputOf(context, kInputFreqModulation)) && open;
        if (mBypassed && !bypassed)
            ClearMemories();
        mBypassed = bypassed;
    }
    else if (mBypassed)
    {
        mBypassed = false;
        ClearMemories();
    }

    if (mBassCompActive)
    {
        mBassGainSmoother.SetTarget(BassCompensationTarget());
        mBassGainSmoother.Process(mBassGain, frames);
    }
    return true;
}

float MultiModeFilter::Warp(float w)
{
    if (w != mWarpedW)
    {
        mWarpedW = w;
        mWarpedG = std::tan(w);
    }
    return mWarpedG;
}

void MultiModeFilter::UpdateCoefficients(float cutoff)
{
    const float limited = std::min(cutoff, kHighestCutoffShareOfRate * mSampleRate);
    const float w = std::numbers::pi_v<float> * limited * mInvSampleRate;
    switch (mTopology)
    {
    case kOnePole:
    {
        if (mMode == 4)
        {
            // No pre-warp here.
            const float b0 = 1.0f / (1.0f + w);
            mOnePole[0].mB0 = b0;
            mOnePole[0].mB1 = -b0;
            mOnePole[0].mA1 = (w - 1.0f) / (w + 1.0f);
            break;
        }
        const float g = Warp(w);
        const float b = g / (1.0f + g);
        mOnePole[0].mB0 = b;
        mOnePole[0].mB1 = b;
        mOnePole[0].mA1 = (g - 1.0f) / (g + 1.0f);
        if (mMode == 8)
        {
            const float b0 = 1.0f / (1.0f + w);
            mOnePole[1].mB0 = b0;
            mOnePole[1].mB1 = -b0;
            mOnePole[1].mA1 = (w - 1.0f) / (2.0f * (w + 1.0f));
        }
        break;
    }
    case kStateVariable:
    {
        const float g = Warp(w);
        const float k = mInvQ;
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        float m1 = 0.0f;
        if (IsLowPass(mMode))
        {
            mM0 = 0.0f;
            m1 = 0.0f;
            mM2 = 1.0f;
        }
        else if (IsHighPass(mMode))
        {
            mM0 = 1.0f;
            m1 = -k;
            mM2 = -1.0f;
        }
        else if (IsBandPass(mMode))
        {
            mM0 = 0.0f;
            m1 = 1.0f;
            mM2 = 0.0f;
        }
        else if (IsAllPass(mMode))
        {
            mM0 = 1.0f;
            m1 = -2.0f * k;
            mM2 = 0.0f;
        }
        else if (IsNotch(mMode))
        {
            mM0 = 1.0f;
            m1 = -k;
            mM2 = 0.0f;
        }
        else
        {
            mM0 = 1.0f;
            m1 = (mBellGain - 1.0f) * k;
            mM2 = 0.0f;
        }
        if (mJumpCoefficients)
        {
            mA1Target = a1;
            mA2Target = a2;
            mA3Target = a3;
            mM1Target = m1;
            mA1Step = mA2Step = mA3Step = mM1Step = 0.0f;
            // The per-sample increments are added before each sample's stages.
            mA1 = a1;
            mA2 = a2;
            mA3 = a3;
            mM1 = m1;
            mJumpCoefficients = false;
            break;
        }
        mA1 = mA1Target;
        mA2 = mA2Target;
        mA3 = mA3Target;
        mM1 = mM1Target;
        mA1Step = (a1 - mA1Target) * mInvBlockSize;
        mA2Step = (a2 - mA2Target) * mInvBlockSize;
        mA3Step = (a3 - mA3Target) * mInvBlockSize;
        mM1Step = (m1 - mM1Target) * mInvBlockSize;
        mA1Target = a1;
        mA2Target = a2;
        mA3Target = a3;
        mM1Target = m1;
        break;
    }
    default:
        mCombGain = 0.99f * mCombAmount;
        break;
    }
    mJumpCoefficients = false;
}

float MultiModeFilter::GainCompensationTarget() const
{
    if (!mGainCompensationOn || mTopology == kOnePole || (mMode >= 12 && mMode <= 18) ||
        mMode == kFeedForwardCombMode)
        return 1.0f;
    if (mBassCompSwitch && mMode != kFeedbackCombMode)
        return 1.0f;
    if (mMode == kFeedbackCombMode)
    {
        const float c = mCombGain;
        return 1.00086f - 0.5438554f * c + 1.296221f * c * c - 1.560468f * c * c * c;
    }
    if (!IsLowPass(mMode) && !IsHighPass(mMode) && !IsBandPass(mMode))
        return 1.0f;
    const auto& table = IsBandPass(mMode) ? kBandPassCompensationDb[mStages - 1] : kPassCompensationDb[mStages - 1];
    const float q = std::clamp(mQ, kCompensationQ.front(), kCompensationQ.back());
    size_t segment = 1;
    if (q > kCompensationQ[1])
    {
        segment = 2;
        while (segment < 5 && q > kCompensationQ[segment])
            ++segment;
    }
    const float q0 = kCompensationQ[segment - 1];
    const float q1 = kCompensationQ[segment];
    const float decibels = table[segment - 1] + (table[segment] - table[segment - 1]) * (q - q0) / (q1 - q0);
    return DecibelsToGain(decibels);
}

float MultiModeFilter::BassCompensationTarget() const
{
    const float x = std::clamp(2.0f * mQ - 1.0f, 0.0f, 30.0f);
    const size_t i = std::min(static_cast<size_t>(x), kBassCompensationDb.size() - 2);
    const float decibels = kBassCompensationDb[i] +
                           (kBassCompensationDb[i + 1] - kBassCompensationDb[i]) * (x - static_cast<float>(i));
    return DecibelsToGain(decibels);
}

bool MultiModeFilter::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    if (!mPrepared || n > mBlockSize)
        return false;
    const float* in[2] = {InputOf(context, kInputLeft), InputOf(context, kInputRight)};
    float* out[2] = {context.mNumOutputs > 0 && context.mOutputs ? context.mOutputs[0] : nullptr,
                     context.mNumOutputs > 1 && context.mOutputs ? context.mOutputs[1] : nullptr};
    if (in[0] == nullptr || out[0] == nullptr)
        return false;
    const uint32_t channels = mStereo && in[1] != nullptr && out[1] != nullptr ? 2 : 1;

    if (mBypassed)
    {
        for (uint32_t channel = 0; channel < channels; ++channel)
            if (out[channel] != in[channel])
                std::copy(in[channel], in[channel] + n, out[channel]);
        return true;
    }

    switch (mTopology)
    {
    case kOnePole:
        ProcessOnePole(in, out, channels, n);
        break;
    case kStateVariable:
        ProcessStateVariable(in, out, channels, n);
        break;
    default:
        ProcessComb(in, out, channels, n);
        break;
    }
    ApplyFade(out, channels, n);
    return true;
}

void MultiModeFilter::ProcessOnePole(const float* const* in, float* const* out, uint32_t channels, uint32_t n)
{
    const bool twoSections = mMode == 8;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mPerSampleCoefficients)
            UpdateCoefficients(mCutoffs[i]);
        for (uint32_t c = 0; c < channels; ++c)
        {
            OnePoleSection& first = mOnePole[0];
            const float x = in[c][i];
            float y = first.mB0 * x + first.mState[c];
            first.mState[c] = first.mB1 * x - first.mA1 * y;
            if (twoSections)
            {
                OnePoleSection& second = mOnePole[1];
                const float x2 = 2.0f * y;
                y = second.mB0 * x2 + second.mState[c];
                second.mState[c] = second.mB1 * x2 - second.mA1 * y;
            }
            out[c][i] = y;
        }
    }
}

void MultiModeFilter::ProcessStateVariable(const float* const* in, float* const* out, uint32_t channels, uint32_t n)
{
    const uint32_t stages = mStages;
    const bool saturate = mBassCompActive;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (mPerSampleCoefficients)
            UpdateCoefficients(mCutoffs[i]);
        mA1 += mA1Step;
        mA2 += mA2Step;
        mA3 += mA3Step;
        mM1 += mM1Step;
        for (uint32_t c = 0; c < channels; ++c)
        {
            float x = in[c][i];
            if (saturate)
                x *= mBassGain[i] * mInputGain;
            for (uint32_t s = 0; s < stages; ++s)
            {
                float& s1 = mS1[s][c];
                float& s2 = mS2[s][c];
                const float t = x - s2;
                const float band = mA1 * s1 + mA2 * t;
                const float low = s2 + mA2 * s1 + mA3 * t;
                s1 = 2.0f * band - s1;
                s2 = 2.0f * low - s2;
                if (saturate)
                {
                    s1 = SoftSaturate(s1);
                    s2 = SoftSaturate(s2);
                }
                x = mM0 * x + mM1 * band + mM2 * low;
            }
            out[c][i] = saturate ? x * mGainComp[i] / mBassGain[i] : x * mGainComp[i];
        }
    }
}

void MultiModeFilter::ProcessComb(const float* const* in, float* const* out, uint32_t channels, uint32_t n)
{
    const float gain = mCombGain;
    for (uint32_t c = 0; c < channels; ++c)
    {
        DelayLine& line = mCombLines[c];
        if (line.GetSize() <= 0)
        {
            if (out[c] != in[c])
                std::copy(in[c], in[c] + n, out[c]);
            continue;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            const float x = in[c][i];
            const float r = line.Tap(static_cast<int32_t>(mCombDelay[i]));
            if (mMode == kFeedbackCombMode)
            {
                const float e = r * gain + x;
                line.Write(e);
                out[c][i] = e * mGainComp[i];
            }
            else
            {
                line.Write(x);
                out[c][i] = r * gain + x;
            }
        }
    }
}

void MultiModeFilter::ApplyFade(float* const* out, uint32_t channels, uint32_t n)
{
    if (mFadeState == kFadeIdle)
    {
        mFadeCounter = 1;
        return;
    }
    const float offset = static_cast<float>(n) * static_cast<float>(mFadeCounter);
    for (uint32_t c = 0; c < channels; ++c)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            const float ramp = (static_cast<float>(j) + offset) * mFadeStep;
            out[c][j] *= mFadeState == kFadingOut ? 1.0f - ramp : ramp;
        }
    }
    if (++mFadeCounter >= kFadeBlocks)
    {
        mFadeCounter = 0;
        mFadeState = mFadeState == kFadingOut ? kFadingIn : kFadeIdle;
    }
}

} // namespace Orvanta::dsp

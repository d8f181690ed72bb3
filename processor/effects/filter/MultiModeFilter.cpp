#include "effects/filter/MultiModeFilter.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/RationalTangent.h"
#include "dsp/ScratchBuffers.h"
#include "effects/filter/SoftSaturate.h"
#include "simd/Block.h"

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
    mScratch.assign(8 * length, 0.0f);
    mCombDelay = mScratch.data();
    mGainComp = mCombDelay + length;
    mBassGain = mGainComp + length;
    mCutoffs = mBassGain + length;
    mSampleA1 = mCutoffs + length;
    mSampleA2 = mSampleA1 + length;
    mSampleA3 = mSampleA2 + length;
    mSampleM1 = mSampleA3 + length;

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
        // A repeated modulation value repeats its cutoff; a cutoff at a limit
        // modulated further out stays at that limit (2^x is 1 or more for x >= 0).
        const float cutoff = mCutoff;
        const bool atTop = cutoff >= kHighestCutoff;
        const bool atBottom = cutoff <= kLowestCutoff;
        float lastModulation = 0.0f;
        float lastCutoff = std::clamp(cutoff * std::exp2(scale * lastModulation), kLowestCutoff, kHighestCutoff);
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float modulation = fm != nullptr ? fm[i] : 0.0f;
            if (modulation == lastModulation)
            {
                mCutoffs[i] = lastCutoff;
                continue;
            }
            lastModulation = modulation;
            const float exponent = scale * modulation;
            if (atTop && exponent >= 0.0f)
                lastCutoff = kHighestCutoff;
            else if (atBottom && exponent <= 0.0f)
                lastCutoff = kLowestCutoff;
            else
                lastCutoff = std::clamp(cutoff * std::exp2(exponent), kLowestCutoff, kHighestCutoff);
            mCutoffs[i] = lastCutoff;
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
        const float m1 = UpdateMix(k);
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
        StepTowardTargets(a1, a2, a3, m1);
        break;
    }
    default:
        mCombGain = 0.99f * mCombAmount;
        break;
    }
    mJumpCoefficients = false;
}

void MultiModeFilter::StepTowardTargets(float a1, float a2, float a3, float m1)
{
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
}

float MultiModeFilter::UpdateMix(float k)
{
    if (IsLowPass(mMode))
    {
        mM0 = 0.0f;
        mM2 = 1.0f;
        return 0.0f;
    }
    if (IsHighPass(mMode))
    {
        mM0 = 1.0f;
        mM2 = -1.0f;
        return -k;
    }
    if (IsBandPass(mMode))
    {
        mM0 = 0.0f;
        mM2 = 0.0f;
        return 1.0f;
    }
    mM0 = 1.0f;
    mM2 = 0.0f;
    if (IsAllPass(mMode))
        return -2.0f * k;
    if (IsNotch(mMode))
        return -k;
    return (mBellGain - 1.0f) * k;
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

void MultiModeFilter::PrepareStateVariableCoefficients(uint32_t n)
{
    if (mPerSampleCoefficients)
    {
        PrepareSampleCoefficients(n);
        return;
    }
    // The block's ramp, accumulated sample by sample.
    float a1 = mA1, a2 = mA2, a3 = mA3, m1 = mM1;
    for (uint32_t i = 0; i < n; ++i)
    {
        a1 += mA1Step;
        a2 += mA2Step;
        a3 += mA3Step;
        m1 += mM1Step;
        mSampleA1[i] = a1;
        mSampleA2[i] = a2;
        mSampleA3[i] = a3;
        mSampleM1[i] = m1;
    }
    mA1 = a1;
    mA2 = a2;
    mA3 = a3;
    mM1 = m1;
}

// Each sample's coefficients start from the previous sample's targets and take
// one ramp increment toward their own, as one coefficient update per sample does.
void MultiModeFilter::PrepareSampleCoefficients(uint32_t n)
{
    if (n == 0)
        return;
    using simd::native_float4;
    const float k = mInvQ;
    const float m1 = UpdateMix(k);
    const float limit = kHighestCutoffShareOfRate * mSampleRate;
    const float invRate = mInvSampleRate;
    const float invBlock = mInvBlockSize;

    // A cutoff held over the block (FM by a constant signal) needs one tangent.
    const float first = mCutoffs[0];
    uint32_t held = 1;
    while (held < n && mCutoffs[held] == first)
        ++held;
    const bool steady = held == n;

    const auto targetsOf = [&](float cutoff, float& a1, float& a2, float& a3) {
        const float w = std::numbers::pi_v<float> * std::min(cutoff, limit) * invRate;
        const float g = steady ? Warp(w) : RationalTangent(w);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    };
    if (mJumpCoefficients)
    {
        targetsOf(first, mA1Target, mA2Target, mA3Target);
        mM1Target = m1;
        mJumpCoefficients = false;
    }
    if (steady)
    {
        float a1, a2, a3;
        targetsOf(first, a1, a2, a3);
        const float firstA1 = mA1Target + (a1 - mA1Target) * invBlock;
        const float firstA2 = mA2Target + (a2 - mA2Target) * invBlock;
        const float firstA3 = mA3Target + (a3 - mA3Target) * invBlock;
        const float firstM1 = mM1Target + (m1 - mM1Target) * invBlock;
        // From the second sample on, each update restarts at its own target.
        const float nextA1 = a1 + (a1 - a1) * invBlock;
        const float nextA2 = a2 + (a2 - a2) * invBlock;
        const float nextA3 = a3 + (a3 - a3) * invBlock;
        const float nextM1 = m1 + (m1 - m1) * invBlock;
        mSampleA1[0] = firstA1;
        mSampleA2[0] = firstA2;
        mSampleA3[0] = firstA3;
        mSampleM1[0] = firstM1;
        simd::FillBlock(mSampleA1 + 1, nextA1, n - 1);
        simd::FillBlock(mSampleA2 + 1, nextA2, n - 1);
        simd::FillBlock(mSampleA3 + 1, nextA3, n - 1);
        simd::FillBlock(mSampleM1 + 1, nextM1, n - 1);
        if (n > 1)
        {
            mA1Target = a1;
            mA2Target = a2;
            mA3Target = a3;
            mM1Target = m1;
        }
        StepTowardTargets(a1, a2, a3, m1);
        mA1 = mSampleA1[n - 1];
        mA2 = mSampleA2[n - 1];
        mA3 = mSampleA3[n - 1];
        mM1 = mSampleM1[n - 1];
        return;
    }

    float previousA1 = mA1Target, previousA2 = mA2Target, previousA3 = mA3Target, previousM1 = mM1Target;
    float beforeLastA1 = previousA1, beforeLastA2 = previousA2, beforeLastA3 = previousA3;
    float beforeLastM1 = previousM1;
    const native_float4 limits = {limit, limit, limit, limit};
    const native_float4 m1s = {m1, m1, m1, m1};
    // The last group's targets; lane 3 is the previous sample's.
    native_float4 last1 = {0.0f, 0.0f, 0.0f, previousA1};
    native_float4 last2 = {0.0f, 0.0f, 0.0f, previousA2};
    native_float4 last3 = {0.0f, 0.0f, 0.0f, previousA3};
    const native_float4 lastM = {0.0f, 0.0f, 0.0f, previousM1};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const native_float4 cutoff = simd::LoadFloat4(mCutoffs + i);
        const native_float4 w =
            std::numbers::pi_v<float> * (limits < cutoff ? limits : cutoff) * invRate;
        const native_float4 g = RationalTangent(w);
        const native_float4 a1 = 1.0f / (1.0f + g * (g + k));
        const native_float4 a2 = g * a1;
        const native_float4 a3 = g * a2;
        const native_float4 p1 = __builtin_shufflevector(last1, a1, 3, 4, 5, 6);
        const native_float4 p2 = __builtin_shufflevector(last2, a2, 3, 4, 5, 6);
        const native_float4 p3 = __builtin_shufflevector(last3, a3, 3, 4, 5, 6);
        const native_float4 pm = i == 0 ? __builtin_shufflevector(lastM, m1s, 3, 4, 5, 6) : m1s;
        simd::StoreFloat4(mSampleA1 + i, p1 + (a1 - p1) * invBlock);
        simd::StoreFloat4(mSampleA2 + i, p2 + (a2 - p2) * invBlock);
        simd::StoreFloat4(mSampleA3 + i, p3 + (a3 - p3) * invBlock);
        simd::StoreFloat4(mSampleM1 + i, pm + (m1s - pm) * invBlock);
        last1 = a1;
        last2 = a2;
        last3 = a3;
    }
    if (i > 0)
    {
        beforeLastA1 = last1[2];
        beforeLastA2 = last2[2];
        beforeLastA3 = last3[2];
        beforeLastM1 = m1;
        previousA1 = last1[3];
        previousA2 = last2[3];
        previousA3 = last3[3];
        previousM1 = m1;
    }
    for (; i < n; ++i)
    {
        float a1, a2, a3;
        targetsOf(mCutoffs[i], a1, a2, a3);
        mSampleA1[i] = previousA1 + (a1 - previousA1) * invBlock;
        mSampleA2[i] = previousA2 + (a2 - previousA2) * invBlock;
        mSampleA3[i] = previousA3 + (a3 - previousA3) * invBlock;
        mSampleM1[i] = previousM1 + (m1 - previousM1) * invBlock;
        beforeLastA1 = previousA1;
        beforeLastA2 = previousA2;
        beforeLastA3 = previousA3;
        beforeLastM1 = previousM1;
        previousA1 = a1;
        previousA2 = a2;
        previousA3 = a3;
        previousM1 = m1;
    }
    mA1Target = beforeLastA1;
    mA2Target = beforeLastA2;
    mA3Target = beforeLastA3;
    mM1Target = beforeLastM1;
    StepTowardTargets(previousA1, previousA2, previousA3, previousM1);
    mA1 = mSampleA1[n - 1];
    mA2 = mSampleA2[n - 1];
    mA3 = mSampleA3[n - 1];
    mM1 = mSampleM1[n - 1];
}

namespace
{

using simd::native_float4;

native_float4 Broadcast(float value)
{
    return native_float4{value, value, value, value};
}

// One block of cascaded state-variable stages on the left and right channel in
// lanes 0 and 1, with the coefficients of each sample from arrays.
struct StateVariableBlock
{
    const float* mInLeft;
    const float* mInRight;
    float* mOutLeft;
    float* mOutRight; // null in mono
    const float* mA1;
    const float* mA2;
    const float* mA3;
    const float* mM1;
    float mM0;
    float mM2;
    const float* mGainComp;
    const float* mBassGain;
    float mInputGain;
    native_float4 mS1[3];
    native_float4 mS2[3];
};

template <uint32_t kStages, bool kSaturate>
void RunStateVariable(StateVariableBlock& block, uint32_t n)
{
    const float* __restrict inLeft = block.mInLeft;
    const float* __restrict inRight = block.mInRight;
    float* __restrict outLeft = block.mOutLeft;
    float* __restrict outRight = block.mOutRight;
    const float* __restrict coefficientA1 = block.mA1;
    const float* __restrict coefficientA2 = block.mA2;
    const float* __restrict coefficientA3 = block.mA3;
    const float* __restrict coefficientM1 = block.mM1;
    const float* __restrict gainComp = block.mGainComp;
    const float* __restrict bassGain = block.mBassGain;
    const native_float4 m0 = Broadcast(block.mM0);
    const native_float4 m2 = Broadcast(block.mM2);
    const float inputGain = block.mInputGain;
    const native_float4 zero = {};
    native_float4 s1[kStages];
    native_float4 s2[kStages];
    for (uint32_t s = 0; s < kStages; ++s)
    {
        s1[s] = block.mS1[s];
        s2[s] = block.mS2[s];
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        const native_float4 a1 = Broadcast(coefficientA1[i]);
        const native_float4 a2 = Broadcast(coefficientA2[i]);
        const native_float4 a3 = Broadcast(coefficientA3[i]);
        const native_float4 m1 = Broadcast(coefficientM1[i]);
        native_float4 x = {inLeft[i], inRight[i], 0.0f, 0.0f};
        if constexpr (kSaturate)
            x *= Broadcast(bassGain[i] * inputGain);
#pragma GCC unroll 3
        for (uint32_t s = 0; s < kStages; ++s)
        {
            const native_float4 t = x - s2[s];
            const native_float4 band = a1 * s1[s] + a2 * t;
            const native_float4 low = s2[s] + a2 * s1[s] + a3 * t;
            s1[s] = 2.0f * band - s1[s];
            s2[s] = 2.0f * low - s2[s];
            if constexpr (kSaturate)
            {
                // Both memories of both channels through one curve evaluation.
                const native_float4 saturated = SoftSaturate(__builtin_shufflevector(s1[s], s2[s], 0, 1, 4, 5));
                s1[s] = __builtin_shufflevector(saturated, zero, 0, 1, 4, 5);
                s2[s] = __builtin_shufflevector(saturated, zero, 2, 3, 4, 5);
            }
            x = m0 * x + m1 * band + m2 * low;
        }
        native_float4 y;
        if constexpr (kSaturate)
            y = x * gainComp[i] / bassGain[i];
        else
            y = x * gainComp[i];
        outLeft[i] = y[0];
        if (outRight != nullptr)
            outRight[i] = y[1];
    }
    for (uint32_t s = 0; s < kStages; ++s)
    {
        block.mS1[s] = s1[s];
        block.mS2[s] = s2[s];
    }
}

template <bool kSaturate>
void RunStateVariableStages(StateVariableBlock& block, uint32_t stages, uint32_t n)
{
    if (stages == 1)
        RunStateVariable<1, kSaturate>(block, n);
    else if (stages == 2)
        RunStateVariable<2, kSaturate>(block, n);
    else
        RunStateVariable<3, kSaturate>(block, n);
}

} // namespace

void MultiModeFilter::ProcessStateVariable(const float* const* in, float* const* out, uint32_t channels, uint32_t n)
{
    PrepareStateVariableCoefficients(n);
    const bool stereo = channels > 1;
    StateVariableBlock block{in[0],
                             stereo ? in[1] : in[0],
                             out[0],
                             stereo ? out[1] : nullptr,
                             mSampleA1,
                             mSampleA2,
                             mSampleA3,
                             mSampleM1,
                             mM0,
                             mM2,
                             mGainComp,
                             mBassGain,
                             mInputGain,
                             {},
                             {}};
    for (uint32_t s = 0; s < 3; ++s)
    {
        block.mS1[s] = native_float4{mS1[s][0], mS1[s][1], 0.0f, 0.0f};
        block.mS2[s] = native_float4{mS2[s][0], mS2[s][1], 0.0f, 0.0f};
    }
    if (mBassCompActive)
        RunStateVariableStages<true>(block, mStages, n);
    else
        RunStateVariableStages<false>(block, mStages, n);
    // Mono leaves the right channel's memories as they were.
    for (uint32_t s = 0; s < mStages; ++s)
        for (uint32_t c = 0; c < channels; ++c)
        {
            mS1[s][c] = block.mS1[s][c];
            mS2[s][c] = block.mS2[s][c];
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

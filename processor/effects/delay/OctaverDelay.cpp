#include "effects/delay/OctaverDelay.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "tables/DelayTables.h"
#include "tables/ParameterNameTable.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr uint32_t kNoInput = ~0u;

// The modulation input of each own parameter.
constexpr std::array<uint32_t, OctaverDelay::kOwnParameterCount> kModulationInput{
    kNoInput, kNoInput, 2, 3, 3, 4, 7, kNoInput, 8, 5, 6, kNoInput, kNoInput, 9, 10,
};

constexpr uint32_t kDelayTimeInput = 3;
constexpr uint32_t kPitchShiftInput = 7;
constexpr uint32_t kDelayOffsetInput = 9;

float ConnectedFlag(const ProcessContext& context, uint32_t input)
{
    return IsActiveModulation(GetInputBuffer(context, input)) ? 1.0f : 0.0f;
}

} // namespace

OctaverDelay::OctaverDelay(std::string name)
    : ModuleContainer(std::move(name), kInputCount, kOutputCount, ToNameList(OctaverDelayOwnParameterNames),
                      ChildArguments(std::string("PitchShiftDelay1")), ChildArguments(std::string("PitchShiftDelay2")))
{
    mWetSmoother.mTime = 0.01;
    mLoopFeedbackSmoother.mTime = 0.05;

    const auto syncCount = static_cast<uint32_t>(SyncDivisions.size());
    ConfigureSteppedParameter(OwnId(kMode), 3, 0.0f, 1.0f);
    ConfigureParameter(OwnId(kDelayTimeMs), MappingTools::kLinearMapping, 1.0f, 2000.0f, 1.0f);
    ConfigureSteppedParameter(OwnId(kDelayTimeSynced), syncCount, 0.0f, 1.0f);
    ConfigureParameter(OwnId(kPitchShift), MappingTools::kLinearMapping, -24.0f, 24.0f, 1.0f);
    ConfigureSteppedParameter(OwnId(kWindow), 3, 0.0f, 1.0f);
    ConfigureParameter(OwnId(kSpray), MappingTools::kExponentialMapping, 0.0f, 500.0f, 3.0f);
    ConfigureParameter(OwnId(kHPFreq), MappingTools::kExponentialMapping, 20.0f, 10000.0f, 6.0f);
    ConfigureParameter(OwnId(kLPFreq), MappingTools::kExponentialMapping, 250.0f, 20000.0f, 6.0f);
    ConfigureSteppedParameter(OwnId(kRateSyncedType), 3, 0.0f, 1.0f);
    ConfigureParameter(OwnId(kDelayOffset), MappingTools::kLinearMapping, -20.0f, 20.0f, 1.0f);
    ConfigureParameter(OwnId(kDetune), MappingTools::kLinearMapping, -100.0f, 100.0f, 1.0f);

    for (uint32_t child = 0; child < 2; ++child)
    {
        LinkParameter(kStereo, ChildId(child, PitchShiftDelay::kStereo));
        LinkParameter(kMidiSync, ChildId(child, PitchShiftDelay::kMidiSync));
        LinkParameter(kRateSyncedType, ChildId(child, PitchShiftDelay::kRateSyncedType));
    }
    SetParameter(OwnId(kStereo), 1.0f);

    // The second stage never feeds back by itself and reaches the wider shifts
    // the octave modes ask of it.
    PitchShiftDelay& second = GetChild<1>();
    second.SetParameterMapped(PitchShiftDelay::kFeedback, 0.0f);
    second.ConfigureParameter(PitchShiftDelay::kPitchShift, MappingTools::kLinearMapping, -36.0f, 36.0f, 1.0f);
    SetBoth(PitchShiftDelay::kWindow, 1.0f);
}

void OctaverDelay::SetBoth(uint32_t id, float plainValue)
{
    GetChild<0>().SetParameterMapped(id, plainValue);
    GetChild<1>().SetParameterMapped(id, plainValue);
}

float OctaverDelay::OwnValue(const ProcessContext& context, OwnParameter own)
{
    const uint32_t input = kModulationInput[own];
    if (input == kNoInput)
        return mAdditional[own].GetMappedValue();
    return mAdditional[own].GetModulatedValue(context, input);
}

void OctaverDelay::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mMaxBlockSize = blockSize;
    for (SmootherInterpLPF* smoother : {&mWetSmoother, &mLoopFeedbackSmoother})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
        smoother->SetInterpolationSteps(blockSize);
    }

    float* buffers[11];
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers, 11);
    mWet = buffers[0];
    mDry = buffers[1];
    mLoopFeedback = buffers[2];
    mFirstIn = {buffers[3], buffers[4]};
    mFirstOut = {buffers[5], buffers[6]};
    mSecondIn = {buffers[7], buffers[8]};
    mSecondOut = {buffers[9], buffers[10]};
}

void OctaverDelay::ResetState(bool)
{
    const uint32_t length = RoundUpToFour(mMaxBlockSize);
    for (uint32_t c = 0; c < mChannelCount && mMaxBlockSize > 0; ++c)
        for (float* buffer : {mFirstIn[c], mFirstOut[c], mSecondIn[c], mSecondOut[c]})
            std::fill(buffer, buffer + length, 0.0f);
}

bool OctaverDelay::UpdateParameters(ProcessContext& context)
{
    PitchShiftDelay& first = GetChild<0>();
    PitchShiftDelay& second = GetChild<1>();

    if (IsOwnParameterChanged(kMode))
    {
        mMode = std::clamp(static_cast<int32_t>(mAdditional[kMode].GetMappedValue()), 0, 2);
        // A mode change starts from empty lines and snapped smoothers.
        Reset(false);
    }
    if (IsOwnParameterChanged(kWindow))
        SetBoth(PitchShiftDelay::kWindow, std::trunc(mAdditional[kWindow].GetMappedValue()));

    const float detune = OwnValue(context, kDetune);
    first.SetParameterMapped(PitchShiftDelay::kDetune, detune);
    second.SetParameterMapped(PitchShiftDelay::kDetune, -detune);

    const float pitch = OwnValue(context, kPitchShift);
    first.SetParameterMapped(PitchShiftDelay::kPitchShift, pitch);
    second.SetParameterMapped(PitchShiftDelay::kPitchShift,
                              mMode == 1 ? 12.0f - pitch : (mMode == 2 ? -pitch - 12.0f : pitch));

    SetBoth(PitchShiftDelay::kSpray, OwnValue(context, kSpray));
    SetBoth(PitchShiftDelay::kDelayTimeSynced, OwnValue(context, kDelayTimeSynced));
    SetBoth(PitchShiftDelay::kDelayTimeMs, OwnValue(context, kDelayTimeMs));
    SetBoth(PitchShiftDelay::kDelayOffset, OwnValue(context, kDelayOffset));

    for (PitchShiftDelay* child : {&first, &second})
    {
        child->SetParameter(PitchShiftDelay::kModDelayConnected, ConnectedFlag(context, kDelayTimeInput));
        child->SetParameter(PitchShiftDelay::kModOffsetConnected, ConnectedFlag(context, kDelayOffsetInput));
        child->SetParameter(PitchShiftDelay::kModPitchShiftConnected, ConnectedFlag(context, kPitchShiftInput));
    }

    const float feedback = OwnValue(context, kFeedback);
    mLoopFeedbackSmoother.SetTarget(mMode == 0 ? 0.0f : feedback);
    StepValues(mLoopFeedbackSmoother, mLoopFeedback, mMaxBlockSize);
    first.SetParameterMapped(PitchShiftDelay::kFeedback, mMode == 0 ? feedback : 0.0f);

    SetBoth(PitchShiftDelay::kHPFreq, OwnValue(context, kHPFreq));
    SetBoth(PitchShiftDelay::kLPFreq, OwnValue(context, kLPFreq));

    const float wet = 2.0f * OwnValue(context, kDryWet);
    if (IsFirstBlock())
    {
        mWetSmoother.Reset(wet);
        mLoopFeedbackSmoother.Reset(feedback);
        first.SnapToTargets(context);
        second.SnapToTargets(context);
    }
    mWetSmoother.SetTarget(wet);
    StepValues(mWetSmoother, mWet, mMaxBlockSize);

    // Up to DryWet 0.5 the dry stays full while the wet rises; above, the dry falls.
    for (uint32_t i = 0; i < mMaxBlockSize; ++i)
    {
        mDry[i] = std::clamp(2.0f - mWet[i], 0.0f, 1.0f);
        mWet[i] = std::clamp(mWet[i], 0.0f, 1.0f);
    }
    return true;
}

void OctaverDelay::RunChild(PitchShiftDelay& child, const ProcessContext& context, float** inputs, float** outputs,
                            uint32_t frames)
{
    ProcessContext childContext = MakeChildContext(context, inputs, 2, outputs, 2);
    childContext.mNumFrames = frames;
    child.RunBlock(childContext);
    // A mono child writes its first channel only; both sides carry it.
    if (child.GetChannelCount() == 1)
        std::copy(outputs[0], outputs[0] + frames, outputs[1]);
}

bool OctaverDelay::Process(ProcessContext& context)
{
    if (context.mNumInputs == 0 || context.mInputs[0] == nullptr || context.mNumOutputs < 2)
        return false;
    const uint32_t frames = std::min(context.mNumFrames, mMaxBlockSize);
    const float* in[2] = {context.mInputs[0], context.mNumInputs > 1 && context.mInputs[1] != nullptr ? context.mInputs[1] : context.mInputs[0]};

    for (uint32_t c = 0; c < mChannelCount; ++c)
        for (uint32_t n = 0; n < frames; ++n)
            mFirstIn[c][n] = in[c][n] + mSecondOut[c][n] * mLoopFeedback[n];
    RunChild(GetChild<0>(), context, mFirstIn.data(), mFirstOut.data(), frames);

    if (mMode != 0)
    {
        for (uint32_t c = 0; c < mChannelCount; ++c)
            for (uint32_t n = 0; n < frames; ++n)
                mSecondIn[c][n] = mFirstOut[c][n] * mLoopFeedback[n];
        RunChild(GetChild<1>(), context, mSecondIn.data(), mSecondOut.data(), frames);
    }
    else
    {
        const uint32_t length = RoundUpToFour(mMaxBlockSize);
        std::fill(mSecondOut[0], mSecondOut[0] + length, 0.0f);
        std::fill(mSecondOut[1], mSecondOut[1] + length, 0.0f);
    }

    for (uint32_t c = 0; c < mChannelCount; ++c)
        for (uint32_t n = 0; n < frames; ++n)
            context.mOutputs[c][n] = (mFirstOut[c][n] + mSecondOut[c][n]) * mWet[n] + in[c][n] * mDry[n];
    return true;
}

} // namespace Orvanta::dsp

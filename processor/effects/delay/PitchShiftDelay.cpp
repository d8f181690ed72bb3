#include "effects/delay/PitchShiftDelay.h"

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

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

float Frac(float x)
{
    return x - std::trunc(x);
}

// Sine of any angle through the parabola, after reducing it to (-pi, pi].
float WrappedSine(float angle)
{
    angle -= kTwoPi * std::floor((angle + kPi) / kTwoPi);
    return ParabolicSine(angle);
}

// A one-pole glide toward target written into out, one value per sample,
// landing on the target once a step falls below snap.
void FillGlide(float* out, uint32_t count, double& current, double target, double coefficient, double snap)
{
    if (current == target)
    {
        std::fill(out, out + count, static_cast<float>(target));
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const double step = (target - current) * coefficient;
        if (std::fabs(step) >= snap)
            current += step;
        else
            current = target;
        out[i] = static_cast<float>(current);
    }
}

void PrepareSmoother(SmootherLPF& smoother, float sampleRate)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = 1;
    smoother.UpdateStep();
}

} // namespace

PitchShiftDelay::PitchShiftDelay(std::string name)
    : UnitModule(std::move(name), 2, 2, ToNameList(PitchShiftDelayParameterNames))
{
    const auto syncCount = static_cast<uint32_t>(SyncDivisions.size());
    ConfigureSteppedParameter(kStereo, 2, 0.0f, 1.0f);
    ConfigureParameter(kDelayTimeMs, MappingTools::kLinearMapping, 1.0f, 2000.0f, 1.0f);
    ConfigureSteppedParameter(kDelayTimeSynced, syncCount, 0.0f, 1.0f);
    ConfigureParameter(kPitchShift, MappingTools::kLinearMapping, -24.0f, 24.0f, 1.0f);
    ConfigureSteppedParameter(kWindow, 3, 0.0f, 1.0f);
    ConfigureParameter(kSpray, MappingTools::kExponentialMapping, 0.0f, 500.0f, 3.0f);
    ConfigureParameter(kHPFreq, MappingTools::kExponentialMapping, 20.0f, 10000.0f, 6.0f);
    ConfigureParameter(kLPFreq, MappingTools::kExponentialMapping, 250.0f, 20000.0f, 6.0f);
    ConfigureSteppedParameter(kRateSyncedType, 3, 0.0f, 1.0f);
    ConfigureParameter(kDelayOffset, MappingTools::kLinearMapping, -20.0f, 20.0f, 1.0f);
    ConfigureParameter(kDetune, MappingTools::kLinearMapping, -100.0f, 100.0f, 1.0f);
    SetParameter(kStereo, 1.0f);

    mDetuneMix.mTime = 0.1;
}

void PitchShiftDelay::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mMaxBlockSize = blockSize;
    mSamplesPerMs = sampleRate * 0.001f;
    mInvSampleRate = 1.0f / sampleRate;
    mSampleRate = sampleRate;

    const ModuleParam& delayTime = mParameters[kDelayTimeMs];
    mMinDelay = delayTime.mMin * 0.001f * sampleRate;
    mMaxDelay = (std::max(delayTime.mMax, 4000.0f) * 0.001f + 0.02f) * sampleRate;

    for (uint32_t c = 0; c < 2; ++c)
    {
        mShifterLine[c].SetSize(static_cast<int32_t>(std::ceil(2.0f * sampleRate)) + 5);
        mMainLine[c].SetSize(static_cast<int32_t>(mMaxDelay) + 5);
        PrepareSmoother(mPitchSmoother[c], sampleRate);
        PrepareSmoother(mWindowSmoother[c], sampleRate);
        PrepareSmoother(mCompensationSmoother[c], sampleRate);
        PrepareSmoother(mFadeSmoother[c], sampleRate);
    }

    mBypassFade.mSampleRate = sampleRate;
    mBypassFade.mRange = 1.0f;
    mBypassFade.UpdateStep();
    PrepareSmoother(mDetuneMix, sampleRate);
    mDetuneMix.SetInterpolationSteps(blockSize);

    // One step per block; a sweep of the whole range takes 4 ms.
    const std::pair<SmootherSRL*, const ModuleParam*> cutoffs[] = {{&mLowPassSmoother, &mParameters[kLPFreq]},
                                                                   {&mHighPassSmoother, &mParameters[kHPFreq]}};
    for (const auto& [smoother, parameter] : cutoffs)
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = blockSize;
        smoother->mRange = parameter->mMax - parameter->mMin;
        smoother->UpdateStep();
    }
    mDelaySmoothCoef = 1.0 - std::exp(-5.0 / (static_cast<double>(sampleRate) * 0.5));

    float* buffers[2];
    AllocateScratchBuffers(blockSize, mBlockStorage, buffers, 2);
    mDelayBlock = buffers[0];
    mOffsetBlock = buffers[1];
}

void PitchShiftDelay::ResetState(bool)
{
    for (uint32_t c = 0; c < 2; ++c)
    {
        mShifterLine[c].Reset();
        mMainLine[c].Reset();
        mSprayA[c] = 0.0f;
        mSprayB[c] = 0.0f;
        mPrevPosA[c] = kParkedPosition;
        mPhase[c] = kParkedPhase;
    }
}

float PitchShiftDelay::WindowSeconds(float semitones)
{
    const float p = std::fabs(semitones);
    if (p <= 2.63155f)
        return 0.029985627f;
    return (0.02872614f - 0.008806685f * p) / (std::pow(0.34744045f * p, 8.770802f) + 1.0f) + 0.0100279f * p -
           0.0002163307f;
}

float PitchShiftDelay::WindowGain(float a, float e, int32_t shape)
{
    if (e == 0.0f)
        e = 1e-8f;
    if (e <= a && a <= 1.0f - e)
        return 1.0f;
    const float t = (a < e ? a : 1.0f - a) / e;
    switch (shape)
    {
    case 0:
        return 0.5f * (1.0f + WrappedSine(kTwoPi * (0.75f + 0.5f * t)));
    case 1:
        return WrappedSine(0.5f * kPi * t);
    default:
        return t;
    }
}

double PitchShiftDelay::RequestedDelay()
{
    if (!mTempoSync)
        return static_cast<double>(GetParameterMapped(kDelayTimeMs)) * mSamplesPerMs;
    const auto last = static_cast<float>(SyncDivisions.size() - 1);
    const auto index = static_cast<size_t>(std::clamp(std::trunc(GetParameterMapped(kDelayTimeSynced)), 0.0f, last));
    float seconds = std::clamp(240.0f / mTempo * SyncDivisions[index], 0.0001f, 4.0f);
    if (mSyncType == 1)
        seconds *= 0.6666667f;
    else if (mSyncType == 2)
        seconds *= 1.5f;
    return static_cast<double>(seconds) * mSampleRate;
}

void PitchShiftDelay::SetPitchTarget(float semitones, uint32_t channel)
{
    const float window = WindowSeconds(semitones);
    const float rate = (std::exp2(semitones / 12.0f) - 1.0f) / window;
    const float side = semitones >= 0.0f ? 0.498f : -0.498f;
    const float fade = rate * side / (rate * side + 1.0f);
    mFadeSmoother[channel].SetTarget(std::clamp(fade, 0.0f, 0.5f));
    mWindowSmoother[channel].SetTarget(window * mSampleRate);
    mCompensationSmoother[channel].SetTarget(window * mSampleRate);
    mSawRate[channel] = rate;
}

void PitchShiftDelay::SnapPitch(float semitones, uint32_t channel)
{
    SetPitchTarget(semitones, channel);
    for (SmootherLPF* smoother : {&mFadeSmoother[channel], &mWindowSmoother[channel], &mCompensationSmoother[channel]})
        smoother->Reset(static_cast<float>(smoother->GetTarget()));
}

void PitchShiftDelay::SnapToTargets(const ProcessContext& context)
{
    mTempo = context.mTempo;
    mSyncType = static_cast<int32_t>(GetParameterMapped(kRateSyncedType));
    // The sync switch is read here too, so a fresh start sits on the delay it
    // asks for instead of gliding from the other mode's time.
    mTempoSync = GetParameterMapped(kMidiSync) >= 0.5f;
    mDelayCurrent = mDelayTarget = RequestedDelay();
    mOffsetCurrent = mOffsetTarget = mSamplesPerMs * 0.5 * GetParameterMapped(kDelayOffset);

    for (uint32_t c = 0; c < 2; ++c)
    {
        mLowPassHistory[c].Clear();
        mHighPassHistory[c].Clear();
    }

    const float halfSpread = GetParameterMapped(kDetune) * 0.005f;
    const float pitch = GetParameterMapped(kPitchShift);
    mDetuneMix.Reset(std::clamp(std::fabs(halfSpread * 100.0f), 0.0f, 1.0f));
    mPitchSmoother[0].Reset(pitch - halfSpread);
    mPitchSmoother[1].Reset(pitch + halfSpread);
    SnapPitch(pitch - halfSpread, 0);
    SnapPitch(pitch + halfSpread, 1);
    mBypassFade.Reset(pitch != 0.0f ? 0.0f : 1.0f);
}

void PitchShiftDelay::UpdateFilters(bool force)
{
    const bool first = IsFirstBlock();
    const std::pair<SmootherSRL*, float> cutoffs[] = {{&mHighPassSmoother, GetParameterMapped(kHPFreq)},
                                                      {&mLowPassSmoother, GetParameterMapped(kLPFreq)}};
    for (const auto& [smoother, value] : cutoffs)
    {
        if (first)
            smoother->Reset(value);
        else
            smoother->SetTarget(value);
        smoother->Next();
    }

    const float highPass = mHighPassSmoother.GetCurrent();
    if (force || highPass != mHighPassFreq)
    {
        mHighPassFreq = highPass;
        const float omega = kTwoPi * highPass * mInvSampleRate;
        mHighPass = CookbookHighPass(omega, std::sin(omega) * 0.70710355f);
    }
    const float lowPass = mLowPassSmoother.GetCurrent();
    if (force || lowPass != mLowPassFreq)
    {
        mLowPassFreq = lowPass;
        const float omega = kTwoPi * lowPass * mInvSampleRate;
        mLowPass = CookbookLowPass(omega, std::sin(omega) * 0.70710355f);
    }
}

bool PitchShiftDelay::UpdateParameters(ProcessContext& context)
{
    const bool first = IsFirstBlock();
    if (first)
        SnapToTargets(context);

    if (IsParameterChanged(kStereo))
        mChannelCount = GetParameterMapped(kStereo) <= 0.5f ? 1u : 2u;
    if (IsParameterChanged(kWindow))
        mWindowType = std::clamp(static_cast<int32_t>(GetParameterMapped(kWindow)), 0, 2);
    if (IsParameterChanged(kMidiSync))
        mTempoSync = GetParameterMapped(kMidiSync) >= 0.5f;
    if (IsParameterChanged(kRateSyncedType))
        mSyncType = static_cast<int32_t>(GetParameterMapped(kRateSyncedType));

    const float halfSpread = GetParameterMapped(kDetune) * 0.005f;
    const float pitch = GetParameterMapped(kPitchShift);
    mPitchSmoother[0].SetTarget(pitch - halfSpread);
    mPitchSmoother[1].SetTarget(pitch + halfSpread);

    if (pitch != 0.0f || GetParameterMapped(kModPitchShiftConnected) > 0.5f || halfSpread != 0.0f)
    {
        mBypassFade.SetTarget(0.0f);
    }
    else
    {
        mBypassFade.SetTarget(1.0f);
        // Parked at a fixed phase while the shifter is not heard.
        for (uint32_t c = 0; c < mChannelCount; ++c)
        {
            if (mBypassFade.GetCurrent() == 1.0f)
            {
                mPhase[c] = kParkedPhase;
                mPrevPosA[c] = kParkedPosition;
            }
        }
    }

    mDetuneMix.SetTarget(std::clamp(std::fabs(GetParameterMapped(kDetune)) * 0.5f, 0.0f, 1.0f));
    mSpraySamples = mSampleRate * 0.001f * GetParameterMapped(kSpray);

    mDelayTarget = std::clamp(RequestedDelay(), static_cast<double>(mMinDelay), static_cast<double>(mMaxDelay));
    mDelaySnap = std::max(std::fabs(mDelayTarget) * 1e-12, 1e-15);
    FillGlide(mDelayBlock, mMaxBlockSize, mDelayCurrent, mDelayTarget, mDelaySmoothCoef, mDelaySnap);

    mOffsetTarget = mSamplesPerMs * 0.5 * GetParameterMapped(kDelayOffset);
    FillGlide(mOffsetBlock, mMaxBlockSize, mOffsetCurrent, mOffsetTarget, mDelaySmoothCoef, 1e-20);

    UpdateFilters(first);
    mFeedback = GetParameterMapped(kFeedback);
    return true;
}

bool PitchShiftDelay::Process(ProcessContext& context)
{
    mTempo = context.mTempo;
    const uint32_t frames = std::min(context.mNumFrames, mMaxBlockSize);
    if (frames == 0)
        return true;

    const uint32_t channels = mChannelCount;
    const bool moving = GetParameterMapped(kModDelayConnected) > 0.5f ||
                        GetParameterMapped(kModOffsetConnected) > 0.5f || mDelayCurrent != mDelayTarget ||
                        mOffsetCurrent != mOffsetTarget;
    // The longest tap the shifter line holds with room for the linear read.
    const float maxTap = static_cast<float>(mShifterLine[0].GetSize() - 3);

    const float* const* in = context.mInputs;
    float* const* out = context.mOutputs;

    for (uint32_t n = 0; n < frames; ++n)
    {
        float pitch[2] = {};
        float windowLength[2] = {};
        float compensation[2] = {};
        float sawA[2] = {};
        float sawB[2] = {};
        float posA[2] = {};
        float posB[2] = {};
        for (uint32_t c = 0; c < channels; ++c)
        {
            pitch[c] = mPitchSmoother[c].Next();
            SetPitchTarget(pitch[c], c);
            windowLength[c] = mWindowSmoother[c].Next();
            compensation[c] = mCompensationSmoother[c].Next();

            const float x = mSawRate[c] / mSampleRate + mPhase[c];
            mPhase[c] = Frac(x);
            sawA[c] = 1.0f - 2.0f * Frac(mPhase[c] + 1.0f);
            sawB[c] = 1.0f - 2.0f * Frac(mPhase[c] + 1.5f);
            posA[c] = std::clamp((sawA[c] + 1.0f) * 0.5f, 0.0f, 1.0f);
            posB[c] = std::clamp((sawB[c] + 1.0f) * 0.5f, 0.0f, 1.0f);
        }

        // Main-line reads, pulled forward by half the window.
        const float delay = mDelayBlock[n];
        const float offset = mOffsetBlock[n];
        const bool interpolate = moving || mCompensationSmoother[0].IsMoving() || mCompensationSmoother[1].IsMoving();
        float mainRead[2] = {};
        for (uint32_t c = 0; c < channels; ++c)
        {
            const float d = std::clamp(delay - compensation[c] * 0.5f + (c == 0 ? -offset : offset), mMinDelay,
                                       mMaxDelay);
            const float whole = std::trunc(d);
            mainRead[c] = interpolate ? mMainLine[c].ReadSpline5(static_cast<int32_t>(whole), d - whole)
                                      : mMainLine[c].Tap(static_cast<int32_t>(whole));
        }

        const float u1 = static_cast<float>(mRandom.Next()) * 2.3283064e-10f;
        const float u2 = static_cast<float>(mRandom.Next()) * 2.3283064e-10f;
        const float k = mDetuneMix.Next();
        const float v = mBypassFade.Next();

        float tapA[2] = {};
        float tapB[2] = {};
        float tapC[2] = {};
        float gainA[2] = {};
        float gainB[2] = {};
        float gainC[2] = {};
        for (uint32_t c = 0; c < channels; ++c)
        {
            const float e = mFadeSmoother[c].Next();
            const float p = pitch[c];
            const float amount = mSpraySamples * std::fabs(p) / (std::fabs(p) + 0.01f);
            const float ja = std::clamp((1.0f - e) * sawA[c] + e, 0.0f, 1.0f);
            const float jb = std::clamp((1.0f - e) * sawB[c] + e, 0.0f, 1.0f);
            const float jc = std::clamp((1.0f - e) * kParkedPosition + e, 0.0f, 1.0f);

            const bool restartA = p >= 0.0f ? posA[c] > mPrevPosA[c] : posA[c] < mPrevPosA[c];
            if (restartA)
                mSprayA[c] = u1 * amount;
            const bool restartB = p >= 0.0f ? (mPrevPosA[c] > 0.5f && posA[c] <= 0.5f)
                                            : (mPrevPosA[c] < 0.5f && posA[c] >= 0.5f);
            if (restartB)
                mSprayB[c] = u2 * amount;
            mPrevPosA[c] = posA[c];

            gainA[c] = WindowGain(ja, e, mWindowType);
            gainB[c] = WindowGain(jb, e, mWindowType);
            gainC[c] = WindowGain(jc, e, mWindowType);
            tapA[c] = std::min(windowLength[c] * posA[c] + mSprayA[c] + 1.0f, maxTap);
            tapB[c] = std::min(windowLength[c] * posB[c] + mSprayB[c] + 1.0f, maxTap);
            tapC[c] = std::min(windowLength[c] * 0.5001f + 1.0f, maxTap);
        }

        auto read = [](const DelayLine& line, float tap) {
            const float whole = std::trunc(tap);
            return line.ReadLinear(static_cast<int32_t>(whole), tap - whole);
        };
        float wet[2] = {};
        const DelayLine& left = mShifterLine[0];
        wet[0] = (gainA[0] * read(left, tapA[0]) + gainB[0] * read(left, tapB[0])) * (1.0f - v) +
                 gainC[0] * read(left, tapC[0]) * v;
        mShifterLine[0].Write(mainRead[0]);
        if (channels == 2)
        {
            // Without detune the right side reuses the left taps and stays phase-coherent.
            const DelayLine& right = mShifterLine[1];
            const float shiftedOwn = gainA[1] * read(right, tapA[1]) + gainB[1] * read(right, tapB[1]);
            const float shiftedShared = gainA[0] * read(right, tapA[0]) + gainB[0] * read(right, tapB[0]);
            const float plain = (1.0f - k) * gainC[0] * read(right, tapC[0]) + k * gainC[1] * read(right, tapC[1]);
            wet[1] = ((1.0f - k) * shiftedShared + k * shiftedOwn) * (1.0f - v) + plain * v;
            mShifterLine[1].Write(mainRead[1]);
        }

        for (uint32_t c = 0; c < channels; ++c)
        {
            const float filtered =
                RunBiquad(mLowPass, mLowPassHistory[c], RunBiquad(mHighPass, mHighPassHistory[c], wet[c]));
            mMainLine[c].Write(filtered * mFeedback + in[c][n]);
            out[c][n] = filtered;
        }
    }
    return true;
}

} // namespace Orvanta::dsp

#include "effects/tapeecho/SpaceEchoLite.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/ScratchBuffers.h"
#include "effects/tapeecho/TapeHeadTables.h"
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

constexpr float kTwoPi = 6.28318548f;
constexpr float kPi = 3.14159274f;

void PrepareInterpSmoother(SmootherInterpLPF& smoother, float sampleRate, uint32_t blockSize)
{
    smoother.mSampleRate = sampleRate;
    smoother.mStepsPerCall = 1;
    smoother.UpdateStep();
    smoother.SetInterpolationSteps(blockSize);
}

// Low-pass coefficients of one lane from a cut-off and a Q.
BiquadCoefficients<float> HeadSection(float frequency, float q, float invSampleRate)
{
    const float omega = kTwoPi * frequency * invSampleRate;
    return CookbookLowPass(omega, std::sin(omega) * 0.5f / q);
}

float TableValue(const std::array<float, TapeHeadTableRules::kEntryCount>& table, size_t index, float fraction)
{
    return table[index] + fraction * (table[index + 1] - table[index]);
}

} // namespace

SpaceEchoLite::SpaceEchoLite(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, ToNameList(SpaceEchoLiteParameterNames))
{
    mFeedbackSmoother.mTime = mSmoothTime;
    mWidthSmoother.mTime = mWidthSmoothTime;
    mWidthPPSmoother.mTime = mSmoothTime;
    mInputGainSmoother.mTime = mSmoothTime;
    mDryWetSmoother.mTime = mDryWetSmoothTime;
    for (uint32_t lane = 0; lane < 2; ++lane)
    {
        mGlideUp[lane] = SpaceEchoSmootherLPFDouble(mGlideTimeUp);
        mGlideDown[lane] = SpaceEchoSmootherLPFDouble(mGlideTimeDown);
    }

    ConfigureSteppedParameter(kDelayTimeSynced, static_cast<uint32_t>(SyncDivisions.size()), 0.0f, 1.0f);
    ConfigureSteppedParameter(kDelayType, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kDelayTimeType, 4, 0.0f, 1.0f);
    ConfigureParameter(kDryWet, MappingTools::kBipolarExpMapping, 0.0f, 1.0f, -2.0f, 0.5f);
    ConfigureParameter(kInputVolume, MappingTools::kLinearMapping, -12.0f, 12.0f, 1.0f, 0.5f);
    ConfigureParameter(kDelayTime, MappingTools::kPolynomialMapping, 10.0f, 1000.0f, 3.0f, 0.5f);
    ConfigureParameter(kDelayTimeFine, MappingTools::kBipolarPolynomialMapping, -50.0f, 50.0f, 3.0f, 0.5f);
    ConfigureParameter(kIntensity, MappingTools::kLinearMapping, 0.0f, 1.2f, 1.0f, 0.5f);
    ConfigureParameter(kHPFreq, MappingTools::kExponentialMapping, 20.0f, 10000.0f, 6.0f, 0.5f);
    ConfigureParameter(kLPFreq, MappingTools::kExponentialMapping, 250.0f, 20000.0f, 6.0f, 0.5f);
    SetParameter(kHPFreq, 0.0f);
    SetParameter(kLPFreq, 1.0f);

    mEnvFollower.SetParameterMapped(EnvFollower::kAttack, 0.001f);
    mEnvFollower.SetParameterMapped(EnvFollower::kRelease, 0.5f);
    mEnvFollower.SetParameter(EnvFollower::kStereoInput, 0.0f);

    ConfigureParameter(kConfInGainCompensated, MappingTools::kLinearMapping, -36.0f, 36.0f, 1.0f, 0.5f);
    SetParameterMapped(kConfInGainCompensated, 0.0f);
}

void SpaceEchoLite::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0f / sampleRate;
    mBlockSize = blockSize;
    mSamplesPerMs = sampleRate * 0.001f;
    mRateScale = sampleRate * 2.0833333e-5f;
    mMaxReadPos = std::ceil(4.0f * sampleRate);

    const auto tapeSlots = static_cast<int32_t>(mMaxReadPos) + 5;
    const auto headSlots = static_cast<int32_t>(std::ceil(0.162f * sampleRate)) + 105;
    for (uint32_t lane = 0; lane < 2; ++lane)
    {
        mTapeLine[lane].SetSize(tapeSlots);
        mModLine[lane].SetSize(tapeSlots);
        mHeadLine[lane].SetSize(headSlots);
    }

    float* buffers[9];
    AllocateScratchBuffers(blockSize, mScratch, buffers, 9);
    mWow = buffers[0];
    mWidthPP = buffers[1];
    mWet = buffers[2];
    mDry = buffers[3];
    mInputGain = buffers[4];
    mTapeLevel = buffers[5];
    mEnvelope = buffers[6];
    mDriveL = buffers[7];
    mDriveR = buffers[8];

    for (SmootherInterpLPF* smoother :
         {&mFeedbackSmoother, &mWidthSmoother, &mWidthPPSmoother, &mDryWetSmoother, &mInputGainSmoother})
        PrepareInterpSmoother(*smoother, sampleRate, blockSize);

    mEnvFollower.Prepare(sampleRate, blockSize);

    // One step per block; a sweep over the whole range takes 4 ms.
    const std::pair<SmootherSRL*, float> cutoffs[] = {{&mLowpassFreqSmoother, 20000.0f - 250.0f},
                                                      {&mHighpassFreqSmoother, 10000.0f - 20.0f}};
    for (const auto& [smoother, range] : cutoffs)
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = blockSize;
        smoother->mRange = range;
        smoother->UpdateStep();
    }

    mMinHeadDelay = float4(0.060f * sampleRate);
    mMaxHeadDelay = float4(0.162f * sampleRate);

    const std::pair<SpaceEchoSmootherLPFDouble*, float> glides[] = {{&mGlideUp[0], mGlideTimeUp},
                                                                    {&mGlideUp[1], mGlideTimeUp},
                                                                    {&mGlideDown[0], mGlideTimeDown},
                                                                    {&mGlideDown[1], mGlideTimeDown}};
    for (const auto& [glide, time] : glides)
    {
        glide->mSampleRate = sampleRate;
        glide->mStepsPerCall = 1;
        glide->UpdateStep();
        glide->mTime = std::max(0.2 * time, SpaceEchoSmootherLPFDouble::kMinTime);
        glide->UpdateStep();
    }

    mModOffset = float4();
    mHeadGapScale = float4(0.0913043395f * sampleRate);

    // DC blocker: bilinear transform of 0.0150272 s / (tau s + 1).
    const float twoRateTau = 2.0f * sampleRate * 0.0154972104f;
    mDcB = float4(0.0300544221f * sampleRate / (twoRateTau + 1.0f));
    mDcA = float4((1.0f - twoRateTau) / (twoRateTau + 1.0f));

    const float noiseOmega = 16.4619446f * mInvSampleRate;
    mNoiseFilter.mCoefficients = CookbookLowPass(noiseOmega, 0.70710355f * std::sin(noiseOmega));

    const float headOmega = 628.318542f * mInvSampleRate;
    mHeadHighpass.mCoefficients = InAllLanes(CookbookHighPass(headOmega, std::sin(headOmega)));

    const float shelfOmega = 17592.9199f * mInvSampleRate;
    const float shelfSine = std::sin(shelfOmega);
    mPreEmphasis.mCoefficients = InAllLanes(CookbookHighShelf(shelfOmega, 1.41253757f, 1.82846498f * shelfSine));
    mDeEmphasis.mCoefficients = InAllLanes(CookbookHighShelf(shelfOmega, 0.70794576f, 1.2944541f * shelfSine));
}

void SpaceEchoLite::ResetState(bool hard)
{
    mEnvFollower.Reset(hard);

    mDcX1 = float4();
    mDcY1 = float4();
    for (Biquad4* filter : {&mHeadLowpass[0], &mHeadLowpass[1], &mHeadLowpass[2], &mHeadLowpass[3], &mHeadLowpass[4],
                            &mHeadLowpass[5], &mHeadHighpass, &mPreEmphasis, &mDeEmphasis, &mInputLowpass,
                            &mInputHighpass})
        filter->mHistory.Clear();
    mNoiseFilter.mHistory.Clear();
    mHeadBumpSum = {};

    for (uint32_t lane = 0; lane < 2; ++lane)
    {
        mTapeLine[lane].Reset();
        mModLine[lane].Reset();
        mHeadLine[lane].Reset();
    }
    ReseedWow();
}

void SpaceEchoLite::ReseedWow()
{
    WowBank& bank = mWowBank;
    bank.mAmplitude[0] = 50.0f;
    for (size_t j = 2; j <= bank.mAmplitude.size(); ++j)
        bank.mAmplitude[j - 1] = std::pow(10.0f, (19.0f - 53.0f * std::log10(static_cast<float>(j))) / 20.0f);
    bank.mSubAmplitude[0] = 8.3725f;
    for (size_t m = 2; m <= bank.mSubAmplitude.size(); ++m)
        bank.mSubAmplitude[m - 1] =
            m % 2 == 0 ? std::pow(10.0f, (17.0f - 19.0f * std::log10(static_cast<float>(m))) / 20.0f) : 0.0f;

    for (float& phase : bank.mPhase)
        phase = static_cast<float>(mNoise.Next()) * 1.4629181e-9f;
    for (float& phase : bank.mSubPhase)
        phase = static_cast<float>(mNoise.Next()) * 1.4629181e-9f;
    bank.mOutput = {};
    bank.mSubOutput = {};
    mWowRate = 0.0f;
    mWowSubRate = 0.0f;
    mLastWow = AdvanceWow(mBlockSize);
}

float SpaceEchoLite::AdvanceWow(uint32_t count)
{
    const float advance = mInvSampleRate * static_cast<float>(count);
    float sum = 0.0f;
    auto advanceSeries = [&](auto& phases, const auto& amplitudes, auto& outputs, float rate) {
        for (size_t j = 0; j < phases.size(); ++j)
        {
            float cycles = phases[j] * 0.159154937f + rate * static_cast<float>(j + 1) * advance;
            cycles -= std::trunc(cycles);
            phases[j] = kTwoPi * cycles;
            const float x = phases[j] > kPi ? phases[j] - kTwoPi : phases[j];
            outputs[j] = ParabolicSine(x) * amplitudes[j];
            sum += outputs[j];
        }
    };
    advanceSeries(mWowBank.mPhase, mWowBank.mAmplitude, mWowBank.mOutput, mWowRate);
    advanceSeries(mWowBank.mSubPhase, mWowBank.mSubAmplitude, mWowBank.mSubOutput, mWowSubRate);
    return sum;
}

float SpaceEchoLite::Saturate(float read)
{
    const float x = 1.08f * read;
    const float squared = x * x;
    return std::clamp(x * (squared + 27.0f) / (9.0f * squared + 27.0f), -1.0f, 1.0f);
}

float SpaceEchoLite::SyncedDelaySeconds(float wholeNotes) const
{
    float seconds = static_cast<float>((60.0 / mTempo) * (4.0 * wholeNotes));
    seconds = std::clamp(seconds, 0.01f, 4.0f);
    if (mDelayTimeType == 2)
        seconds *= 0.6666667f;
    else if (mDelayTimeType == 3)
        seconds *= 1.5f;
    return seconds;
}

float SpaceEchoLite::RequestedDelay(const ProcessContext& context)
{
    const float fine = mParameters[kDelayTimeFine].GetModulatedValue(context, kDelayTimeFineInput);
    if (mDelayTimeType != 0)
    {
        const float synced = mParameters[kDelayTimeSynced].GetModulatedValue(context, kDelayTimeInput);
        const auto last = static_cast<float>(SyncDivisions.size() - 1);
        const auto index = static_cast<size_t>(std::clamp(synced, 0.0f, last));
        return (SyncedDelaySeconds(SyncDivisions[index]) + fine * 0.001f) * mSampleRate;
    }
    return (mParameters[kDelayTime].GetModulatedValue(context, kDelayTimeInput) + fine) * mSamplesPerMs;
}

void SpaceEchoLite::ComputeTargets(const ProcessContext& context, float ratio, float targets[2])
{
    const float raw = RequestedDelay(context);
    const float low = 0.01f * mSampleRate;
    const float high = 4.0f * mSampleRate;
    targets[0] = std::clamp(raw, low, high);
    targets[1] = std::clamp(ratio * raw, low, high);
}

void SpaceEchoLite::UpdateInputFilters(const ProcessContext& context, bool fresh)
{
    const std::pair<SmootherSRL*, float> cutoffs[] = {
        {&mHighpassFreqSmoother, mParameters[kHPFreq].GetModulatedValue(context, kHPFreqInput)},
        {&mLowpassFreqSmoother, mParameters[kLPFreq].GetModulatedValue(context, kLPFreqInput)}};
    for (const auto& [smoother, value] : cutoffs)
    {
        if (fresh)
            smoother->Reset(value);
        else
            smoother->SetTarget(value);
        smoother->Next();
    }

    const float highpass = mHighpassFreqSmoother.GetCurrent();
    if (fresh || highpass != mHighpassFreq)
    {
        mHighpassFreq = highpass;
        const float omega = kTwoPi * highpass * mInvSampleRate;
        mInputHighpass.mCoefficients = InAllLanes(CookbookHighPass(omega, 0.70710355f * std::sin(omega)));
    }
    const float lowpass = mLowpassFreqSmoother.GetCurrent();
    if (fresh || lowpass != mLowpassFreq)
    {
        mLowpassFreq = lowpass;
        const float omega = kTwoPi * lowpass * mInvSampleRate;
        mInputLowpass.mCoefficients = InAllLanes(CookbookLowPass(omega, 0.70710355f * std::sin(omega)));
    }
}

void SpaceEchoLite::UpdateHeadFilters(const float4& delays)
{
    for (uint32_t lane = 0; lane < 2; ++lane)
    {
        const float ms = std::clamp(1000.0f * delays[lane] * mInvSampleRate, 60.0f, 162.0f);
        const auto index = static_cast<size_t>(ms - 60.0f);
        const float fraction = (ms - 60.0f) - static_cast<float>(index);
        mHeadTables[0][lane] = TableValue(HeadFreqTable, index, fraction);
        mHeadTables[1][lane] = TableValue(HeadQTable, index, fraction);
        mHeadTables[2][lane] = TableValue(HeadFreq6Table, index, fraction);
        mHeadTables[3][lane] = TableValue(HeadQ6Table, index, fraction);

        const BiquadCoefficients<float> alike = HeadSection(mHeadTables[0][lane], mHeadTables[1][lane], mInvSampleRate);
        for (size_t section = 0; section < 5; ++section)
            SetLane(mHeadLowpass[section].mCoefficients, lane, alike);
        SetLane(mHeadLowpass[5].mCoefficients, lane,
                HeadSection(mHeadTables[2][lane], mHeadTables[3][lane], mInvSampleRate));
    }
}

std::array<float, 4> SpaceEchoLite::GetHeadSettings(uint32_t lane) const
{
    return {mHeadTables[0][lane], mHeadTables[1][lane], mHeadTables[2][lane], mHeadTables[3][lane]};
}

SpaceEchoLite::float4 SpaceEchoLite::FilterInput(float left, float right)
{
    float4 x;
    x[0] = left;
    x[1] = right;
    return mInputLowpass.Process(mInputHighpass.Process(x));
}

void SpaceEchoLite::Glide(uint32_t lane, float target)
{
    const bool growing = target > mDelay[lane];
    SpaceEchoSmootherLPFDouble& active = growing ? mGlideUp[lane] : mGlideDown[lane];
    SpaceEchoSmootherLPFDouble& other = growing ? mGlideDown[lane] : mGlideUp[lane];
    if (static_cast<double>(target) != active.mTarget)
        active.SetTarget(target);
    mDelay[lane] = static_cast<float>(active.Next());
    other.mTarget = other.mCurrent = mDelay[lane];
}

bool SpaceEchoLite::UpdateParameters(ProcessContext& context)
{
    const bool fresh = IsFirstBlock();
    mTempo = context.mTempo;

    if (IsParameterChanged(kConfInGainCompensated))
    {
        const float drive = GetParameterMapped(kConfInGainCompensated) + 20.0f;
        mDriveGain = float4(std::pow(10.0f, drive * 0.05f));
        mDriveCompensation = float4(std::pow(10.0f, -drive * 0.05f));
    }
    if (IsParameterChanged(kDelayType))
        mDelayType = std::clamp(static_cast<int32_t>(GetParameterMapped(kDelayType)), 0, 1);
    if (IsParameterChanged(kDelayTimeType))
        mDelayTimeType = std::clamp(static_cast<int32_t>(GetParameterMapped(kDelayTimeType)), 0, 3);

    UpdateInputFilters(context, fresh);

    const float feedback = 0.915f * mParameters[kIntensity].GetModulatedValue(context, kIntensityInput);
    const float mix = 2.0f * mParameters[kDryWet].GetModulatedValue(context, kDryWetInput);
    const float gain =
        std::pow(10.0f, mParameters[kInputVolume].GetModulatedValue(context, kInputVolumeInput) / 20.0f);
    const std::pair<SmootherInterpLPF*, float> gains[] = {
        {&mFeedbackSmoother, feedback}, {&mDryWetSmoother, mix}, {&mInputGainSmoother, gain}};
    for (const auto& [smoother, value] : gains)
    {
        if (fresh)
            smoother->Reset(value);
        else
            smoother->SetTarget(value);
    }

    if (fresh)
    {
        const float ratio = mDelayType == 0 ? 1.0f + 0.2f * GetParameterMapped(kStereoWidth) : 1.0f;
        float targets[2];
        ComputeTargets(context, ratio, targets);
        for (uint32_t lane = 0; lane < 2; ++lane)
        {
            mDelay[lane] = targets[lane];
            for (SpaceEchoSmootherLPFDouble* glide : {&mGlideUp[lane], &mGlideDown[lane]})
                glide->mTarget = glide->mCurrent = targets[lane];
        }
    }

    const float widthPP = mParameters[kStereoWidthPP].GetModulatedValue(context, kWidthInput);
    const float width = mParameters[kStereoWidth].GetModulatedValue(context, kWidthInput);
    const bool pingPong = mDelayType == 1;
    if (fresh)
    {
        mWidthPPSmoother.Reset(pingPong ? widthPP : 0.0f);
        mWidthSmoother.Reset(pingPong ? 0.0f : width);
    }
    else if (pingPong)
    {
        mWidthPPSmoother.SetTarget(widthPP);
        if (mWidthSmoother.GetInterpolationTarget() != 0.0)
            mWidthSmoother.SetTarget(0.0f);
    }
    else
    {
        if (mWidthPPSmoother.GetInterpolationTarget() != 0.0)
            mWidthPPSmoother.SetTarget(0.0f);
        mWidthSmoother.SetTarget(width);
    }
    return true;
}

bool SpaceEchoLite::Process(ProcessContext& context)
{
    if (context.mNumInputs == 0 || context.mInputs[0] == nullptr || context.mNumOutputs < 2)
        return false;
    const uint32_t frames = std::min(context.mNumFrames, mBlockSize);
    const float* inL = context.mInputs[0];
    const float* inR = context.mNumInputs > 1 && context.mInputs[1] != nullptr ? context.mInputs[1] : inL;
    float* outL = context.mOutputs[0];
    float* outR = context.mOutputs[1];

    const float ratio = 1.0f + 0.2f * mWidthSmoother.Next();
    float targets[2];
    ComputeTargets(context, ratio, targets);

    StepValues(mWidthPPSmoother, mWidthPP, mBlockSize);
    StepValues(mInputGainSmoother, mInputGain, mBlockSize);
    StepValues(mDryWetSmoother, mWet, mBlockSize);
    for (uint32_t i = 0; i < mBlockSize; ++i)
    {
        mDry[i] = std::clamp(2.0f - mWet[i], 0.0f, 1.0f);
        mWet[i] = std::clamp(mWet[i], 0.0f, 1.0f);
    }

    // Wow: its rate follows the block-start delay; evaluated once and ramped.
    const float blockMs = std::clamp(1000.0f * std::max(mDelay[0], mDelay[1]) * mInvSampleRate, 60.0f, 1000.0f);
    const float wowRate = blockMs > 174.0f ? std::max(1.0108747f - 0.00101077498f * blockMs, 0.001f)
                                           : std::max(11.22f - 0.05973f * blockMs, 0.0001f);
    mWowRate = std::min(wowRate, 100.0f);
    mWowSubRate = mWowRate * 0.142857149f;
    const float wow = AdvanceWow(mBlockSize);
    if (frames > 0)
    {
        const float step = (wow - mLastWow) / static_cast<float>(frames);
        float value = mLastWow;
        for (uint32_t i = 0; i < frames; ++i)
        {
            value += step;
            mWow[i] = value;
        }
        mLastWow = mWow[frames - 1];
    }

    const float drive = mDriveGain[0];
    for (uint32_t i = 0; i < frames; ++i)
    {
        mDriveL[i] = inL[i] * drive * mInputGain[i];
        mDriveR[i] = inR[i] * drive * mInputGain[i];
    }

    UpdateHeadFilters(mDelay);

    const bool pingPong = mDelayType == 1;
    const float rate = mSampleRate;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float4 f = FilterInput(mDriveL[i], mDriveR[i]);

        const float noise = static_cast<float>(mNoise.Next()) * 2.32830644e-10f * 2.0f * 2.0f - 2.0f;
        const float drift = mNoiseFilter.Process(noise);

        Glide(0, targets[0]);
        Glide(1, targets[1]);

        for (uint32_t lane = 0; lane < 2; ++lane)
        {
            const float seconds = std::clamp(mDelay[lane], mMinHeadDelay[lane], mMaxHeadDelay[lane]) * mInvSampleRate;
            mHeadGap[lane] = mHeadGapScale[lane] * seconds;
            mHeadBumpMix[lane] = (0.00301f - 0.0131f * seconds) * 96000.0f / rate;
        }
        if (pingPong)
            mHeadGap[1] = 0.0f;

        // The read position feels the modulation recorded one delay earlier.
        const float ms = std::clamp(1000.0f * std::max(mDelay[0], mDelay[1]) * mInvSampleRate, 60.0f, 1000.0f);
        float depth;
        if (blockMs <= 134.0f)
            depth = 0.000616f * ms - 0.02096f;
        else if (blockMs <= 174.0f)
            depth = 0.001464f * ms - 0.1344f;
        else if (blockMs <= 200.0f)
            depth = 0.00092f * ms - 0.04064f;
        else
            depth = 0.00022f * ms + 0.1f;
        const float modulation = (depth * mWow[i] + drift * 56.1012459f) * mRateScale;
        for (uint32_t lane = 0; lane < 2; ++lane)
        {
            const float back = std::clamp(std::floor(mDelay[lane] - mHeadGap[lane]), 1.0f, mMaxReadPos);
            mModOffset[lane] = 0.9f * mModLine[lane].Tap(static_cast<int32_t>(back)) + modulation;
            mModLine[lane].Write(modulation);
        }

        for (uint32_t lane = 0; lane < 2; ++lane)
        {
            const float position =
                std::clamp(mDelay[lane] + mModOffset[lane] - mHeadGap[lane], 1.0f, mMaxReadPos);
            const float whole = std::floor(position);
            mTapeOut[lane] = mTapeLine[lane].ReadSpline5(static_cast<int32_t>(whole), position - whole);
        }

        const float4 raw = mTapeOut;
        for (uint32_t lane = 0; lane < 4; ++lane)
            mTapeOut[lane] = Saturate(mTapeOut[lane]);
        float4 h = mDeEmphasis.Process(mTapeOut);
        for (Biquad4& section : mHeadLowpass)
            h = section.Process(h);
        h = mHeadHighpass.Process(h);

        // Head bump: the sum of the last 2V inputs lifts the lows.
        float4 head = h;
        for (uint32_t lane = 0; lane < 2; ++lane)
        {
            DelayLine& line = mHeadLine[lane];
            if (!(pingPong && lane == 1))
            {
                const float gap = mHeadGap[lane];
                const float span = 2.0f * gap;
                const float spanWhole = std::trunc(span);
                const float sum = h[lane] + mHeadBumpSum[lane] -
                                  line.ReadSpline5(static_cast<int32_t>(spanWhole), span - spanWhole);
                mHeadBumpSum[lane] = sum;
                const float gapWhole = std::trunc(gap);
                const float delayed = line.ReadSpline5(static_cast<int32_t>(gapWhole), gap - gapWhole);
                head[lane] = delayed * (1.00052f - mHeadBumpMix[lane]) + sum * mHeadBumpMix[lane];
            }
            line.Write(h[lane]);
        }

        const float4 wetOut = mDcB * (head - mDcX1) - mDcA * mDcY1;
        mDcX1 = head;
        mDcY1 = wetOut;
        const float4 pre = mPreEmphasis.Process(f);

        const float fb = mFeedbackSmoother.Next();
        if (!pingPong)
        {
            mTapeLine[0].Write(pre[0] + fb * head[0]);
            mTapeLine[1].Write(pre[1] + fb * head[1]);
            outL[i] = wetOut[0];
            outR[i] = wetOut[1];
            mTapeLevel[i] = std::max(f[1] + fb * head[1], f[0] + fb * head[0]);
        }
        else
        {
            mTapeLine[1].Write(head[0]);
            mTapeLine[0].Write((pre[0] + pre[1]) * 0.5f + fb * raw[1]);
            const float mid = (wetOut[0] + wetOut[1]) * 0.5f;
            const float p = mWidthPP[i];
            outL[i] = (1.0f - p) * mid + p * wetOut[0];
            outR[i] = (1.0f - p) * mid + p * wetOut[1];
            mTapeLevel[i] = std::max((f[0] + f[1]) * 0.5f + fb * raw[1], head[0]);
        }
    }

    const float compensation = mDriveCompensation[0];
    for (uint32_t i = 0; i < frames; ++i)
    {
        outL[i] = compensation * mWet[i] * outL[i] + mDry[i] * inL[i];
        outR[i] = compensation * mWet[i] * outR[i] + mDry[i] * inR[i];
    }

    float* levelInputs[1] = {mTapeLevel};
    float* levelOutputs[1] = {mEnvelope};
    ProcessContext levelContext = MakeChildContext(context, levelInputs, 1, levelOutputs, 1);
    levelContext.mNumFrames = frames;
    mEnvFollower.RunBlock(levelContext);

    SetParameter(kPeakMeter, frames > 0 && std::fabs(mEnvelope[0]) > 0.4f ? 1.0f : 0.0f);
    return true;
}

} // namespace Orvanta::dsp

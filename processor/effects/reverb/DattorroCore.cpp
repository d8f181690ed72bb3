#include "effects/reverb/DattorroCore.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/CephesTrig.h"
#include "dsp/ScratchBuffers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

} // namespace

DattorroCore::DattorroCore(std::string name)
    : UnitModule(std::move(name), kInputCount, 2,
                 std::vector<std::string>{"Predelay", "E_Id1", "E_Id2", "Decay", "E_Dd1", "E_Dd2", "Damping",
                                          "E_Excursion", "E_MKFosc", "E_MDFosc", "E_Size", "SmoothTimeDelay",
                                          "Freeze", "InterpType"})
{
    ConfigureParameter(kPredelay, MappingTools::kExponentialMapping, 0.0f, 0.2f, 3.0f);
    ConfigureParameter(kDecay, MappingTools::kLinearMapping, 0.0f, 0.925f, 1.0f);
    ConfigureParameter(kDamping, MappingTools::kLinearMapping, 0.0f, 1.0f, 1.0f);
    ConfigureParameter(kSize, MappingTools::kLinearMapping, 0.1f, 1.9f, 1.0f);
    ConfigureSteppedParameter(kFreeze, 2, 0.0f, 1.0f);
    ConfigureSteppedParameter(kInterpType, 5, 0.0f, 1.0f);

    SetParameter(kPredelay, 0.0001f);
    SetParameterMapped(kInputDiffusion1, 0.75f);
    SetParameterMapped(kInputDiffusion2, 0.625f);
    SetParameter(kDecay, 0.5f);
    SetParameterMapped(kDecayDiffusion1, 0.7f);
    SetParameterMapped(kDecayDiffusion2, 0.5f);
    SetParameter(kDamping, 0.0005f);
    SetParameterMapped(kExcursion, 0.8f);
    SetParameterMapped(kModulationFrequency, 1.0f);
    SetParameterMapped(kModulationDetune, 0.02f);
    SetParameterMapped(kSize, 1.0f);
    SetParameterMapped(kSmoothTimeDelay, 0.5f);
    SetParameterMapped(kFreeze, 0.0f);
    SetParameterMapped(kInterpType, 0.0f);
}

void DattorroCore::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    if (!(sampleRate > 10000.0f))
        sampleRate = kNominalRate;
    mSampleRate = sampleRate;
    mRateFactor = sampleRate * kNominalRateFactor;
    mSmallestSize = mParameters[kSize].mMin;
    mLargestSize = mParameters[kSize].mMax;
    const int32_t largestExcursion = static_cast<int32_t>(sampleRate * 0.001f * mParameters[kExcursion].mMax);

    mPredelayLine.SetSize(static_cast<int32_t>(mParameters[kPredelay].mMax * sampleRate) + 5);
    for (uint32_t k = 0; k < kTankCount; ++k)
    {
        const float nominal = static_cast<float>(static_cast<int32_t>(kTankLengths[k] * mRateFactor));
        mTank[k].SetSize(static_cast<int32_t>(nominal * mLargestSize) + 5);
    }
    for (uint32_t k = 0; k < kAllpassCount; ++k)
    {
        const int32_t largest = static_cast<int32_t>(kAllpassLengths[k] * mRateFactor * mLargestSize);
        const bool modulated = k == 4 || k == 6;
        mAllpass[k].mLine.SetSize(largest + 5 + (modulated ? 2 * largestExcursion : 0));
    }
    for (uint32_t k = 0; k < kTapCount; ++k)
    {
        mTapWhole[k] = static_cast<int32_t>(kTaps[k].mPosition * mRateFactor);
        mTapFraction[k] = 0.0f;
    }

    for (SmootherLPF* smoother : {&mPredelaySmoother, &mDecaySmoother, static_cast<SmootherLPF*>(&mSizeSmoother),
                                  static_cast<SmootherLPF*>(&mExcursionSmoother)})
    {
        smoother->mSampleRate = sampleRate;
        smoother->mStepsPerCall = 1;
        smoother->UpdateStep();
    }
    mSizeSmoother.SetInterpolationSteps(blockSize);
    mExcursionSmoother.SetInterpolationSteps(blockSize);

    mBlockSize = blockSize;
    float* buffers[9];
    AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, buffers, 9);
    mDecayBlock = buffers[0];
    mPredelayBlock = buffers[1];
    mLfoBlock[0] = buffers[2];
    mLfoBlock[1] = buffers[3];
    mPhaseBlock[0] = buffers[4];
    mPhaseBlock[1] = buffers[5];
    mZeroBlock = buffers[6];
    mPredelayed = buffers[7];
    mExcursionBlock = buffers[8];
}

void DattorroCore::ResetState(bool)
{
    mDampingMemory = {};
    mPredelayLine.Reset();
    for (DelayLine& line : mTank)
        line.Reset();
    for (Allpass& section : mAllpass)
        section.mLine.Reset();
    mPredelaySmoother.Reset(mParameters[kPredelay].GetMappedValue() * mSampleRate);
    mDecaySmoother.Reset(mParameters[kDecay].GetMappedValue());
    mSizeSmoother.Reset(mParameters[kSize].GetMappedValue());
    mExcursionSmoother.Reset(mParameters[kExcursion].GetMappedValue() * mSampleRate * 0.001f);
    mExcursionSettled = false;
    mLfoPhase[0] = 0.0f;
    mLfoPhase[1] = 1.0f;
    mLastLfo[0] = mLastLfo[1] = 0.0f;
    mSize = static_cast<float>(mSizeSmoother.GetCurrent());
    UpdateLengths();
    if (mLfoBlock[0] != nullptr)
    {
        const uint32_t length = RoundUpToFour(std::max(mBlockSize, 1u));
        std::fill(mLfoBlock[0], mLfoBlock[0] + length, 0.0f);
        std::fill(mLfoBlock[1], mLfoBlock[1] + length, 0.0f);
    }
}

bool DattorroCore::UpdateParameters(ProcessContext& context)
{
    if (IsParameterChanged(kFreeze))
        mFrozen = mParameters[kFreeze].GetNormalizedValue() > 0.5f;

    bool excursionDue = !mExcursionSettled;
    if (IsParameterChanged(kExcursion))
    {
        const float target = mSampleRate * mParameters[kExcursion].GetMappedValue() * 0.001f;
        if (target != mExcursionSmoother.GetTarget())
            mExcursionSmoother.SetTarget(target);
        mExcursionSettled = false;
        mExcursionLanes.fill(target);
        excursionDue = true;
    }
    if (excursionDue)
    {
        if (mExcursionSmoother.IsMoving())
        {
            mExcursionSmoother.Process(mExcursionBlock, std::min(context.mNumFrames, mBlockSize));
        }
        else
        {
            mExcursionSettled = true;
            mExcursionLanes.fill(mExcursionSmoother.Next());
        }
    }

    if (IsParameterChanged(kModulationFrequency) || IsParameterChanged(kModulationDetune))
    {
        mLfoIncrement[0] = mParameters[kModulationFrequency].GetMappedValue() * kTwoPi / mSampleRate;
        mLfoIncrement[1] = (1.0f - mParameters[kModulationDetune].GetMappedValue()) * mLfoIncrement[0];
    }

    if (IsParameterChanged(kInputDiffusion1))
        mAllpass[0].mGain = mAllpass[1].mGain = mParameters[kInputDiffusion1].GetMappedValue();
    if (IsParameterChanged(kInputDiffusion2))
        mAllpass[2].mGain = mAllpass[3].mGain = mParameters[kInputDiffusion2].GetMappedValue();
    if (IsParameterChanged(kDecayDiffusion1))
        mAllpass[4].mGain = mAllpass[6].mGain = -mParameters[kDecayDiffusion1].GetMappedValue();
    if (IsParameterChanged(kDecayDiffusion2))
        mAllpass[5].mGain = mAllpass[7].mGain = mParameters[kDecayDiffusion2].GetMappedValue();

    if (IsParameterChanged(kSmoothTimeDelay))
    {
        const double time = std::max(static_cast<double>(mParameters[kSmoothTimeDelay].GetMappedValue()), 1e-12);
        mPredelaySmoother.mTime = time;
        mSizeSmoother.mTime = time;
        mPredelaySmoother.UpdateStep();
        mSizeSmoother.UpdateStep();
    }
    return true;
}

void DattorroCore::UpdateLengths()
{
    const float a = mSize * mRateFactor;
    for (uint32_t k = 0; k < kAllpassCount; ++k)
    {
        Allpass& section = mAllpass[k];
        section.mLength = std::max(a * kAllpassLengths[k], 1.0f);
        section.mWhole = static_cast<int32_t>(section.mLength);
        section.mFraction = section.mLength - static_cast<float>(section.mWhole);
    }
    for (uint32_t k = 0; k < kTankCount; ++k)
    {
        const float length = a * kTankLengths[k];
        mTankWhole[k] = static_cast<int32_t>(length);
        mTankFraction[k] = length - static_cast<float>(mTankWhole[k]);
    }
    for (uint32_t k = 0; k < kTapCount; ++k)
    {
        const float position = a * kTaps[k].mPosition;
        mTapWhole[k] = static_cast<int32_t>(position);
        mTapFraction[k] = position - static_cast<float>(mTapWhole[k]);
    }
}

float DattorroCore::ReadAt(const DelayLine& line, int32_t whole, float fraction)
{
    return fraction == 0.0f ? line.Tap(whole) : line.ReadLinear(whole, fraction);
}

float DattorroCore::RunAllpass(Allpass& section, float x, int32_t whole, float fraction)
{
    // Below one sample the newest stored value is read.
    const float delayed = whole < 1 ? section.mLine.Tap(1) : ReadAt(section.mLine, whole, fraction);
    const float v = x - section.mGain * delayed;
    section.mLine.Write(v);
    return section.mGain * v + delayed;
}

void DattorroCore::RunTankHalf(uint32_t half, float x, float lfo, bool moving, float pole)
{
    Allpass& modulated = mAllpass[4 + 2 * half];
    Allpass& second = mAllpass[5 + 2 * half];
    DelayLine& first = mTank[2 * half];
    const float delay = (moving ? modulated.mLength : static_cast<float>(modulated.mWhole)) + lfo;
    const int32_t whole = static_cast<int32_t>(std::floor(delay));
    const float diffused = RunAllpass(modulated, x, whole, delay - static_cast<float>(whole));
    const float r = ReadAt(first, mTankWhole[2 * half], moving ? mTankFraction[2 * half] : 0.0f);
    first.Write(diffused);
    float& memory = mDampingMemory[half];
    memory = (1.0f - pole) * r + pole * memory;
    mTank[2 * half + 1].Write(RunAllpass(second, memory, second.mWhole, moving ? second.mFraction : 0.0f));
}

float DattorroCore::ReadTap(uint32_t tap, bool interpolated) const
{
    const Tap& where = kTaps[tap];
    const DelayLine* line = nullptr;
    switch (where.mSource)
    {
    case TapSource::kTank0: line = &mTank[0]; break;
    case TapSource::kTank1: line = &mTank[1]; break;
    case TapSource::kTank2: line = &mTank[2]; break;
    case TapSource::kTank3: line = &mTank[3]; break;
    case TapSource::kAllpass5: line = &mAllpass[5].mLine; break;
    case TapSource::kAllpass7: line = &mAllpass[7].mLine; break;
    }
    const float value = interpolated ? ReadAt(*line, mTapWhole[tap], mTapFraction[tap]) : line->Tap(mTapWhole[tap]);
    return where.mSign * value;
}

bool DattorroCore::Process(ProcessContext& context)
{
    const uint32_t n = context.mNumFrames;
    const float* input = GetInputBuffer(context, kInputAudio);
    float* out[2] = {GetOutputBuffer(context, 0), GetOutputBuffer(context, 1)};
    if (n == 0 || n > mBlockSize || input == nullptr || out[0] == nullptr || out[1] == nullptr)
        return false;

    // LFOs: frozen, the modulation holds at a whole sample.
    for (uint32_t c = 0; c < 2; ++c)
    {
        if (mFrozen)
        {
            std::fill(mLfoBlock[c], mLfoBlock[c] + n, std::round(mLastLfo[c]));
        }
        else
        {
            float phase = mLfoPhase[c];
            for (uint32_t i = 0; i < n; ++i)
            {
                phase += mLfoIncrement[c];
                mPhaseBlock[c][i] = phase;
            }
            const float* excursion = mExcursionSettled ? nullptr : mExcursionBlock;
            for (uint32_t i = 0; i < n; ++i)
                mLfoBlock[c][i] = CephesSin(mPhaseBlock[c][i]) * (excursion ? excursion[i] : mExcursionLanes[i & 3]);
            mLfoPhase[c] = std::fmod(phase, kTwoPi);
        }
        mLastLfo[c] = mLfoBlock[c][n - 1];
    }

    const float* source = mFrozen ? mZeroBlock : input;

    mDecaySmoother.SetTarget(mFrozen ? 1.0f : mParameters[kDecay].GetModulatedValue(context, kInputDecayModulation));
    mDecaySmoother.Process(mDecayBlock, n);
    if (mFrozen)
    {
        mDampingPole = 0.0f;
    }
    else
    {
        const float d = mParameters[kDamping].GetModulatedValue(context, kInputDampingModulation);
        mDampingPole = 1.0f - (1.0f - d) / (1.0f - d + d * mRateFactor);
    }
    const float pole = mDampingPole;

    mPredelaySmoother.SetTarget(mParameters[kPredelay].GetModulatedValue(context, kInputPredelayModulation) *
                                mSampleRate);
    mPredelaySmoother.Process(mPredelayBlock, n);

    float size = mParameters[kSize].GetModulatedValue(context, kInputSizeModulation);
    const float* extraSize = GetInputBuffer(context, kInputExtraSize);
    if (context.mNumInputs > kInputExtraSize && IsActiveModulation(extraSize))
        size = std::clamp(size + 0.1f * extraSize[0], mSmallestSize, mLargestSize);
    if (static_cast<double>(size) != mSizeSmoother.GetTarget())
        mSizeSmoother.SetTarget(size);

    // Predelay: interpolated reads only while its length moves.
    const bool predelayMoving = mPredelaySmoother.IsMoving() || mPredelayBlock[0] != mPredelayBlock[n - 1];
    const float settledPredelay = std::trunc(mPredelayBlock[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float length = predelayMoving ? mPredelayBlock[i] : settledPredelay;
        const float x = source[i];
        if (length < 1.0f)
        {
            mPredelayed[i] = x;
        }
        else
        {
            const int32_t whole = static_cast<int32_t>(length);
            mPredelayed[i] = ReadAt(mPredelayLine, whole, length - static_cast<float>(whole));
        }
        mPredelayLine.Write(x);
    }

    for (uint32_t i = 0; i < n; ++i)
    {
        const bool moving = mSizeSmoother.IsMoving();
        if (moving)
        {
            const float next = mSizeSmoother.Next();
            if (next != mSize)
            {
                mSize = next;
                UpdateLengths();
            }
        }
        auto fraction = [moving](float value) { return moving ? value : 0.0f; };

        float x = mPredelayed[i];
        for (uint32_t k = 0; k < 4; ++k)
            x = RunAllpass(mAllpass[k], x, mAllpass[k].mWhole, fraction(mAllpass[k].mFraction));

        // Each half is fed from the end of the other; half B reads d1 after half A wrote it.
        const float fromB = ReadAt(mTank[3], mTankWhole[3] - 1, fraction(mTankFraction[3]));
        RunTankHalf(0, x + mDecayBlock[i] * fromB, mLfoBlock[0][i], moving, pole);
        const float fromA = ReadAt(mTank[1], mTankWhole[1] - 2, fraction(mTankFraction[1]));
        RunTankHalf(1, x + mDecayBlock[i] * fromA, mLfoBlock[1][i], moving, pole);

        float left = 0.0f;
        float right = 0.0f;
        for (uint32_t t = 0; t < kTapCount / 2; ++t)
        {
            left += ReadTap(t, moving);
            right += ReadTap(t + kTapCount / 2, moving);
        }
        out[0][i] = left;
        out[1][i] = right;
    }
    return true;
}

} // namespace Orvanta::dsp

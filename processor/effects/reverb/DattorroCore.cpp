#include "effects/reverb/DattorroCore.h"

#include "basictools/math/mapping/MappingTools.h"
#include "dsp/CephesTrig.h"
#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace Orvanta::dsp
{

namespace
{

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// out[i] = x[i] + a[i] * b[i]
void MultiplyAdd(float* out, const float* x, const float* a, const float* b, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        simd::StoreFloat4(out + i, simd::LoadFloat4(x + i) + simd::LoadFloat4(a + i) * simd::LoadFloat4(b + i));
    for (; i < count; ++i)
        out[i] = x[i] + a[i] * b[i];
}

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
    mRunLimitValid = false;
    float* buffers[13];
    AllocateScratchBuffers(std::max(blockSize, 1u), mScratch, buffers, 13);
    mDecayBlock = buffers[0];
    mPredelayBlock = buffers[1];
    mLfoBlock[0] = buffers[2];
    mLfoBlock[1] = buffers[3];
    mPhaseBlock[0] = buffers[4];
    mPhaseBlock[1] = buffers[5];
    mZeroBlock = buffers[6];
    mPredelayed = buffers[7];
    mExcursionBlock = buffers[8];
    mRunInput = buffers[9];
    mRunDelayed = buffers[10];
    mRunFeed = buffers[11];
    mRunTemp = buffers[12];
    mWholes.assign(RoundUpToFour(std::max(blockSize, 1u)), 0);
    mWindow.assign(static_cast<size_t>(RoundUpToFour(std::max(blockSize, 1u)) + 2 * largestExcursion + 8), 0.0f);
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
    mRunLimitValid = false;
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
    const DelayLine& line = GetTapLine(tap);
    const float value = interpolated ? ReadAt(line, mTapWhole[tap], mTapFraction[tap]) : line.Tap(mTapWhole[tap]);
    return kTaps[tap].mSign * value;
}

const DelayLine& DattorroCore::GetTapLine(uint32_t tap) const
{
    switch (kTaps[tap].mSource)
    {
    case TapSource::kTank0: return mTank[0];
    case TapSource::kTank1: return mTank[1];
    case TapSource::kTank2: return mTank[2];
    case TapSource::kTank3: return mTank[3];
    case TapSource::kAllpass5: return mAllpass[5].mLine;
    case TapSource::kAllpass7: return mAllpass[7].mLine;
    }
    return mTank[0];
}

uint32_t DattorroCore::GetSettledRunLimit() const
{
    // Reads before a line's writes must reach back before the run; reads
    // after them (taps, the feed of half B) must not reach slots the run
    // overwrites.
    int64_t limit = std::min<int64_t>({mBlockSize, mTankWhole[0], mTankWhole[2], mTankWhole[3] - 1});
    const int32_t feedDistance = mTankWhole[1] - 2;
    if (feedDistance < 1)
        return 0;
    limit = std::min<int64_t>(limit, mTank[1].GetSize() - feedDistance + 1);
    for (uint32_t t = 0; t < kTapCount; ++t)
    {
        if (mTapWhole[t] < 1)
            return 0;
        limit = std::min<int64_t>(limit, GetTapLine(t).GetSize() - mTapWhole[t] + 1);
    }
    for (const DelayLine& line : mTank)
        if (line.GetSize() <= 0)
            return 0;
    for (const Allpass& section : mAllpass)
        if (section.mLine.GetSize() <= 0 || section.mWhole < 1)
            return 0;
    return limit < 1 ? 0u : static_cast<uint32_t>(limit);
}

void DattorroCore::RunAllpassBlock(Allpass& section, float* x, uint32_t count)
{
    const int32_t whole = section.mWhole;
    const float g = section.mGain;
    float* delayed = mRunDelayed;
    float* v = mRunTemp;
    uint32_t done = 0;
    while (done < count)
    {
        const uint32_t run = std::min(count - done, static_cast<uint32_t>(whole));
        section.mLine.ReadBlock(whole, static_cast<int32_t>(run), delayed);
        float* xs = x + done;
        const simd::native_float4 g4 = {g, g, g, g};
        uint32_t i = 0;
        for (; i + 4 <= run; i += 4)
        {
            const simd::native_float4 d = simd::LoadFloat4(delayed + i);
            const simd::native_float4 value = simd::LoadFloat4(xs + i) - g4 * d;
            simd::StoreFloat4(v + i, value);
            simd::StoreFloat4(xs + i, g4 * value + d);
        }
        for (; i < run; ++i)
        {
            const float value = xs[i] - g * delayed[i];
            v[i] = value;
            xs[i] = g * value + delayed[i];
        }
        section.mLine.WriteBlock(v, static_cast<int32_t>(run));
        done += run;
    }
}

void DattorroCore::RunModulatedBlock(Allpass& section, float* x, const float* lfo, uint32_t count)
{
    const float base = static_cast<float>(section.mWhole);
    const float g = section.mGain;
    int32_t* wholes = mWholes.data();
    float* fractions = mRunTemp;
    int32_t lowest = INT32_MAX;
    int32_t highest = INT32_MIN;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float delay = base + lfo[i];
        int32_t whole = static_cast<int32_t>(delay);
        if (static_cast<float>(whole) > delay)
            whole -= 1;
        wholes[i] = whole;
        fractions[i] = delay - static_cast<float>(whole);
        lowest = std::min(lowest, whole);
        highest = std::max(highest, whole);
    }

    const int64_t span = static_cast<int64_t>(highest) - lowest + count + 1;
    if (lowest < static_cast<int32_t>(count) || span > static_cast<int64_t>(mWindow.size()))
    {
        // Reads reach into the run itself: sample by sample.
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t whole = wholes[i];
            const float fraction = fractions[i];
            const float delayed = whole < 1 ? section.mLine.Tap(1) : ReadAt(section.mLine, whole, fraction);
            const float v = x[i] - g * delayed;
            section.mLine.Write(v);
            x[i] = g * v + delayed;
        }
        return;
    }

    // window[j] holds the slot highest + 1 - j behind the run's first write.
    float* window = mWindow.data();
    section.mLine.ReadBlock(highest + 1, static_cast<int32_t>(span), window);
    float* v = mRunFeed;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t j = static_cast<int32_t>(i) - wholes[i] + highest + 1;
        const float x0 = window[j];
        const float fraction = fractions[i];
        const float delayed = fraction == 0.0f ? x0 : x0 + fraction * (window[j - 1] - x0);
        const float value = x[i] - g * delayed;
        v[i] = value;
        x[i] = g * value + delayed;
    }
    section.mLine.WriteBlock(v, static_cast<int32_t>(count));
}

void DattorroCore::RunTankHalfBlock(uint32_t half, const float* x, const float* decay, const float* lfo, float pole,
                                    uint32_t run)
{
    const int32_t count = static_cast<int32_t>(run);
    float* in = mRunInput;
    float* feed = mRunFeed;
    MultiplyAdd(in, x, decay, feed, run);
    RunModulatedBlock(mAllpass[4 + 2 * half], in, lfo, run);
    DelayLine& first = mTank[2 * half];
    first.ReadBlock(mTankWhole[2 * half], count, feed);
    first.WriteBlock(in, count);
    float memory = mDampingMemory[half];
    for (uint32_t i = 0; i < run; ++i)
    {
        memory = (1.0f - pole) * feed[i] + pole * memory;
        feed[i] = memory;
    }
    mDampingMemory[half] = memory;
    RunAllpassBlock(mAllpass[5 + 2 * half], feed, run);
    mTank[2 * half + 1].WriteBlock(feed, count);
}

void DattorroCore::ProcessSettled(uint32_t n, float pole, float* left, float* right)
{
    for (uint32_t k = 0; k < 4; ++k)
        RunAllpassBlock(mAllpass[k], mPredelayed, n);

    const uint32_t limit = mRunLimit;
    float* feed = mRunFeed;
    for (uint32_t start = 0; start < n;)
    {
        const uint32_t run = std::min(n - start, limit);
        const int32_t count = static_cast<int32_t>(run);
        const float* x = mPredelayed + start;
        const float* decay = mDecayBlock + start;

        // Half A is fed from the end of half B; half B from the end of half
        // A as written this run.
        mTank[3].ReadBlock(mTankWhole[3] - 1, count, feed);
        RunTankHalfBlock(0, x, decay, mLfoBlock[0] + start, pole, run);
        mTank[1].ReadBlock(mTankWhole[1] - 3 + count, count, feed);
        RunTankHalfBlock(1, x, decay, mLfoBlock[1] + start, pole, run);

        float* outs[2] = {left + start, right + start};
        simd::FillBlock(outs[0], 0.0f, run);
        simd::FillBlock(outs[1], 0.0f, run);
        for (uint32_t t = 0; t < kTapCount; ++t)
        {
            GetTapLine(t).ReadBlock(mTapWhole[t] - 1 + count, count, feed);
            simd::AddScaledBlock(outs[t < kTapCount / 2 ? 0 : 1], feed, kTaps[t].mSign, run);
        }
        start += run;
    }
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
    if (!predelayMoving && settledPredelay < 1.0f)
    {
        std::copy(source, source + n, mPredelayed);
        mPredelayLine.WriteBlock(source, static_cast<int32_t>(n));
    }
    else if (!predelayMoving && settledPredelay <= static_cast<float>(mPredelayLine.GetSize()))
    {
        // A whole-sample length: runs no longer than it read only older input.
        const int32_t whole = static_cast<int32_t>(settledPredelay);
        for (uint32_t done = 0; done < n;)
        {
            const int32_t run = std::min(static_cast<int32_t>(n - done), whole);
            mPredelayLine.ReadBlock(whole, run, mPredelayed + done);
            mPredelayLine.WriteBlock(source + done, run);
            done += static_cast<uint32_t>(run);
        }
    }
    else
    {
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
    }

    if (!mRunLimitValid)
    {
        mRunLimit = GetSettledRunLimit();
        mRunLimitValid = true;
    }
    if (!mSizeSmoother.IsMoving() && mRunLimit > 0)
    {
        ProcessSettled(n, pole, out[0], out[1]);
        return true;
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

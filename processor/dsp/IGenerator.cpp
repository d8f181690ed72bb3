#include "dsp/IGenerator.h"

#include "dsp/ScratchBuffers.h"
#include "tables/GeneratorTables.h"
#include "tables/SyncLengths.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Orvanta::dsp
{

namespace
{

// x minus its truncation toward zero (negative for negative x).
double Fract(double x)
{
    return x - std::trunc(x);
}

float Fract(float x)
{
    return x - std::trunc(x);
}

double ClampPhase(double phase)
{
    if (!(phase > 0.0))
        return 0.0;
    return phase < GeneratorPhaseLimit ? phase : GeneratorPhaseLimit;
}

// Rate-type multipliers: with the sync-type selector (free, all rates,
// straight, triplet, dotted), and without it (straight, triplet, dotted).
constexpr float kSelectorMultipliers[] = {1.0f, 1.0f, 1.0f, 0.6666667f, 1.5f};
constexpr float kSyncedMultipliers[] = {1.0f, 0.6666667f, 1.5f};

constexpr double kLastBelowOne = 0.999999;

// Cycle positions within this many cycles of a whole number count as on it, so
// a start that falls exactly on a sample is not lost to the rounding of the
// accumulated positions.
constexpr double kBoundarySnap = 1e-9;

double SnapToWhole(double x)
{
    const double whole = std::floor(x + 0.5);
    return std::fabs(x - whole) < kBoundarySnap ? whole : x;
}

} // namespace

IGenerator::IGenerator(std::string name, uint32_t inputCount, uint32_t outputCount, uint32_t parameterCount)
    : UnitModule(std::move(name), inputCount, outputCount, std::max<uint32_t>(parameterCount, kGeneratorParameterCount))
{
    CreateGeneratorParameters();
}

IGenerator::IGenerator(std::string name, uint32_t inputCount, uint32_t outputCount,
                       std::span<const std::string_view> names)
    : UnitModule(std::move(name), inputCount, outputCount,
                 kGeneratorParameterCount + static_cast<uint32_t>(names.size()))
{
    CreateGeneratorParameters();
    std::vector<ModuleParam> appended;
    appended.reserve(names.size());
    for (const std::string_view parameterName : names)
        appended.emplace_back(std::string(parameterName));
    AppendParameters(std::move(appended));
}

void IGenerator::CreateGeneratorParameters()
{
    mSyncedTable.assign(GeneratorSyncLengths.begin(), GeneratorSyncLengths.end());
    mAllRatesTable = ExpandRateTable(mSyncedTable);

    std::vector<ModuleParam> parameters;
    parameters.reserve(kGeneratorParameterCount);
    parameters.emplace_back("Mode", 3u, 0.0f, 1.0f);
    parameters.emplace_back("MidiSync");
    parameters.emplace_back("RateUnSynced");
    parameters.emplace_back("RateSynced", static_cast<uint32_t>(mSyncedTable.size()), 0.0f, 1.0f);
    parameters.emplace_back("AllRateSynced", static_cast<uint32_t>(mAllRatesTable.size()), 0.0f, 1.0f);
    parameters.emplace_back("RateSyncedType", 3u, 0.0f, 1.0f);
    parameters.emplace_back("PhaseInit", static_cast<int32_t>(MappingTools::kLinearMapping), 0.0f, 360.0f, 1.0f);
    parameters.emplace_back("KbTracking");
    parameters.emplace_back("KbTrackingAmount");
    parameters.emplace_back("KbTrackingFreq", static_cast<int32_t>(MappingTools::kLinearMapping), 1.0f, 40000.0f,
                            1.0f);
    parameters.emplace_back("GateIn");
    parameters.emplace_back("ControlRate");
    parameters.emplace_back("SppHardFollow");
    parameters.emplace_back("Swing", static_cast<int32_t>(MappingTools::kLinearMapping), 50.0f, 75.0f, 1.0f);
    AppendParameters(std::move(parameters));

    SetParameter(kControlRate, 0.0f);
    SetParameter(kKbTracking, 0.0f);
    SetParameter(kSwing, 0.0f);
}

std::vector<float> IGenerator::ExpandRateTable(std::span<const float> table)
{
    std::vector<float> expanded;
    expanded.reserve(table.size() * 3);
    for (const float x : table)
    {
        expanded.push_back(1.5f * x);
        expanded.push_back(x);
        expanded.push_back(x * 2.0f * 0.33333334f);
    }
    std::sort(expanded.begin(), expanded.end(), std::greater<float>());
    return expanded;
}

void IGenerator::SetTable(std::span<const float> table, std::span<const float> second)
{
    mSyncedTable.assign(table.begin(), table.end());
    mAllRatesTable = ExpandRateTable(second.empty() ? table : second);
    ConfigureSteppedParameter(kRateSynced, static_cast<uint32_t>(mSyncedTable.size()), 0.0f, 1.0f);
    ConfigureSteppedParameter(kAllRateSynced, static_cast<uint32_t>(mAllRatesTable.size()), 0.0f, 1.0f);
}

float IGenerator::ActiveRateNormalized()
{
    if (mSyncTypeSelector != 0)
    {
        const int32_t type = static_cast<int32_t>(GetParameterMapped(kRateSyncedType));
        if (type == 0)
            return GetParameterNormalized(kRateUnSynced);
        return GetParameterNormalized(type == 1 ? kAllRateSynced : kRateSynced);
    }
    return GetParameterNormalized(GetParameterNormalized(kMidiSync) > 0.5f ? kRateSynced : kRateUnSynced);
}

void IGenerator::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockLength = blockSize;
    mSampleRate = sampleRate;
    mInvSampleRate = 1.0 / sampleRate;
    mSecondsFactor = 0.016666666666666666 / sampleRate;
    mBeatsPerSample = mTempo * mSecondsFactor;
    const uint32_t length = RoundUpToFour(blockSize);
    mBufferStorage.assign(4u * static_cast<size_t>(length), 0.0f);
    mRateBuffer = mBufferStorage.data();
    mPhaseBuffer = mRateBuffer + length;
    mTriggerBuffer = mPhaseBuffer + length;
    mCountBuffer = mTriggerBuffer + length;
}

void IGenerator::ResetState(bool)
{
    mPlaying = false;
    ResetPhase();
}

void IGenerator::ResetPhase()
{
    if (mPhaseBuffer != nullptr)
    {
        std::fill(mPhaseBuffer, mPhaseBuffer + mBlockLength, 0.0f);
        std::fill(mCountBuffer, mCountBuffer + mBlockLength, 0.0f);
    }
    mCycleCounter = -1.0f;
    mBeatPosition = 0.0;
    mResetPosition = 0.0;
    mPhaseInitPending = true;
}

float IGenerator::TableRate(float index) const
{
    const std::vector<float>& table = CurrentTable();
    if (table.empty())
        return 0.0f;
    const float clamped = std::clamp(std::trunc(index), 0.0f, static_cast<float>(table.size() - 1));
    return table[static_cast<size_t>(clamped)] * mRateTypeMultiplier;
}

void IGenerator::UpdateRate()
{
    if (mSynced)
        mRate = TableRate(GetParameterMapped(CurrentIndexParameter()));
    else
        mRate = GetParameterMapped(kRateUnSynced);
}

bool IGenerator::UpdateParameters(ProcessContext& context)
{
    if (context.mTempo != mTempo)
    {
        mTempo = context.mTempo;
        mBeatsPerSample = mTempo * mSecondsFactor;
    }
    if (!AnyParameterChanged())
        return true;

    if (IsParameterChanged(kMode))
    {
        mMode = static_cast<int32_t>(GetParameterMapped(kMode));
        if (mMode == 2)
            mResetPosition = 0.0;
    }

    const bool syncChanged = IsParameterChanged(kMidiSync);
    const bool typeChanged = IsParameterChanged(kRateSyncedType);
    if (syncChanged || typeChanged || IsParameterChanged(kRateUnSynced) || IsParameterChanged(kRateSynced) ||
        IsParameterChanged(kAllRateSynced))
    {
        const int32_t type = static_cast<int32_t>(GetParameterMapped(kRateSyncedType));
        if (syncChanged || (mSyncTypeSelector != 0 && typeChanged))
        {
            mSynced = GetParameterNormalized(kMidiSync) >= 0.5f || (mSyncTypeSelector != 0 && type != 0);
            ResetPhase();
            if (mSyncTypeSelector != 0 && mSynced)
                mUseAllRatesTable = type == 1;
        }
        if (typeChanged || syncChanged)
        {
            const size_t index = static_cast<size_t>(std::max(type, 0));
            if (mSyncTypeSelector != 0)
                mRateTypeMultiplier = kSelectorMultipliers[std::min<size_t>(index, 4)];
            else if (GetParameterNormalized(kMidiSync) > 0.5f)
                mRateTypeMultiplier = kSyncedMultipliers[std::min<size_t>(index, 2)];
            else
                mRateTypeMultiplier = 1.0f;
        }
        UpdateRate();
    }

    if (IsParameterChanged(kPhaseInit))
    {
        const float offset = GetParameterMapped(kPhaseInit) * 0.0027777778f;
        mFreePhase = Fract(static_cast<float>(mFreePhase) + 1.0f + offset - mPhaseOffset);
        mSyncedPhase = Fract(static_cast<float>(mSyncedPhase) + 1.0f + offset - mPhaseOffset);
        mPhaseOffset = offset;
        mPhaseOffsetDouble = offset;
        mPhaseOffsetComplement = 1.0 - mPhaseOffsetDouble;
    }

    if (IsParameterChanged(kGateIn) && GetParameterMapped(kGateIn) > 0.5f && mMode != 2)
    {
        mFinished = false;
        ResetPhase();
    }

    if (IsParameterChanged(kControlRate))
        mControlRate = GetParameterMapped(kControlRate) >= 0.5f;
    if (IsParameterChanged(kSppHardFollow))
        mHardFollow = GetParameterMapped(kSppHardFollow) >= 0.5f;

    if (IsParameterChanged(kSwing))
    {
        mSwingOn = GetParameterNormalized(kSwing) > 0.0f;
        mSwing = GetParameterMapped(kSwing) * 0.01f;
    }
    return true;
}

void IGenerator::FillRateBuffer(const ProcessContext& context)
{
    const uint32_t count = std::min(context.mNumFrames, mBlockLength);
    if (mRateInputMode != kRateInputNone && IsActiveModulation(GetInputBuffer(context, mRateInputIndex)))
    {
        if (mRateInputMode == kRateInputPerBlock)
        {
            const float rate =
                mSynced ? TableRate(mParameters[CurrentIndexParameter()].GetModulatedValue(context, mRateInputIndex))
                        : mParameters[kRateUnSynced].GetModulatedValue(context, mRateInputIndex);
            std::fill(mRateBuffer, mRateBuffer + count, rate);
            return;
        }
        ProcessContext sized = context;
        sized.mNumFrames = count;
        if (mSynced)
        {
            mParameters[CurrentIndexParameter()].GetModulatedBlock(sized, mRateInputIndex, mRateBuffer);
            for (uint32_t i = 0; i < count; ++i)
                mRateBuffer[i] = TableRate(mRateBuffer[i]);
        }
        else
            mParameters[kRateUnSynced].GetModulatedBlock(sized, mRateInputIndex, mRateBuffer);
        return;
    }
    std::fill(mRateBuffer, mRateBuffer + count, mRate);
}

float IGenerator::KeyTrackingFactor(const ProcessContext& context)
{
    if (!(GetParameterNormalized(kKbTracking) > 0.5f))
        return 1.0f;
    const float amount = (mKeyTrackingInputMode == 2
                              ? mParameters[kKbTrackingAmount].GetModulatedValue(context, mKeyTrackingInputIndex)
                              : GetParameterMapped(kKbTrackingAmount)) *
                         0.01f;
    const float octaves = std::log2(GetParameterMapped(kKbTrackingFreq) * 0.003822256f);
    float exponent = amount * octaves;
    if (mSynced)
        exponent = std::round(exponent);
    return std::exp2(exponent);
}

double IGenerator::SwingWarp(double position) const
{
    const double s2 = 2.0 * mSwing;
    const double e = Fract(position / 2.0) * 2.0;
    return position - e + (e < s2 ? e / s2 : (e - s2) / (2.0 - s2) + 1.0);
}

double IGenerator::SwingDivisor(double count) const
{
    return Fract(count / 2.0) * 2.0 >= 1.0 ? 2.0 * (1.0 - mSwing) : 2.0 * mSwing;
}

float IGenerator::CurrentFrequencyHz() const
{
    const float rate = mRateBuffer != nullptr ? mRateBuffer[0] : mRate;
    if (!mSynced)
        return rate;
    return rate > 0.0f ? mTempo * 0.004166667f / rate : 0.0f;
}

void IGenerator::InitialisePhase(double stepBeats, double stepsPerStep, float keyFactor, double stepBeatPosition)
{
    const float m = mRateBuffer[0];
    mPreviousRate = m;
    const double w = mSwingOn ? 0.5 / mSwing : 1.0;
    const double h = keyFactor;
    const double f = stepsPerStep;
    const double e = stepBeatPosition;
    const bool restingOneShot = mFinished && mMode == 0;
    // Cycles per beat of the first rate; 0 for a zero length (the phase stands).
    const double cyclesPerBeat = m > 0.0f ? 0.25 / m : 0.0;
    if (!mSynced)
    {
        if (!(mMode == 2 && mPlaying && !mPlayingChangedThisBlock))
        {
            if (restingOneShot)
                mFreePhase = Fract(mPhaseOffsetDouble + kLastBelowOne);
            else
                mFreePhase = mPhaseOffsetDouble - static_cast<double>(m) * mInvSampleRate * f * h * w;
        }
    }
    else if (mMode == 2 && mPlaying)
    {
        mResetPosition = 0.0;
        mBeatPosition = e - stepBeats * h;
        mSyncedPhase = Fract(cyclesPerBeat * h * e + mPhaseOffsetDouble) - mBeatsPerSample * h * w * f * cyclesPerBeat;
    }
    else
    {
        mResetPosition = mHardFollow && mPlaying ? 0.0 : e;
        mBeatPosition = e - stepBeats * h;
        if (restingOneShot)
            mSyncedPhase = Fract(mPhaseOffsetDouble + kLastBelowOne);
        else
            mSyncedPhase = mPhaseOffsetDouble - cyclesPerBeat * mBeatsPerSample * h * w * f;
    }
    mPhaseInitPending = false;
}

bool IGenerator::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockLength);
    if (n == 0 || mPhaseBuffer == nullptr)
        return true;
    const uint32_t count = mControlRate ? 1 : n;
    const double f = static_cast<double>(n) / count;

    std::fill(mTriggerBuffer, mTriggerBuffer + n, 0.0f);

    const bool playing = context.mPlaying != 0;
    const bool playingChanged = playing != mPlaying;
    mPlayingChangedThisBlock = playingChanged;
    if (playingChanged)
    {
        mPlaying = playing;
        if (playing && mMode == 2)
            ResetPhase();
    }

    FillRateBuffer(context);

    const float songPosition = context.mSongPosition;
    if (songPosition != mLastSongPosition)
    {
        if ((!playingChanged || !playing) && songPosition < mLastSongPosition)
        {
            // The host jumped back: modes 0 and 1 carry their phase across the jump.
            const double jump = mBeatsPerSample * n + mLastSongPosition - songPosition;
            if (!(mMode == 2 && !playing))
                mBeatPosition -= jump;
            if (mMode != 2)
                mResetPosition -= jump;
        }
        mLastSongPosition = std::max(songPosition, 0.0f);
    }
    const double last = mLastSongPosition;
    const double stepBeats = f * mBeatsPerSample;
    if (playingChanged && mMode != 2)
    {
        if (playing)
            mResetPosition = last - (stepBeats + mBeatPosition) + mResetPosition;
        mBeatPosition = last - stepBeats;
    }
    double e = playing ? last : mBeatPosition + stepBeats;

    const float h = KeyTrackingFactor(context);
    if (mPhaseInitPending)
        InitialisePhase(stepBeats, f, h, e);

    for (uint32_t i = 0; i < count; ++i)
    {
        const float r = mRateBuffer[i];
        double phase;
        if (mMode == 0 && mFinished)
        {
            phase = GetRunningPhase();
            mCountBuffer[i] = 0.0f;
        }
        else if (mSynced && mMode != 0)
        {
            const double k = r > 0.0f ? 0.25 / r * h : 0.0;
            double a = SnapToWhole((e - mResetPosition) * k);
            double b = SnapToWhole((mBeatPosition - mResetPosition) * k);
            if (mSwingOn)
            {
                a = SnapToWhole(SwingWarp(a));
                b = SnapToWhole(SwingWarp(b));
            }
            const double cycle = std::floor(a);
            mCountBuffer[i] = static_cast<float>(cycle);
            if (cycle != std::floor(b))
            {
                mTriggerBuffer[i] = 1.0f;
                mSyncedPhase = Fract(mPhaseOffsetDouble + a);
                if (cycle > 0.0)
                    mFinished = true;
            }
            else if (mHardFollow && mMode == 2)
                mSyncedPhase = Fract(mPhaseOffsetDouble + a);
            else
                mSyncedPhase =
                    Fract(mSyncedPhase + k * mBeatsPerSample * f / (mSwingOn ? SwingDivisor(cycle) : 1.0));
            phase = mSyncedPhase;
        }
        else if (mSynced)
        {
            const double v = r > 0.0f ? 0.25 / r * h * f * mBeatsPerSample : 0.0;
            const double u = mSyncedPhase - mPhaseOffsetDouble + 1.0;
            const double next = SnapToWhole(u + v);
            const bool crossing = std::trunc(u) != std::trunc(next);
            if (crossing)
            {
                mTriggerBuffer[i] = 1.0f;
                mCycleCounter += 1.0f;
                mCountBuffer[i] = mCycleCounter;
                if (mCycleCounter > 0.0f)
                    mFinished = true;
            }
            if (mFinished)
            {
                mSyncedPhase = Fract(mPhaseOffsetDouble + kLastBelowOne);
                mTriggerBuffer[i] = 0.0f;
                mCountBuffer[i] = 0.0f;
            }
            else if (crossing)
                mSyncedPhase = Fract(mPhaseOffsetDouble + (next - std::trunc(next)));
            else
                mSyncedPhase = Fract(v + mSyncedPhase);
            phase = mSyncedPhase;
        }
        else
        {
            double v = static_cast<double>(mPreviousRate) * mInvSampleRate * f * h;
            if (mSwingOn)
                v /= SwingDivisor(mCycleCounter);
            // The position counts offset crossings: it lies in 0..2, so a cycle
            // starts when it passes 1 or 2.
            const double position = mPhaseOffsetComplement + mFreePhase;
            const double boundary = position < 1.0 ? 1.0 : 2.0;
            double next = position + v;
            if (next < boundary && boundary - next < kBoundarySnap)
                next = boundary;
            const bool crossing = next >= boundary;
            if (crossing)
            {
                mTriggerBuffer[i] = 1.0f;
                mCycleCounter += 1.0f;
                if (mCycleCounter > 0.0f)
                    mFinished = true;
            }
            if (mMode == 0 && mFinished)
            {
                mFreePhase = Fract(mPhaseOffsetDouble + kLastBelowOne);
                mTriggerBuffer[i] = 0.0f;
            }
            else if (crossing)
                mFreePhase = Fract(mPhaseOffsetDouble + (next - boundary));
            else
                mFreePhase = Fract(mFreePhase + 1.0 + v);
            mCountBuffer[i] = mCycleCounter;
            mPreviousRate = r;
            phase = mFreePhase;
        }
        mPhaseBuffer[i] = static_cast<float>(ClampPhase(phase));
        mBeatPosition = e;
        e += mBeatsPerSample;
    }

    ProcessContext generateContext = context;
    generateContext.mNumFrames = count;
    return Generate(generateContext);
}

} // namespace Orvanta::dsp

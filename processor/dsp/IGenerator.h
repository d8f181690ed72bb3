#pragma once
// The base of every periodic or one-shot modulation generator: turns a free
// rate (Hz) or a tempo-synced cycle length (whole notes), the host transport,
// a gate, key tracking, swing and a phase offset into per-step phase, cycle
// trigger and cycle count buffers, which the derived class turns into outputs
// in Generate. Modes: 0 one-shot, 1 retriggered, 2 transport-locked.

#include "dsp/AlignedAllocator.h"
#include "dsp/UnitModule.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::dsp
{

class IGenerator : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kMode = 0,
        kMidiSync,
        kRateUnSynced,
        kRateSynced,
        kAllRateSynced,
        kRateSyncedType,
        kPhaseInit,
        kKbTracking,
        kKbTrackingAmount,
        kKbTrackingFreq,
        kGateIn,
        kControlRate,
        kSppHardFollow,
        kSwing,
        kGeneratorParameterCount
    };

    // How a modulation input drives the rate.
    enum RateInputMode : int32_t
    {
        kRateInputNone = 0,
        kRateInputPerSample = 1,
        kRateInputPerBlock = 2,
    };

    IGenerator(std::string name, uint32_t inputCount, uint32_t outputCount, uint32_t parameterCount);
    // The fourteen parameters, then one identity parameter per name.
    IGenerator(std::string name, uint32_t inputCount, uint32_t outputCount, std::span<const std::string_view> names);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    // Restarts the cycle: the next Process places the phase one step before the offset.
    virtual void ResetPhase();
    // Writes the outputs from the phase, trigger and count buffers; the context's
    // frame count is the number of steps (the block, or 1 at control rate).
    virtual bool Generate(ProcessContext& context) = 0;
    virtual void UpdateRate();
    virtual void FillRateBuffer(const ProcessContext& context);

    // Replaces the synced table; the all-rates table is expanded from second,
    // or from table when second is empty. Both index parameters are re-ranged.
    void SetTable(std::span<const float> table, std::span<const float> second = {});
    // The normalized value of the rate parameter in use.
    float ActiveRateNormalized();

    // 1: "RateSyncedType" chooses free, all rates, straight, triplet, dotted.
    void SetSyncTypeSelector(int32_t selector) { mSyncTypeSelector = selector; }
    void SetRateInput(RateInputMode mode, uint32_t input)
    {
        mRateInputMode = mode;
        mRateInputIndex = input;
    }
    void SetKeyTrackingInput(uint32_t input)
    {
        mKeyTrackingInputMode = 2;
        mKeyTrackingInputIndex = input;
    }

    const float* GetRateBuffer() const { return mRateBuffer; }
    const float* GetPhaseBuffer() const { return mPhaseBuffer; }
    const float* GetTriggerBuffer() const { return mTriggerBuffer; }
    const float* GetCountBuffer() const { return mCountBuffer; }
    const std::vector<float>& GetSyncedTable() const { return mSyncedTable; }
    const std::vector<float>& GetAllRatesTable() const { return mAllRatesTable; }
    float GetRate() const { return mRate; }
    bool IsSynced() const { return mSynced; }
    bool IsFinished() const { return mFinished; }
    int32_t GetMode() const { return mMode; }

    // Each entry x gives 1.5 x, x and 2/3 x; the list sorted longest first.
    static std::vector<float> ExpandRateTable(std::span<const float> table);

protected:
    // The phase of the running mode (synced or free), as the next step continues it.
    double GetRunningPhase() const { return mSynced ? mSyncedPhase : mFreePhase; }
    void SetRunningPhase(double phase)
    {
        if (mSynced)
            mSyncedPhase = phase;
        else
            mFreePhase = phase;
    }
    // Cycles per second of the current rate buffer's first value.
    float CurrentFrequencyHz() const;
    uint32_t GetBlockLength() const { return mBlockLength; }
    float GetTempo() const { return mTempo; }

    double mBeatPosition = 0.0;
    double mSyncedPhase = 0.0;
    double mFreePhase = 0.0;
    uint32_t mBlockLength = 0;
    float mRate = 0.0f;
    AlignedVector<float> mBufferStorage;
    float* mRateBuffer = nullptr;
    float* mPhaseBuffer = nullptr;
    float* mTriggerBuffer = nullptr;
    float* mCountBuffer = nullptr;
    std::vector<float> mSyncedTable;
    double mSecondsFactor = 0.0;
    double mBeatsPerSample = 0.0;
    double mResetPosition = 0.0;
    float mLastSongPosition = 0.0f;
    int32_t mMode = 0;
    float mRateTypeMultiplier = 1.0f;
    float mSampleRate = 0.0f;
    double mInvSampleRate = 0.0;
    float mPreviousRate = 0.0f;
    float mPhaseOffset = 0.0f;
    double mPhaseOffsetDouble = 0.0;
    double mPhaseOffsetComplement = 1.0;
    float mTempo = 1.0f;
    float mCycleCounter = -1.0f;
    int32_t mRateInputMode = kRateInputNone;
    uint32_t mRateInputIndex = 0;
    std::vector<float> mAllRatesTable;
    // The current table is the all-rates table (read through "AllRateSynced")
    // or the synced table (read through "RateSynced").
    bool mUseAllRatesTable = false;
    int32_t mKeyTrackingInputMode = 0;
    uint32_t mKeyTrackingInputIndex = 0;
    float mSwing = 0.5f;
    bool mSwingOn = false;
    bool mPhaseInitPending = false;
    bool mSynced = false;
    int32_t mSyncTypeSelector = 0;
    bool mFinished = false;
    bool mPlaying = false;
    bool mControlRate = false;
    bool mHardFollow = false;
    bool mPlayingChangedThisBlock = false;

private:
    void CreateGeneratorParameters();
    uint32_t CurrentIndexParameter() const { return mUseAllRatesTable ? kAllRateSynced : kRateSynced; }
    const std::vector<float>& CurrentTable() const { return mUseAllRatesTable ? mAllRatesTable : mSyncedTable; }
    float TableRate(float index) const;
    float KeyTrackingFactor(const ProcessContext& context);
    void InitialisePhase(double stepBeats, double stepsPerStep, float keyFactor, double stepBeatPosition);
    double SwingWarp(double position) const;
    double SwingDivisor(double count) const;
};

} // namespace Orvanta::dsp

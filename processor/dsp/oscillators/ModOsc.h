#pragma once
// One oscillator signal (sine, triangle, saw, inverted saw, square or noise)
// from a PolyBLEP phase generator and its shapers; pitch in Hz shifted by
// semitones that two modulation inputs can move.
#include "dsp/AlignedAllocator.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/UnitModule.h"
#include "dsp/oscillators/PolyBlepPhaseGen.h"
#include "dsp/oscillators/PolyBlepShapers.h"
#include "dsp/oscillators/PolyBlepSine.h"

#include <cstdint>

namespace Orvanta::dsp
{

class ModOsc : public UnitModule
{
public:
    enum Parameter : uint32_t
    {
        kFreq = 0,
        kSemitone,
        kFinetune,
        kPhase,
        kWaveform,
        kHardSyncMaster,
        kModOscParameterCount
    };
    static constexpr uint32_t kParameterCount = kModOscParameterCount;

    enum Waveform : int32_t
    {
        kSine = 0,
        kTriangle,
        kInvertedSaw,
        kSaw,
        kSquare,
        kFirstNoise,
    };

    static constexpr float kMinFrequency = 0.01f;
    static constexpr float kMaxFrequency = 40000.0f;

    // Inputs: semitone and fine-tune modulation. Outputs: the waveform, the
    // cycle-start flag and the samples since the last cycle start.
    explicit ModOsc(std::string name);
    ModOsc(const ModOsc& other);
    ModOsc& operator=(const ModOsc&) = delete;

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Process(ProcessContext& context) override;

    float GetFrequency() const { return mFrequency; }
    // For owners that will not read the outputs of the next blocks: the
    // oscillator then only advances its state (phase, noise) and writes nothing.
    void SetSignalUnused(bool unused) { mSignalUnused = unused; }

private:
    void PointBlocks();
    void RunChild(Module& child, ProcessContext& context, float** inputs, uint32_t inputCount, float** outputs,
                  uint32_t outputCount);

    PolyBlepPhaseGen mPhaseGen;
    PolyBlepSine mSine;
    PolyBlepSquare mSquare;
    PolyBlepSaw mSaw;
    PolyBlepTriangle mTriangle;
    NoiseGenerator mNoise;
    float mFrequency = kMinFrequency;
    int32_t mWaveform = kSine;
    bool mSignalUnused = false;
    AlignedVector<float> mStorage;
    float* mPhaseBlock = nullptr;
    float* mIncrementBlock = nullptr;
    float* mResultBlock = nullptr;
    float* mSpareBlock = nullptr;
    uint32_t mBlockSize = 0;
};

} // namespace Orvanta::dsp

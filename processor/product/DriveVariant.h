#pragma once
// The per-voice drive: "DistoType" picks one of five saturation stages (a
// pair of mono soft clippers, four curves of the multi-curve distortion, the
// waveshaper or the transformer model), each with its own fixed gain staging
// around it. One "Drive", raised per voice by a dispersion, drives them all.
// Only the active stage runs; a switch takes effect at the next block.
//
// Inputs: 0, 1 audio; 2 drive modulation. Outputs: 0, 1 audio.

#include "dsp/AlignedAllocator.h"
#include "dsp/ModuleContainer.h"
#include "effects/distortion/MultiDist.h"
#include "effects/distortion/Waveshaper.h"
#include "effects/saturation/NonLinearity.h"
#include "effects/saturation/TransfoPreCompute.h"
#include "engine/ParameterPrefix.h"

#include <array>
#include <cstdint>
#include <string>

namespace Orvanta::Processor
{

// "ConfAmountMax" of the clippers gets no flat id.
using DriveNonLinearity = engine::ParameterPrefix<dsp::NonLinearity, dsp::NonLinearity::kConfAmountMax>;

class DriveVariant : public dsp::ModuleContainer<DriveNonLinearity, DriveNonLinearity, dsp::MultiDist,
                                                 dsp::Waveshaper, dsp::TransfoPreCompute>
{
    using Container = dsp::ModuleContainer<DriveNonLinearity, DriveNonLinearity, dsp::MultiDist, dsp::Waveshaper,
                                            dsp::TransfoPreCompute>;

public:
    enum OwnParameter : uint32_t
    {
        kDrive = 0,
        kDistoType,
        kDriveDispersionAmount,
        kConfDriveDispersion,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;
    static constexpr uint32_t kNonLinearityLeftId = kChildOffsets[0];
    static constexpr uint32_t kNonLinearityRightId = kChildOffsets[1];
    static constexpr uint32_t kMultiDistId = kChildOffsets[2];
    static constexpr uint32_t kWaveshaperId = kChildOffsets[3];
    static constexpr uint32_t kTransfoId = kChildOffsets[4];
    static constexpr uint32_t kOwnId = kChildParameterCount;

    enum DriveStage : int32_t
    {
        kNonLinearityStage = 0,
        kMultiDistStage,
        kWaveshaperStage,
        kTransfoStage,
    };

    // The multi-curve distortion's curves, by list position.
    static constexpr std::array<uint32_t, 5> kMultiDistCurves{1, 0, 3, 4, 8};

    explicit DriveVariant(std::string name);

    DriveNonLinearity& GetNonLinearityLeft() { return GetChild<0>(); }
    DriveNonLinearity& GetNonLinearityRight() { return GetChild<1>(); }
    dsp::MultiDist& GetMultiDist() { return GetChild<2>(); }
    dsp::Waveshaper& GetWaveshaper() { return GetChild<3>(); }
    dsp::TransfoPreCompute& GetTransfo() { return GetChild<4>(); }

    int32_t GetDriveStage() const { return mDriveStage; }
    float GetMultiDistInputGain() const { return mMultiDistInputGain[0]; }
    float GetMultiDistOutputGain() const { return mMultiDistOutputGain[0]; }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

private:
    // Copies the input times gain into the staged buffers.
    void StageInput(const float* const* input, float gain, uint32_t frames);
    // Runs one stage by the block protocol on the given buffers.
    void RunStage(dsp::Module& stage, dsp::ProcessContext& context, std::array<float*, 4> inputs,
                  uint32_t inputCount, float** outputs, uint32_t outputCount);

    dsp::AlignedVector<float> mScratch;
    float* mStaged[2] = {};
    int32_t mDriveStage = kNonLinearityStage;
    std::array<float, 4> mMultiDistInputGain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> mMultiDistOutputGain{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t mBlockSize = 0;
    std::array<float*, 4> mStageInputs{};
};

} // namespace Orvanta::Processor

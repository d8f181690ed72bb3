#pragma once
// Parametric equaliser of N bands in series on a mono or stereo signal. Every
// band gain in dB is scaled by "Scale"; cut-off, gain and Q can glide through
// block-rate smoothers, and each band ramps its coefficients across the block.
//
// Inputs: 0, 1 audio; 2 modulates "Scale"; then N inputs for the cut-offs,
// N for the gains and N for the Qs. Outputs: 0, 1 audio.

#include "dsp/Smoother.h"
#include "dsp/UnitModule.h"
#include "effects/eq/SvfEqBand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::dsp
{

template <uint32_t N>
class ParamEq : public UnitModule
{
public:
    static constexpr uint32_t kBandCount = N;
    static constexpr uint32_t kParameterCount = 3 + 5 * N;
    static constexpr uint32_t kInputCount = 3 + 3 * N;

    static constexpr uint32_t kStereo = 0;
    static constexpr uint32_t kScale = 1;
    static constexpr uint32_t kSmoothOn = 2;
    static constexpr uint32_t OnId(uint32_t band) { return 3 + band; }
    static constexpr uint32_t ModeId(uint32_t band) { return 3 + N + band; }
    static constexpr uint32_t GainId(uint32_t band) { return 3 + 2 * N + band; }
    static constexpr uint32_t CutoffId(uint32_t band) { return 3 + 3 * N + band; }
    static constexpr uint32_t QId(uint32_t band) { return 3 + 4 * N + band; }

    static constexpr uint32_t kScaleInput = 2;
    static constexpr uint32_t CutoffInput(uint32_t band) { return 3 + band; }
    static constexpr uint32_t GainInput(uint32_t band) { return 3 + N + band; }
    static constexpr uint32_t QInput(uint32_t band) { return 3 + 2 * N + band; }

    explicit ParamEq(std::string name)
        : UnitModule(std::move(name), kInputCount, 2, MakeNames())
    {
        ConfigureSteppedParameter(kStereo, 2, 0.0f, 1.0f);
        SetParameterMapped(kStereo, 1.0f);
        for (uint32_t band = 0; band < N; ++band)
        {
            ConfigureSteppedParameter(OnId(band), 2, 0.0f, 1.0f);
            ConfigureSteppedParameter(ModeId(band), 6, 0.0f, 1.0f);
            ConfigureParameter(GainId(band), MappingTools::kLinearMapping, -20.0f, 20.0f, 0.0f);
            ConfigureParameter(CutoffId(band), MappingTools::kLinearMapping, 20.0f, 20000.0f, 0.0f);
            ConfigureParameter(QId(band), MappingTools::kLinearMapping, 0.1f, 20.0f, 0.0f);
        }
    }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override
    {
        mInvSampleRate = 1.0f / sampleRate;
        for (uint32_t band = 0; band < N; ++band)
        {
            mBands[band].SetBlockSize(blockSize);
            PrepareSmoother(mGainSmoothers[band], sampleRate, blockSize);
            PrepareSmoother(mCutoffSmoothers[band], sampleRate, blockSize);
            PrepareSmoother(mQSmoothers[band], sampleRate, blockSize);
        }
    }

    void ResetState(bool) override
    {
        for (SvfEqBand& band : mBands)
            band.ResetState();
    }

    bool UpdateParameters(ProcessContext& context) override
    {
        if (IsParameterChanged(kStereo))
        {
            mStereo = mParameters[kStereo].GetNormalizedValue() > 0.5f;
            ResetState(false);
        }
        mScale = mParameters[kScale].GetModulatedValue(context, kScaleInput);
        if (IsParameterChanged(kSmoothOn))
            mSmoothOn = mParameters[kSmoothOn].GetMappedValue() > 0.5f;

        if (mFirstBlock)
        {
            for (uint32_t band = 0; band < N; ++band)
            {
                mQSmoothers[band].Reset(1.0f / ModulatedQ(context, band));
                mGainSmoothers[band].Reset(GainRoot(ModulatedGain(context, band)));
                mCutoffSmoothers[band].Reset(ModulatedCutoff(context, band) * mInvSampleRate);
            }
        }

        for (uint32_t band = 0; band < N; ++band)
        {
            if (IsParameterChanged(OnId(band)))
            {
                mBandOn[band] = mParameters[OnId(band)].GetNormalizedValue() > 0.5f;
                mBands[band].ResetState();
            }
            const bool modeChanged = IsParameterChanged(ModeId(band));
            if (modeChanged)
                mBandType[band] = static_cast<int32_t>(mParameters[ModeId(band)].GetMappedValue());

            const bool hasGain = mBandType[band] >= SvfEqBand::kLowShelf;
            float gainRoot = 0.0f;
            float frequency = 0.0f;
            float damping = 0.0f;
            if (mSmoothOn)
            {
                if (hasGain)
                {
                    const float target = GainRoot(ModulatedGain(context, band));
                    if (modeChanged)
                        mGainSmoothers[band].Reset(target);
                    else
                        mGainSmoothers[band].SetTarget(target);
                    gainRoot = mGainSmoothers[band].Next();
                }
                mCutoffSmoothers[band].SetTarget(ModulatedCutoff(context, band) * mInvSampleRate);
                frequency = mCutoffSmoothers[band].Next();
                mQSmoothers[band].SetTarget(1.0f / ModulatedQ(context, band));
                damping = mQSmoothers[band].Next();
            }
            else
            {
                if (hasGain)
                    gainRoot = GainRoot(ModulatedGain(context, band));
                frequency = ModulatedCutoff(context, band) * mInvSampleRate;
                damping = 1.0f / ModulatedQ(context, band);
            }
            mBands[band].SetParameters(mBandType[band], gainRoot, frequency, damping);
            mBands[band].PrepareBlock();
        }
        return true;
    }

    bool Process(ProcessContext& context) override
    {
        const uint32_t frames = context.mNumFrames;
        const float* in0 = GetInputBuffer(context, 0);
        float* out0 = context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr;
        if (in0 == nullptr || out0 == nullptr)
            return true;
        const float* in1 = GetInputBuffer(context, 1);
        float* out1 = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;
        // A stereo setting on a mono context filters the one channel there is.
        const bool stereo = mStereo && in1 != nullptr && out1 != nullptr;

        bool anyOn = false;
        for (uint32_t band = 0; band < N; ++band)
        {
            if (!mBandOn[band])
                continue;
            FilterChannel(band, anyOn ? out0 : in0, out0, frames, 0);
            if (stereo)
                FilterChannel(band, anyOn ? out1 : in1, out1, frames, 1);
            anyOn = true;
        }
        if (!anyOn)
        {
            std::copy(in0, in0 + frames, out0);
            if (stereo)
                std::copy(in1, in1 + frames, out1);
        }
        return true;
    }

private:
    static std::vector<std::string> MakeNames()
    {
        std::vector<std::string> names{"Stereo", "Scale", "SmoothOn"};
        for (const char* word : {"On", "Mode", "Gain", "Cutoff", "Q"})
            for (uint32_t band = 1; band <= N; ++band)
                names.push_back(word + std::to_string(band));
        return names;
    }

    static void PrepareSmoother(SmootherLPF& smoother, float sampleRate, uint32_t blockSize)
    {
        smoother.mSampleRate = sampleRate;
        smoother.mStepsPerCall = blockSize;
        smoother.UpdateStep();
    }

    // The square root of the band's linear gain: A^2 = 10^(Scale * dB / 20).
    float GainRoot(float decibels) const { return std::pow(10.0f, mScale * 0.5f * decibels * 0.05f); }

    float ModulatedGain(const ProcessContext& context, uint32_t band)
    {
        return mParameters[GainId(band)].GetModulatedValue(context, GainInput(band));
    }
    float ModulatedCutoff(const ProcessContext& context, uint32_t band)
    {
        return mParameters[CutoffId(band)].GetModulatedValue(context, CutoffInput(band));
    }
    float ModulatedQ(const ProcessContext& context, uint32_t band)
    {
        return mParameters[QId(band)].GetModulatedValue(context, QInput(band));
    }

    void FilterChannel(uint32_t band, const float* in, float* out, uint32_t frames, uint32_t channel)
    {
        SvfEqBand& filter = mBands[band];
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = filter.ProcessSample(in[i], i, channel);
    }

    float mInvSampleRate = 1.0f;
    bool mStereo = true;
    bool mSmoothOn = false;
    float mScale = 0.0f;
    std::array<bool, N> mBandOn{};
    std::array<int32_t, N> mBandType{};
    std::array<SvfEqBand, N> mBands;
    std::array<SmootherLPF, N> mGainSmoothers = MakeSmoothers(0.02);
    std::array<SmootherLPF, N> mCutoffSmoothers = MakeSmoothers(0.02);
    std::array<SmootherLPF, N> mQSmoothers = MakeSmoothers(0.05);

    static std::array<SmootherLPF, N> MakeSmoothers(double time)
    {
        return [time]<size_t... I>(std::index_sequence<I...>) {
            return std::array<SmootherLPF, N>{((void)I, SmootherLPF(time))...};
        }(std::make_index_sequence<N>{});
    }
};

} // namespace Orvanta::dsp

#pragma once
// The pitch of each voice in semitones, gliding once per block from the pitch
// of the previously played note to the new note's pitch. A new note on any
// voice starts from where the most recently started voice currently is.
// Input 0 modulates "Time"; no outputs.

#include "dsp/UnitModule.h"
#include "tuning/MtsEspClient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Orvanta::engine
{

template <uint32_t N, typename SmootherT>
class Glider : public dsp::UnitModule
{
public:
    static constexpr uint32_t kParameterCount = 6;
    static constexpr uint32_t kVoiceCount = N;
    enum Parameter : uint32_t
    {
        kOn = 0,
        kTime = 1,
        kSpeed = 2,
        kQuantize = 3,
        kContinuousTuning = 4,
        kStartFromLastTarget = 5,
    };
    static constexpr float kMinimumTime = 1e-12f;
    // With "Speed" 1 a glide moves 12 semitones per "Time".
    static constexpr float kConstantRateRange = 12.0f;

    explicit Glider(std::string name)
        : UnitModule(std::move(name), 1, 0,
                     std::vector<dsp::ModuleParam>{dsp::ModuleParam("On"), dsp::ModuleParam("Time"),
                                                   dsp::ModuleParam("Speed"), dsp::ModuleParam("Quantize"),
                                                   dsp::ModuleParam("Continuous_Tuning", 2, 0.0f, 1.0f),
                                                   dsp::ModuleParam("StartFromLastTarget", 2, 0.0f, 1.0f)})
        , mSmoothers(MakeSmoothers(std::make_index_sequence<N>{}))
    {
        mParameters[kContinuousTuning].StoreMapped(1.0f);
        mLastTarget.fill(-1.0f);
        mNoteKey.fill(0);
    }

    void SetSampleRate(float sampleRate, uint32_t blockSize) override
    {
        for (SmootherT& smoother : mSmoothers)
        {
            smoother.mSampleRate = sampleRate;
            smoother.mStepsPerCall = blockSize;
            smoother.UpdateStep();
        }
    }

    void ResetState(bool) override
    {
        mLastTarget.fill(-1.0f);
        mHasLastVoice = false;
    }

    bool UpdateParameters(dsp::ProcessContext&) override
    {
        if (IsParameterChanged(kSpeed) && mParameters[kSpeed].GetMappedValue() == 1.0f)
            for (SmootherT& smoother : mSmoothers)
            {
                smoother.mRange = kConstantRateRange;
                smoother.UpdateStep();
            }
        if (IsParameterChanged(kContinuousTuning))
            mContinuousTuning = mParameters[kContinuousTuning].GetMappedValue() > 0.5f;
        return true;
    }

    bool Process(dsp::ProcessContext& context) override
    {
        if (!(mParameters[kOn].GetNormalizedValue() > 0.5f))
            return true;
        for (uint32_t v = 0; v < N; ++v)
        {
            SmootherT& smoother = mSmoothers[v];
            if (smoother.GetCurrent() == smoother.GetTarget())
                continue;
            smoother.mTime = std::max(mParameters[kTime].GetModulatedValue(context, 0), kMinimumTime);
            smoother.UpdateStep();
            smoother.Next();
        }
        if (mHasLastVoice)
            mLastTarget.fill(GlideOutput(mLastVoice));
        return true;
    }

    // Starts a glide of voice toward note (plus its retuning) on channel.
    void GlideNoteOn(uint32_t voice, float note, tuning::MtsEspClient* client, uint8_t channel)
    {
        if (voice >= N)
            return;
        const uint8_t noteNumber = static_cast<uint8_t>(std::clamp(note, 0.0f, 127.0f));
        mNoteKey[voice] = static_cast<uint16_t>(channel * 256u + noteNumber);
        const double retuning = client != nullptr ? tuning::MtsEspNoteRetuning(client, noteNumber, channel) : 0.0;
        const float pitch = std::clamp(static_cast<float>(note + retuning), 0.0f, 127.0f);
        if (mLastTarget[voice] == -1.0f)
            mLastTarget.fill(pitch);
        const float time = mParameters[kTime].GetMappedValue();

        SmootherT& smoother = mSmoothers[voice];
        if (mParameters[kStartFromLastTarget].GetNormalizedValue() > 0.5f && mHasLastVoice)
            smoother.Reset(mSmoothers[mLastVoice].GetTarget());
        else
            smoother.Reset(mLastTarget[voice]);
        mLastVoice = voice;
        mHasLastVoice = true;

        smoother.SetTarget(pitch);
        smoother.mTime = std::max(time, kMinimumTime);
        smoother.UpdateStep();
        if (mParameters[kSpeed].GetMappedValue() != 1.0f)
        {
            // Constant time: the step covers this interval in the glide time.
            smoother.mRange = std::fabs(pitch - smoother.GetCurrent());
            smoother.UpdateStep();
        }
    }

    // The voice's pitch in semitones; -1 past the last voice.
    float GlideOutput(uint32_t voice)
    {
        if (voice >= N)
            return -1.0f;
        const SmootherT& smoother = mSmoothers[voice];
        const float target = smoother.GetTarget();
        if (!(mParameters[kOn].GetNormalizedValue() > 0.5f))
            return target;
        const float current = smoother.GetCurrent();
        if (!(mParameters[kQuantize].GetNormalizedValue() > 0.5f))
            return current;
        return current >= target ? std::ceil(current) : std::floor(current);
    }

    // Continuous tuning, done by the owner: a sounding voice's new target.
    void SetGlideTarget(uint32_t voice, float pitch)
    {
        if (voice < N)
            mSmoothers[voice].SetTarget(std::clamp(pitch, 0.0f, 127.0f));
    }

    // Channel x 256 + note number of the voice's last note.
    uint16_t GetNoteKey(uint32_t voice) const { return voice < N ? mNoteKey[voice] : 0; }
    bool IsContinuousTuning() const { return mContinuousTuning; }
    const SmootherT& GetSmoother(uint32_t voice) const { return mSmoothers[voice]; }
    float GetLastTarget(uint32_t voice) const { return mLastTarget[voice]; }

private:
    template <size_t... Index>
    static std::array<SmootherT, N> MakeSmoothers(std::index_sequence<Index...>)
    {
        return {{((void)Index, SmootherT(kMinimumTime))...}};
    }

    std::array<float, N> mLastTarget{};
    std::array<SmootherT, N> mSmoothers;
    std::array<uint16_t, N> mNoteKey{};
    bool mContinuousTuning = true;
    uint32_t mLastVoice = 0;
    bool mHasLastVoice = false;
};

} // namespace Orvanta::engine

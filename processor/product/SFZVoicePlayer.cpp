#include "product/SFZVoicePlayer.h"

#include "dsp/FastApprox.h"
#include "dsp/ScratchBuffers.h"
#include "platform/sfzengine/SfzEngine.h"
#include "product/SFZMaster.h"
#include "tables/NoteFrequencies.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Orvanta::Processor
{

namespace
{

using dsp::ModuleParam;

constexpr int32_t kLinear = 1;
constexpr int32_t kPolynomial = 2;
constexpr int32_t kExponential = 4;

ModuleParam EnvelopeTime(const char* name)
{
    return ModuleParam(name, kPolynomial, 0.00005f, 1.0f, 4.0f);
}

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(SFZVoicePlayer::kParameterCount);
    parameters.emplace_back("Freq", kLinear, 0.01f, 40000.0f, 1.0f);
    parameters.emplace_back("MidiNote", 128u, 0.0f, 1.0f);
    parameters.emplace_back("Coarse", kLinear, -36.0f, 36.0f, 1.0f);
    parameters.emplace_back("Fine", kLinear, -1.0f, 1.0f, 1.0f);
    parameters.emplace_back("FilterCutoff", kExponential, 20.0f, 20000.0f, 7.1f);
    parameters.emplace_back("FilterRes");
    parameters.emplace_back("Dynamics");
    parameters.push_back(EnvelopeTime("AmpAttack"));
    parameters.push_back(EnvelopeTime("AmpDecay"));
    parameters.emplace_back("AmpSustain");
    parameters.push_back(EnvelopeTime("AmpRelease"));
    parameters.push_back(EnvelopeTime("FilterAttack"));
    parameters.push_back(EnvelopeTime("FilterDecay"));
    parameters.emplace_back("FilterSustain");
    parameters.push_back(EnvelopeTime("FilterRelease"));
    parameters.emplace_back("EnvFilterAmount");
    parameters.emplace_back("Tremolo Amount");
    parameters.emplace_back("Tremolo Rate");
    parameters.emplace_back("EQ1_Freq", kExponential, 0.0f, 1.0f, 6.0f);
    parameters.emplace_back("EQ2_Freq", kExponential, 0.0f, 1.0f, 6.0f);
    parameters.emplace_back("EQ3_Freq", kExponential, 0.0f, 1.0f, 6.0f);
    parameters.emplace_back("EQ1_Gain");
    parameters.emplace_back("EQ2_Gain");
    parameters.emplace_back("EQ3_Gain");
    parameters.emplace_back("PitchRandom");
    parameters.emplace_back("FilterVelTrack");
    parameters.emplace_back("ReleaseSamplesOnOff");
    parameters.emplace_back("Volume", kLinear, -12.0f, 12.0f, 1.0f);
    return parameters;
}

// Engine controller numbers.
constexpr uint32_t kCutoffController = 258;
constexpr uint32_t kResonanceController = 259;
constexpr uint32_t kTremoloAmountController = 260;
constexpr uint32_t kTremoloRateController = 261;

// Parameters sent as they are when marked changed, with their controller numbers.
constexpr std::pair<uint32_t, uint32_t> kPlainControllers[] = {
    {SFZVoicePlayer::kDynamics, 262},       {SFZVoicePlayer::kAmpAttack, 263},
    {SFZVoicePlayer::kAmpDecay, 264},       {SFZVoicePlayer::kAmpSustain, 265},
    {SFZVoicePlayer::kAmpRelease, 266},     {SFZVoicePlayer::kFilterAttack, 267},
    {SFZVoicePlayer::kFilterDecay, 268},    {SFZVoicePlayer::kFilterSustain, 269},
    {SFZVoicePlayer::kFilterRelease, 270},  {SFZVoicePlayer::kEnvFilterAmount, 271},
    {SFZVoicePlayer::kEQ1Freq, 272},        {SFZVoicePlayer::kEQ2Freq, 273},
    {SFZVoicePlayer::kEQ3Freq, 274},        {SFZVoicePlayer::kEQ1Gain, 275},
    {SFZVoicePlayer::kEQ2Gain, 276},        {SFZVoicePlayer::kEQ3Gain, 277},
    {SFZVoicePlayer::kPitchRandom, 278},    {SFZVoicePlayer::kFilterVelTrack, 279},
    {SFZVoicePlayer::kReleaseSamplesOnOff, 280},
};

bool Counts(const dsp::ProcessContext& context, uint32_t input)
{
    return dsp::IsActiveModulation(dsp::GetInputBuffer(context, input));
}

} // namespace

SFZVoicePlayer::SFZVoicePlayer(std::string name)
    : UnitModule(std::move(name), kInputCount, 2, MakeParameters())
{
    SetParameterMapped(kCoarse, 0.0f);
    SetParameterMapped(kFine, 0.0f);
    SetParameter(kFilterCutoff, 1.0f);
    mGain = std::pow(10.0f, 0.05f * GetParameterMapped(kVolume));
}

void SFZVoicePlayer::Attach(SFZMaster* master, uint32_t engine, int32_t voice)
{
    mMaster = master;
    mEngine = engine;
    mVoice = voice;
}

void SFZVoicePlayer::SetSampleRate(float /*sampleRate*/, uint32_t blockSize)
{
    dsp::AllocateScratchBuffers(blockSize, mRenderStorage, mRender[0], mRender[1]);
    mRenderFrames = dsp::RoundUpToFour(blockSize);
}

void SFZVoicePlayer::ResetState(bool /*hard*/)
{
    mPitchOffsetChanged = 0;
}

void SFZVoicePlayer::SendController(uint32_t number, float value)
{
    if (mMaster != nullptr && mVoice >= 0)
        SfzEngine::SetController(mMaster->GetEngine(mEngine), mVoice, number, value);
}

bool SFZVoicePlayer::UpdateParameters(dsp::ProcessContext& context)
{
    const bool coarseInput = Counts(context, kCoarseInput);
    const bool fineInput = Counts(context, kFineInput);
    if (IsParameterChanged(kCoarse) || IsParameterChanged(kFine) || IsParameterChanged(kFreq) ||
        IsParameterChanged(kMidiNote) || coarseInput || fineInput || mPitchOffsetChanged != 0 || IsFirstBlock())
    {
        const auto note = std::min<uint32_t>(static_cast<uint32_t>(std::max(GetParameterMapped(kMidiNote), 0.0f)), 127);
        const float ratio = GetParameterMapped(kFreq) / NoteFrequencies()[note];
        float coarse = coarseInput ? mParameters[kCoarse].GetModulatedValue(context, kCoarseInput)
                                   : GetParameterMapped(kCoarse);
        coarse = coarse >= -36.0f ? std::min(coarse, 36.0f) : -36.0f;
        const float fine = fineInput ? mParameters[kFine].GetModulatedValue(context, kFineInput)
                                     : GetParameterMapped(kFine);
        if (mMaster != nullptr && mVoice >= 0)
            SfzEngine::SetVoicePitch(mMaster->GetEngine(mEngine), static_cast<uint32_t>(mVoice),
                                     (coarse + fine + mPitchOffset) * 100.0f + dsp::FastLog2(ratio) * 1200.0f);
    }

    const bool cutoffInput = Counts(context, kFilterCutoffInput);
    if (IsParameterChanged(kFilterCutoff) || cutoffInput)
    {
        const float cutoff = cutoffInput ? mParameters[kFilterCutoff].GetModulatedValue(context, kFilterCutoffInput)
                                         : GetParameterMapped(kFilterCutoff);
        float semitones = 12.0f * dsp::FastLog2(cutoff * 0.05f);
        semitones = semitones > 0.0f ? std::min(semitones, 120.0f) : 0.0f;
        SendController(kCutoffController, semitones * 0.008333334f);
    }

    const bool resonanceInput = Counts(context, kFilterResInput);
    if (IsParameterChanged(kFilterRes) || resonanceInput)
        SendController(kResonanceController, resonanceInput
                                                 ? mParameters[kFilterRes].GetModulatedValue(context, kFilterResInput)
                                                 : GetParameterMapped(kFilterRes));

    if (IsParameterChanged(kTremoloRate) || IsFirstBlock() || Counts(context, kTremoloRateInput))
        SendController(kTremoloRateController, mParameters[kTremoloRate].GetModulatedValue(context, kTremoloRateInput));
    if (IsParameterChanged(kTremoloAmount) || IsFirstBlock() || Counts(context, kTremoloAmountInput))
        SendController(kTremoloAmountController,
                       mParameters[kTremoloAmount].GetModulatedValue(context, kTremoloAmountInput));

    if (IsParameterChanged(kVolume))
        mGain = std::pow(10.0f, 0.05f * GetParameterMapped(kVolume));

    if (!AnyParameterChanged())
        return true;
    for (const auto& [parameter, controller] : kPlainControllers)
        if (IsParameterChanged(parameter))
            SendController(controller, GetParameterMapped(parameter));
    return true;
}

bool SFZVoicePlayer::Process(dsp::ProcessContext& context)
{
    const uint32_t frames = context.mNumFrames;
    float* outputs[2] = {context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr,
                         context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr};
    for (float* output : outputs)
        if (output != nullptr)
            std::fill(output, output + frames, 0.0f);
    if (mMaster == nullptr || !mMaster->IsEngineReady(mEngine) || mRenderFrames == 0)
        return true;

    SfzEngine::SFZPlayerV31* engine = mMaster->GetEngine(mEngine);
    const float gain = mGain;
    bool result = true;
    // In pieces of the prepared block size, should a block ever be longer.
    for (uint32_t done = 0; done < frames;)
    {
        const uint32_t count = std::min(frames - done, mRenderFrames);
        std::fill(mRender[0], mRender[0] + count, 0.0f);
        std::fill(mRender[1], mRender[1] + count, 0.0f);
        result = SfzEngine::RenderVoice(engine, static_cast<uint32_t>(mVoice), mRender, count) && result;
        for (uint32_t c = 0; c < 2; ++c)
        {
            if (outputs[c] == nullptr)
                continue;
            float* out = outputs[c] + done;
            const float* render = mRender[c];
            for (uint32_t i = 0; i < count; ++i)
                out[i] = gain * render[i];
        }
        done += count;
    }
    return result;
}

} // namespace Orvanta::Processor

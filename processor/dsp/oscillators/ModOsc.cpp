#include "dsp/oscillators/ModOsc.h"

#include "dsp/ScratchBuffers.h"
#include "tables/OscillatorTables.h"

#include <algorithm>
#include <cmath>

namespace Orvanta::dsp
{

namespace
{
constexpr uint32_t kBlockCount = 6;
} // namespace

ModOsc::ModOsc(std::string name)
    : UnitModule(std::move(name), 2, 3, kParameterCount)
    , mPhaseGen("PolyBlepPhaseGen")
    , mSine("PolyBlepSine")
    , mSquare("PolyBlepSquare")
    , mSaw("PolyBlepSaw")
    , mTriangle("PolyBlepTriangle")
{
    std::vector<ModuleParam> parameters;
    parameters.reserve(kParameterCount);
    for (const std::string_view parameterName : ModOscParameterNames)
        parameters.emplace_back(std::string(parameterName));
    AppendParameters(std::move(parameters));
    ConfigureParameter(kFreq, 1, kMinFrequency, kMaxFrequency, 1.0f);
    ConfigureSteppedParameter(kWaveform, 10, 0.0f, 1.0f);

    mPhaseGen.SetParameter(PolyBlepPhaseGen::kOn, 1.0f);
    mSine.SetParameter(PolyBlepSine::kOn, 1.0f);
    mSine.SetParameter(PolyBlepSine::kAAOn, 0.0f);
    for (PolyBlepEdgeShaper* shaper : {static_cast<PolyBlepEdgeShaper*>(&mSquare),
                                       static_cast<PolyBlepEdgeShaper*>(&mSaw),
                                       static_cast<PolyBlepEdgeShaper*>(&mTriangle)})
    {
        shaper->SetParameter(PolyBlepEdgeShaper::kOn, 1.0f);
        shaper->SetParameter(PolyBlepEdgeShaper::kAAOn, 1.0f);
    }
    mSquare.SetParameter(4, 0.5f);
    mTriangle.SetParameter(4, 0.5f);
    mNoise.SetParameterMapped(NoiseGenerator::kNoiseType, 1.0f);
}

// The block pointers point into the copy's own storage.
ModOsc::ModOsc(const ModOsc& other)
    : UnitModule(other)
    , mPhaseGen(other.mPhaseGen)
    , mSine(other.mSine)
    , mSquare(other.mSquare)
    , mSaw(other.mSaw)
    , mTriangle(other.mTriangle)
    , mNoise(other.mNoise)
    , mFrequency(other.mFrequency)
    , mWaveform(other.mWaveform)
    , mSignalUnused(other.mSignalUnused)
    , mStorage(other.mStorage)
    , mBlockSize(other.mBlockSize)
{
    PointBlocks();
}

void ModOsc::PointBlocks()
{
    if (mStorage.empty())
        return;
    const uint32_t stride = RoundUpToFour(mBlockSize);
    float* base = mStorage.data();
    mPhaseBlock = base + 2 * stride;
    mIncrementBlock = base + 3 * stride;
    mResultBlock = base + 4 * stride;
    mSpareBlock = base + 5 * stride;
}

void ModOsc::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mBlockSize = blockSize;
    for (Module* child : {static_cast<Module*>(&mPhaseGen), static_cast<Module*>(&mSine),
                          static_cast<Module*>(&mSquare), static_cast<Module*>(&mSaw),
                          static_cast<Module*>(&mTriangle), static_cast<Module*>(&mNoise)})
        child->Prepare(sampleRate, blockSize);
    mStorage.assign(static_cast<size_t>(kBlockCount) * RoundUpToFour(blockSize), 0.0f);
    PointBlocks();
}

void ModOsc::ResetState(bool hard)
{
    for (Module* child : {static_cast<Module*>(&mPhaseGen), static_cast<Module*>(&mSine),
                          static_cast<Module*>(&mSquare), static_cast<Module*>(&mSaw),
                          static_cast<Module*>(&mTriangle), static_cast<Module*>(&mNoise)})
        child->Reset(hard);
    if (mResultBlock != nullptr)
        std::fill(mResultBlock, mResultBlock + RoundUpToFour(mBlockSize), 0.0f);
}

bool ModOsc::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kWaveform))
        mWaveform = static_cast<int32_t>(GetParameterMapped(kWaveform));
    if (IsParameterChanged(kFreq) || IsParameterChanged(kSemitone) || IsParameterChanged(kFinetune))
        mFrequency = GetParameterMapped(kFreq) *
                     std::exp2((GetParameterMapped(kSemitone) + GetParameterMapped(kFinetune)) / 12.0f);
    if (IsParameterChanged(kPhase))
    {
        mPhaseGen.SetParameter(PolyBlepPhaseGen::kPhase0, mParameters[kPhase].GetNormalizedValue());
        mPhaseGen.ResetState(false);
        mPhaseGen.SetFirstBlock(true);
    }
    if (IsParameterChanged(kHardSyncMaster))
        mPhaseGen.SetParameter(PolyBlepPhaseGen::kHSMaster, mParameters[kHardSyncMaster].GetNormalizedValue());
    return true;
}

void ModOsc::RunChild(Module& child, ProcessContext& context, float** inputs, uint32_t inputCount, float** outputs,
                      uint32_t outputCount)
{
    ProcessContext childContext = MakeChildContext(context, inputs, inputCount, outputs, outputCount);
    child.RunBlock(childContext);
}

bool ModOsc::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    if (mResultBlock == nullptr)
        return true;
    ProcessContext sized = context;
    sized.mNumFrames = n;

    float frequency = mFrequency;
    const float* semitoneInput = GetInputBuffer(context, 0);
    const float* finetuneInput = GetInputBuffer(context, 1);
    const bool semitoneActive = IsActiveModulation(semitoneInput);
    const bool finetuneActive = IsActiveModulation(finetuneInput);
    if (semitoneActive || finetuneActive)
    {
        const float semitone =
            semitoneActive ? mParameters[kSemitone].GetModulatedValue(context, 0) : GetParameterMapped(kSemitone);
        const float finetune =
            finetuneActive ? mParameters[kFinetune].GetModulatedValue(context, 1) : GetParameterMapped(kFinetune);
        frequency = GetParameterMapped(kFreq) * std::exp2((semitone + finetune) / 12.0f);
    }
    frequency = std::clamp(frequency, kMinFrequency, kMaxFrequency);
    mPhaseGen.SetParameterMapped(PolyBlepPhaseGen::kFrequency, frequency);

    float* flagOut = context.mNumOutputs > 1 && context.mOutputs[1] != nullptr ? context.mOutputs[1] : mSpareBlock;
    float* sinceOut = context.mNumOutputs > 2 && context.mOutputs[2] != nullptr ? context.mOutputs[2] : mSpareBlock;
    float* phaseInputs[4] = {mSpareBlock, mSpareBlock, mSpareBlock, mSpareBlock};
    float* phaseOutputs[5] = {mPhaseBlock, mIncrementBlock, flagOut, mSpareBlock, sinceOut};
    // The shapers keep no state of their own here (they are not sync slaves),
    // so an unused block needs the phase only; noise keeps drawing.
    const bool phaseOnly = mSignalUnused && mWaveform < kFirstNoise;
    mPhaseGen.SetPhaseOnly(phaseOnly);
    RunChild(mPhaseGen, sized, phaseInputs, 4, phaseOutputs, 5);
    if (phaseOnly)
        return true;

    float* shaperInputs[6] = {mPhaseBlock, mIncrementBlock, mSpareBlock, mSpareBlock, mSpareBlock, mSpareBlock};
    float* result[1] = {mResultBlock};
    switch (mWaveform)
    {
    case kSine:
        RunChild(mSine, sized, shaperInputs, 5, result, 1);
        break;
    case kTriangle:
        RunChild(mTriangle, sized, shaperInputs, 6, result, 1);
        break;
    case kInvertedSaw:
        RunChild(mSaw, sized, shaperInputs, 5, result, 1);
        for (uint32_t i = 0; i < n; ++i)
            mResultBlock[i] = -mResultBlock[i];
        break;
    case kSaw:
        RunChild(mSaw, sized, shaperInputs, 5, result, 1);
        break;
    case kSquare:
        RunChild(mSquare, sized, shaperInputs, 6, result, 1);
        break;
    default:
        mNoise.SetParameterMapped(NoiseGenerator::kNoiseType,
                                  static_cast<float>(std::clamp(mWaveform - kFirstNoise, 0, 4)));
        RunChild(mNoise, sized, nullptr, 0, result, 1);
        break;
    }
    if (context.mNumOutputs > 0 && context.mOutputs[0] != nullptr)
        std::copy(mResultBlock, mResultBlock + n, context.mOutputs[0]);
    return true;
}

} // namespace Orvanta::dsp

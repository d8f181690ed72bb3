#include "effects/distortion/TubeScreamer808.h"

#include "tables/DistortionTables.h"

#include <cmath>
#include <string>
#include <vector>

namespace Orvanta::dsp
{

namespace
{

constexpr int32_t kLinear = 1;
constexpr uint32_t kFirstModulationInput = 2;

// The tone constants' positions in mToneK.
enum ToneConstant : size_t
{
    kK24 = 0, kK25, kK26, kK27, kK28, kK29, kK30, kK31, kK32, kK33, kK34, kK35,
};

std::vector<ModuleParam> MakeParameters()
{
    std::vector<ModuleParam> parameters;
    for (std::string_view name : TubeScreamer808ParameterNames)
        parameters.emplace_back(std::string(name));
    const uint32_t gain = TubeScreamer808::kInGainCompensated;
    parameters[gain] = ModuleParam(std::string(TubeScreamer808ParameterNames[gain]), kLinear, -40.0f, 40.0f, 0.0f);
    return parameters;
}

void PrepareSmoother(SmootherLPF& smoother, float sampleRate, uint32_t blockSize)
{
    smoother.mStepsPerCall = blockSize;
    smoother.mSampleRate = sampleRate;
    smoother.UpdateStep();
}

float* OutputBuffer(const ProcessContext& context, uint32_t index)
{
    return index < context.mNumOutputs && context.mOutputs != nullptr ? context.mOutputs[index] : nullptr;
}

} // namespace

TubeScreamer808::TubeScreamer808()
    : UnitModule("TS808", 6, 2, MakeParameters())
{
    mParameters[kStereo].StoreNormalized(1.0f);
    mParameters[kInGainCompensated].StoreMapped(0.0f);
}

float TubeScreamer808::WrightOmega(float x)
{
    if (x > 20.0f)
        return x - std::log(x);
    float q;
    if (x > 0.0f)
        q = ((0.00014539552f - 1.6799623e-6f * x) * x - 0.004629406f) * x + 0.07086761f;
    else if (x >= -7.0f)
        q = ((0.000116507035f - 1.7108663e-5f * x) * x + 0.008224752f) * x + 0.08612126f;
    else
        return 0.0f;
    return (q * x + 0.36189625f) * x + 0.56714326f;
}

void TubeScreamer808::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    const float a = 2.0f * sampleRate;

    // Bilinear transform of 0.01377 s / (0.013797 s + 1).
    const float b = 1.0f / (0.013797f * a + 1.0f);
    mHpA1 = (1.0f - 0.013797f * a) * b;
    mHpB0 = 0.01377f * a * b;

    mGamma1 = (1000000.0f / a) / (1000000.0f / a + 10000.0f);
    const float r = 21276596.0f / a;
    mGamma2 = 2.0f * r / (r + 4700.0f);
    mHalfInvR47n = 0.5f / r;
    mR51p = 1.9607843e10f / a;

    mToneK[kK24] = (1.0648e-4f * a + 4.9324f) * a + 11000.0f;
    mToneK[kK25] = (0.0121f * a + 58.3f) * a;
    mToneK[kK26] = (-60.5f - 0.0121f * a) * a;
    mToneK[kK27] = 0.484f * a + 10000.0f;
    mToneK[kK28] = 57.2f * a;
    mToneK[kK29] = -55.0f * a;
    mToneK[kK30] = 10000.0f - 0.484f * a;
    mToneK[kK31] = 22000.0f - 2.1296e-4f * a * a;
    mToneK[kK32] = 0.0242f * a * a;
    mToneK[kK33] = (1.0648e-4f * a - 4.9324f) * a + 11000.0f;
    mToneK[kK34] = (0.0121f * a - 58.3f) * a;
    mToneK[kK35] = (60.5f - 0.0121f * a) * a;
    ToneCoefficients();

    mEnvCoeff = 1.0f - std::exp(-5.0f / sampleRate);

    PrepareSmoother(mDryWetSmoother, sampleRate, blockSize);
    PrepareSmoother(mDriveSmoother, sampleRate, blockSize);
    PrepareSmoother(mToneSmoother, sampleRate, blockSize);
    PrepareSmoother(mLevelSmoother, sampleRate, blockSize);
}

void TubeScreamer808::ToneCoefficients()
{
    const float t = mTone;
    const float d = 1.0f / ((mToneK[kK26] * t + mToneK[kK25]) * t + mToneK[kK24]);
    const float p = (mToneK[kK29] * t + mToneK[kK28]) * t;
    mToneB0 = (p + mToneK[kK27]) * d;
    mToneB1 = 20000.0f * d;
    mToneB2 = (mToneK[kK30] - p) * d;
    mToneA1 = ((t - 1.0f) * mToneK[kK32] * t + mToneK[kK31]) * d;
    mToneA2 = ((mToneK[kK35] * t + mToneK[kK34]) * t + mToneK[kK33]) * d;
}

void TubeScreamer808::DriveCoefficients()
{
    mDriveRatio = mRDrive / (mRDrive + mR51p);
    const float h = mDriveRatio * mR51p + 0.568f;
    mDiodeG = 5.04e-9f * h;
    mDiodeScale = 0.5f * mDriveRatio * mR51p / h;
    mDiodeH = std::log(5.5620887e-8f * h) + 5.5620887e-8f * h;
}

void TubeScreamer808::ResetState(bool)
{
    mDrive = 0.0f;
    mRDrive = 51000.0f;
    DriveCoefficients();
    mTone = 0.0f;
    ToneCoefficients();
    mHpState.fill(0.0f);
    mStateA.fill(0.0f);
    mStateB.fill(0.0f);
    mStateC.fill(0.0f);
    mToneS1.fill(0.0f);
    mToneS2.fill(0.0f);
    mLevel = 0.0f;
    mEnvelope = 0.0f;
    mLastDrive = 0.0f;
    mLastTone = 0.0f;
    mDryWetSmoother.Reset(GetParameterNormalized(kDryWet));
    mDriveSmoother.Reset(GetParameterNormalized(kDrive));
    mToneSmoother.Reset(GetParameterNormalized(kTone));
    mLevelSmoother.Reset(GetParameterNormalized(kLevel));
    SetParameter(kClippingLED, 0.0f);
}

bool TubeScreamer808::UpdateParameters(ProcessContext&)
{
    if (IsParameterChanged(kStereo))
        mChannelCount = GetParameterNormalized(kStereo) >= 0.5f ? 2 : 1;
    if (IsParameterChanged(kInGainCompensated))
    {
        mInputGain = std::pow(10.0f, 0.05f * GetParameterMapped(kInGainCompensated));
        mInputGainInv = 1.0f / mInputGain;
    }
    return true;
}

bool TubeScreamer808::Process(ProcessContext& context)
{
    mDryWetSmoother.SetTarget(mParameters[kDryWet].GetModulatedValue(context, kFirstModulationInput + 0));
    mDriveSmoother.SetTarget(mParameters[kDrive].GetModulatedValue(context, kFirstModulationInput + 1));
    mToneSmoother.SetTarget(mParameters[kTone].GetModulatedValue(context, kFirstModulationInput + 2));
    mLevelSmoother.SetTarget(mParameters[kLevel].GetModulatedValue(context, kFirstModulationInput + 3));
    const float w = mDryWetSmoother.Next();
    const float d = mDriveSmoother.Next();
    const float t = mToneSmoother.Next();
    const float l = mLevelSmoother.Next();

    mDrive = d;
    if (d != mLastDrive)
    {
        mRDrive = 500000.0f * d + 51000.0f;
        DriveCoefficients();
        mLastDrive = d;
    }
    mTone = t;
    if (t != mLastTone)
    {
        ToneCoefficients();
        mLastTone = t;
    }
    mLevel = l;
    mOutScale = 0.9783966f * l;

    const uint32_t frames = context.mNumFrames;
    for (uint32_t c = 0; c < mChannelCount; ++c)
    {
        const float* in = GetInputBuffer(context, c);
        float* out = OutputBuffer(context, c);
        if (in == nullptr || out == nullptr)
            break;
        for (uint32_t j = 0; j < frames; ++j)
        {
            const float x = in[j];
            if (c == 0)
                mEnvelope += (std::fabs(x) - mEnvelope) * mEnvCoeff;

            // Input coupling high-pass.
            const float o = mInputGain * mHpB0 * x;
            const float h = o + mHpState[c];
            mHpState[c] = -(mHpA1 * h + o);

            // The two adaptors of the clipping amplifier.
            const float e = (mStateA[c] + h) * mGamma1;
            const float v = mStateA[c] + h - e;
            mStateA[c] -= 2.0f * e;
            const float p = (mStateB[c] + v) * mGamma2;
            mStateB[c] -= p;
            const float q = p * mHalfInvR47n * mRDrive;

            // Diode pair, solved in closed form.
            const float a = (q - mStateC[c]) * mDriveRatio - q;
            float i;
            float g;
            if (a >= 0.0f)
            {
                i = 0.09061344f * WrightOmega(mDiodeH + 22.071781f * a);
                g = mDiodeG + a;
            }
            else
            {
                i = -0.09061344f * WrightOmega(mDiodeH - 22.071781f * a);
                g = a - mDiodeG;
            }
            const float b = (a - (g - i)) * mDiodeScale - a;
            mStateC[c] = 2.0f * b - mStateC[c];
            const float y = b + v;

            // Tone network, transposed direct form II.
            const float out0 = mToneB0 * y + mToneS1[c];
            mToneS1[c] = mToneB1 * y - mToneA1 * out0 + mToneS2[c];
            mToneS2[c] = mToneB2 * y - mToneA2 * out0;

            out[j] = out0 * mOutScale * w * mInputGainInv + (1.0f - w) * x;
        }
    }

    const float led = GetParameterNormalized(kDrive) * mEnvelope * 3.1565657f - 0.010101011f;
    SetParameter(kClippingLED, led > 0.0f ? (led < 1.0f ? led : 1.0f) : 0.0f);
    return true;
}

} // namespace Orvanta::dsp

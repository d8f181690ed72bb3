#pragma once
// The envelope smoothers of the dynamics modules, for two channels each. Their
// owners step them inline:
//   fixed:  s += (x - s) * coefficient
//   AR:     s += (x - s) * attack when x > s, * release when x < s

#include <cmath>

namespace Orvanta::dsp
{

class DynamicsTools
{
public:
    // One-pole smoother with one time constant.
    struct SmootherFixed
    {
        float mTime = 10.0f; // seconds
        float mCoefficient = 0.0f;
        float mSampleRate = 48000.0f;
        float mState[2] = {};

        // A time of 0 or below follows the input at once. Clears the state.
        void SetSampleRate(float sampleRate)
        {
            mSampleRate = sampleRate;
            mCoefficient = mTime > 0.0f ? 1.0f - std::exp(-1.0f / (mTime * sampleRate)) : 1.0f;
            mState[0] = mState[1] = 0.0f;
        }
        void ClearState() { mState[0] = mState[1] = 0.0f; }

        float Step(float x, unsigned channel)
        {
            float& s = mState[channel];
            s += (x - s) * mCoefficient;
            return s;
        }
    };

    // One-pole smoother that rises and falls with their own coefficients.
    struct SmootherAR
    {
        float mAttackCoefficient = 0.0f;
        float mReleaseCoefficient = 0.0f;
        float mState[2] = {};

        // A time of 0 ms or below follows the input at once.
        void SetAttackTime(float milliseconds, float sampleRate)
        {
            mAttackCoefficient = TimeCoefficient(milliseconds, sampleRate);
        }
        void SetReleaseTime(float milliseconds, float sampleRate)
        {
            mReleaseCoefficient = TimeCoefficient(milliseconds, sampleRate);
        }
        void ClearState() { mState[0] = mState[1] = 0.0f; }

        float Step(float x, unsigned channel)
        {
            float& s = mState[channel];
            if (x > s)
                s += (x - s) * mAttackCoefficient;
            else if (x < s)
                s += (x - s) * mReleaseCoefficient;
            return s;
        }

        static float TimeCoefficient(float milliseconds, float sampleRate)
        {
            return milliseconds > 0.0f ? 1.0f - std::exp(-1.0f / (milliseconds * 0.001f * sampleRate)) : 1.0f;
        }
    };
};

} // namespace Orvanta::dsp

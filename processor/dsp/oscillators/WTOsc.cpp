#include "dsp/oscillators/WTOsc.h"

#include "dsp/ScratchBuffers.h"
#include "simd/Block.h"
#include "simd/Vec.h"
#include "tables/OscillatorTables.h"

#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <numbers>

namespace Orvanta::dsp
{

namespace
{

constexpr float kMaxFrequency = 40000.0f;
constexpr float kMinFrequency = 0.01f;
constexpr float kMiddleC = 261.62558f;

struct Section
{
    float mB0, mB1, mA1, mA2;
};
constexpr std::array<Section, 4> kDecimatorSections = {{
    {0.4115142f, 0.8230284f, -0.2868286f, 0.93288535f},
    {0.31526807f, 0.63053614f, -0.53774107f, 0.7988133f},
    {0.16816178f, 0.33632356f, -0.98644024f, 0.65908736f},
    {0.03863858f, 0.07727716f, -1.3971919f, 0.5517462f},
}};

using Lanes = simd::native_float4;
using LaneMask = simd::native_int4;

Lanes Splat(float value)
{
    return Lanes{value, value, value, value};
}

// Filters count samples in place and leaves the count / 2 odd outputs (the
// decimated signal) at the start of the buffer.
// The four sections run as a pipeline, one lane per section: at step t section
// s filters sample t - s, so every step is one vector update. Lanes whose
// sample lies outside the block keep their state (the block's first and last
// three steps). Each section computes exactly what a sample-by-sample cascade does.
void Decimate(float* samples, uint32_t count, std::array<float, 8>& state)
{
    const Lanes b0 = {kDecimatorSections[0].mB0, kDecimatorSections[1].mB0, kDecimatorSections[2].mB0,
                      kDecimatorSections[3].mB0};
    const Lanes b1 = {kDecimatorSections[0].mB1, kDecimatorSections[1].mB1, kDecimatorSections[2].mB1,
                      kDecimatorSections[3].mB1};
    const Lanes a1 = {kDecimatorSections[0].mA1, kDecimatorSections[1].mA1, kDecimatorSections[2].mA1,
                      kDecimatorSections[3].mA1};
    const Lanes a2 = {kDecimatorSections[0].mA2, kDecimatorSections[1].mA2, kDecimatorSections[2].mA2,
                      kDecimatorSections[3].mA2};
    Lanes s1 = {state[0], state[2], state[4], state[6]};
    Lanes s2 = {state[1], state[3], state[5], state[7]};
    Lanes y = Splat(0.0f);
    // {x, y0, y1, y2}: the new sample enters section 0, each section feeds the next.
    const auto feed = [&y](float x) {
        return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(y), 4)), _mm_set_ss(x));
    };
    const LaneMask sections = {0, 1, 2, 3};
    const int32_t samplesInBlock = static_cast<int32_t>(count);
    const LaneMask last = {samplesInBlock, samplesInBlock, samplesInBlock, samplesInBlock};
    const auto stepMasked = [&](uint32_t t) {
        const Lanes in = feed(t < count ? samples[t] : 0.0f);
        const Lanes bin = b0 * in;
        const Lanes out = bin + s1;
        const int32_t step = static_cast<int32_t>(t);
        const LaneMask sample = LaneMask{step, step, step, step} - sections;
        const LaneMask active = (sample >= LaneMask{}) & (sample < last);
        const Lanes newS1 = b1 * in - a1 * out + s2;
        const Lanes newS2 = bin - a2 * out;
        s1 = active ? newS1 : s1;
        s2 = active ? newS2 : s2;
        y = out;
        if (t >= 3 && t - 3 < count)
            samples[(t - 3) >> 1] = out[3];
    };
    const uint32_t end = count + 3;
    uint32_t t = 0;
    for (; t < std::min(3u, end); ++t)
        stepMasked(t);
    const auto step = [&](uint32_t t) {
        const Lanes in = feed(samples[t]);
        const Lanes bin = b0 * in;
        y = bin + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = bin - a2 * y;
    };
    // From t = 3 on, pairs (t, t + 1) finish an even and then an odd sample:
    // only the odd output is kept.
    for (; t + 1 < count; t += 2)
    {
        step(t);
        step(t + 1);
        samples[(t - 2) >> 1] = y[3];
    }
    for (; t < count; ++t)
    {
        step(t);
        samples[(t - 3) >> 1] = y[3];
    }
    for (; t < end; ++t)
        stepMasked(t);
    for (int s = 0; s < 4; ++s)
    {
        state[2 * s] = s1[s];
        state[2 * s + 1] = s2[s];
    }
}

std::vector<std::string> OwnNames()
{
    std::vector<std::string> names;
    for (const std::string_view name : WTOscOwnParameterNames)
        names.emplace_back(name);
    return names;
}

inline float Wrap2048(float phase)
{
    phase -= std::floor(phase / 2048.0f) * 2048.0f;
    return phase < 2048.0f ? phase : 0.0f;
}

// Wrap2048 for the usual case of a phase already in range.
inline float WrapPhase(float phase)
{
    return phase >= 0.0f && phase < 2048.0f ? phase : Wrap2048(phase);
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using Bits4 = uint32_t __attribute__((vector_size(16)));

Bits4 LoadBits4(const float* p)
{
    Bits4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Every value of the three blocks +0 or -0.
bool AllZero(const float* a, const float* b, const float* c, uint32_t count)
{
    Bits4 lanes = {};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        lanes |= (LoadBits4(a + i) | LoadBits4(b + i) | LoadBits4(c + i)) << 1;
    uint32_t any = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    for (; i < count; ++i)
        any |= (Bits(a[i]) | Bits(b[i]) | Bits(c[i])) << 1;
    return any == 0;
}

// Every value of the two blocks <= 0 (no NaN): a zero, or a set sign bit with
// a pattern up to that of -infinity.
bool AllAtMostZero(const float* a, const float* b, uint32_t count)
{
    const auto above = [](uint32_t bits) { return bits != 0 && bits - 0x80000000u > 0x7f800000u; };
    const Bits4 sign = {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u};
    const Bits4 limit = {0x7f800000u, 0x7f800000u, 0x7f800000u, 0x7f800000u};
    const Bits4 zero = {};
    simd::native_int4 lanes = {};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (const float* block : {a, b})
        {
            const Bits4 bits = LoadBits4(block + i);
            lanes |= (bits != zero) & (bits - sign > limit);
        }
    bool result = (lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0;
    for (; i < count; ++i)
        result = result && !above(Bits(a[i])) && !above(Bits(b[i]));
    return result;
}

// out[i] += in[i] * gain[i]
void AddProduct(float* out, const float* in, const float* gain, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        simd::StoreFloat4(out + i, simd::LoadFloat4(out + i) +
                                       simd::LoadFloat4(in + i) * simd::LoadFloat4(gain + i));
    for (; i < count; ++i)
        out[i] += in[i] * gain[i];
}

inline float Fraction(float x)
{
    const float f = x - std::floor(x);
    return f < 1.0f ? f : 0.0f;
}

// offsets[i] = phaseOffset[i] + voicePhase + 1 cycles, steps[i] their change
// from the previous sample in half frame samples (last: the offset before the block).
void OffsetSteps(const float* phaseOffset, float voicePhase, float last, float* offsets, float* steps, uint32_t count)
{
    const simd::native_float4 phase = {voicePhase, voicePhase, voicePhase, voicePhase};
    const simd::native_float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    const simd::native_float4 scale = {2048.0f, 2048.0f, 2048.0f, 2048.0f};
    const simd::native_float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        simd::StoreFloat4(offsets + i, simd::LoadFloat4(phaseOffset + i) + phase + one);
    for (; i < count; ++i)
        offsets[i] = phaseOffset[i] + voicePhase + 1.0f;
    if (count == 0)
        return;
    steps[0] = (offsets[0] - last) * 2048.0f * 0.5f;
    i = 1;
    for (; i + 4 <= count; i += 4)
        simd::StoreFloat4(steps + i,
                          (simd::LoadFloat4(offsets + i) - simd::LoadFloat4(offsets + i - 1)) * scale * half);
    for (; i < count; ++i)
        steps[i] = (offsets[i] - offsets[i - 1]) * 2048.0f * 0.5f;
}

// Voices without sync, modulation, shaping or fold: a steady step plus the
// phase-offset change per sample, one band of one frame (or two when morphing).
// The phases run first (into phases, 2 x count floats), then the reads four at
// a time; every value is computed exactly as one sample at a time would.
template <bool kMorph, bool kRight>
float RenderPlain(float phase, float step, const float* phaseSteps, const float* band, const float* nextBand,
                  float morph, const float* leftGain, const float* rightGain, float* left, float* right,
                  float* phases, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const float phaseStep = phaseSteps[i];
        phase = WrapPhase(phase + step + phaseStep);
        phases[2 * i] = phase;
        phase = WrapPhase(phase + step + phaseStep);
        phases[2 * i + 1] = phase;
    }
    using simd::native_float4;
    using simd::native_int4;
    const native_float4 zero = {};
    const native_float4 morph4 = {morph, morph, morph, morph};
    const native_int4 wrap = {WTOsc::kFrameLength - 1, WTOsc::kFrameLength - 1, WTOsc::kFrameLength - 1,
                              WTOsc::kFrameLength - 1};
    const native_int4 one = {1, 1, 1, 1};
    const auto gather = [](const float* table, const native_int4& index) {
        return native_float4{table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
    };
    const uint32_t total = 2 * count;
    uint32_t o = 0;
    for (; o + 4 <= total; o += 4)
    {
        // Phases lie in [0, 2048) or are NaN (read as silence): truncation is the floor.
        const native_float4 p = simd::LoadFloat4(phases + o);
        const native_int4 valid = p >= zero;
        const native_int4 i0 = __builtin_convertvector(valid ? p : zero, native_int4);
        const native_int4 i1 = (i0 + one) & wrap;
        const native_float4 t = p - __builtin_convertvector(i0, native_float4);
        const native_float4 a = gather(band, i0);
        native_float4 value = a + (gather(band, i1) - a) * t;
        if constexpr (kMorph)
        {
            const native_float4 b = gather(nextBand, i0);
            value += (b + (gather(nextBand, i1) - b) * t - value) * morph4;
        }
        value = valid ? value : zero;
        const uint32_t i = o / 2;
        const native_float4 leftGains = {leftGain[i], leftGain[i], leftGain[i + 1], leftGain[i + 1]};
        simd::StoreFloat4(left + o, simd::LoadFloat4(left + o) + value * leftGains);
        if constexpr (kRight)
        {
            const native_float4 rightGains = {rightGain[i], rightGain[i], rightGain[i + 1], rightGain[i + 1]};
            simd::StoreFloat4(right + o, simd::LoadFloat4(right + o) + value * rightGains);
        }
    }
    for (; o < total; ++o)
    {
        const float p = phases[o];
        float value = 0.0f;
        if (p >= 0.0f)
        {
            const uint32_t i0 = static_cast<uint32_t>(p);
            const uint32_t i1 = (i0 + 1) & (WTOsc::kFrameLength - 1);
            const float t = p - static_cast<float>(i0);
            value = band[i0] + (band[i1] - band[i0]) * t;
            if constexpr (kMorph)
                value += (nextBand[i0] + (nextBand[i1] - nextBand[i0]) * t - value) * morph;
        }
        left[o] += value * leftGain[o / 2];
        if constexpr (kRight)
            right[o] += value * rightGain[o / 2];
    }
    return phase;
}

using PlainRenderer = float (*)(float, float, const float*, const float*, const float*, float, const float*,
                                const float*, float*, float*, float*, uint32_t);

PlainRenderer SelectPlainRenderer(bool morph, bool right)
{
    if (morph)
        return right ? RenderPlain<true, true> : RenderPlain<true, false>;
    return right ? RenderPlain<false, true> : RenderPlain<false, false>;
}

uint32_t TickSeed()
{
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return static_cast<uint32_t>(ticks / 10);
}

} // namespace

WTOsc::WTOsc()
    : ModuleContainer<Unison>("WTOsc", 21, 3, OwnNames(), ChildArguments(kVoices))
    , mModOscs{ModOsc("ModOsc"), ModOsc("ModOsc"), ModOsc("ModOsc"), ModOsc("ModOsc"),
               ModOsc("ModOsc"), ModOsc("ModOsc"), ModOsc("ModOsc"), ModOsc("ModOsc")}
    , mRandom(TickSeed())
{
    mAdditional[kFreq].Configure(1, kMinFrequency, kMaxFrequency, 1.0f, 0.5f, false);
    mAdditional[kScale].ConfigureStepped(4096, 0.0f, 1.0f);
    mAdditional[kFine].Configure(1, -1.0f, 1.0f, 1.0f, 0.5f, false);
    mAdditional[kMorph].ConfigureStepped(2, 0.0f, 1.0f);
    mAdditional[kModOscWf].ConfigureStepped(10, 0.0f, 1.0f);
    mAdditional[kModOscTuningMode].ConfigureStepped(4, 0.0f, 1.0f);
    mAdditional[kModOscFreq].Configure(4, 20.0f, 20000.0f, 4.85547f, 0.5f, false);
    mAdditional[kModOscFine].Configure(1, -1.0f, 1.0f, 1.0f, 0.5f, false);
    mAdditional[kModOscRatio].ConfigureStepped(50, 0.0f, 1.0f);
    mAdditional[kRMAmount].Configure(4, 0.0f, 1.0f, 1.0f, 0.5f, false);
    mAdditional[kModType].ConfigureStepped(3, 0.0f, 1.0f);
    mAdditional[kPhase].Configure(1, 0.0f, 2048.0f, 1.0f, 0.5f, false);
    mAdditional[kPhaseTransform].ConfigureStepped(7, 0.0f, 1.0f);
    mAdditional[kFoldSourceIndex].ConfigureStepped(3, 0.0f, 1.0f);
    mAdditional[kSync].ConfigureStepped(4, 0.0f, 1.0f);
    mAdditional[kMasterTuneFactor].Configure(1, 0.0f, 2.0f, 1.0f, 0.5f, false);
    mAdditional[kMasterTuneFactor].StoreMapped(1.0f);
    // Fine tunings start centred.
    mAdditional[kFine].StoreMapped(0.0f);
    mAdditional[kModOscFine].StoreMapped(0.0f);
    mFrames.reserve(256);
    mScaleMap = BuildScaleMap(0);

    // Until the processor gives its tables: identity phase curves, sine fold curves.
    for (auto& curve : mPhaseCurves)
        for (uint32_t i = 0; i < curve.size(); ++i)
            curve[i] = static_cast<float>(i) / 2048.0f;
    for (auto& curve : mFoldCurves)
        for (uint32_t i = 0; i < curve.size(); ++i)
            curve[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 2048.0));
}

void WTOsc::SetWavetable(const WavetableFrame* frames, uint32_t frameCount)
{
    if (frames == nullptr)
        return;
    mFrames.resize(frameCount);
    for (uint32_t k = 0; k < frameCount; ++k)
        mFrames[k] = frames[k].GetBand(0);
    mFrameCount = frameCount;
    mFramePositionJump = true;
}

void WTOsc::SetPhaseTransformCurve(uint32_t index, const float* values)
{
    if (index < kPhaseCurves && values != nullptr)
        std::copy(values, values + 2049, mPhaseCurves[index].begin());
}

void WTOsc::SetFoldCurve(uint32_t index, const float* values, float wrap)
{
    if (index < kFoldCurves && values != nullptr)
    {
        std::copy(values, values + 2048, mFoldCurves[index].begin());
        mFoldWraps[index] = wrap;
    }
}

void WTOsc::SetSampleRate(float sampleRate, uint32_t blockSize)
{
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
    mFrameScale = 1024.0f / sampleRate;
    for (ModOsc& osc : mModOscs)
        osc.Prepare(sampleRate, blockSize);

    const uint32_t m = RoundUpToFour(blockSize);
    mBlockPool.assign(static_cast<size_t>(72) * m, 0.0f);
    float* base = mBlockPool.data();
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        mModSignal[v] = base + (0 * kVoices + v) * m;
        mModSync[v] = base + (1 * kVoices + v) * m;
        mModSince[v] = base + (2 * kVoices + v) * m;
    }
    for (uint32_t c = 0; c < mControl.size(); ++c)
        mControl[c] = base + (3 * kVoices + c) * m;
    mSpare = base + (3 * kVoices + mControl.size()) * m;
    mPhaseOffsets = mSpare + m;
    mPhaseSteps = mSpare + 2 * m;
    const uint32_t twice = RoundUpToFour(2 * blockSize);
    mTwicePool.assign(static_cast<size_t>(4) * twice, 0.0f);
    mOversampledLeft = mTwicePool.data();
    mOversampledRight = mTwicePool.data() + twice;
    mPhaseBuffer = mTwicePool.data() + 2 * twice;

    const auto prepareInterp = [&](SmootherInterpLPF& smoother, double time) {
        smoother.mTime = time;
        smoother.mSampleRate = sampleRate;
        smoother.mStepsPerCall = 1;
        smoother.SetInterpolationSteps(blockSize);
        smoother.UpdateStep();
    };
    prepareInterp(mMainGain, 0.01);
    prepareInterp(mModGain, 0.01);
    prepareInterp(mRingAmount, 0.001);
    prepareInterp(mFramePosition, 0.02);
    prepareInterp(mPMAmount, 0.005);
    prepareInterp(mFoldSmoother, 0.005);
    prepareInterp(mFoldAmount, 0.01);
    mPhaseOffset.mSampleRate = sampleRate;
    mPhaseOffset.UpdateStep();
    for (SmootherSRL* srl : {&mPhaseDist, &mPDAmount})
    {
        srl->mSampleRate = sampleRate;
        srl->UpdateStep();
    }
    mMinMainGain = std::pow(10.0f, mAdditional[kMainVolume].Map(0.0f) / 20.0f);
    mMinModGain = std::pow(10.0f, mAdditional[kModOscVolume].Map(0.0f) / 20.0f);
}

void WTOsc::ResetState(bool)
{
    Unison& unison = GetChild<0>();
    mStartPhases[0] = mSyncMode == 3 ? static_cast<float>(mRandom.Next()) * 2047.0f / 4294967296.0f : 0.0f;
    for (uint32_t v = 1; v < kVoices; ++v)
        mStartPhases[v] = Wrap2048(unison.GetPhases()[v] * 2048.0f);
    mPhases = mStartPhases;
    mLastPMOffset.fill(0.0f);
    mMasterPhases.fill(0.0f);
    mMasterWrapped.fill(false);
    for (auto& channel : mDecimator)
        channel.fill(0.0f);
    mPhaseDist.Reset(mPhaseDist.GetTarget());
    mPDAmount.Reset(OwnMapped(kPDAmount));
    mRingAmount.Reset(OwnMapped(kRMAmount));
    for (uint32_t v = 0; v < kVoices; ++v)
    {
        mModOscs[v].SetParameter(ModOsc::kPhase, unison.GetPhases()[v]);
        mModOscs[v].Reset(false);
    }
}

WTOsc::ScaleMap WTOsc::BuildScaleMap(uint32_t mask)
{
    if (mask == 0 || mask > 4095)
        mask = 1;
    mask |= 1u;
    ScaleMap map{};
    for (int32_t k = 0; k < 12; ++k)
    {
        if (mask & (1u << k))
        {
            map[k] = k;
            continue;
        }
        for (int32_t distance = 1; distance <= 12; ++distance)
        {
            // On equal distance the lower class wins.
            const int32_t down = k - distance;
            const int32_t up = k + distance;
            if (mask & (1u << ((down + 12) % 12)))
            {
                map[k] = down;
                break;
            }
            if (mask & (1u << (up % 12)))
            {
                map[k] = up;
                break;
            }
        }
    }
    for (int32_t k = 1; k < 12; ++k)
        if (map[k] < map[k - 1])
            map[k] += 12;
    return map;
}

int32_t WTOsc::QuantizeOffset(const ScaleMap& map, int32_t n)
{
    if (n >= 0)
        return 12 * (n / 12) + map[n % 12];
    const int32_t a = -n;
    return map[(12 - a % 12) % 12] - 12 * ((a - 1) / 12 + 1);
}

uint32_t WTOsc::LevelForStep(float q)
{
    const float magnitude = std::fabs(q);
    if (!(magnitude > 1.0f))
        return 0;
    int exponent = 0;
    const float mantissa = std::frexp(magnitude, &exponent); // magnitude = mantissa * 2^exponent, mantissa in [0.5, 1)
    const int32_t level = mantissa > 0.5f ? exponent : exponent - 1;
    return static_cast<uint32_t>(std::clamp(level, 0, static_cast<int32_t>(kLevels)));
}

bool WTOsc::LaneActive(const ProcessContext& context, uint32_t lane) const
{
    return lane < context.mNumInputs && IsActiveModulation(GetInputBuffer(context, lane));
}

float WTOsc::Lane(const ProcessContext& context, uint32_t lane, uint32_t i) const
{
    return LaneActive(context, lane) ? context.mInputs[lane][i] : 0.0f;
}

float WTOsc::ComputeK(const ProcessContext& context)
{
    float coarse = OwnMapped(kCoarse);
    float fine = OwnMapped(kFine);
    if (LaneActive(context, 0))
    {
        const float modulated = mAdditional[kCoarse].GetModulatedValue(context, 0);
        coarse = mQuantize ? coarse + static_cast<float>(QuantizeOffset(
                                          mScaleMap, static_cast<int32_t>(std::lround(modulated - coarse))))
                           : modulated;
    }
    if (LaneActive(context, 1))
        fine = mAdditional[kFine].GetModulatedValue(context, 1);
    return std::exp2((coarse + fine) / 12.0f) * mKeyFrequency * OwnMapped(kMasterTuneFactor);
}

bool WTOsc::UpdateParameters(ProcessContext& context)
{
    const bool pitchChanged = IsOwnParameterChanged(kFreq) || IsOwnParameterChanged(kCoarse) ||
                              IsOwnParameterChanged(kFine) || IsOwnParameterChanged(kMasterTuneFactor) ||
                              IsOwnParameterChanged(kKeyTrack);
    if (pitchChanged)
    {
        mKeyFrequency = OwnMapped(kKeyTrack) > 0.5f ? OwnMapped(kFreq) : kMiddleC;
        if (IsOwnParameterChanged(kFreq) || IsOwnParameterChanged(kMasterTuneFactor))
            mModOscs[0].SetParameterMapped(ModOsc::kFreq, mKeyFrequency * OwnMapped(kMasterTuneFactor));
        mK = std::exp2((OwnMapped(kCoarse) + OwnMapped(kFine)) / 12.0f) * mKeyFrequency * OwnMapped(kMasterTuneFactor);
    }
    if (IsOwnParameterChanged(kModType))
        mModType = static_cast<int32_t>(OwnMapped(kModType));
    if (IsOwnParameterChanged(kModOscWf))
        for (ModOsc& osc : mModOscs)
            osc.SetParameter(ModOsc::kWaveform, OwnNormalized(kModOscWf));
    if (IsOwnParameterChanged(kModOscTuningMode) || IsOwnParameterChanged(kModOscCoarse))
    {
        mTuningMode = static_cast<int32_t>(OwnMapped(kModOscTuningMode));
        const float semitone = mTuningMode >= 2 ? 0.5f : OwnNormalized(kModOscCoarse);
        for (ModOsc& osc : mModOscs)
            osc.SetParameter(ModOsc::kSemitone, semitone);
    }
    if (IsOwnParameterChanged(kModOscFine))
        for (ModOsc& osc : mModOscs)
            osc.SetParameter(ModOsc::kFinetune, OwnNormalized(kModOscFine));
    if (IsOwnParameterChanged(kMorph))
        mMorph = OwnMapped(kMorph) > 0.5f;
    if (IsOwnParameterChanged(kPhaseTransform))
    {
        const int32_t transform = static_cast<int32_t>(OwnMapped(kPhaseTransform));
        mPhaseCurve = transform > 0 ? transform - 1 : -1;
    }
    if (IsOwnParameterChanged(kFoldSourceIndex))
        mFoldSource = std::clamp(static_cast<int32_t>(OwnMapped(kFoldSourceIndex)), 0, 2);
    if (IsOwnParameterChanged(kSync))
    {
        mSyncMode = static_cast<int32_t>(OwnMapped(kSync));
        for (ModOsc& osc : mModOscs)
            osc.SetParameter(ModOsc::kHardSyncMaster, mSyncMode == 1 ? 1.0f : 0.0f);
    }
    if (IsOwnParameterChanged(kQuantize))
        mQuantize = OwnNormalized(kQuantize) > 0.5f;
    if (IsOwnParameterChanged(kScale))
        mScaleMap = BuildScaleMap(static_cast<uint32_t>(OwnMapped(kScale)));
    if (IsOwnParameterChanged(kCrossModConnected))
        mCrossMod = OwnNormalized(kCrossModConnected) > 0.5f;
    if (IsOwnParameterChanged(kDoubleCrossModConnected))
        mDoubleCrossMod = OwnNormalized(kDoubleCrossModConnected) > 0.5f;
    (void)context;
    return true;
}

float WTOsc::ShapePhase(float p, float d) const
{
    if (mPhaseCurve >= 0)
    {
        const auto& curve = mPhaseCurves[static_cast<size_t>(mPhaseCurve)];
        const uint32_t index = std::min(static_cast<uint32_t>(p), 2047u);
        const float t = p - static_cast<float>(index);
        const float value = curve[index] + (curve[index + 1] - curve[index]) * t;
        return Fraction(((value * 2048.0f - p) * d + p) / 2048.0f) * 2048.0f;
    }
    if (d <= 0.0f)
        return p;
    if (d >= 0.99999f)
        return -1.0f;
    const float f = (1.0f - 0.99999f * d) * 1024.0f;
    const float g = (1.0f + 0.99999f * d) * 1024.0f;
    if (p <= f)
        return p * 1024.0f / f;
    if (p >= g)
        return 1024.0f + (p - g) * 1024.0f / f;
    return -1.0f;
}

float WTOsc::ReadBand(const float* band, float r)
{
    const uint32_t i0 = static_cast<uint32_t>(r) & (kFrameLength - 1);
    const uint32_t i1 = (i0 + 1) & (kFrameLength - 1);
    const float t = r - std::floor(r);
    return band[i0] + (band[i1] - band[i0]) * t;
}

float WTOsc::ApplyFold(float v, float a) const
{
    if (!(a > 0.0f))
        return v;
    const auto& curve = mFoldCurves[static_cast<size_t>(mFoldSource)];
    const auto read = [&curve](float position) {
        const float wrapped = Wrap2048(position);
        const uint32_t i0 = static_cast<uint32_t>(wrapped) & 2047u;
        const uint32_t i1 = (i0 + 1) & 2047u;
        const float t = wrapped - std::floor(wrapped);
        return curve[i0] + (curve[i1] - curve[i0]) * t;
    };
    if (a >= 1.0f)
    {
        const float offset = mAdditional[kFold].mMax;
        return read((0.5f * v * a + offset + 1.0f) * 2048.0f);
    }
    return v + (read(0.5f * v * 2048.0f + 4096.0f) - v) * a;
}

bool WTOsc::Process(ProcessContext& context)
{
    const uint32_t n = std::min(context.mNumFrames, mBlockSize);
    float* outLeft = context.mNumOutputs > 0 ? context.mOutputs[0] : nullptr;
    float* outRight = context.mNumOutputs > 1 ? context.mOutputs[1] : nullptr;
    float* outMod = context.mNumOutputs > 2 ? context.mOutputs[2] : nullptr;
    if (outLeft == nullptr || mBlockPool.empty())
        return true;

    float* mainGain = mControl[0];
    float* modGain = mControl[1];
    float* ring = mControl[2];
    float* framePosition = mControl[3];
    float* phaseOffset = mControl[4];
    float* pmAmount = mControl[5];
    float* phaseDist = mControl[6];
    float* pdAmount = mControl[7];
    float* fold = mControl[8];
    float* foldAmount = mControl[9];

    // 6. frame position target
    const float frames = static_cast<float>(std::max<uint32_t>(mFrameCount, 1));
    const float index = std::clamp(mAdditional[kFrameIndex].GetModulatedValue(context, 12), 0.0f, 1.0f);
    const float position = mMorph ? (frames - 1.0f) * index
                                  : std::min(std::floor(frames * index) + 0.5f, frames - 1.0f);
    const float mainTarget = mMainGainTarget.For(mAdditional[kMainVolume].GetModulatedValue(context, 13));
    const float modTarget = mModGainTarget.For(mAdditional[kModOscVolume].GetModulatedValue(context, 14));

    // 1.
    if (IsFirstBlock())
    {
        mMainGain.Reset(mainTarget);
        mModGain.Reset(modTarget);
        mFramePosition.Reset(position);
    }
    if (mFramePositionJump)
    {
        mFramePosition.Reset(position);
        mFramePositionJump = false;
    }

    // 2. unison
    Unison& unison = GetChild<0>();
    {
        float* lanes[5];
        for (uint32_t l = 0; l < 5; ++l)
            lanes[l] = 15 + l < context.mNumInputs && context.mInputs[15 + l] != nullptr ? context.mInputs[15 + l]
                                                                                         : mSpare;
        ProcessContext unisonContext = MakeChildContext(context, lanes, 5, nullptr, 0);
        unisonContext.mNumFrames = n;
        unison.RunBlock(unisonContext);
    }
    const uint32_t voices = std::clamp<uint32_t>(unison.GetActiveVoices(), 1, kVoices);
    for (uint32_t v = voices - std::min(unison.GetNewVoices(), voices); v < voices; ++v)
        if (v > 0)
            mPhases[v] = mStartPhases[v] = Wrap2048(mStartPhases[0] + unison.GetPhases()[v] * 2048.0f);

    // 3. pitch
    const float k = (LaneActive(context, 0) || LaneActive(context, 1)) ? ComputeK(context) : mK;

    // 5. control signals, ahead of the modulation signals: they decide whether
    // those signals are read at all this block.
    mMainGain.SetTarget(mainTarget);
    mMainGain.Process(mainGain, n);
    const bool mainSilent = !mMainGain.IsMoving() && mainTarget <= mMinMainGain;
    mModGain.SetTarget(modTarget);
    mModGain.Process(modGain, n);
    const bool modSilent = (!mModGain.IsMoving() && modTarget <= mMinModGain) || mCrossMod;
    if (mModType == 2)
    {
        mRingAmount.SetTarget(mAdditional[kRMAmount].GetModulatedValue(context, 5));
        mRingAmount.Process(ring, n);
    }
    mFramePosition.SetTarget(position);
    mFramePosition.Process(framePosition, n);
    mPhaseOffset.SetTarget(0.5f * std::clamp(OwnNormalized(kPhase) + Lane(context, 6, 0), 0.0f, 1.0f));
    mPhaseOffset.Process(phaseOffset, n);
    mPMAmount.SetTarget(mAdditional[kPMAmount].GetModulatedValue(context, 7));
    mPMAmount.Process(pmAmount, n);
    mPhaseDist.SetTarget(std::clamp(OwnNormalized(kPhaseDist) + Lane(context, 8, 0), 0.0f, 1.0f));
    mPhaseDist.Process(phaseDist, n);
    mPDAmount.SetTarget(mAdditional[kPDAmount].GetModulatedValue(context, 9));
    mPDAmount.Process(pdAmount, n);
    mFoldSmoother.SetTarget(std::clamp(OwnNormalized(kFold) + Lane(context, 10, 0), 0.0f, 1.0f));
    mFoldSmoother.Process(fold, n);
    mFoldAmount.SetTarget(mAdditional[kFoldAmount].GetModulatedValue(context, 11));
    mFoldAmount.Process(foldAmount, n);

    const float freqCoeff = mAdditional[kFreqCoeff].GetModulatedValue(context, 4);
    const float fmAmount = mAdditional[kFMAmount].GetModulatedValue(context, 5);
    const float x = freqCoeff * k;
    const float baseIncrement = 2048.0f * k / mSampleRate;
    const uint32_t lastFrame = mFrameCount > 0 ? mFrameCount - 1 : 0;
    // Members the loop reads are copied to locals: the buffer writes could alias them otherwise.
    const int32_t syncMode = mSyncMode;
    const int32_t modType = mModType;
    const bool morphing = mMorph;
    const bool doubleCrossMod = mDoubleCrossMod;
    const bool curvedPhase = mPhaseCurve >= 0;
    const float frameScale = mFrameScale;
    float* const oversampledLeft = mOversampledLeft;
    float* const oversampledRight = mOversampledRight;
    // A block without sync, frequency or phase modulation, phase shaping, fold
    // or ring modulation: the modulation signal is not read, steps are constant.
    const bool plainBlock = syncMode != 1 && syncMode != 2 && !(fmAmount >= 1e-6f && (modType == 0 || modType == 1)) &&
                            modType != 2 && !curvedPhase && !(mAdditional[kFold].Map(0.0f) > 0.0f) &&
                            AllZero(pmAmount, pdAmount, foldAmount, n) && AllAtMostZero(phaseDist, fold, n);
    const bool steadyFrame = n > 0 && std::memcmp(framePosition, framePosition + 1, (n - 1) * sizeof(float)) == 0;
    // 4. modulation signals
    for (uint32_t v = 0; v < voices; ++v)
    {
        if (mCrossMod)
        {
            const float* cross = LaneActive(context, 20) || (20 < context.mNumInputs && context.mInputs[20])
                                     ? context.mInputs[20]
                                     : nullptr;
            if (cross != nullptr)
                std::copy(cross, cross + n, mModSignal[v]);
            else
                std::fill(mModSignal[v], mModSignal[v] + n, 0.0f);
            std::fill(mModSync[v], mModSync[v] + n, 0.0f);
            continue;
        }
        const float ratio = unison.GetRatios()[v];
        float f = k;
        switch (mTuningMode)
        {
        case 1:
            f = mKeyFrequency * OwnMapped(kMasterTuneFactor);
            break;
        case 2:
            f = mAdditional[kModOscFreq].GetModulatedValue(context, 2) * OwnMapped(kMasterTuneFactor);
            break;
        case 3:
        {
            const int32_t ratioIndex =
                std::clamp(static_cast<int32_t>(mAdditional[kModOscRatio].GetModulatedValue(context, 2)), 0, 49);
            f = k * ModOscRatios[static_cast<size_t>(ratioIndex)];
            break;
        }
        default:
            break;
        }
        mModOscs[v].SetParameterMapped(ModOsc::kFreq, std::clamp(f * (ratio > 0.0f ? ratio : 1.0f), kMinFrequency,
                                                                 kMaxFrequency));
        float* inputs[2] = {mTuningMode <= 1 && 2 < context.mNumInputs && context.mInputs[2] ? context.mInputs[2]
                                                                                             : mSpare,
                            3 < context.mNumInputs && context.mInputs[3] ? context.mInputs[3] : mSpare};
        float* outputs[3] = {mModSignal[v], mModSync[v], mModSince[v]};
        ProcessContext oscContext = MakeChildContext(context, inputs, 2, outputs, 3);
        oscContext.mNumFrames = n;
        // A signal nothing reads this block: the oscillator only keeps its phase running.
        mModOscs[v].SetSignalUnused(plainBlock && modSilent && (v > 0 || outMod == nullptr));
        mModOscs[v].RunBlock(oscContext);
    }
    if (outMod != nullptr)
        std::copy(mModSignal[0], mModSignal[0] + n, outMod);

    // 7-8. voices at twice the rate
    // Equal left and right gains for every voice make both sums equal: the
    // right one is then taken from the left.
    bool sharedGains = true;
    for (uint32_t v = 0; v < voices && sharedGains; ++v)
        sharedGains = std::memcmp(unison.GetLeftGains(v), unison.GetRightGains(v), n * sizeof(float)) == 0;
    std::fill(mOversampledLeft, mOversampledLeft + 2 * n, 0.0f);
    if (!sharedGains)
        std::fill(mOversampledRight, mOversampledRight + 2 * n, 0.0f);
    for (uint32_t v = 0; v < voices && mFrameCount > 0; ++v)
    {
        const float ratio = unison.GetRatios()[v] > 0.0f ? unison.GetRatios()[v] : 1.0f;
        const float* m = mModSignal[v];
        const float* modSync = mModSync[v];
        const float* modSince = mModSince[v];
        const float* leftGain = unison.GetLeftGains(v);
        const float* rightGain = unison.GetRightGains(v);
        const float voicePhase = unison.GetPhases()[v];
        const float startPhase = mStartPhases[v];
        float phase = mPhases[v];
        float lastPMOffset = mLastPMOffset[v];
        float masterPhase = mMasterPhases[v];
        bool masterWrapped = mMasterWrapped[v];
        // Without frequency modulation the step and its band stay put for the block.
        const bool frequencyModulated = fmAmount >= 1e-6f && (modType == 0 || modType == 1);
        const float steadyStep = x * frameScale;
        const uint32_t steadyLevel = LevelForStep(steadyStep);
        // The fold mapping is remembered for a repeated input (the usual case: no fold modulation).
        float foldInput = -1.0f;
        float foldValue = 0.0f;
        if (plainBlock)
        {
            const float step = steadyStep * ratio;
            const size_t bandOffset = static_cast<size_t>(steadyLevel) * kFrameLength;
            float* const offsets = mPhaseOffsets;
            float* const phaseSteps = mPhaseSteps;
            OffsetSteps(phaseOffset, voicePhase, lastPMOffset, offsets, phaseSteps, n);
            lastPMOffset = n > 0 ? offsets[n - 1] : lastPMOffset;
            // One frame choice for the block when the frame position holds still.
            const uint32_t spans = steadyFrame ? 1 : n;
            const uint32_t spanLength = steadyFrame ? n : 1;
            for (uint32_t span = 0; span < spans; ++span)
            {
                const float framePos = std::clamp(framePosition[span], 0.0f, static_cast<float>(lastFrame));
                const uint32_t frame = std::min(static_cast<uint32_t>(framePos), lastFrame);
                const float morph = framePos - static_cast<float>(frame);
                const bool mixNext = morphing && frame < lastFrame && morph > 0.0f;
                const float* band = mFrames[frame] + bandOffset;
                const float* nextBand = mixNext ? mFrames[frame + 1] + bandOffset : nullptr;
                const uint32_t first = span * spanLength;
                phase = SelectPlainRenderer(mixNext, !sharedGains)(
                    phase, step, phaseSteps + first, band, nextBand, morph, leftGain + first, rightGain + first,
                    oversampledLeft + 2 * first, oversampledRight + 2 * first, mPhaseBuffer, spanLength);
            }
            mPhases[v] = phase;
            mLastPMOffset[v] = lastPMOffset;
            continue;
        }
        for (uint32_t i = 0; i < n; ++i)
        {
            float q = steadyStep;
            uint32_t level = steadyLevel;
            if (frequencyModulated)
            {
                if (modType == 0)
                    q = (m[i] * fmAmount * 4000.0f + x) * frameScale;
                else
                    q = mAdditional[kFreqCoeff].Map(std::clamp(m[i] * fmAmount * 0.5f + 0.5f, 0.0f, 1.0f)) * x *
                        frameScale;
                level = LevelForStep(q);
            }
            const float offset = pmAmount[i] * m[i] + phaseOffset[i] + voicePhase + 1.0f;
            const float pmStep = (offset - lastPMOffset) * 2048.0f * 0.5f;
            lastPMOffset = offset;
            const float pd = std::clamp(pdAmount[i] * m[i] + phaseDist[i], 0.0f, 1.0f);
            const float foldPosition = std::clamp(foldAmount[i] * m[i] + fold[i], 0.0f, 1.0f);
            if (foldPosition != foldInput)
            {
                foldInput = foldPosition;
                foldValue = mAdditional[kFold].Map(foldPosition);
            }
            const float framePos = std::clamp(framePosition[i], 0.0f, static_cast<float>(lastFrame));
            const uint32_t frame = std::min(static_cast<uint32_t>(framePos), lastFrame);
            const float morph = framePos - static_cast<float>(frame);
            const float* band = mFrames[frame] + static_cast<size_t>(level) * kFrameLength;
            const float* nextBand = morphing && frame < lastFrame && morph > 0.0f
                                        ? mFrames[frame + 1] + static_cast<size_t>(level) * kFrameLength
                                        : nullptr;

            for (uint32_t half = 0; half < 2; ++half)
            {
                const uint32_t o = 2 * i + half;
                if (syncMode == 1 && half == 0 && modSync[i] != 0.0f)
                    phase = Fraction(ratio * modSince[i] * q / 1024.0f + startPhase / 2048.0f + 1.0f) * 2048.0f;
                else if (syncMode == 2 && masterWrapped)
                {
                    phase = Fraction((q * 2.0f * masterPhase / baseIncrement + startPhase) / 2048.0f + 1.0f) *
                            2048.0f;
                    masterWrapped = false;
                }
                else
                    phase = Wrap2048(phase + q * ratio + pmStep);
                if (syncMode == 2)
                {
                    masterPhase += ratio * baseIncrement;
                    if (masterPhase >= 2048.0f)
                    {
                        masterPhase -= 2048.0f;
                        masterWrapped = true;
                    }
                }
                // Untransformed, undistorted phases skip the shaping call.
                const float read = curvedPhase || !(pd <= 0.0f) ? ShapePhase(phase, pd) : phase;
                float value = 0.0f;
                if (read >= 0.0f)
                {
                    value = ReadBand(band, read);
                    if (nextBand != nullptr)
                        value += (ReadBand(nextBand, read) - value) * morph;
                }
                if (foldValue > 0.0f)
                    value = ApplyFold(value, foldValue);
                if (modType == 2)
                {
                    const float r = ring[i];
                    value = value * (r * m[i] + 1.0f - r) * (1.0f + 0.41253754f * r);
                    if (doubleCrossMod)
                        value = std::clamp(value, -1.9952623f, 1.9952623f);
                }
                oversampledLeft[o] += value * leftGain[i];
                if (!sharedGains)
                    oversampledRight[o] += value * rightGain[i];
            }
        }
        mPhases[v] = phase;
        mLastPMOffset[v] = lastPMOffset;
        mMasterPhases[v] = masterPhase;
        mMasterWrapped[v] = masterWrapped;
    }

    // 9. outputs
    const bool stereo = unison.IsStereoActive() || LaneActive(context, 15);
    // Without the stereo flag the right channel is overwritten by the left one below.
    float* const rightOut = stereo ? outRight : nullptr;
    if (modSilent)
    {
        simd::FillBlock(outLeft, 0.0f, n);
        if (rightOut != nullptr)
            simd::FillBlock(rightOut, 0.0f, n);
    }
    else
        for (uint32_t i = 0; i < n; ++i)
        {
            float left = 0.0f;
            float right = 0.0f;
            for (uint32_t v = 0; v < voices; ++v)
            {
                left += mModSignal[v][i] * unison.GetLeftGains(v)[i];
                right += mModSignal[v][i] * unison.GetRightGains(v)[i];
            }
            outLeft[i] = left * modGain[i];
            if (rightOut != nullptr)
                rightOut[i] = right * modGain[i];
        }
    const float* decimatedRight = mOversampledRight;
    if (sharedGains && std::memcmp(mDecimator[0].data(), mDecimator[1].data(), sizeof mDecimator[0]) == 0)
    {
        // Same input, same state: the right channel is the left one.
        Decimate(mOversampledLeft, 2 * n, mDecimator[0]);
        mDecimator[1] = mDecimator[0];
        decimatedRight = mOversampledLeft;
    }
    else
    {
        if (sharedGains)
            std::copy(mOversampledLeft, mOversampledLeft + 2 * n, mOversampledRight);
        Decimate(mOversampledLeft, 2 * n, mDecimator[0]);
        Decimate(mOversampledRight, 2 * n, mDecimator[1]);
    }
    if (!mainSilent)
    {
        AddProduct(outLeft, mOversampledLeft, mainGain, n);
        if (rightOut != nullptr)
            AddProduct(rightOut, decimatedRight, mainGain, n);
    }
    if (!stereo && outRight != nullptr)
        std::copy(outLeft, outLeft + n, outRight);

    // 10.
    const uint32_t isStereoId = kChildParameterCount + kIsStereo;
    SetParameter(isStereoId, stereo ? 1.0f : 0.0f);
    return true;
}

} // namespace Orvanta::dsp

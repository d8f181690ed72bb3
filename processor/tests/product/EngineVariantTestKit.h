#pragma once
// Sources for the engine tests: sine samples for the samplers, a one-frame
// sine wavetable, and measurements of rendered signals.

#include "dsp/SampleData.h"
#include "dsp/oscillators/SpectrumProbe.h"
#include "processorsdk/wavetable/WavetableFrame.h"
#include "processorsdk/wavetable/WavetableLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace ProcessorTest
{

constexpr float kEngineRate = 48000.0f;
constexpr uint32_t kEngineBlock = 48;
constexpr float kMiddleCHz = 261.62558f;

// A sine of hz per channel (the right one at rightHz when given), amplitude 0.5.
inline std::unique_ptr<Orvanta::dsp::SampleData> SineSample(float hz, uint32_t frames, float rightHz = 0.0f)
{
    const auto channel = [frames](float f) {
        Orvanta::dsp::AlignedVector<float> data(frames);
        for (uint32_t i = 0; i < frames; ++i)
            data[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * i / kEngineRate));
        return data;
    };
    if (rightHz <= 0.0f)
        return std::make_unique<Orvanta::dsp::SampleData>(channel(hz), kEngineRate,
                                                          Orvanta::dsp::SampleData::InstrumentBlock{});
    return std::make_unique<Orvanta::dsp::SampleData>(channel(hz), channel(rightHz), kEngineRate,
                                                      Orvanta::dsp::SampleData::InstrumentBlock{});
}

// One frame holding the built-in sine in every band.
inline std::vector<Orvanta::dsp::WavetableFrame> SineWavetable()
{
    const auto& table = Orvanta::dsp::WavetableLoader::DefaultWavetable();
    std::vector<Orvanta::dsp::WavetableFrame> frames(1);
    for (size_t band = 0; band < Orvanta::dsp::WavetableFrame::kBandCount; ++band)
        std::copy(table.begin(), table.begin() + Orvanta::dsp::WavetableFrame::kLength, frames[0].GetBand(band));
    return frames;
}

inline double RmsOf(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// The peak frequency of the last power-of-two samples of a signal.
inline double PeakOfTail(const std::vector<float>& x, size_t length = 16384)
{
    return PeakFrequency(std::vector<float>(x.end() - static_cast<std::ptrdiff_t>(length), x.end()), kEngineRate);
}

} // namespace ProcessorTest

#include "TapeResources.h"

#include "sndfile_wrapper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TapeResources
{
namespace
{

constexpr double kPi = std::numbers::pi;

// Deterministic white noise in -1..1.
class Noise
{
public:
    explicit Noise(uint32_t seed) : mState(seed) {}
    double Next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return static_cast<double>(mState) / 2147483648.0 - 1.0;
    }

private:
    uint32_t mState;
};

// Direct-form biquad with the usual cookbook designs.
class Biquad
{
public:
    static Biquad HighPass(double hz, double q) { return Pass(hz, q, true); }
    static Biquad LowPass(double hz, double q) { return Pass(hz, q, false); }

    static Biquad Peak(double hz, double db, double q)
    {
        const double a = std::pow(10.0, db / 40.0);
        const double w = 2.0 * kPi * hz / kSampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        return Biquad(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
    }

    double Process(double x)
    {
        const double y = mB0 * x + mZ1;
        mZ1 = mB1 * x - mA1 * y + mZ2;
        mZ2 = mB2 * x - mA2 * y;
        return y;
    }

private:
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : mB0(b0 / a0), mB1(b1 / a0), mB2(b2 / a0), mA1(a1 / a0), mA2(a2 / a0)
    {
    }

    static Biquad Pass(double hz, double q, bool high)
    {
        const double w = 2.0 * kPi * hz / kSampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        if (high)
            return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
        return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }

    double mB0, mB1, mB2, mA1, mA2;
    double mZ1 = 0.0;
    double mZ2 = 0.0;
};

uint32_t MechanicsFrames()
{
    return static_cast<uint32_t>(kMechanicsSeconds * kSampleRate);
}

// Renders one period plus a lead-in, then folds the lead-in over the start so
// the loop point carries no click (the filters' start-up lies in the lead-in).
template <typename Generator>
std::vector<float> RenderLoop(Generator&& next)
{
    const uint32_t frames = MechanicsFrames();
    const uint32_t fade = kSampleRate / 10;
    std::vector<double> lead(fade);
    for (double& value : lead)
        value = next();
    std::vector<double> body(frames);
    for (double& value : body)
        value = next();
    std::vector<double> tail(fade);
    for (double& value : tail)
        value = next();
    // The tail continues the end of the body: cross-fade it into the start.
    for (uint32_t i = 0; i < fade; ++i)
    {
        const double in = std::sin(0.5 * kPi * (i + 0.5) / fade);
        const double out = std::cos(0.5 * kPi * (i + 0.5) / fade);
        body[i] = body[i] * in + tail[i] * out;
    }
    return std::vector<float>(body.begin(), body.end());
}

void NormaliseRms(std::vector<float>& samples, double dbfs)
{
    double sum = 0.0;
    for (const float s : samples)
        sum += static_cast<double>(s) * s;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    const double gain = std::pow(10.0, dbfs / 20.0) / std::max(rms, 1e-12);
    for (float& s : samples)
        s = static_cast<float>(s * gain);
}

} // namespace

std::vector<float> RenderHiss()
{
    Noise noise(0x7a9e1u);
    Biquad presence = Biquad::Peak(6000.0, 4.0, 0.5);
    Biquad rolloff = Biquad::LowPass(15000.0, 0.707);
    Biquad lowCut = Biquad::HighPass(200.0, 0.707);
    std::vector<float> hiss = RenderLoop([&] { return rolloff.Process(presence.Process(lowCut.Process(noise.Next()))); });
    NormaliseRms(hiss, -12.0);
    return hiss;
}

std::vector<float> RenderMechanics()
{
    Noise noise(0x51c0du);
    Biquad rumbleShape = Biquad::LowPass(90.0, 0.9);
    Biquad tickShape = Biquad::Peak(2500.0, 12.0, 3.0);
    Biquad tickBand = Biquad::HighPass(800.0, 0.707);
    // Every rate here fits a whole number of cycles into the loop.
    constexpr double kHum = 50.0;
    constexpr double kCapstan = 4.2;
    constexpr double kTickPeriod = 0.625;
    uint64_t n = 0;
    auto next = [&]
    {
        const double t = static_cast<double>(n++) / kSampleRate;
        const double wobble = 1.0 + 0.25 * std::sin(2.0 * kPi * kCapstan * t);
        double hum = 0.0;
        const double harmonics[] = {1.0, 0.5, 0.3, 0.12};
        for (int h = 0; h < 4; ++h)
            hum += harmonics[h] * std::sin(2.0 * kPi * kHum * (h + 1) * t + h);
        const double rumble = 6.0 * rumbleShape.Process(noise.Next());
        const double sinceTick = std::fmod(t, kTickPeriod);
        const double tickEnvelope = std::exp(-sinceTick * 400.0);
        const double tick = tickShape.Process(tickBand.Process(noise.Next() * tickEnvelope));
        return hum * wobble + rumble + 0.6 * tick;
    };
    std::vector<float> mechanics = RenderLoop(next);
    NormaliseRms(mechanics, -24.0);
    return mechanics;
}

const std::array<ImpulseVoicing, 6>& ImpulseVoicings()
{
    // Index = tape mode.
    static const std::array<ImpulseVoicing, 6> voicings = {{
        {"Fender KM184.wav", 70.0, 9000.0, {120.0, 3.0, 1.0}, {2500.0, 4.0, 1.2}, 0.6, 0.30},
        {"Dynamic Bright.wav", 100.0, 7000.0, {3500.0, 6.0, 1.5}, {250.0, -2.0, 1.0}, 0.4, 0.25},
        {"Peavey Classic.wav", 80.0, 6000.0, {800.0, 4.0, 0.9}, {150.0, 2.0, 1.0}, 0.8, 0.35},
        {"Strat LesPaul Bridge.wav", 90.0, 5000.0, {1800.0, 5.0, 1.0}, {400.0, -2.0, 1.0}, 0.5, 0.20},
        {"Vox KSM32.wav", 60.0, 10000.0, {1200.0, 3.0, 0.8}, {4500.0, 4.0, 2.0}, 0.7, 0.30},
        {"Mini Crush 57.wav", 150.0, 4000.0, {1000.0, 6.0, 0.7}, {300.0, -4.0, 1.0}, 0.3, 0.40},
    }};
    return voicings;
}

std::vector<float> RenderImpulse(const ImpulseVoicing& voicing)
{
    Biquad chain[] = {
        Biquad::HighPass(voicing.highPassHz, 0.707),
        Biquad::Peak(voicing.peak1[0], voicing.peak1[1], voicing.peak1[2]),
        Biquad::Peak(voicing.peak2[0], voicing.peak2[1], voicing.peak2[2]),
        Biquad::LowPass(voicing.lowPassHz, 0.9),
        Biquad::LowPass(voicing.lowPassHz * 1.4, 0.6),
    };
    const uint32_t reflection = static_cast<uint32_t>(voicing.reflectionMs * kSampleRate / 1000.0);
    std::vector<double> response(kImpulseLength);
    for (uint32_t i = 0; i < kImpulseLength; ++i)
    {
        double x = (i == 0 ? 1.0 : 0.0) + (i == reflection ? voicing.reflectionGain : 0.0);
        for (Biquad& stage : chain)
            x = stage.Process(x);
        response[i] = x;
    }
    const uint32_t fade = kImpulseLength / 4;
    for (uint32_t i = 0; i < fade; ++i)
        response[kImpulseLength - fade + i] *= 0.5 * (1.0 + std::cos(kPi * (i + 1) / fade));
    double energy = 0.0;
    for (const double h : response)
        energy += h * h;
    const double gain = 1.0 / std::sqrt(energy);
    std::vector<float> impulse(kImpulseLength);
    for (uint32_t i = 0; i < kImpulseLength; ++i)
        impulse[i] = static_cast<float>(response[i] * gain);
    return impulse;
}

std::vector<RenderedFile> RenderAll()
{
    using namespace Orvanta::Sndfile;
    std::vector<RenderedFile> files;
    files.push_back({"mechanics/Noise.flac", kFormatFlac | kFormatPcm24, RenderHiss()});
    files.push_back({"mechanics/Background.flac", kFormatFlac | kFormatPcm24, RenderMechanics()});
    for (const ImpulseVoicing& voicing : ImpulseVoicings())
        files.push_back({std::string("IR_Preset_Samples/") + voicing.name, kFormatWav | kFormatFloat, RenderImpulse(voicing)});
    return files;
}

bool WriteFile(const std::filesystem::path& root, const RenderedFile& file)
{
    const std::filesystem::path path = root / file.relativePath;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return false;
    Orvanta::SndfileLibrary& library = Orvanta::SndfileLibrary::Instance();
    Orvanta::SndfileInfo info;
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = file.format;
    Orvanta::SndfileHandle handle = library.mOpen(path.c_str(), Orvanta::Sndfile::kModeWrite, &info);
    if (handle == nullptr)
        return false;
    const auto frames = static_cast<int64_t>(file.samples.size());
    const int64_t written = library.mWriteFramesFloat(handle, file.samples.data(), frames);
    library.mClose(handle);
    return written == frames;
}

} // namespace TapeResources

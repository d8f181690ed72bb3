#pragma once
// Synthesised content of the tape stage: the looped hiss and mechanics
// recordings and the six tape-mode impulse responses.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TapeResources
{

inline constexpr int kSampleRate = 48000;
inline constexpr double kMechanicsSeconds = 5.0;
inline constexpr uint32_t kImpulseLength = 4096;

struct RenderedFile
{
    std::string relativePath; // below the resource folder
    int format = 0;           // sound-file format bits
    std::vector<float> samples; // mono
};

// Tape hiss: bright, slightly tilted noise, RMS -12 dBFS, loops seamlessly.
std::vector<float> RenderHiss();
// Motor hum, capstan rumble and soft transport ticks, RMS -24 dBFS, loops seamlessly.
std::vector<float> RenderMechanics();

struct ImpulseVoicing
{
    const char* name;
    double highPassHz;
    double lowPassHz;
    std::array<double, 3> peak1; // Hz, dB, Q
    std::array<double, 3> peak2;
    double reflectionMs;
    double reflectionGain;
};

const std::array<ImpulseVoicing, 6>& ImpulseVoicings();
// Unit-energy impulse response of one voicing, kImpulseLength samples.
std::vector<float> RenderImpulse(const ImpulseVoicing& voicing);

// Every file, as written below the resource folder.
std::vector<RenderedFile> RenderAll();

// Writes one file through the bound sound-file library; false on failure.
bool WriteFile(const std::filesystem::path& root, const RenderedFile& file);

} // namespace TapeResources

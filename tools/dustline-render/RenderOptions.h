#pragma once
// The render host's command line.

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvanta::RenderHost
{

// A command line that cannot be used; the message says why.
class OptionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class SampleFormat
{
    kFloat32,
    kPcm24,
};

// The engine types by their value of the engines' type parameter.
inline constexpr std::array<const char*, 3> kEngineTypes = {"sfz", "sampler", "wavetable"};

struct ParameterSetting
{
    std::string mName;
    float mValue = 0.0f; // normalized, 0..1

    bool operator==(const ParameterSetting&) const = default;
};

struct RenderOptions
{
    bool mShowHelp = false;
    bool mListParameters = false;
    std::filesystem::path mOutput;
    std::optional<std::filesystem::path> mMidiFile; // none: the built-in phrase
    std::optional<std::filesystem::path> mLibrary;  // none: beside the program
    std::string mEngine = "wavetable";
    float mSampleRate = 48000.0f;
    double mTailSeconds = 2.0;
    SampleFormat mFormat = SampleFormat::kFloat32;
    std::vector<ParameterSetting> mSettings; // in command-line order
};

// Arguments without the program name. Throws OptionError.
RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments);

std::string UsageText();

} // namespace Orvanta::RenderHost

#include "RenderOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Orvanta::RenderHost
{

namespace
{

constexpr double kLongestTail = 600.0;

double ParseNumber(const std::string& text, const std::string& what)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        throw OptionError(what + ": \"" + text + "\" is not a number");
    return value;
}

ParameterSetting ParseSetting(const std::string& argument)
{
    // Names may hold spaces and other signs; the value follows the last '='.
    const size_t equals = argument.rfind('=');
    ParameterSetting setting;
    setting.mName = argument.substr(0, equals);
    if (setting.mName.empty())
        throw OptionError("\"" + argument + "\": a parameter setting needs a name before '='");
    const double value = ParseNumber(argument.substr(equals + 1), "parameter " + setting.mName);
    if (value < 0.0 || value > 1.0)
        throw OptionError("parameter " + setting.mName + ": the normalized value must lie in 0..1");
    setting.mValue = static_cast<float>(value);
    return setting;
}

} // namespace

RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments)
{
    RenderOptions options;
    bool outputGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw OptionError(argument + " needs a value");
            return arguments[++i];
        };

        if (argument == "-h" || argument == "--help")
        {
            options.mShowHelp = true;
        }
        else if (argument == "--list-parameters")
        {
            options.mListParameters = true;
        }
        else if (argument == "-o" || argument == "--output")
        {
            options.mOutput = value();
            outputGiven = true;
        }
        else if (argument == "-m" || argument == "--midi")
        {
            options.mMidiFile = value();
        }
        else if (argument == "-l" || argument == "--library")
        {
            options.mLibrary = value();
        }
        else if (argument == "-e" || argument == "--engine")
        {
            options.mEngine = value();
            if (std::find_if(kEngineTypes.begin(), kEngineTypes.end(),
                             [&](const char* name) { return options.mEngine == name; }) == kEngineTypes.end())
                throw OptionError("unknown engine \"" + options.mEngine + "\" (sfz, sampler or wavetable)");
        }
        else if (argument == "-r" || argument == "--rate")
        {
            const double rate = ParseNumber(value(), argument);
            if (rate <= 0.0 || rate > 1e7 || rate != std::floor(rate))
                throw OptionError(argument + ": the sample rate must be a whole, positive number of hertz");
            options.mSampleRate = static_cast<float>(rate);
        }
        else if (argument == "-t" || argument == "--tail")
        {
            options.mTailSeconds = ParseNumber(value(), argument);
            if (options.mTailSeconds < 0.0 || options.mTailSeconds > kLongestTail)
                throw OptionError(argument + ": the tail must lie in 0..600 seconds");
        }
        else if (argument == "--pcm24")
        {
            options.mFormat = SampleFormat::kPcm24;
        }
        else if (argument.size() > 1 && argument[0] == '-' && argument.find('=') == std::string::npos)
        {
            throw OptionError("unknown option " + argument);
        }
        else if (argument.find('=') != std::string::npos)
        {
            options.mSettings.push_back(ParseSetting(argument));
        }
        else
        {
            throw OptionError("unexpected argument \"" + argument + "\" (parameters are set as NAME=VALUE)");
        }
    }
    if (!outputGiven && !options.mShowHelp && !options.mListParameters)
        throw OptionError("no output file given (--output FILE.wav)");
    return options;
}

std::string UsageText()
{
    return "Usage: dustline-render --output FILE.wav [options] [NAME=VALUE ...]\n"
           "Plays a MIDI file or a built-in phrase on the Dustline DSP library and writes a stereo WAV file.\n"
           "\n"
           "  -o, --output FILE     WAV file to write\n"
           "  -m, --midi FILE       Standard MIDI File (format 0 or 1) to play; default: a built-in phrase\n"
           "  -e, --engine TYPE     type of both sound engines: sfz, sampler or wavetable (default wavetable);\n"
           "                        sfz and sampler need an instrument or samples, which this host does not load\n"
           "  -r, --rate HZ         sample rate (default 48000)\n"
           "  -t, --tail SECONDS    time rendered after the last MIDI event (default 2)\n"
           "  -l, --library FILE    DSP library (default: libdustlineProcessor.so beside this program)\n"
           "      --pcm24           write 24-bit integer samples instead of 32-bit float\n"
           "      --list-parameters print the id and name of every parameter and exit\n"
           "  -h, --help            show this text\n"
           "  NAME=VALUE            set the parameter NAME to the normalized VALUE (0..1) before the first note\n"
           "\n"
           "A basic patch comes first (16 voices, engine 1 audible, full sustain, filter open);\n"
           "the settings override it.\n";
}

} // namespace Orvanta::RenderHost

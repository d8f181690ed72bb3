#include "RenderJob.h"

#include "BuiltInPatch.h"
#include "BuiltInPhrase.h"
#include "HostError.h"
#include "ProcessorLibrary.h"

#include "basictools/PathTools.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

namespace Orvanta::RenderHost
{

namespace
{

constexpr const char* kLibraryFileName = "libdustlineProcessor.so";
constexpr const char* kEngineTypeParameters[] = {"Engine1_Variant_ModuleType", "Engine2_Variant_ModuleType"};
constexpr auto kLoadTimeout = std::chrono::seconds(30);
constexpr double kLongestRenderSeconds = 3600.0;

uint32_t RequireParameter(const ProcessorSession& session, const std::string& name)
{
    if (const std::optional<uint32_t> id = session.FindParameter(name))
        return *id;
    throw HostError("unknown parameter \"" + name + "\" (--list-parameters prints every name)");
}

// Normalized value that selects a stepped parameter's value index of count.
float SteppedValue(size_t index, size_t count)
{
    return (static_cast<float>(index) + 0.5f) / static_cast<float>(count);
}

std::filesystem::path DefaultLibraryPath()
{
    return std::filesystem::path(GetParentFolder(GetHostFullPath())) / kLibraryFileName;
}

struct Level
{
    float mPeak = 0.0f;
    uint64_t mNonFinite = 0;
};

Level Measure(const StereoSignal& signal)
{
    Level level;
    for (const std::vector<float>* channel : {&signal.mLeft, &signal.mRight})
        for (float sample : *channel)
        {
            if (!std::isfinite(sample))
                ++level.mNonFinite;
            else
                level.mPeak = std::max(level.mPeak, std::fabs(sample));
        }
    return level;
}

} // namespace

StereoSignal RenderTimeline(ProcessorSession& session, std::span<const Processor::ParameterChange> firstBlockChanges,
                            const std::vector<TimedMidiMessage>& messages, uint64_t frames)
{
    const uint32_t blockSize = session.GetBlockSize();
    const double rate = session.GetSampleRate();
    const uint64_t blocks = (frames + blockSize - 1) / blockSize;

    StereoSignal signal;
    signal.mLeft.resize(blocks * blockSize);
    signal.mRight.resize(blocks * blockSize);
    std::vector<Processor::MIDIPacket> blockMidi;
    size_t next = 0;
    for (uint64_t block = 0; block < blocks; ++block)
    {
        const uint64_t start = block * blockSize;
        blockMidi.clear();
        for (; next < messages.size(); ++next)
        {
            const TimedMidiMessage& message = messages[next];
            const auto sample = static_cast<uint64_t>(std::llround(std::max(0.0, message.mSeconds) * rate));
            if (sample >= start + blockSize)
                break;
            Processor::MIDIPacket packet{};
            packet.mStatus = message.mStatus;
            packet.mData1 = message.mData1;
            packet.mData2 = message.mData2;
            packet.mSampleOffset = static_cast<int32_t>(sample > start ? sample - start : 0);
            packet.mLength = 3;
            blockMidi.push_back(packet);
        }
        session.ProcessBlock(block == 0 ? firstBlockChanges : std::span<const Processor::ParameterChange>(),
                             blockMidi, blockSize);
        std::copy_n(session.GetOutput(0), blockSize, signal.mLeft.begin() + static_cast<ptrdiff_t>(start));
        std::copy_n(session.GetOutput(1), blockSize, signal.mRight.begin() + static_cast<ptrdiff_t>(start));
        session.EndHostBlock();
    }
    signal.mLeft.resize(frames);
    signal.mRight.resize(frames);
    return signal;
}

std::vector<Processor::ParameterChange> ArmingChanges(const ProcessorSession& session, const std::string& engine,
                                                      const std::vector<ParameterSetting>& settings)
{
    std::vector<Processor::ParameterChange> changes;
    auto add = [&](const std::string& name, float value) {
        changes.push_back({RequireParameter(session, name), 0, value});
    };
    add("PresetLoading", 1.0f);
    add("Master Tune", 0.5f);
    add("VST3_PitchBend", 0.5f);
    const auto type = std::find_if(kEngineTypes.begin(), kEngineTypes.end(),
                                   [&](const char* name) { return engine == name; });
    if (type == kEngineTypes.end())
        throw HostError("unknown engine \"" + engine + "\"");
    for (const char* parameter : kEngineTypeParameters)
        add(parameter, SteppedValue(static_cast<size_t>(type - kEngineTypes.begin()), kEngineTypes.size()));
    for (const ParameterSetting& setting : BuiltInPatch())
        add(setting.mName, setting.mValue);
    for (const ParameterSetting& setting : settings)
        add(setting.mName, setting.mValue);
    add("PresetLoading", 0.0f);
    return changes;
}

int RunRenderHost(const RenderOptions& options, std::ostream& out, std::ostream& err)
{
    try
    {
        const std::filesystem::path libraryPath = options.mLibrary.value_or(DefaultLibraryPath());
        // Read the MIDI first: a bad file fails before the library loads.
        const MidiSequence sequence = options.mMidiFile ? ReadMidiFile(*options.mMidiFile) : BuiltInPhrase();
        const double seconds = sequence.mEndSeconds + options.mTailSeconds;
        if (seconds > kLongestRenderSeconds)
            throw HostError("the render would last " + std::to_string(std::lround(seconds)) +
                            " s; at most 3600 s are rendered");

        ProcessorLibrary library(libraryPath);
        if (!options.mListParameters)
            out << "Loaded " << library.GetVendor() << ' ' << library.GetProduct() << ' ' << library.GetVersion()
                << " from " << libraryPath.string() << '\n';
        ProcessorSession session(library.CreateProcessor(), err);

        if (options.mListParameters)
        {
            for (const auto& [id, name] : session.GetParameters())
                out << id << '\t' << name << '\n';
            return 0;
        }

        const auto [lowestRate, highestRate] = session.GetSampleRateRange();
        if (!(options.mSampleRate >= lowestRate && options.mSampleRate <= highestRate))
            throw HostError("the processor accepts sample rates from " + std::to_string(std::lround(lowestRate)) +
                            " to " + std::to_string(std::lround(highestRate)) + " Hz");
        const std::vector<Processor::ParameterChange> changes =
            ArmingChanges(session, options.mEngine, options.mSettings);

        session.SetOffline(true);
        session.SetUp(options.mSampleRate);
        if (!session.WaitForLoads(kLoadTimeout))
            err << "warning: background loading still pending after 30 s; rendering anyway\n";

        const auto frames = static_cast<uint64_t>(std::llround(seconds * options.mSampleRate));
        const StereoSignal signal = RenderTimeline(session, changes, sequence.mMessages, frames);
        const auto rate = static_cast<int>(std::lround(options.mSampleRate));
        WriteWavFile(options.mOutput, signal, rate, options.mFormat);

        const Level level = Measure(signal);
        const double peakDb = level.mPeak > 0.0f ? 20.0 * std::log10(level.mPeak) : -HUGE_VAL;
        out << "Wrote " << options.mOutput.string() << ": " << frames << " frames (" << std::fixed
            << std::setprecision(2) << static_cast<double>(frames) / options.mSampleRate << " s) at " << rate
            << " Hz, peak " << std::setprecision(1) << peakDb << " dBFS\n";
        if (level.mNonFinite > 0)
        {
            err << "dustline-render: error: the output holds " << level.mNonFinite << " samples that are not finite\n";
            return 1;
        }
        return 0;
    }
    catch (const std::exception& failure)
    {
        err << "dustline-render: error: " << failure.what() << '\n';
        return 1;
    }
}

} // namespace Orvanta::RenderHost

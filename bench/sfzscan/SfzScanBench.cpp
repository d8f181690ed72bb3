// Parse throughput of libsfzscan on a generated 20 MB instrument, with a
// listener attached through the C interface.

#include <sfzscan/sfzscan.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

struct CountingListener
{
    ParseEventListener base;
    uint64_t events = 0;
    uint64_t bytes = 0;
};

CountingListener* self(ParseEventListener* listener)
{
    return reinterpret_cast<CountingListener*>(listener);
}

const ParseEventListenerTable kTable = {
    nullptr,
    [](ParseEventListener* l) { ++self(l)->events; },
    [](ParseEventListener* l) { ++self(l)->events; },
    [](ParseEventListener* l, const char*, uint64_t length) { ++self(l)->events, self(l)->bytes += length; },
    [](ParseEventListener* l, const char*, uint64_t length) { ++self(l)->events, self(l)->bytes += length; },
    [](ParseEventListener* l, const char*, uint64_t length) { ++self(l)->events, self(l)->bytes += length; },
    [](ParseEventListener* l, const char*, uint64_t nameLength, const char*, uint64_t valueLength) {
        ++self(l)->events, self(l)->bytes += nameLength + valueLength;
    },
};

// A sampled instrument: groups of velocity layers, one region per key with the
// usual opcodes, controller modulation, comments and a few definitions.
std::string makeInstrument(size_t targetBytes)
{
    std::string text = "// Generated instrument\n#define $RELEASE 0.8\n#define $CURVE 4\n"
                       "<control> default_path=samples/ set_cc64=0\n"
                       "<global> ampeg_release=$RELEASE ampeg_attack=0.001 volume=-3 amp_veltrack=90\n";
    unsigned group = 0;
    while (text.size() < targetBytes)
    {
        const unsigned layer = group % 8;
        text += "\n/* velocity layer " + std::to_string(layer) + " */\n";
        text += "<group> lovel=" + std::to_string(layer * 16 + 1) + " hivel=" + std::to_string(layer * 16 + 16)
            + " cutoff=8000 cutoff_oncc74=2400 fil_type=lpf_2p resonance=$CURVE\n";
        for (unsigned key = 21; key <= 108; ++key)
        {
            const std::string k = std::to_string(key);
            text += "<region> sample=Grand Piano/" + k + " v" + std::to_string(layer) + ".wav lokey=" + k
                + " hikey=" + k + " pitch_keycenter=" + k + " tune=" + std::to_string(static_cast<int>(key % 7) - 3)
                + " amp_velcurve_127=1 offset=" + std::to_string(key * 37) + " // " + k + "\n";
        }
        ++group;
    }
    return text;
}

// Written once per run into the temporary folder and removed at exit.
struct InstrumentFile
{
    std::filesystem::path path = std::filesystem::temp_directory_path() / "sfzscan-bench-instrument.sfz";

    InstrumentFile()
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << makeInstrument(20u * 1024u * 1024u);
    }
    ~InstrumentFile()
    {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
};

const std::filesystem::path& instrumentFile()
{
    static const InstrumentFile file;
    return file.path;
}

void ParseGeneratedInstrument(benchmark::State& state)
{
    const auto& file = instrumentFile();
    const auto size = std::filesystem::file_size(file);
    CountingListener listener;
    listener.base.table = &kTable;
    SfzScanHandle handle = create();
    addListener(handle, &listener.base);
    for (auto _ : state)
    {
        parseFile(handle, file.c_str());
        benchmark::DoNotOptimize(listener.events);
    }
    if (getErrorCount(handle) != 0 || getWarningCount(handle) != 0)
        state.SkipWithError("the generated instrument should parse cleanly");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["events"] = static_cast<double>(listener.events) / static_cast<double>(state.iterations());
    destroy(handle);
}

BENCHMARK(ParseGeneratedInstrument)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();

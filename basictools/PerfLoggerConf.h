#pragma once
// Settings of the performance logger, read from the "PERF_" lines of
// "log.conf" and from environment variables of the same names.

#include <cstdint>
#include <istream>
#include <map>
#include <string>

namespace Orvanta
{

struct PerfLoggerConf
{
    enum Charset : int32_t
    {
        kFillBlock = 0,
        kShaded = 1,
        kAscii = 2,
    };

    // The histogram holds this many bars at most (plus the two outer bins).
    static constexpr int32_t kMaxBars = 20;

    bool mEnabled = false;
    bool mColours = true;
    std::string mHistoStage;
    int32_t mHistoNbBars = 10;
    int32_t mHistoHeight = 4;
    int64_t mHistoMinDuration = 0;
    int64_t mHistoMaxDuration = 1000000;
    float mHistoMinRatio = 0.f;
    float mHistoMaxRatio = 100.f;
    int32_t mHistoCharset = kFillBlock;

    // Key to value of every "PERF_" line; a later line replaces an earlier one.
    static std::map<std::string, std::string> ReadPerfLines(std::istream& in);

    // Applies the file's values; an environment variable of the same name wins,
    // even when empty. Errors are printed to the standard output.
    void Configure(const std::map<std::string, std::string>& fileValues);

    // Finds "log.conf" (resource folders, then the module's folder, then two
    // folders above it) and configures from it and the environment.
    void LoadConfiguration();
};

} // namespace Orvanta

#include "basictools/PerfLoggerConf.h"

#include "basictools/PathTools.h"
#include "basictools/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

namespace Orvanta
{

namespace
{

constexpr const char* kConfFileName = "log.conf";
constexpr int64_t kDefaultMaxDuration = 1000000;
// Larger percentages could not be drawn as histogram labels.
constexpr double kLargestPercentage = 1e15;

void PrintError(const std::string& message)
{
    std::cout << "PerfLogger error: " << message << std::endl;
}

// Decimal digits at the start of the text; 0 when there are none.
int32_t ReadLeadingInteger(const std::string& text)
{
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

// A number followed directly by its unit, such as 20% or 500us.
bool SplitNumberAndUnit(const std::string& text, double& number, std::string& unit)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    if (end == begin || std::isnan(number))
        return false;
    unit = end;
    return true;
}

bool ToDuration(const std::string& text, double number, const std::string& unit, int64_t& duration)
{
    int64_t factor = 0;
    if (unit == "ns")
        factor = 1;
    else if (unit == "us")
        factor = 1000;
    else if (unit == "ms")
        factor = 1000000;
    else if (unit == "s")
        factor = 1000000000;
    else
    {
        PrintError("PERF_HISTO_MIN and PERF_HISTO_MAX must have one of these units: %, ns, us, ms, s.");
        return false;
    }

    const double integral = std::trunc(number);
    bool tooBig = !(std::fabs(integral) < 9223372036854775808.0);
    if (!tooBig)
        tooBig = std::llabs(static_cast<int64_t>(integral)) > INT64_MAX / factor;
    if (tooBig)
    {
        PrintError(text + " is too big for a measure duration.");
        return false;
    }
    duration = static_cast<int64_t>(integral) * factor;
    return true;
}

float ToRatio(const std::string& text, double percentage, double fallback)
{
    if (!(std::fabs(percentage) <= kLargestPercentage))
    {
        PrintError(text + " is too big for a measure ratio.");
        percentage = fallback;
    }
    return static_cast<float>(percentage * 0.01);
}

} // namespace

std::map<std::string, std::string> PerfLoggerConf::ReadPerfLines(std::istream& in)
{
    std::map<std::string, std::string> values;
    std::string key;
    while (in >> key)
    {
        std::string rest;
        std::getline(in, rest);
        if (key.size() < 5 || key[0] == '#' || key[0] == '/' || key.compare(0, 5, "PERF_") != 0)
            continue;
        if (!rest.empty() && rest.back() == '\r')
            rest.pop_back();

        std::string value;
        const size_t start = rest.find_first_not_of(" \t");
        if (start != std::string::npos)
        {
            if (rest[start] == '"')
            {
                const size_t close = rest.find('"', start + 1);
                value = rest.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
            }
            else
            {
                const size_t end = rest.find_first_of(" \t#/", start);
                value = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
            }
        }
        values[key] = value;
    }
    return values;
}

void PerfLoggerConf::Configure(const std::map<std::string, std::string>& fileValues)
{
    auto lookup = [&fileValues](const char* key) -> std::optional<std::string> {
        if (const char* environment = std::getenv(key))
            return std::string(environment);
        const auto found = fileValues.find(key);
        if (found != fileValues.end())
            return found->second;
        return std::nullopt;
    };

    const auto enabled = lookup("PERF_LOGGER");
    mEnabled = enabled && *enabled == "1";
    const auto colours = lookup("PERF_LOGGER_COLOR");
    mColours = !(colours && *colours == "0");
    mHistoStage = lookup("PERF_HISTO").value_or("");
    if (mHistoStage.empty())
        return;

    const auto height = lookup("PERF_HISTO_HEIGHT");
    if (height && !height->empty())
    {
        mHistoHeight = ReadLeadingInteger(*height);
        if (mHistoHeight < 1)
        {
            PrintError("PERF_HISTO_HEIGHT must be at least 1.");
            mHistoHeight = 1;
        }
    }
    const auto bars = lookup("PERF_HISTO_NB_BARS");
    if (bars && !bars->empty())
    {
        mHistoNbBars = ReadLeadingInteger(*bars);
        if (mHistoNbBars < 1 || mHistoNbBars > kMaxBars)
        {
            PrintError("PERF_HISTO_NB_BARS must be between 1 and " + std::to_string(kMaxBars) + ".");
            mHistoNbBars = std::clamp(mHistoNbBars, 1, kMaxBars);
        }
    }

    const std::string charset = lookup("PERF_HISTO_CHARSET").value_or("");
    if (charset.empty() || charset == "FillBlock")
        mHistoCharset = kFillBlock;
    else if (charset == "Shaded")
        mHistoCharset = kShaded;
    else if (charset == "Ascii")
        mHistoCharset = kAscii;
    else
    {
        std::cout << "PerfLogger error: unknown PERF_HISTO_CHARSET : " << charset << std::endl;
        mHistoCharset = kFillBlock;
    }

    const std::string minText = lookup("PERF_HISTO_MIN").value_or("");
    const std::string maxText = lookup("PERF_HISTO_MAX").value_or("");
    double minNumber = 0.0;
    double maxNumber = 0.0;
    std::string minUnit;
    std::string maxUnit;
    bool valid = true;
    if (minText.empty() || maxText.empty())
    {
        PrintError("PERF_HISTO_MIN and PERF_HISTO_MAX are required if PERF_HISTO is not empty.");
        valid = false;
    }
    else if (!SplitNumberAndUnit(minText, minNumber, minUnit) || !SplitNumberAndUnit(maxText, maxNumber, maxUnit))
    {
        PrintError("PERF_HISTO_MIN and PERF_HISTO_MAX must begin with a number.");
        valid = false;
    }
    if (!valid)
    {
        mHistoMinRatio = 0.f;
        mHistoMaxRatio = 1.f;
        mHistoMinDuration = 0;
        mHistoMaxDuration = kDefaultMaxDuration;
        return;
    }

    if (minUnit == "%")
    {
        if (maxUnit != "%")
        {
            PrintError("PERF_HISTO_MIN and PERF_HISTO_MAX must have the same unit.");
            maxNumber = 100.0;
        }
        mHistoMinRatio = ToRatio(minText, minNumber, 0.0);
        mHistoMaxRatio = ToRatio(maxText, maxNumber, 100.0);
        return;
    }

    int64_t duration = 0;
    mHistoMinDuration = ToDuration(minText, minNumber, minUnit, duration) ? duration : 0;
    mHistoMaxDuration = ToDuration(maxText, maxNumber, maxUnit, duration) ? duration : kDefaultMaxDuration;
}

void PerfLoggerConf::LoadConfiguration()
{
    std::ifstream file;
    std::string path;
    if (Resources::GetInstance()->FindFullPath(kConfFileName, path, false))
        file.open(path);
    if (!file.is_open())
    {
        const std::string moduleFolder = GetParentFolder(GetModuleFullPath());
        file.open(moduleFolder + "/" + kConfFileName);
        if (!file.is_open())
            file.open(GetParentFolder(GetParentFolder(moduleFolder)) + "/" + kConfFileName);
    }

    std::map<std::string, std::string> fileValues;
    if (file.is_open())
        fileValues = ReadPerfLines(file);
    Configure(fileValues);
}

} // namespace Orvanta

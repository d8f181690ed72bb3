// Parsing a 5 MB file of parameter nodes and reading every attribute, against
// rapidxml's own parse of the same text.

#include "basictools/xml/XMLReader.h"
#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlTools.h"

#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

constexpr size_t kTargetBytes = 5 * 1024 * 1024;

std::string MakeParameterFile()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode version=\"1.0.0\">\n";
    for (int id = 0; text.size() < kTargetBytes; ++id)
    {
        const std::string number = std::to_string(id);
        text += "\t<parameter id=\"" + number + "\" name=\"Osc" + std::to_string(id % 3) + "_Level_" + number +
                "\" min=\"0\" max=\"" + std::to_string(id % 100 + 1) + "\" default=\"0.5\" mapping=\"exp(20, 20000)\"" +
                " automatable=\"" + (id % 2 ? "true" : "0") + "\" unit=\"Hz &amp; dB\" steps=\"" +
                std::to_string(id % 16) + "\"/>\n";
    }
    text += "</rootnode>\n";
    return text;
}

struct ParameterFile
{
    std::string mText = MakeParameterFile();
    std::string mPath = (std::filesystem::temp_directory_path() / "dustline-xml-bench.xml").string();

    ParameterFile() { std::ofstream(mPath, std::ios::binary) << mText; }
    ~ParameterFile() { std::filesystem::remove(mPath); }
};

const ParameterFile& File()
{
    static const ParameterFile file;
    return file;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().mText.size()));
}

// rapidxml alone: the text copied (it parses in place) and parsed with the default flags.
void RapidxmlParse(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string text = File().mText;
        rapidxml::xml_document<> document;
        document.parse<rapidxml::parse_default>(text.data());
        benchmark::DoNotOptimize(document.first_node());
    }
    SetBytes(state);
}

// The same copy and parse through ParseString.
void ParseString(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto holder = Orvanta::XmlDocument::ParseString(File().mText, false);
        benchmark::DoNotOptimize(holder->GetRootNode());
    }
    SetBytes(state);
}

// The file read by XMLReader, then every attribute of every parameter read.
void ReadFileAndEveryAttribute(benchmark::State& state)
{
    static const char* const kNames[] = {"id", "name", "min", "max", "default", "mapping", "unit", "steps"};
    for (auto _ : state)
    {
        const Orvanta::XMLReader reader(File().mPath);
        size_t total = 0;
        for (auto parameter = Orvanta::FirstChildNamed(reader.GetRootNode(), "parameter");
             parameter != Orvanta::NamedChildIterator(); ++parameter)
        {
            for (const char* name : kNames)
                total += Orvanta::XmlTools::GetAttributeOrThrow(parameter.GetNode(), name).size();
            total += Orvanta::XmlTools::GetRequiredAttribute(parameter->first_attribute("automatable"), "parameter");
        }
        benchmark::DoNotOptimize(total);
    }
    SetBytes(state);
}

BENCHMARK(RapidxmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseString)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFileAndEveryAttribute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "platform/sfzengine/SfzInstrument.h"

#include "Parser.h"
#include "basictools/CException.h"
#include "basictools/LogStatements.h"
#include "sndfile_wrapper.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace Orvanta::SfzEngine
{

namespace
{

constexpr const char* kCategory = "sfz_engine";

using OpcodeList = std::vector<std::pair<std::string, std::string>>;

// Turns the parser's blocks into regions: each region takes the opcodes of
// the enclosing global, master and group blocks, then its own.
class RegionCollector : public sfz::ParserListener
{
public:
    void onParseError(const sfz::SourceRange& range, std::string_view message) override
    {
        mErrors.push_back(Where(range) + std::string(message));
    }

    void onParseWarning(const sfz::SourceRange& range, std::string_view message) override
    {
        ORV_LOG(kCategory, CLog::kWarning, "SFZ warning: ", Where(range), message);
    }

    void onParseFullBlock(const std::string& header, const std::vector<sfz::Opcode>& opcodes) override
    {
        OpcodeList list;
        for (const sfz::Opcode& opcode : opcodes)
            list.emplace_back(opcode.name, opcode.value);

        if (header == "control")
        {
            for (const auto& [name, value] : list)
                if (name == "default_path")
                    mDefaultPath = value;
        }
        else if (header == "global")
        {
            mGlobal = std::move(list);
            mMaster.clear();
            mGroup.clear();
        }
        else if (header == "master")
        {
            mMaster = std::move(list);
            mGroup.clear();
        }
        else if (header == "group")
        {
            mGroup = std::move(list);
        }
        else if (header == "region")
        {
            OpcodeList all = mGlobal;
            all.insert(all.end(), mMaster.begin(), mMaster.end());
            all.insert(all.end(), mGroup.begin(), mGroup.end());
            all.insert(all.end(), list.begin(), list.end());
            mRegions.push_back(std::move(all));
        }
        else
        {
            ORV_LOG(kCategory, CLog::kWarning, "SFZ header <", header, "> ignored");
        }
    }

    std::vector<std::string> mErrors;
    std::vector<OpcodeList> mRegions;
    std::string mDefaultPath;

private:
    static std::string Where(const sfz::SourceRange& range)
    {
        if (!range.start.file)
            return {};
        return range.start.file->string() + ":" + std::to_string(range.start.line + 1) + ": ";
    }

    OpcodeList mGlobal;
    OpcodeList mMaster;
    OpcodeList mGroup;
};

std::string WithForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

SfzInstrument::SfzInstrument(const std::string& path, uint64_t generation)
    : mGeneration(generation)
{
    if (path.size() > kMaxPathBytes)
        ORV_THROW("SFZ path too long (" + std::to_string(path.size()) + " bytes)");
    std::error_code error;
    const std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file, error))
        ORV_THROW("SFZ file not found: " + path);
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxSfzFileBytes)
        ORV_THROW("SFZ file too large or unreadable: " + path);

    RegionCollector collector;
    sfz::Parser parser;
    parser.setListener(&collector);
    parser.parseFile(file);
    if (!collector.mErrors.empty())
        ORV_THROW("SFZ file malformed: " + collector.mErrors.front());

    const std::filesystem::path folder =
        file.parent_path() / std::filesystem::path(WithForwardSlashes(collector.mDefaultPath));
    std::set<std::string> unknown;
    for (const OpcodeList& opcodes : collector.mRegions)
    {
        SfzRegion region;
        for (const auto& [name, value] : opcodes)
        {
            const SfzRegion::OpcodeResult result = region.ApplyOpcode(name, value);
            if (result == SfzRegion::OpcodeResult::kUnknown && unknown.insert(name).second)
                ORV_LOG(kCategory, CLog::kWarning, "SFZ opcode ignored: ", name);
            else if (result == SfzRegion::OpcodeResult::kBadValue)
                ORV_LOG(kCategory, CLog::kWarning, "SFZ opcode value ignored: ", name, "=", value);
        }
        if (region.mSample.empty() || region.mSample.front() == '*')
        {
            ORV_LOG(kCategory, CLog::kWarning, "SFZ region without a sample file skipped: ", region.mSample);
            continue;
        }
        const std::filesystem::path samplePath = folder / std::filesystem::path(WithForwardSlashes(region.mSample));
        region.FitToSample(LoadSample(samplePath.lexically_normal().string()));
        mRegions.push_back(std::move(region));
    }
    if (mRegions.empty())
        ORV_THROW("SFZ file has no playable region: " + path);
}

const SfzSample& SfzInstrument::LoadSample(const std::string& path)
{
    for (const auto& [known, sample] : mSamples)
        if (known == path)
            return *sample;

    if (path.size() > kMaxPathBytes)
        ORV_THROW("Sample path too long (" + std::to_string(path.size()) + " bytes)");
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        ORV_THROW("Sample file not found: " + path);
    if (size > kMaxSampleFileBytes)
        ORV_THROW("Sample file too large: " + path);

    std::u16string widePath;
    if (!Utf8ToUtf16(path, widePath))
        ORV_THROW("Sample path is not UTF-8: " + path);
    SndfileWrapper reader;
    if (!reader.Open(widePath) || !reader.IsOpen())
        ORV_THROW("Sample file unreadable: " + path);
    const SndfileInfo& info = reader.GetInfo();
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels < 1 || info.channels > 2)
        ORV_THROW("Sample file empty or of an unsupported layout: " + path);
    const uint64_t bytes = static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(info.channels) * sizeof(float);
    if (bytes > kMaxDecodedBytes - mDecodedBytes)
        ORV_THROW("Samples too large to decode: " + path);

    auto sample = std::make_unique<SfzSample>();
    if (!reader.ReadAllFrames(sample->mLeft, sample->mRight, 0))
        ORV_THROW("Sample file could not be decoded: " + path);
    sample->mRate = info.samplerate;
    sample->mFrames = sample->mLeft.size();
    mDecodedBytes += bytes;
    mSamples.emplace_back(path, std::move(sample));
    return *mSamples.back().second;
}

} // namespace Orvanta::SfzEngine

#pragma once
// Helpers for the parser tests: a scratch folder and a listener that records
// every event as a line of text.

#include "Parser.h"
#include "ParserListener.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace sfztest
{

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sfzscan-test-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data()))
            mPath = made;
    }
    ~TempFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }

    std::filesystem::path write(const std::string& name, std::string_view content) const
    {
        const std::filesystem::path file = mPath / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path mPath;
};

inline std::string formatLocation(const sfz::SourceLocation& location)
{
    return std::to_string(location.line) + ":" + std::to_string(location.column);
}

inline std::string formatRange(const sfz::SourceRange& range)
{
    return formatLocation(range.start) + "-" + formatLocation(range.end);
}

class RecordingListener final : public sfz::ParserListener
{
public:
    std::vector<std::string> events;
    // The range of each event, in the same order ("" for events without one).
    std::vector<std::string> ranges;

    void onParseBegin() override { add("begin", ""); }
    void onParseEnd() override { add("end", ""); }
    void onParseHeader(const sfz::SourceRange& range, std::string_view header) override
    {
        add("<" + text(header) + ">", formatRange(range));
    }
    void onParseOpcode(const sfz::SourceRange& nameRange, const sfz::SourceRange& valueRange,
                       std::string_view name, std::string_view value) override
    {
        add(text(name) + "=" + text(value), formatRange(nameRange) + " " + formatRange(valueRange));
    }
    void onParseError(const sfz::SourceRange& range, std::string_view message) override
    {
        add("error: " + text(message), formatRange(range));
    }
    void onParseWarning(const sfz::SourceRange& range, std::string_view message) override
    {
        add("warning: " + text(message), formatRange(range));
    }
    void onParseFullBlock(const std::string& header, const std::vector<sfz::Opcode>& opcodes) override
    {
        std::string text = "block " + header + "{";
        for (size_t i = 0; i < opcodes.size(); ++i)
            text += (i ? "," : "") + opcodes[i].name + "=" + opcodes[i].value;
        add(text + "}", "");
    }

    // Set when a text was not followed by a NUL byte.
    bool unterminatedText = false;

private:
    std::string text(std::string_view view)
    {
        if (view.data()[view.size()] != 0)
            unterminatedText = true;
        return std::string(view);
    }
    void add(std::string event, std::string range)
    {
        events.push_back(std::move(event));
        ranges.push_back(std::move(range));
    }
};

// Parses `text` written to a file of its own and returns the events between
// begin and end.
inline std::vector<std::string> parseText(std::string_view text, sfz::Parser* parserOut = nullptr)
{
    TempFolder folder;
    const auto file = folder.write("test.sfz", text);
    sfz::Parser localParser;
    sfz::Parser& parser = parserOut ? *parserOut : localParser;
    RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(file);
    parser.setListener(nullptr);
    if (listener.events.size() < 2 || listener.events.front() != "begin" || listener.events.back() != "end")
        return { "unbalanced begin/end" };
    if (listener.unterminatedText)
        return { "text without a NUL after it" };
    return std::vector<std::string>(listener.events.begin() + 1, listener.events.end() - 1);
}

} // namespace sfztest

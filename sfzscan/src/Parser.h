#pragma once
// SFZ text parser: reads a file and everything it includes, and reports
// headers, opcodes, errors and warnings to its listener in file order.

#include "ByteString.h"
#include "FileReader.h"
#include "Opcode.h"
#include "ParserListener.h"
#include "SourceRange.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sfz
{

class Parser
{
public:
    // Bounds on what one parse may cost, whatever the input.
    static constexpr size_t kMaxExpansionPasses = 64;
    static constexpr size_t kMaxExpansionGrowth = 65536;
    // Expansion work of one parse: bytes passed over, and a lookup of a
    // variable name counted as this many bytes.
    static constexpr size_t kMaxExpansionWork = 256 * 1024 * 1024;
    static constexpr size_t kLookupWork = 16;
    static constexpr size_t kMaxFilesEntered = 8192;

    Parser();
    ~Parser();

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void setListener(ParserListener* listener) { mListener = listener; }
    // A listener that ignores full blocks can spare the parser building the
    // opcode records of each block; onParseFullBlock is then not sent.
    void setCollectFullBlocks(bool collect) { mCollectFullBlocks = collect; }
    void parseFile(const std::filesystem::path& path);
    void clear();

    const std::filesystem::path& originalDirectory() const { return mOriginalDirectory; }
    const absl::flat_hash_set<std::string>& includedFiles() const { return mIncludedFiles; }
    const absl::flat_hash_map<std::string, std::string>& definitions() const { return mDefinitions; }
    uint64_t errorCount() const { return mErrorCount; }
    uint64_t warningCount() const { return mWarningCount; }

private:
    void flushBlock();
    size_t skipComment(Reader& reader);
    void processDirective(Reader& reader);
    void processHeader(Reader& reader);
    void processOpcode(Reader& reader);
    void readOpcodeValue(Reader& reader, ByteString& value);
    // Expands in place; warnings carry `range`.
    void expandDollarVars(const SourceRange& range, std::string& text);
    void includeNewFile(const std::filesystem::path& path, const SourceRange& range);
    void skipToEndOfLine(Reader& reader);
    void emitError(const SourceRange& range, const std::string& message);
    void emitWarning(const SourceRange& range, const std::string& message);

    ParserListener* mListener = nullptr;
    bool mCollectFullBlocks = true;
    std::filesystem::path mOriginalDirectory;
    std::vector<std::unique_ptr<FileReader>> mIncludeStack;
    size_t mMaxIncludeDepth = 32;
    absl::flat_hash_set<std::string> mIncludedFiles;
    absl::flat_hash_map<std::string, std::string> mDefinitions;
    std::optional<std::string> mCurrentHeader;
    std::vector<Opcode> mCurrentOpcodes;
    uint64_t mErrorCount = 0;
    uint64_t mWarningCount = 0;
    size_t mFilesEntered = 0;
    size_t mExpansionWork = 0;
    // Reused between opcodes so that reading one allocates little.
    ByteString mNameBytes;
    ByteString mValueBytes;
    ByteString mBlanksBytes;
    ByteString mWordBytes;
    std::string mNameScratch;
    std::string mValueScratch;
};

} // namespace sfz

#pragma once
// One instance behind the C interface: owns a parser and passes its events
// on to the caller's listeners.

#include "Parser.h"
#include "ParserListener.h"

#include <sfzscan/sfzscan.h>

#include <absl/container/flat_hash_set.h>

namespace SFZParser
{

class ParserImpl final : public sfz::ParserListener
{
public:
    ParserImpl();
    ~ParserImpl();

    ParserImpl(const ParserImpl&) = delete;
    ParserImpl& operator=(const ParserImpl&) = delete;

    void addListener(ParseEventListener* listener);
    void removeListener(ParseEventListener* listener);
    sfz::Parser& parser() { return mParser; }

    void onParseBegin() override;
    void onParseEnd() override;
    void onParseHeader(const sfz::SourceRange& range, std::string_view header) override;
    void onParseOpcode(const sfz::SourceRange& nameRange, const sfz::SourceRange& valueRange,
                       std::string_view name, std::string_view value) override;
    void onParseError(const sfz::SourceRange& range, std::string_view message) override;
    void onParseWarning(const sfz::SourceRange& range, std::string_view message) override;
    void onParseFullBlock(const std::string& header, const std::vector<sfz::Opcode>& opcodes) override;

private:
    absl::flat_hash_set<ParseEventListener*> mListeners;
    sfz::Parser mParser;
};

} // namespace SFZParser

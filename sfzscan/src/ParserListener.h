#pragma once
// Receiver of the events of one parse. The parser never deletes it. Texts
// are valid only during the call and are always followed by a NUL byte.

#include "Opcode.h"
#include "SourceRange.h"

#include <string>
#include <string_view>
#include <vector>

namespace sfz
{

class ParserListener
{
public:
    virtual void onParseBegin() {}
    virtual void onParseEnd() {}
    virtual void onParseHeader(const SourceRange& /*range*/, std::string_view /*header*/) {}
    virtual void onParseOpcode(const SourceRange& /*nameRange*/, const SourceRange& /*valueRange*/,
                               std::string_view /*name*/, std::string_view /*value*/) {}
    virtual void onParseError(const SourceRange& /*range*/, std::string_view /*message*/) {}
    virtual void onParseWarning(const SourceRange& /*range*/, std::string_view /*message*/) {}
    virtual void onParseFullBlock(const std::string& /*header*/, const std::vector<Opcode>& /*opcodes*/) {}

protected:
    ~ParserListener() = default;
};

} // namespace sfz

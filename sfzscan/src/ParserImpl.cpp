#include "ParserImpl.h"

namespace SFZParser
{

namespace
{
// Calls one slot of every listener's table; missing tables and slots are skipped.
template <typename Slot, typename... Args>
void forward(const absl::flat_hash_set<ParseEventListener*>& listeners, Slot slot, Args... args)
{
    for (ParseEventListener* listener : listeners)
    {
        const ParseEventListenerTable* table = listener->table;
        if (table && table->*slot)
            (table->*slot)(listener, args...);
    }
}
} // namespace

ParserImpl::ParserImpl()
{
    mParser.setListener(this);
    // Full blocks are not passed on to the caller.
    mParser.setCollectFullBlocks(false);
}

ParserImpl::~ParserImpl() = default;

void ParserImpl::addListener(ParseEventListener* listener)
{
    mListeners.insert(listener);
}

void ParserImpl::removeListener(ParseEventListener* listener)
{
    mListeners.erase(listener);
}

void ParserImpl::onParseBegin()
{
    forward(mListeners, &ParseEventListenerTable::onParseBegin);
}

void ParserImpl::onParseEnd()
{
    forward(mListeners, &ParseEventListenerTable::onParseEnd);
}

void ParserImpl::onParseHeader(const sfz::SourceRange&, std::string_view header)
{
    forward(mListeners, &ParseEventListenerTable::onParseHeader, header.data(), uint64_t { header.size() });
}

void ParserImpl::onParseOpcode(const sfz::SourceRange&, const sfz::SourceRange&, std::string_view name,
                               std::string_view value)
{
    forward(mListeners, &ParseEventListenerTable::onParseOpcode, name.data(), uint64_t { name.size() },
            value.data(), uint64_t { value.size() });
}

void ParserImpl::onParseError(const sfz::SourceRange&, std::string_view message)
{
    forward(mListeners, &ParseEventListenerTable::onParseError, message.data(), uint64_t { message.size() });
}

void ParserImpl::onParseWarning(const sfz::SourceRange&, std::string_view message)
{
    forward(mListeners, &ParseEventListenerTable::onParseWarning, message.data(), uint64_t { message.size() });
}

void ParserImpl::onParseFullBlock(const std::string&, const std::vector<sfz::Opcode>&)
{
}

} // namespace SFZParser

#include "XmlParsing.h"

#include "XmlTools.h"

#include <algorithm>
#include <cstring>

namespace Orvanta
{

namespace
{

// Follows rapidxml's grammar only as far as element nesting goes, stopping
// where rapidxml would report an error or once the nesting passes the limit.
class NestingScanner
{
public:
    NestingScanner(const char* text, bool fullMode, int limit)
        : mPosition(text)
        , mFullMode(fullMode)
        , mLimit(limit)
    {
    }

    int GetDeepest() const { return mDeepest; }
    const char* GetFirstTooDeep() const { return mFirstTooDeep; }

    void Run()
    {
        if (Is("\xEF\xBB\xBF"))
            mPosition += 3;
        int depth = 0;
        for (;;)
        {
            if (depth == 0)
            {
                SkipWhitespace();
                if (*mPosition != '<')
                    return;
            }
            else
            {
                mPosition = std::strchr(mPosition, '<');
                if (!mPosition)
                    return;
            }
            ++mPosition;

            if (*mPosition == '/' && depth > 0)
            {
                ++mPosition;
                SkipName();
                SkipWhitespace();
                if (*mPosition != '>')
                    return;
                ++mPosition;
                --depth;
                continue;
            }

            const char* const start = mPosition - 1;
            const NodeEnd end = SkipNode();
            if (end == NodeEnd::Error)
                return;
            if (end == NodeEnd::Open || end == NodeEnd::ClosedElement)
            {
                const int level = depth + 1;
                mDeepest = std::max(mDeepest, level);
                if (level > mLimit)
                {
                    mFirstTooDeep = start;
                    return;
                }
                if (end == NodeEnd::Open)
                    depth = level;
            }
        }
    }

private:
    enum class NodeEnd
    {
        Closed,        // not an element
        ClosedElement, // an element ended by "/>"
        Open,          // an element whose content follows
        Error
    };

    static bool IsWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    bool Is(std::string_view expected) const
    {
        for (size_t i = 0; i < expected.size(); ++i)
            if (mPosition[i] != expected[i])
                return false;
        return true;
    }

    void SkipWhitespace()
    {
        while (IsWhitespace(*mPosition))
            ++mPosition;
    }

    void SkipName()
    {
        while (*mPosition && !IsWhitespace(*mPosition) && *mPosition != '/' && *mPosition != '>' &&
               *mPosition != '?')
            ++mPosition;
    }

    // Moves past the first occurrence of terminator; false at the end of the text.
    bool SkipPast(std::string_view terminator)
    {
        while (*mPosition)
        {
            if (Is(terminator))
            {
                mPosition += terminator.size();
                return true;
            }
            ++mPosition;
        }
        return false;
    }

    // name="value" pairs; false where rapidxml would fail.
    bool SkipAttributes()
    {
        for (;;)
        {
            SkipWhitespace();
            const char c = *mPosition;
            if (!c || c == '/' || c == '<' || c == '>' || c == '=' || c == '?' || c == '!')
                return true;
            while (*mPosition && !IsWhitespace(*mPosition) && *mPosition != '/' && *mPosition != '<' &&
                   *mPosition != '>' && *mPosition != '=' && *mPosition != '?' && *mPosition != '!')
                ++mPosition;
            SkipWhitespace();
            if (*mPosition != '=')
                return false;
            ++mPosition;
            SkipWhitespace();
            const char quote = *mPosition;
            if (quote != '"' && quote != '\'')
                return false;
            mPosition = std::strchr(mPosition + 1, quote);
            if (!mPosition)
                return false;
            ++mPosition;
        }
    }

    bool SkipDoctype()
    {
        while (*mPosition != '>')
        {
            if (!*mPosition)
                return false;
            if (*mPosition++ == '[')
            {
                for (int brackets = 1; brackets > 0; ++mPosition)
                {
                    if (*mPosition == '[')
                        ++brackets;
                    else if (*mPosition == ']')
                        --brackets;
                    else if (!*mPosition)
                        return false;
                }
            }
        }
        ++mPosition;
        return true;
    }

    // The node after "<", up to its end or, for an element with content, its ">".
    NodeEnd SkipNode()
    {
        if (*mPosition == '?')
        {
            ++mPosition;
            const bool declaration = (mPosition[0] == 'x' || mPosition[0] == 'X') &&
                                     (mPosition[1] == 'm' || mPosition[1] == 'M') &&
                                     (mPosition[2] == 'l' || mPosition[2] == 'L') && IsWhitespace(mPosition[3]);
            if (declaration && mFullMode)
            {
                mPosition += 4;
                if (!SkipAttributes() || !Is("?>"))
                    return NodeEnd::Error;
                mPosition += 2;
                return NodeEnd::Closed;
            }
            if (declaration)
                mPosition += 4;
            return SkipPast("?>") ? NodeEnd::Closed : NodeEnd::Error;
        }
        if (*mPosition == '!')
        {
            if (Is("!--"))
            {
                mPosition += 3;
                return SkipPast("-->") ? NodeEnd::Closed : NodeEnd::Error;
            }
            if (Is("![CDATA["))
            {
                mPosition += 8;
                return SkipPast("]]>") ? NodeEnd::Closed : NodeEnd::Error;
            }
            if (Is("!DOCTYPE") && IsWhitespace(mPosition[8]))
            {
                mPosition += 9;
                return SkipDoctype() ? NodeEnd::Closed : NodeEnd::Error;
            }
            ++mPosition;
            return SkipPast(">") ? NodeEnd::Closed : NodeEnd::Error;
        }

        const char* const name = mPosition;
        SkipName();
        if (mPosition == name || !SkipAttributes())
            return NodeEnd::Error;
        if (*mPosition == '>')
        {
            ++mPosition;
            return NodeEnd::Open;
        }
        if (Is("/>"))
        {
            mPosition += 2;
            return NodeEnd::ClosedElement;
        }
        return NodeEnd::Error;
    }

    const char* mPosition;
    const bool mFullMode;
    const int mLimit;
    int mDeepest = 0;
    const char* mFirstTooDeep = nullptr;
};

} // namespace

int MeasureXmlNesting(const char* text, bool fullMode, int limit, const char** firstTooDeep)
{
    NestingScanner scanner(text, fullMode, limit);
    scanner.Run();
    if (firstTooDeep)
        *firstTooDeep = scanner.GetFirstTooDeep();
    return scanner.GetDeepest();
}

void ParseXmlInPlace(rapidxml::xml_document<>& document, std::string& text, bool fullMode,
                     std::string_view sourceName)
{
    try
    {
        const char* firstTooDeep = nullptr;
        if (MeasureXmlNesting(text.c_str(), fullMode, kMaxXmlNesting, &firstTooDeep) > kMaxXmlNesting)
            throw rapidxml::parse_error("elements nested too deeply", const_cast<char*>(firstTooDeep));
        if (fullMode)
            document.parse<kXmlParseFull>(text.data());
        else
            document.parse<kXmlParseDefault>(text.data());
    }
    catch (const rapidxml::parse_error& error)
    {
        XmlTools::ThrowParseError(error, text, sourceName);
    }
}

} // namespace Orvanta

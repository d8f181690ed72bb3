#include "Parser.h"

#include "CharacterClasses.h"
#include "NarrowPath.h"

#include <absl/strings/string_view.h>

#include <algorithm>
#include <system_error>

namespace sfz
{

namespace
{
// Most texts are short and hold no dollar sign; a loop is cheaper than memchr.
bool containsDollar(std::string_view text)
{
    for (char c : text)
        if (c == '$')
            return true;
    return false;
}

bool isLineEnd(int c)
{
    return c == '\n' || c == '\r';
}

// After a slash has been read: does a comment start here?
bool slashStartsComment(Reader& reader)
{
    const int next = reader.peekChar();
    return next == '/' || next == '*';
}
} // namespace

Parser::Parser()
{
    std::error_code error;
    mOriginalDirectory = std::filesystem::current_path(error);
    if (error)
        mOriginalDirectory.clear();
}

Parser::~Parser() = default;

void Parser::clear()
{
    mIncludedFiles.clear();
    mDefinitions.clear();
    mCurrentHeader.reset();
    mCurrentOpcodes.clear();
    mErrorCount = 0;
    mWarningCount = 0;
    mFilesEntered = 0;
    mExpansionWork = 0;
}

void Parser::parseFile(const std::filesystem::path& path)
{
    clear();
    if (mListener)
        mListener->onParseBegin();

    includeNewFile(path, SourceRange {});

    while (!mIncludeStack.empty())
    {
        Reader& reader = *mIncludeStack.back();
        // Skip separator whitespace and comments until neither is next.
        int next;
        for (;;)
        {
            reader.skipWhile([](int c) { return c == ' ' || c == '\t' || c == '\r'; });
            next = reader.peekChar();
            if (next == '\n')
                reader.getChar();
            else if (next != '/' || skipComment(reader) == 0)
                break;
        }
        switch (next)
        {
        case -1:
            mIncludeStack.pop_back();
            break;
        case '#':
            processDirective(reader);
            break;
        case '<':
            processHeader(reader);
            break;
        default:
            processOpcode(reader);
            break;
        }
    }

    flushBlock();
    if (mListener)
        mListener->onParseEnd();
}

void Parser::flushBlock()
{
    if (mCurrentHeader)
    {
        if (mListener && mCollectFullBlocks)
            mListener->onParseFullBlock(*mCurrentHeader, mCurrentOpcodes);
        mCurrentHeader.reset();
    }
    mCurrentOpcodes.clear();
}

size_t Parser::skipComment(Reader& reader)
{
    if (reader.peekChar() != '/')
        return 0;
    const SourceLocation start = reader.location();
    reader.getChar();
    const int second = reader.peekChar();
    if (second != '/' && second != '*')
    {
        reader.putBackChar('/');
        return 0;
    }

    reader.getChar();
    size_t consumed = 2;

    if (second == '/')
    {
        consumed += reader.skipWhile([](int c) { return !isLineEnd(c); });
        if (reader.getChar() != -1)
            ++consumed;
        return consumed;
    }

    int previous = 0;
    for (;;)
    {
        const int c = reader.getChar();
        if (c == -1)
        {
            emitError({ start, reader.location() }, "Unterminated block comment.");
            return consumed;
        }
        ++consumed;
        if (previous == '*' && c == '/')
            return consumed;
        previous = c;
    }
}

void Parser::processDirective(Reader& reader)
{
    const SourceLocation start = reader.location();
    reader.getChar(); // '#'
    ByteString& directive = mWordBytes;
    directive.clear();
    reader.readWhile(directive, [](int c) { return isIdentifierChar(c); });

    if (directive.view() == "define")
    {
        reader.skipChars(kBlankChars);
        ByteString& name = mNameBytes;
        name.clear();
        if (reader.consumeChar('$'))
            reader.readWhile(name, [](int c) { return isIdentifierChar(c); });
        if (name.empty())
        {
            emitError({ start, reader.location() }, "Expected $identifier after #define.");
            skipToEndOfLine(reader);
            return;
        }
        reader.skipChars(kBlankChars);
        // The value ends at its first blank; the rest of the line is read as content.
        ByteString& value = mValueBytes;
        value.clear();
        for (;;)
        {
            reader.readWhile(value, [](int b) { return !isLineEnd(b) && !isBlank(b) && b != '/'; });
            const int c = reader.getChar();
            if (c == -1)
                break;
            if (c != '/' || slashStartsComment(reader))
            {
                reader.putBackChar(c);
                break;
            }
            value.push_back('/');
        }
        mDefinitions.insert_or_assign(std::string(name.view()), std::string(value.view()));
        return;
    }

    if (directive.view() == "include")
    {
        reader.skipChars(kBlankChars);
        bool quoted = reader.consumeChar('"');
        ByteString& fileNameBytes = mValueBytes;
        fileNameBytes.clear();
        SourceRange nameRange;
        if (quoted)
        {
            nameRange.start = reader.location();
            reader.readWhile(fileNameBytes, [](int c) { return c != '"' && !isLineEnd(c); });
            nameRange.end = reader.location();
            quoted = reader.consumeChar('"');
        }
        if (!quoted)
        {
            emitError({ start, reader.location() }, "Expected \"file.sfz\" after #include.");
            skipToEndOfLine(reader);
            return;
        }
        std::string fileName(fileNameBytes.view());
        expandDollarVars(nameRange, fileName);
        // Entering the file leaves the rest of this line for after it.
        includeNewFile(pathFromNarrow(fileName), { start, reader.location() });
        return;
    }

    emitError({ start, reader.location() }, "Unrecognized directive `" + std::string(directive.view()) + "`");
    skipToEndOfLine(reader);
}

void Parser::processHeader(Reader& reader)
{
    const SourceLocation start = reader.location();
    reader.getChar(); // '<'
    ByteString& nameBytes = mNameBytes;
    nameBytes.clear();
    reader.readWhile(nameBytes, [](int c) { return c != '>' && !isLineEnd(c); });
    const std::string_view name = nameBytes.terminatedView();

    if (!reader.consumeChar('>'))
    {
        emitError({ start, reader.location() }, "Expected `>` at end of header.");
        skipToEndOfLine(reader);
        return;
    }

    if (!isIdentifier(name))
    {
        emitError({ start, reader.location() }, "The header name `" + std::string(name) + "` is not a valid identifier.");
        skipToEndOfLine(reader);
        return;
    }

    flushBlock();
    mCurrentHeader.emplace(name);
    if (mListener)
        mListener->onParseHeader({ start, reader.location() }, name);
}

void Parser::processOpcode(Reader& reader)
{
    SourceRange nameRange;
    nameRange.start = reader.location();
    const SourceLocation& start = nameRange.start;
    ByteString& nameBytes = mNameBytes;
    nameBytes.clear();
    reader.readWhile(nameBytes, [](int c) { return isOpcodeNameChar(c); });
    nameRange.end = reader.location();

    if (nameBytes.empty())
    {
        emitError({ start, start }, "Expected opcode name.");
        skipToEndOfLine(reader);
        return;
    }
    if (reader.peekChar() != '=')
    {
        emitError(nameRange, "Expected `=` after opcode name.");
        skipToEndOfLine(reader);
        return;
    }
    // Without a dollar sign the name is made of identifier bytes already.
    std::string_view name = nameBytes.terminatedView();
    const bool hasVariables = containsDollar(name);
    if (hasVariables)
    {
        mNameScratch.assign(name);
        expandDollarVars(nameRange, mNameScratch);
        name = mNameScratch;
    }
    if (hasVariables && !isIdentifier(name))
    {
        emitError(nameRange, "The opcode name `" + std::string(name) + "` is not a valid identifier.");
        skipToEndOfLine(reader);
        return;
    }
    reader.getChar(); // '='
    SourceRange valueRange;
    valueRange.start = reader.location();
    ByteString& valueBytes = mValueBytes;
    valueBytes.clear();

    if (name == "base64data")
    {
        for (int c = reader.getChar(); c != -1; c = reader.getChar())
        {
            if (c == '<' || c == '#')
            {
                reader.putBackChar(c);
                break;
            }
            valueBytes.push_back(static_cast<char>(c));
        }
        valueRange.end = reader.location();
        const std::string_view value = valueBytes.terminatedView();
        if (mCollectFullBlocks)
            mCurrentOpcodes.emplace_back(name, value);
        if (mListener)
            mListener->onParseOpcode(nameRange, valueRange, name, value);
        return;
    }

    readOpcodeValue(reader, valueBytes);
    valueRange.end = reader.location();

    if (!mCurrentHeader)
        emitWarning({ start, valueRange.end }, "The opcode is not under any header.");

    std::string_view value = valueBytes.terminatedView();
    if (containsDollar(value))
    {
        mValueScratch.assign(value);
        expandDollarVars(valueRange, mValueScratch);
        value = mValueScratch;
    }
    if (mCollectFullBlocks)
        mCurrentOpcodes.emplace_back(name, value);
    if (mListener)
        mListener->onParseOpcode(nameRange, valueRange, name, value);
}

// Reads an opcode value up to where it ends: a line end, a comment, an opening
// angle bracket, or a run of blanks before the end, a header, a #define or
// #include, or a following name=. Whatever was read past that point is put
// back, so every byte is looked at a bounded number of times.
void Parser::readOpcodeValue(Reader& reader, ByteString& value)
{
    ByteString& blanks = mBlanksBytes;
    ByteString& word = mWordBytes;
    for (;;)
    {
        reader.readWhile(value, [](int b) { return isPlainValueChar(b); });
        int c = reader.getChar();
        if (c == -1)
            return;
        if (isLineEnd(c) || c == '<')
        {
            reader.putBackChar(c);
            return;
        }
        if (c == '/')
        {
            if (slashStartsComment(reader))
            {
                reader.putBackChar(c);
                return;
            }
            value.push_back('/');
            continue;
        }

        blanks.clear();
        blanks.push_back(static_cast<char>(c));
        while (isBlank(c = reader.getChar()))
            blanks.push_back(static_cast<char>(c));
        reader.putBackChar(c);

        if (c == -1 || isLineEnd(c) || c == '<')
        {
            reader.putBackChars(blanks.view());
            return;
        }
        if (c == '/')
        {
            reader.getChar();
            if (slashStartsComment(reader))
            {
                blanks.push_back('/');
                reader.putBackChars(blanks.view());
                return;
            }
            value.append(blanks.view());
            value.push_back('/');
            continue;
        }
        if (c == '#')
        {
            reader.getChar();
            word.clear();
            word.push_back('#');
            reader.readWhile(word, [](int b) { return isIdentifierChar(b); });
            if (word.view() == "#define" || word.view() == "#include")
            {
                reader.putBackChars(word.view());
                reader.putBackChars(blanks.view());
                return;
            }
            value.append(blanks.view());
            value.append(word.view());
            continue;
        }
        if (isIdentifierChar(c))
        {
            word.clear();
            reader.readWhile(word, [](int b) { return isOpcodeNameChar(b); });
            if (reader.peekChar() == '=')
            {
                reader.putBackChars(word.view());
                reader.putBackChars(blanks.view());
                return;
            }
            value.append(blanks.view());
            value.append(word.view());
            continue;
        }
        value.append(blanks.view());
    }
}

void Parser::expandDollarVars(const SourceRange& range, std::string& text)
{
    // Definitions may refer to each other in a cycle, or double each other:
    // passes and growth are bounded, and so is the expansion work of a whole
    // parse (a doubling definition used on every line); when a bound is met
    // the last complete pass is kept.
    const size_t sizeLimit = text.size() + kMaxExpansionGrowth;
    std::string output;
    std::string name;
    name.reserve(64);
    size_t passes = 0;

    while (containsDollar(text))
    {
        if (passes == kMaxExpansionPasses)
        {
            emitWarning(range, "Exceeded maximum variable expansion passes (" + std::to_string(kMaxExpansionPasses) + ")");
            return;
        }
        if (mExpansionWork + text.size() > kMaxExpansionWork)
        {
            emitWarning(range, "Exceeded maximum total variable expansion size (" + std::to_string(kMaxExpansionWork) + ")");
            return;
        }
        ++passes;
        mExpansionWork += text.size();

        output.clear();
        output.reserve(2 * text.size());
        for (size_t i = 0; i < text.size();)
        {
            const size_t dollar = std::min(text.find('$', i), text.size());
            output.append(text, i, dollar - i);
            if (dollar == text.size())
                break;
            i = dollar + 1;
            name.clear();
            const std::string* value = nullptr;
            while (i < text.size() && isIdentifierChar(static_cast<unsigned char>(text[i])))
            {
                name.push_back(text[i++]);
                mExpansionWork += kLookupWork;
                const auto found = mDefinitions.find(absl::string_view(name.data(), name.size()));
                if (found != mDefinitions.end())
                {
                    value = &found->second;
                    break;
                }
            }
            if (value)
            {
                if (output.size() + value->size() > sizeLimit)
                {
                    emitWarning(range, "Exceeded maximum variable expansion size (" + std::to_string(kMaxExpansionGrowth) + ")");
                    return;
                }
                output += *value;
            }
            else if (name.empty())
            {
                emitWarning(range, "Expected variable name after $.");
            }
            else
            {
                emitWarning(range, "The variable `" + name + "` is not defined.");
            }
        }
        text.swap(output);
    }
}

void Parser::includeNewFile(const std::filesystem::path& path, const SourceRange& range)
{
    const std::filesystem::path resolved = path.is_absolute() ? path : mOriginalDirectory / path;
    if (mIncludedFiles.empty())
        mOriginalDirectory = resolved.parent_path();

    SourceRange errorRange = range;
    if (!range.start.file || !range.end.file)
    {
        const SourceLocation fileStart { std::make_shared<const std::filesystem::path>(resolved), 0, 0 };
        errorRange = { fileStart, fileStart };
    }

    if (mIncludeStack.size() >= mMaxIncludeDepth)
    {
        emitError(errorRange, "Exceeded maximum include depth (" + std::to_string(mMaxIncludeDepth) + ")");
        return;
    }
    // Nested includes of one file several times would otherwise grow exponentially.
    if (mFilesEntered >= kMaxFilesEntered)
    {
        emitError(errorRange, "Exceeded maximum number of included files (" + std::to_string(kMaxFilesEntered) + ")");
        return;
    }

    auto reader = std::make_unique<FileReader>(resolved);
    if (reader->hasError())
    {
        emitError(errorRange, "Cannot open file for reading: " + narrowFromPath(resolved));
        return;
    }
    mIncludedFiles.insert(narrowFromPath(resolved));
    mIncludeStack.push_back(std::move(reader));
    ++mFilesEntered;
}

void Parser::skipToEndOfLine(Reader& reader)
{
    reader.skipWhile([](int c) { return c != '\n'; });
}

void Parser::emitError(const SourceRange& range, const std::string& message)
{
    ++mErrorCount;
    if (mListener)
        mListener->onParseError(range, message);
}

void Parser::emitWarning(const SourceRange& range, const std::string& message)
{
    ++mWarningCount;
    if (mListener)
        mListener->onParseWarning(range, message);
}

} // namespace sfz

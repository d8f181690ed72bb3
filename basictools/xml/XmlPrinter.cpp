#include "XmlPrinter.h"

#include <utf8cpp/utf8.h>

#include <cstdint>
#include <string_view>

namespace Orvanta::XmlPrinter
{

namespace
{

constexpr int kNoExemption = -1;

struct StringSink
{
    std::string& mOutput;
    void Put(char c) { mOutput.push_back(c); }
    void Write(std::string_view text) { mOutput.append(text); }
};

struct StreamSink
{
    std::ostream& mOutput;
    void Put(char c) { mOutput.put(c); }
    void Write(std::string_view text) { mOutput.write(text.data(), static_cast<std::streamsize>(text.size())); }
};

std::string_view NameOf(const rapidxml::xml_base<>* item)
{
    return std::string_view(item->name(), item->name_size());
}

std::string_view ValueOf(const rapidxml::xml_base<>* item)
{
    return std::string_view(item->value(), item->value_size());
}

template <typename Sink>
void WriteCodePointReference(Sink& sink, uint32_t codePoint)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    do
    {
        digits[count++] = kHexDigits[codePoint & 0xF];
        codePoint >>= 4;
    } while (codePoint != 0);
    sink.Write("&#x");
    while (count > 0)
        sink.Put(digits[--count]);
    sink.Put(';');
}

// Markup characters and line feeds as entities, non-ASCII as "&#x...;".
template <typename Sink>
void WriteEscaped(Sink& sink, std::string_view text, int exempt)
{
    const char* position = text.data();
    const char* const end = text.data() + text.size();
    while (position != end)
    {
        const unsigned char c = static_cast<unsigned char>(*position);
        if (static_cast<int>(c) == exempt)
        {
            sink.Put(*position++);
            continue;
        }
        switch (c)
        {
        case '\n':
            sink.Write("&#10;");
            break;
        case '"':
            sink.Write("&quot;");
            break;
        case '&':
            sink.Write("&amp;");
            break;
        case '\'':
            sink.Write("&apos;");
            break;
        case '<':
            sink.Write("&lt;");
            break;
        case '>':
            sink.Write("&gt;");
            break;
        default:
            if (c < 0x80)
            {
                sink.Put(static_cast<char>(c));
                break;
            }
            WriteCodePointReference(sink, utf8::next(position, end));
            continue;
        }
        ++position;
    }
}

template <typename Sink>
void WriteTabs(Sink& sink, bool indent, int depth)
{
    if (indent)
        for (int i = 0; i < depth; ++i)
            sink.Put('\t');
}

template <typename Sink>
void WriteAttributes(Sink& sink, const rapidxml::xml_node<>* node)
{
    for (const rapidxml::xml_attribute<>* attribute = node->first_attribute(); attribute;
         attribute = attribute->next_attribute())
    {
        sink.Put(' ');
        sink.Write(NameOf(attribute));
        sink.Put('=');
        const std::string_view value = ValueOf(attribute);
        const char quote = value.find('"') != std::string_view::npos ? '\'' : '"';
        sink.Put(quote);
        WriteEscaped(sink, value, quote == '\'' ? '"' : '\'');
        sink.Put(quote);
    }
}

template <typename Sink>
void Print(Sink& sink, const rapidxml::xml_node<>* node, bool indent, int depth);

template <typename Sink>
void PrintElement(Sink& sink, const rapidxml::xml_node<>* node, bool indent, int depth)
{
    WriteTabs(sink, indent, depth);
    sink.Put('<');
    sink.Write(NameOf(node));
    WriteAttributes(sink, node);

    const rapidxml::xml_node<>* firstChild = node->first_node();
    if (node->value_size() == 0 && !firstChild)
    {
        sink.Write("/>");
        return;
    }
    sink.Put('>');
    if (!firstChild)
        WriteEscaped(sink, ValueOf(node), kNoExemption);
    else if (!firstChild->next_sibling() && firstChild->type() == rapidxml::node_data)
        WriteEscaped(sink, ValueOf(firstChild), kNoExemption);
    else
    {
        if (indent)
            sink.Put('\n');
        for (const rapidxml::xml_node<>* child = firstChild; child; child = child->next_sibling())
            Print(sink, child, indent, depth + 1);
        WriteTabs(sink, indent, depth);
    }
    sink.Write("</");
    sink.Write(NameOf(node));
    sink.Put('>');
}

template <typename Sink>
void Print(Sink& sink, const rapidxml::xml_node<>* node, bool indent, int depth)
{
    switch (node->type())
    {
    case rapidxml::node_document:
        for (const rapidxml::xml_node<>* child = node->first_node(); child; child = child->next_sibling())
            Print(sink, child, indent, depth);
        break;
    case rapidxml::node_element:
        PrintElement(sink, node, indent, depth);
        break;
    case rapidxml::node_data:
        WriteTabs(sink, indent, depth);
        WriteEscaped(sink, ValueOf(node), kNoExemption);
        break;
    case rapidxml::node_cdata:
        WriteTabs(sink, indent, depth);
        sink.Write("<![CDATA[");
        sink.Write(ValueOf(node));
        sink.Write("]]>");
        break;
    case rapidxml::node_comment:
        WriteTabs(sink, indent, depth);
        sink.Write("<!--");
        sink.Write(ValueOf(node));
        sink.Write("-->");
        break;
    case rapidxml::node_declaration:
        WriteTabs(sink, indent, depth);
        sink.Write("<?xml");
        WriteAttributes(sink, node);
        sink.Write("?>");
        break;
    case rapidxml::node_doctype:
        WriteTabs(sink, indent, depth);
        sink.Write("<!DOCTYPE ");
        sink.Write(ValueOf(node));
        sink.Put('>');
        break;
    case rapidxml::node_pi:
        WriteTabs(sink, indent, depth);
        sink.Write("<?");
        sink.Write(NameOf(node));
        sink.Put(' ');
        sink.Write(ValueOf(node));
        sink.Write("?>");
        break;
    }
    if (indent)
        sink.Put('\n');
}

} // namespace

std::string PrintToString(const rapidxml::xml_node<>* node)
{
    std::string output;
    if (node)
        PrintNode(output, node, false, 0);
    return output;
}

std::string& PrintNode(std::string& output, const rapidxml::xml_node<>* node, bool noIndent, int depth)
{
    StringSink sink{output};
    if (node)
        Print(sink, node, !noIndent, depth);
    return output;
}

std::ostream& PrintNode(std::ostream& output, const rapidxml::xml_node<>* node, bool noIndent, int depth)
{
    StreamSink sink{output};
    if (node)
        Print(sink, node, !noIndent, depth);
    return output;
}

} // namespace Orvanta::XmlPrinter

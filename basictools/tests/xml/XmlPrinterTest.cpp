#include "XmlTestSupport.h"

#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlPrinter.h"

#include <gtest/gtest.h>
#include <utf8cpp/utf8.h>

#include <sstream>
#include <vector>

using namespace Orvanta;
using namespace Orvanta::XmlTest;

namespace
{

// <a>text</a> printed, the text given as raw bytes.
std::string PrintText(const std::string& text)
{
    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* element = XmlDocument::AllocateNode(document, "a", &document);
    element->value(document.allocate_string(text.data(), text.size()), text.size());
    return XmlPrinter::PrintToString(element);
}

std::string PrintAttribute(const std::string& value)
{
    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* element = XmlDocument::AllocateNode(document, "a", &document);
    XmlDocument::AppendAttribute(document, element, "v", value);
    return XmlPrinter::PrintToString(element);
}

} // namespace

TEST(XmlPrinter, EscapesTextByteTable)
{
    struct Case
    {
        std::string mInput;
        std::string mOutput;
    };
    for (const Case& c : std::vector<Case>{
             {"line1\nline2", "line1&#10;line2"},
             {"\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
             {"tab\tcr\r\x01\x7f", "tab\tcr\r\x01\x7f"},
             {"\xC3\xA9", "&#xe9;"},
             {"\xE2\x82\xAC", "&#x20ac;"},
             {"\xF0\x9D\x84\x9E", "&#x1d11e;"},
             {"\xC2\x80|\xF4\x8F\xBF\xBF", "&#x80;|&#x10ffff;"},
             {"&#10;", "&amp;#10;"},
         })
        EXPECT_EQ("<a>" + c.mOutput + "</a>\n", PrintText(c.mInput)) << c.mInput;
}

TEST(XmlPrinter, QuotesAttributesByContent)
{
    EXPECT_EQ("<a v=\"it's &amp; &lt;x&gt;\"/>\n", PrintAttribute("it's & <x>"));
    EXPECT_EQ("<a v='say \"hi\"'/>\n", PrintAttribute("say \"hi\""));
    EXPECT_EQ("<a v='say \"hi\" it&apos;s'/>\n", PrintAttribute("say \"hi\" it's"));
    EXPECT_EQ("<a v=\"two&#10;lines &#xe9;\"/>\n", PrintAttribute("two\nlines \xC3\xA9"));
    EXPECT_EQ("<a v=\"\"/>\n", PrintAttribute(""));
}

TEST(XmlPrinter, MalformedUtf8ThrowsAndStopsAtTheFailingByte)
{
    struct Case
    {
        std::string mInput;
        int mKind; // 0 not enough room, 1 invalid UTF-8, 2 invalid code point
    };
    for (const Case& c : std::vector<Case>{
             {"ok\xC3", 0},
             {"ok\xE2\x82", 0},
             {"ok\xC3(", 1},
             {"ok\x80", 1},
             {"ok\xC0\x80", 1},
             {"ok\xFF", 1},
             {"ok\xED\xA0\x80", 2},
             {"ok\xF4\x90\x80\x80", 2},
         })
    {
        rapidxml::xml_document<> document;
        rapidxml::xml_node<>* element = XmlDocument::AllocateNode(document, "a", &document);
        element->value(document.allocate_string(c.mInput.data(), c.mInput.size()), c.mInput.size());

        std::ostringstream stream;
        int kind = -1;
        try
        {
            XmlPrinter::PrintNode(stream, &document, false, 0);
        }
        catch (const utf8::not_enough_room&)
        {
            kind = 0;
        }
        catch (const utf8::invalid_utf8&)
        {
            kind = 1;
        }
        catch (const utf8::invalid_code_point&)
        {
            kind = 2;
        }
        EXPECT_EQ(c.mKind, kind) << c.mInput;
        EXPECT_EQ("<a>ok", stream.str()) << c.mInput;
        EXPECT_ANY_THROW(XmlPrinter::PrintToString(&document));
    }
}

TEST(XmlPrinter, EmptyDocumentWithDeclaration)
{
    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* root = XmlDocument::CreateWithDeclaration(&document);
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("rootnode", root->name());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n", XmlPrinter::PrintToString(&document));
    EXPECT_EQ(nullptr, XmlDocument::CreateWithDeclaration(nullptr));
    EXPECT_EQ("", XmlPrinter::PrintToString(nullptr));
}

TEST(XmlPrinter, LayoutOfNodeKinds)
{
    struct Case
    {
        const char* mInput;
        const char* mOutput;
    };
    for (const Case& c : std::vector<Case>{
             {"<r><a>one\ntwo</a></r>", "<r>\n\t<a>one&#10;two</a>\n</r>\n\n"},
             {"<r><a><!-- c --></a></r>", "<r>\n\t<a>\n\t\t<!-- c -->\n\t</a>\n</r>\n\n"},
             {"<r><a><![CDATA[<&>]]></a></r>", "<r>\n\t<a>\n\t\t<![CDATA[<&>]]>\n\t</a>\n</r>\n\n"},
             {"<r><?pi some value?></r>", "<r>\n\t<?pi some value?>\n</r>\n\n"},
             {"<!DOCTYPE r [ <!ENTITY x \"y\"> ]><r/>", "<!DOCTYPE r [ <!ENTITY x \"y\"> ]>\n<r/>\n\n"},
             {"<r>x<b/>y</r>", "<r>\n\tx\n\t<b/>\n\ty\n</r>\n\n"},
         })
    {
        const auto holder = XmlDocument::ParseString(c.mInput, true);
        EXPECT_EQ(c.mOutput, XmlPrinter::PrintToString(&holder->GetDocument())) << c.mInput;
    }

    // Without indentation: no tabs and no line feeds.
    const auto holder = XmlDocument::ParseString("<r><a x=\"1\"><b/></a></r>", true);
    std::string flat;
    XmlPrinter::PrintNode(flat, &holder->GetDocument(), true, 3);
    EXPECT_EQ("<r><a x=\"1\"><b/></a></r>", flat);

    // Depth indents the first line and the closing tag.
    std::string deep;
    XmlPrinter::PrintNode(deep, holder->GetRootNode()->first_node(), false, 2);
    EXPECT_EQ("\t\t<a x=\"1\">\n\t\t\t<b/>\n\t\t</a>\n", deep);
}

TEST(XmlPrinter, FileInPrinterLayoutRoundTripsByteForByte)
{
    const std::string original = ReadBytes(DataPath("roundtrip.xml"));
    ASSERT_FALSE(original.empty());
    const auto holder = XmlDocument::ParseString(original, true);
    EXPECT_EQ(original, XmlPrinter::PrintToString(&holder->GetDocument()));

    TempFolder folder;
    const std::string path = (folder / "saved.xml").string();
    ASSERT_TRUE(XmlDocument::SaveToFile(path, &holder->GetDocument()));
    EXPECT_EQ(original, ReadBytes(path));
}

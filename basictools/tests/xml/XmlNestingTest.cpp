#include "basictools/CException.h"
#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlParsing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvanta;

namespace
{

std::string Nested(int depth, const std::string& open, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

int TreeDepth(const rapidxml::xml_node<>* node)
{
    int deepest = 0;
    for (const rapidxml::xml_node<>* child = node->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            deepest = std::max(deepest, TreeDepth(child));
    return deepest + (node->type() == rapidxml::node_element ? 1 : 0);
}

std::string ParseErrorOf(const std::string& text, bool fullMode)
{
    try
    {
        XmlDocument::ParseString(text, fullMode);
    }
    catch (const CException& e)
    {
        const std::string what = e.what();
        const size_t begin = what.find("with message: \"") + 15;
        return what.substr(begin, what.find('"', begin) - begin);
    }
    return "";
}

} // namespace

TEST(XmlNesting, DeepestAcceptedLevelParses)
{
    for (const bool full : {false, true})
    {
        const auto holder = XmlDocument::ParseString(Nested(kMaxXmlNesting, "<a x=\"1\">", "text"), full);
        EXPECT_EQ(kMaxXmlNesting, TreeDepth(&holder->GetDocument()));
        EXPECT_EQ("elements nested too deeply", ParseErrorOf(Nested(kMaxXmlNesting + 1, "<a>"), full));
        EXPECT_EQ("elements nested too deeply", ParseErrorOf(Nested(kMaxXmlNesting, "<a>", "<leaf/>"), full));
        EXPECT_EQ("", ParseErrorOf(Nested(kMaxXmlNesting - 1, "<a>", "<leaf/>"), full));
    }
}

TEST(XmlNesting, HugeNestingIsRefusedWithoutCrashing)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<a>";
    EXPECT_EQ("elements nested too deeply", ParseErrorOf(text, false));
    EXPECT_EQ("elements nested too deeply", ParseErrorOf(text, true));
}

TEST(XmlNesting, ClosingTagsInsideOtherMarkupDoNotCount)
{
    // Each of these hides "</a>" where the parser does not close an element.
    for (const std::string& open : std::vector<std::string>{
             "<a x=\"</a></a>\">",
             "<a x='</a>/>'>",
             "<a><!-- </a> -->",
             "<a><![CDATA[</a></a>]]>",
             "<a><?pi </a>?>",
             "<a><!DOCTYPE [</a>]>",
             "<a><!x </a>",
         })
        EXPECT_EQ("elements nested too deeply", ParseErrorOf(Nested(kMaxXmlNesting + 1, open), true)) << open;

    // Opening tags hidden the same way do not count either.
    const std::string hidden = "<!-- <a><a> --><![CDATA[<a>]]><?pi <a>?><b y=\"<a>\"/>";
    for (const bool full : {false, true})
        EXPECT_EQ("", ParseErrorOf(Nested(kMaxXmlNesting - 1, "<a>" + hidden), full));
}

TEST(XmlNesting, MalformedTextKeepsTheParsersMessage)
{
    EXPECT_EQ("unexpected end of data", ParseErrorOf(Nested(10, "<a>").substr(0, 34), false));
    EXPECT_EQ("expected <", ParseErrorOf("x" + Nested(kMaxXmlNesting + 5, "<a>"), false));
}

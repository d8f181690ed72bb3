#include "basictools/CException.h"
#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlTools.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvanta;

namespace
{

// The message part of a CException's text (without the "(file:line)" tail).
template <typename Function>
std::string ThrownText(Function&& function)
{
    try
    {
        function();
    }
    catch (const CException& e)
    {
        return e.what();
    }
    return "<nothing thrown>";
}

::testing::AssertionResult StartsWith(const std::string& text, const std::string& prefix)
{
    if (text.compare(0, prefix.size(), prefix) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << text << "\" does not start with \"" << prefix << '"';
}

std::unique_ptr<XmlDocumentHolder> Parse(const std::string& text)
{
    return XmlDocument::ParseString(text, false);
}

} // namespace

TEST(XmlTools, AttributeNamesByKind)
{
    EXPECT_EQ("item", XmlTools::GetAttributeName(0));
    EXPECT_EQ("path", XmlTools::GetAttributeName(1));
    EXPECT_EQ("id", XmlTools::GetAttributeName(2));
    EXPECT_EQ("name", XmlTools::GetAttributeName(3));
    for (const int kind : {4, -1})
        EXPECT_TRUE(StartsWith(ThrownText([&] { XmlTools::GetAttributeName(kind); }),
                               "Attribute name not defined for id " + std::to_string(kind) + "("));
}

TEST(XmlTools, BoolAttributeAcceptsOnlyTheFourExactSpellings)
{
    EXPECT_FALSE(XmlTools::GetBoolAttribute("0", "button", "on"));
    EXPECT_FALSE(XmlTools::GetBoolAttribute("false", "button", "on"));
    EXPECT_TRUE(XmlTools::GetBoolAttribute("1", "button", "on"));
    EXPECT_TRUE(XmlTools::GetBoolAttribute("true", "button", "on"));

    for (const std::string value : {"True", "TRUE", "yes", " 1", "1 ", "", "01"})
        EXPECT_TRUE(StartsWith(ThrownText([&] { XmlTools::GetBoolAttribute(value, "button", "on"); }),
                               "Invalid argument for attribute on in node button: required one of 0, false, 1, "
                               "true instead of : " +
                                   value + "("))
            << value;
}

TEST(XmlTools, RequiredAttributeReadsBoolOrThrowsWhenAbsent)
{
    const auto holder = Parse(R"(<rootnode><button on="true" off="nope"/></rootnode>)");
    const auto* button = holder->GetRootNode()->first_node();
    EXPECT_TRUE(XmlTools::GetRequiredAttribute(button->first_attribute("on"), "button"));
    EXPECT_TRUE(StartsWith(ThrownText([&] { XmlTools::GetRequiredAttribute(nullptr, "button"); }),
                           "Attribute empty for node button("));
    EXPECT_TRUE(StartsWith(
        ThrownText([&] { XmlTools::GetRequiredAttribute(button->first_attribute("off"), "button"); }),
        "Invalid argument for attribute off in node button: required one of 0, false, 1, true instead of : nope("));
}

TEST(XmlTools, XmlAttributeSubstitutesRoundedConstant)
{
    const auto holder = Parse(R"(<rootnode><led on="${ON}" plain="0"/></rootnode>)");
    const auto* led = holder->GetRootNode()->first_node();
    const auto* on = led->first_attribute("on");

    EXPECT_TRUE(GetXmlAttribute(on, "led", std::map<std::string, double>{{"ON", 0.6}}));
    EXPECT_FALSE(GetXmlAttribute(on, "led", std::map<std::string, double>{{"ON", -0.4}}));
    EXPECT_FALSE(GetXmlAttribute(led->first_attribute("plain"), "led", std::map<std::string, double>{}));

    const std::string invalid = "Invalid argument for attribute on in node led: required one of 0, false, 1, true "
                                "instead of : ";
    EXPECT_TRUE(StartsWith(
        ThrownText([&] { GetXmlAttribute(on, "led", std::map<std::string, double>{{"ON", 2.0}}); }), invalid + "2("));
    EXPECT_TRUE(StartsWith(
        ThrownText([&] { GetXmlAttribute(on, "led", std::map<std::string, double>{{"OFF", 1.0}}); }),
        invalid + "${ON}("));
    EXPECT_TRUE(StartsWith(ThrownText([&] { GetXmlAttribute(nullptr, "led", std::map<std::string, double>{}); }),
                           "Attribute empty for node led("));
}

TEST(XmlTools, AttributeOrThrowMatchesWholeName)
{
    const auto holder = Parse(R"(<rootnode><knob nameX="a" name="b"/></rootnode>)");
    const auto* knob = holder->GetRootNode()->first_node();
    EXPECT_EQ("b", XmlTools::GetAttributeOrThrow(knob, "name"));
    EXPECT_EQ("a", XmlTools::GetAttributeOrThrow(knob, ""));
    EXPECT_TRUE(StartsWith(ThrownText([&] { XmlTools::GetAttributeOrThrow(knob, "nam"); }),
                           "Attribute (nam) required not defined("));
}

TEST(XmlTools, VersionAttributeReadsThreeIntegers)
{
    struct Case
    {
        const char* mValue;
        int32_t mMajor, mMinor, mPatch;
    };
    for (const Case& c : std::vector<Case>{{"1.2.3", 1, 2, 3},
                                           {"1.2.3.4", 1, 2, 3},
                                           {" +4.-5.6beta", 4, -5, 6},
                                           {"2147483647.-2147483648.0", 2147483647, -2147483648, 0}})
    {
        const auto holder = Parse(std::string("<rootnode version=\"") + c.mValue + "\"/>");
        int32_t major = -9, minor = -9, patch = -9;
        EXPECT_TRUE(XmlTools::GetVersionAttribute(holder->GetRootNode(), major, minor, patch)) << c.mValue;
        EXPECT_EQ(c.mMajor, major) << c.mValue;
        EXPECT_EQ(c.mMinor, minor) << c.mValue;
        EXPECT_EQ(c.mPatch, patch) << c.mValue;
    }
}

TEST(XmlTools, VersionAttributeErrors)
{
    int32_t major, minor, patch;
    auto read = [&](const std::string& text) {
        const auto holder = Parse(text);
        XmlTools::GetVersionAttribute(holder->GetRootNode(), major, minor, patch);
    };
    EXPECT_TRUE(StartsWith(ThrownText([&] { read("<rootnode/>"); }), "Attribute (version) required not defined("));
    EXPECT_TRUE(StartsWith(ThrownText([&] { read("<rootnode version=\"12\"/>"); }), "Version without . : 12("));
    EXPECT_TRUE(StartsWith(ThrownText([&] { read("<rootnode version=\"1.2\"/>"); }), "Version without 2 . : 1.2("));

    struct Case
    {
        const char* mValue;
        bool mOutOfRange;
    };
    for (const Case& c : std::vector<Case>{{"10.x.2", false},
                                           {"x.1.2", false},
                                           {"1.2.", false},
                                           {"1.2.-", false},
                                           {"1.2147483648.0", true},
                                           {"-2147483649.0.0", true},
                                           {"1.2.99999999999999999999999", true}})
    {
        const std::string text = std::string("<rootnode version=\"") + c.mValue + "\"/>";
        if (c.mOutOfRange)
        {
            try
            {
                read(text);
                ADD_FAILURE() << c.mValue;
            }
            catch (const std::out_of_range& e)
            {
                EXPECT_STREQ("stoi argument out of range", e.what());
            }
        }
        else
        {
            try
            {
                read(text);
                ADD_FAILURE() << c.mValue;
            }
            catch (const std::invalid_argument& e)
            {
                EXPECT_STREQ("invalid stoi argument", e.what());
            }
        }
    }
}

TEST(XmlTools, FindAttributeWithFallback)
{
    const auto holder = Parse(R"(<rootnode><a x="1" y="2"/><b y="3" z="4"/></rootnode>)");
    const auto* a = holder->GetRootNode()->first_node("a");
    const auto* b = holder->GetRootNode()->first_node("b");

    EXPECT_STREQ("2", FindAttributeWithFallback("y", a, b)->value());
    EXPECT_STREQ("4", FindAttributeWithFallback("z", a, b)->value());
    EXPECT_STREQ("4", FindAttributeWithFallback("z", nullptr, b)->value());
    EXPECT_EQ(nullptr, FindAttributeWithFallback("w", a, b));
    EXPECT_EQ(nullptr, FindAttributeWithFallback("x", nullptr, nullptr));
    EXPECT_EQ(nullptr, FindAttributeWithFallback("xx", a, nullptr));
    EXPECT_STREQ("3", FindAttributeWithFallback("", a, b)->value());
    EXPECT_EQ(nullptr, FindAttributeWithFallback("", a, nullptr));
}

TEST(XmlTools, BoundedIntAttributeEvaluatesExpressions)
{
    const auto holder = Parse(R"(<rootnode><a n="2 * 3 + 1" f="7.9" m="-7.9" big="5 * 3" bad="1 ? 2" zero="0 / 0" huge="99999999999"/><b g="4"/></rootnode>)");
    const auto* a = holder->GetRootNode()->first_node("a");
    const auto* b = holder->GetRootNode()->first_node("b");

    EXPECT_EQ(7, GetBoundedIntAttribute("n", a, b, -1, 10));
    EXPECT_EQ(7, GetBoundedIntAttribute("f", a, b, -1, 10));
    EXPECT_EQ(-7, GetBoundedIntAttribute("m", a, b, -1, 10));
    EXPECT_EQ(4, GetBoundedIntAttribute("g", a, b, -1, 10));
    EXPECT_EQ(99, GetBoundedIntAttribute("absent", a, b, 99, 10));
    EXPECT_EQ(15, GetBoundedIntAttribute("big", a, b, -1, 15));

    EXPECT_TRUE(StartsWith(ThrownText([&] { GetBoundedIntAttribute("big", a, b, -1, 10); }),
                           "attribute big too big: 15 (max 10)("));
    EXPECT_TRUE(StartsWith(ThrownText([&] { GetBoundedIntAttribute("huge", a, b, -1, 10); }),
                           "attribute huge too big: 99999999999 (max 10)("));
    EXPECT_NE(std::string::npos,
              ThrownText([&] { GetBoundedIntAttribute("bad", a, b, -1, 10); })
                  .find("Unknown character or missing operator"));
    EXPECT_NE("<nothing thrown>", ThrownText([&] { GetBoundedIntAttribute("zero", a, b, -1, 10); }));
}

TEST(XmlTools, FirstChildNamedStepsThroughSameNamedSiblings)
{
    const auto holder =
        Parse(R"(<rootnode><item n="1"/><items n="x"/><other n="2"/><item n="3"/>text<item n="4"/></rootnode>)");
    const auto* root = holder->GetRootNode();

    std::vector<std::string> seen;
    for (auto it = FirstChildNamed(root, "item"); it != NamedChildIterator(); ++it)
        seen.push_back(it->first_attribute("n")->value());
    EXPECT_EQ((std::vector<std::string>{"1", "3", "4"}), seen);

    size_t all = 0;
    for (auto it = FirstChildNamed(root, ""); it != NamedChildIterator(); ++it)
        ++all;
    EXPECT_EQ(6u, all); // the text is a child too

    EXPECT_EQ(NamedChildIterator(), FirstChildNamed(root, "ite"));
    EXPECT_EQ(NamedChildIterator(), FirstChildNamed(nullptr, "item"));
}

TEST(XmlTools, ParseErrorNamesSourceMessageAndContext)
{
    EXPECT_TRUE(StartsWith(ThrownText([] { XmlDocument::ParseString("<rootnode><a x=\"&#xZZ;\"/>", false); }),
                           "Failed to parse file: <string>\nwith message: \"expected ;\"\n"
                           "at location: ZZ;\"/>("));
    EXPECT_TRUE(StartsWith(ThrownText([] { XmlDocument::ParseString("junk<rootnode/>", false); }),
                           "Failed to parse file: <string>\nwith message: \"expected <\"\nat location: junk<rootnode/>("));
    EXPECT_TRUE(StartsWith(ThrownText([] { XmlDocument::ParseString("<rootnode>\n<a b=c/>\nmore", false); }),
                           "Failed to parse file: <string>\nwith message: \"expected ' or \"\"\nat location: c/>("));
    EXPECT_TRUE(StartsWith(ThrownText([] { XmlDocument::ParseString("<rootnode>", false); }),
                           "Failed to parse file: <string>\nwith message: \"unexpected end of data\"\n"
                           "at location: ("));

    // A long single line shows at most 100 characters of context.
    EXPECT_TRUE(StartsWith(
        ThrownText([] { XmlDocument::ParseString("<rootnode !" + std::string(150, 'y') + "/>", false); }),
        "Failed to parse file: <string>\nwith message: \"expected >\"\nat location: !" + std::string(99, 'y') +
            "("));
}

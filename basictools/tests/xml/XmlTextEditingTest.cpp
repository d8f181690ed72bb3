#include "XmlTestSupport.h"

#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlTextEditing.h"

#include <gtest/gtest.h>
#include <utf8cpp/utf8.h>

#include <cstring>
#include <vector>

using namespace Orvanta;
using namespace Orvanta::XmlTest;

namespace
{

void SetAttribute(rapidxml::xml_document<>& document, rapidxml::xml_node<>* element, const char* name,
                  const std::string& value)
{
    rapidxml::xml_attribute<>* attribute = element->first_attribute(name);
    attribute->value(document.allocate_string(value.data(), value.size()), value.size());
}

rapidxml::xml_node<>* FindTitled(rapidxml::xml_node<>* node, const std::string& title)
{
    for (rapidxml::xml_node<>* child = node->first_node(); child; child = child->next_sibling())
    {
        const rapidxml::xml_attribute<>* attribute = child->first_attribute("title");
        if (attribute && title == attribute->value())
            return child;
        if (rapidxml::xml_node<>* found = FindTitled(child, title))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(XmlTextEditing, StyleKey)
{
    const auto holder = XmlDocument::ParseString(
        "<rootnode><predefined-style title=\"Dark\"/><predefined-style predefined-style=\"x\"/>"
        "<knob predefined-style=\"Dark\" title=\"k\"/><knob/></rootnode>",
        false);
    std::vector<std::string> keys;
    for (const rapidxml::xml_node<>* node = holder->GetRootNode()->first_node(); node; node = node->next_sibling())
        keys.push_back(GetStyleKey(node));
    EXPECT_EQ((std::vector<std::string>{"Dark", "", "Dark", ""}), keys);
    EXPECT_EQ("", GetStyleKey(nullptr));
}

TEST(XmlTextEditing, AttributeValueFromRawText)
{
    struct Case
    {
        const char* mText;
        const char* mName;
        bool mStopAtColon;
        const char* mValue;
    };
    for (const Case& c : std::vector<Case>{
             {"<a title = \"Abc:1\"/>", "title", false, "Abc:1"},
             {"<a title = \"Abc:1\"/>", "title", true, "Abc"},
             {"<a title=\"x\"/>", "title", false, "x"},
             {"<a title= \"x\"/>", "title", false, "x"},
             {"<a title =\"x\"/>", "title", false, "x"},
             {"<a subtitle=\"tail\" title=\"x\"/>", "title", false, "tail"},
             // The first spelling found wins, even when another occurs earlier.
             {"<a title = \"spaced\"/><b title=\"tight\"/>", "title", false, "tight"},
             {"<a title=\"open", "title", false, "open"},
             {"<a title=\"no colon\"/>", "title", true, "no colon"},
             {"<a name=\"x\"/>", "title", false, ""},
             {"", "title", false, ""},
             {"<a title=\"x\"/>", "", false, ""},
         })
        EXPECT_EQ(c.mValue, GetAttributeValueFromText(c.mText, c.mName, c.mStopAtColon)) << c.mText;

    EXPECT_EQ(3u, FindAttributeAssignment("<a title = \"x\"/>", "title"));
    EXPECT_EQ(std::string_view::npos, FindAttributeAssignment("<a title\"x\"/>", "title"));
}

class SaveNodeInPlace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mOriginal = ReadBytes(DataPath("several-nodes.xml"));
        ASSERT_FALSE(mOriginal.empty());
        mPath = (mFolder / "gui.xml").string();
        WriteBytes(mPath, mOriginal);
        mHolder = XmlDocument::ParseString(mOriginal, true);
    }

    rapidxml::xml_node<>* Titled(const std::string& title) { return FindTitled(mHolder->GetRootNode(), title); }

    // The file with one span replaced.
    std::string Replaced(const std::string& from, const std::string& to) const
    {
        std::string text = mOriginal;
        const size_t at = text.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return text.replace(at, from.size(), to);
    }

    TempFolder mFolder;
    std::string mOriginal;
    std::string mPath;
    std::unique_ptr<XmlDocumentHolder> mHolder;
};

TEST_F(SaveNodeInPlace, ReplacesAnElementWithChildrenAndKeepsTheRest)
{
    rapidxml::xml_node<>* panel = Titled("Main");
    SetAttribute(mHolder->GetDocument(), panel, "width", "120");
    SetAttribute(mHolder->GetDocument(), Titled("Release"), "value", "3 & 4");
    ASSERT_TRUE(Orvanta::SaveNodeInPlace(mPath, panel));

    EXPECT_EQ(Replaced("<panel title=\"Main\" width=\"100\">\n"
                       "\t\t<knob title=\"Cutoff\" value=\"0.5\"/>\n"
                       "\t\t<group title=\"Env\">\n"
                       "\t\t\t<slider title=\"Attack\" value=\"1\"/>\n"
                       "\t\t\t<slider title=\"Release\" value=\"2\"/>\n"
                       "\t\t</group>\n"
                       "\t</panel>\n",
                       "<panel title=\"Main\" width=\"120\">\n"
                       "\t<knob title=\"Cutoff\" value=\"0.5\"/>\n"
                       "\t<group title=\"Env\">\n"
                       "\t\t<slider title=\"Attack\" value=\"1\"/>\n"
                       "\t\t<slider title=\"Release\" value=\"3 &amp; 4\"/>\n"
                       "\t</group>\n"
                       "</panel>\n"),
              ReadBytes(mPath));
    EXPECT_EQ(std::vector<std::string>{"gui.xml"}, mFolder.Names());
}

TEST_F(SaveNodeInPlace, ReplacesNestedAndChildlessElements)
{
    SetAttribute(mHolder->GetDocument(), Titled("Attack"), "value", "9");
    ASSERT_TRUE(Orvanta::SaveNodeInPlace(mPath, Titled("Env")));
    SetAttribute(mHolder->GetDocument(), Titled("Footer"), "x", "10");
    ASSERT_TRUE(Orvanta::SaveNodeInPlace(mPath, Titled("Footer")));

    std::string expected = Replaced("<group title=\"Env\">\n"
                                    "\t\t\t<slider title=\"Attack\" value=\"1\"/>\n"
                                    "\t\t\t<slider title=\"Release\" value=\"2\"/>\n"
                                    "\t\t</group>\n",
                                    "<group title=\"Env\">\n"
                                    "\t<slider title=\"Attack\" value=\"9\"/>\n"
                                    "\t<slider title=\"Release\" value=\"2\"/>\n"
                                    "</group>\n");
    expected.replace(expected.find("x=\"9\""), 5, "x=\"10\"");
    EXPECT_EQ(expected, ReadBytes(mPath));

    // Saving an unchanged element again changes nothing.
    ASSERT_TRUE(Orvanta::SaveNodeInPlace(mPath, Titled("Footer")));
    EXPECT_EQ(expected, ReadBytes(mPath));
}

TEST_F(SaveNodeInPlace, RefusesWithoutAUniqueTitleAndKeepsTheFile)
{
    EXPECT_FALSE(Orvanta::SaveNodeInPlace(mPath, nullptr));
    EXPECT_FALSE(Orvanta::SaveNodeInPlace(mPath, mHolder->GetRootNode())); // rootnode has no title
    EXPECT_FALSE(Orvanta::SaveNodeInPlace((mFolder / "missing.xml").string(), Titled("Main")));

    // A title that occurs twice in the file.
    WriteBytes(mPath, Replaced("title=\"Header\"", "title=\"Footer\""));
    EXPECT_FALSE(Orvanta::SaveNodeInPlace(mPath, Titled("Footer")));
    EXPECT_EQ(Replaced("title=\"Header\"", "title=\"Footer\""), ReadBytes(mPath));

    // An element whose last child carries no title.
    WriteBytes(mPath, mOriginal);
    XmlDocument::AllocateNode(mHolder->GetDocument(), "untitled", Titled("Env"));
    EXPECT_FALSE(Orvanta::SaveNodeInPlace(mPath, Titled("Env")));
    EXPECT_EQ(mOriginal, ReadBytes(mPath));
}

TEST_F(SaveNodeInPlace, FailedPrintLeavesTheFile)
{
    SetAttribute(mHolder->GetDocument(), Titled("Cutoff"), "value", "\xE2\x82");
    EXPECT_THROW(Orvanta::SaveNodeInPlace(mPath, Titled("Main")), utf8::not_enough_room);
    EXPECT_EQ(mOriginal, ReadBytes(mPath));
}

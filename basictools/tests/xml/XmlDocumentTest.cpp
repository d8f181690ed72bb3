#include "XmlTestSupport.h"

#include "basictools/xml/XmlDocument.h"
#include "basictools/xml/XmlPrinter.h"

#include <gtest/gtest.h>
#include <utf8cpp/utf8.h>

using namespace Orvanta;
using namespace Orvanta::XmlTest;

TEST(XmlDocument, BuiltNodesOwnCopiesOfTheirTexts)
{
    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* root = XmlDocument::CreateWithDeclaration(&document);
    std::string name = "preset";
    std::string key = "title";
    std::string value = "Warm Pad";
    rapidxml::xml_node<>* preset = XmlDocument::AllocateNode(document, name, root);
    XmlDocument::AppendAttribute(document, preset, key, value);
    XmlDocument::AppendAttribute(document, preset, "gain", "0.5");
    name.assign("xxxxxx");
    key.assign("xxxxx");
    value.assign("xxxxxxxx");

    rapidxml::xml_node<>* orphan = XmlDocument::AllocateNode(document, "orphan", nullptr);
    EXPECT_EQ(nullptr, orphan->parent());

    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n\t<preset title=\"Warm Pad\" gain=\"0.5\"/>\n"
              "</rootnode>\n\n",
              XmlPrinter::PrintToString(&document));
    EXPECT_EQ('\0', preset->name()[preset->name_size()]);
    EXPECT_EQ('\0', preset->first_attribute()->value()[preset->first_attribute()->value_size()]);
}

TEST(XmlDocument, CopyNodeCopiesAttributesAndElementsButNoText)
{
    const auto source = XmlDocument::ParseString(
        "<rootnode><style a=\"1\" b=\"2\">some text<inner c=\"3\">deep<leaf/></inner><!-- note --></style></rootnode>",
        true);
    const rapidxml::xml_node<>* style = source->GetRootNode()->first_node("style");

    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* root = XmlDocument::CreateWithDeclaration(&document);
    rapidxml::xml_node<>* copy = XmlDocument::CopyNode(document, "copied", root, style);
    EXPECT_EQ(root, copy->parent());
    EXPECT_EQ("<copied a=\"1\" b=\"2\">\n\t<inner c=\"3\">\n\t\t<leaf/>\n\t</inner>\n</copied>\n",
              XmlPrinter::PrintToString(copy));
}

TEST(XmlDocument, SaveToFileReplacesTheFileWhole)
{
    TempFolder folder;
    const std::string path = (folder / "prefs.xml").string();
    WriteBytes(path, "old content");

    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* root = XmlDocument::CreateWithDeclaration(&document);
    XmlDocument::AppendAttribute(document, XmlDocument::AllocateNode(document, "folder", root), "path", "/a&b");
    ASSERT_TRUE(XmlDocument::SaveToFile(path, &document));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n\t<folder path=\"/a&amp;b\"/>\n</rootnode>\n\n",
              ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"prefs.xml"}, folder.Names());

    EXPECT_FALSE(XmlDocument::SaveToFile(path, nullptr));
    EXPECT_FALSE(XmlDocument::SaveToFile((folder / "no-such-folder/prefs.xml").string(), &document));
    EXPECT_FALSE(XmlDocument::SaveToFile(folder.Path().string(), &document));
}

TEST(XmlDocument, FailedPrintLeavesTheOldFile)
{
    TempFolder folder;
    const std::string path = (folder / "prefs.xml").string();
    const std::string old = "<rootnode keep=\"1\"/>\n";
    WriteBytes(path, old);

    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* root = XmlDocument::CreateWithDeclaration(&document);
    XmlDocument::AppendAttribute(document, root, "name", "bad \xC3");
    EXPECT_THROW(XmlDocument::SaveToFile(path, &document), utf8::not_enough_room);
    EXPECT_EQ(old, ReadBytes(path));
    EXPECT_EQ(std::vector<std::string>{"prefs.xml"}, folder.Names());
}

TEST(XmlDocument, SaveKeepsPermissionsAndWritesThroughLinks)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    const fs::path target = folder / "real.xml";
    WriteBytes(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, folder / "link.xml");

    rapidxml::xml_document<> document;
    XmlDocument::CreateWithDeclaration(&document);
    ASSERT_TRUE(XmlDocument::SaveToFile((folder / "link.xml").string(), &document));

    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n", ReadBytes(target));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(target).permissions());
}

#include "XmlTestSupport.h"

#include "basictools/CException.h"
#include "basictools/xml/XMLReader.h"
#include "basictools/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace Orvanta;
using namespace Orvanta::XmlTest;

TEST(ReadWholeFile, ReadsBytesExactly)
{
    TempFolder folder;
    const std::string bytes("a\0b\r\n\xff\xfe", 7);
    WriteBytes(folder / "data.bin", bytes);
    EXPECT_EQ(bytes, ReadWholeFile((folder / "data.bin").string()));
    EXPECT_EQ(bytes, ReadWholeFile((folder / "data.bin").u16string()));

    WriteBytes(folder / "empty.bin", "");
    EXPECT_EQ("", ReadWholeFile((folder / "empty.bin").string()));
    EXPECT_EQ("", ReadWholeFile((folder / "missing.bin").string()));
    EXPECT_EQ("", ReadWholeFile(folder.Path().string()));
}

TEST(XMLReader, FindsRootnode)
{
    TempFolder folder;
    WriteBytes(folder / "ok.xml", "<?xml version=\"1.0\"?>\n<!-- c -->\n<other/>\n<rootnode a=\"1\"><b/></rootnode>\n");
    const XMLReader reader((folder / "ok.xml").string());
    ASSERT_TRUE(reader.IsValid());
    EXPECT_STREQ("rootnode", reader.GetRootNode()->name());
    EXPECT_STREQ("1", reader.GetRootNode()->first_attribute("a")->value());
    EXPECT_STREQ("b", reader.GetRootNode()->first_node()->name());
}

TEST(XMLReader, ByteOrderMarkIsSkipped)
{
    TempFolder folder;
    WriteBytes(folder / "bom.xml", "\xEF\xBB\xBF<rootnode x=\"\xC3\xA9\"/>");
    const XMLReader reader((folder / "bom.xml").string());
    ASSERT_TRUE(reader.IsValid());
    EXPECT_STREQ("\xC3\xA9", reader.GetRootNode()->first_attribute("x")->value());

    const auto holder = XmlDocument::ParseString("\xEF\xBB\xBF<rootnode/>", true);
    EXPECT_STREQ("rootnode", holder->GetRootNode()->name());
}

TEST(XMLReader, InvalidWithoutRootnodeAndLogs)
{
    TempFolder folder;
    LogCapture log(folder);
    WriteBytes(folder / "other.xml", "<root/>");
    WriteBytes(folder / "empty.xml", "");
    WriteBytes(folder / "blank.xml", "  \n");

    for (const char* name : {"other.xml", "empty.xml", "blank.xml"})
    {
        const std::string path = (folder / name).string();
        const XMLReader reader(path);
        EXPECT_FALSE(reader.IsValid()) << name;
        EXPECT_EQ(nullptr, reader.GetRootNode()) << name;
        EXPECT_TRUE(log.Contains("XMLReader.cpp:")) << name;
        EXPECT_TRUE(log.Contains("[XMLReader]  Error on opening XML file : " + path)) << name;
    }

    const std::string missing = (folder / "missing.xml").string();
    const XMLReader reader(missing);
    EXPECT_FALSE(reader.IsValid());
    EXPECT_TRUE(log.Contains("[XMLReader]  File not found : " + missing));
}

TEST(XMLReader, MalformedFileThrowsNamingThePath)
{
    TempFolder folder;
    const std::string path = (folder / "bad.xml").string();
    WriteBytes(path, "<rootnode>\n\t<a b=\"1\" c>\n</rootnode>\n");
    try
    {
        const XMLReader reader(path);
        FAIL() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_EQ(0u, std::string(e.what()).find("Failed to parse file: " + path +
                                                 "\nwith message: \"expected =\"\nat location: >"))
            << e.what();
    }
}

TEST(XMLReader, EveryTruncationOfAFileGivesValidReaderOrParseError)
{
    const std::string full = ReadBytes(DataPath("roundtrip.xml"));
    ASSERT_FALSE(full.empty());
    TempFolder folder;
    const std::string path = (folder / "cut.xml").string();
    for (size_t length = 0; length <= full.size(); ++length)
    {
        std::filesystem::remove(path); // a fresh file each time: no flush on truncation
        WriteBytes(path, full.substr(0, length));
        try
        {
            const XMLReader reader(path);
            // Only a cut after the root element's end (or an empty text) parses.
            EXPECT_EQ(reader.IsValid(), length >= full.find("</rootnode>") + 11) << length;
        }
        catch (const CException& e)
        {
            EXPECT_EQ(0u, std::string(e.what()).find("Failed to parse file: " + path + "\nwith message: \""))
                << length;
        }
    }
}

TEST(XMLReader, RandomBytesGiveParseErrorsOnly)
{
    std::mt19937 random(1234);
    std::string alphabet = "<>/?!=\"'&#;x[]-CDATA \n\tab\xC3\xA9";
    alphabet += '\0';
    for (int round = 0; round < 2000; ++round)
    {
        std::string text(1 + random() % 64, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        for (const bool full : {false, true})
        {
            try
            {
                XmlDocument::ParseString(text, full);
            }
            catch (const CException& e)
            {
                EXPECT_EQ(0u, std::string(e.what()).find("Failed to parse file: <string>\nwith message: \""));
            }
        }
    }
}

TEST(XmlDocumentParseString, ModesAndEmptyText)
{
    const std::string text = "<?xml version=\"1.0\"?><!-- c --><rootnode><!-- d --><a/></rootnode>";

    const auto plain = XmlDocument::ParseString(text, false);
    EXPECT_STREQ("rootnode", plain->GetRootNode()->name());
    EXPECT_STREQ("a", plain->GetRootNode()->first_node()->name());

    // Full mode keeps the comment; only a leading declaration is skipped.
    const auto full = XmlDocument::ParseString(text, true);
    EXPECT_EQ(rapidxml::node_comment, full->GetRootNode()->type());
    EXPECT_EQ(rapidxml::node_declaration, full->GetDocument().first_node()->type());
    EXPECT_EQ(rapidxml::node_comment, full->GetRootNode()->next_sibling()->first_node()->type());

    EXPECT_EQ(nullptr, XmlDocument::ParseString(" ", false)->GetRootNode());

    try
    {
        XmlDocument::ParseString("", false);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ("invalid string position", e.what());
    }
}

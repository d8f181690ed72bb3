#include "basictools/stlutils/FileNameCharacters.h"
#include "basictools/stlutils/StringTools.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvanta;

using Pieces = std::vector<std::string>;

TEST(StringTools, SplitAtSeparatorCharactersDropsEmptyPieces)
{
    EXPECT_EQ((Pieces{"a", "b"}), SplitString("a,,b", ",", false));
    EXPECT_EQ((Pieces{"a", "b", "c"}), SplitString(";a, b;c,", ",; ", false));
    EXPECT_EQ((Pieces{"a,b"}), SplitString("a,b", "", false));
    EXPECT_EQ(Pieces{}, SplitString("", ",", false));
    EXPECT_EQ(Pieces{}, SplitString(",,,", ",", false));

    const std::string text = "1..2";
    std::vector<std::string_view> views = {"stale"};
    SplitStringToViews(text, ".", views);
    ASSERT_EQ(2u, views.size());
    EXPECT_EQ("1", views[0]);
    EXPECT_EQ(text.data() + 3, views[1].data());
}

TEST(StringTools, SplitAtWholeSeparatorKeepsEmptyPieces)
{
    EXPECT_EQ((Pieces{"a", "", "b"}), SplitString("a,,b", ",", true));
    EXPECT_EQ((Pieces{"a"}), SplitString(",a", ",", true));
    EXPECT_EQ((Pieces{"a", ""}), SplitString("a,", ",", true));
    EXPECT_EQ((Pieces{""}), SplitString("", ",", true));
    EXPECT_EQ((Pieces{"", "a"}), SplitString(",,a", ",", true));
    EXPECT_EQ((Pieces{"a", "b,c"}), SplitString("a::b,c", "::", true));
    EXPECT_EQ((Pieces{"abc"}), SplitString("abc", "", true));
}

TEST(StringTools, JoinPutsSeparatorBetweenItems)
{
    const std::vector<std::string> items = {"a", "b", "c"};
    EXPECT_EQ("a, b, c", stlutils::join(", ", items.begin(), items.end()));
    EXPECT_EQ("a", stlutils::join(", ", items.begin(), items.begin() + 1));
    EXPECT_EQ("", stlutils::join(", ", items.begin(), items.begin()));
    EXPECT_EQ("x-y", stlutils::join("-", std::list<std::string>{"x", "y"}));
    EXPECT_EQ("", stlutils::join("-", std::set<std::string>{}));

    try
    {
        stlutils::join(", ", items.end(), items.begin());
        FAIL() << "no error";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ("stlutils::join : end must be reachable from begin", e.what());
    }
}

TEST(StringTools, ReplaceAllGoesOnAfterEachReplacement)
{
    std::string text = "aaa";
    EXPECT_TRUE(ReplaceAll(text, "a", "aa"));
    EXPECT_EQ("aaaaaa", text);

    text = "say \"hi\"";
    EXPECT_EQ("say \"\"hi\"\"", ReplaceAllCopy(text, "\"", "\"\""));
    EXPECT_EQ("say \"hi\"", text);

    EXPECT_FALSE(ReplaceAll(text, "zz", "y"));
    EXPECT_FALSE(ReplaceAll(text, "", "y"));
    EXPECT_EQ("say \"hi\"", text);
    EXPECT_EQ("ab", ReplaceAllCopy("aXbX", "X", ""));
}

TEST(StringTools, ReplaceNamesByNumbersSkipsExcludedNames)
{
    const std::map<std::string, int32_t> names = {{"Cutoff", 12}, {"Gain", -3}, {"Mix", 2147483647}};
    EXPECT_EQ("12 + Gain * 2147483647 + 12",
              ReplaceNamesByNumbers("Cutoff + Gain * Mix + Cutoff", names, std::vector<std::string>{"Gain"}));
    EXPECT_EQ("-3", ReplaceNamesByNumbers("Gain", names, {}));
}

TEST(StringTools, HexToBytesReadsPairs)
{
    EXPECT_EQ("AB", HexToBytes("4142"));
    EXPECT_EQ("", HexToBytes("414"));
    EXPECT_EQ("", HexToBytes(""));
    EXPECT_EQ(std::string("\xff\x0a", 2), HexToBytes("fF0A"));
    // A pair stops reading at its first non-hexadecimal character.
    EXPECT_EQ(std::string("\x00\x04\x00", 3), HexToBytes("g44x-1"));
}

TEST(StringTools, RandomHexIdFillsOnlyPlaceholders)
{
    const std::string id = MakeRandomHexId("%%%%-%%%%-%%%%-%%%%");
    ASSERT_EQ(19u, id.size());
    for (size_t i = 0; i < id.size(); ++i)
    {
        if (i % 5 == 4)
            EXPECT_EQ('-', id[i]);
        else
            EXPECT_NE(std::string_view("0123456789abcdef").find(id[i]), std::string_view::npos) << id;
    }
    EXPECT_EQ("plain", MakeRandomHexId("plain"));

    // 64 random digits are all equal with probability 16^-63.
    const std::string longId = MakeRandomHexId(std::string(64, '%'));
    EXPECT_NE(std::string(64, longId[0]), longId);
}

TEST(StringTools, IsNumberAcceptsOnlyAWholeFloat)
{
    const struct
    {
        const char* mText;
        bool mIsNumber;
    } cases[] = {
        {"1", true},      {"-2.5", true},  {"+3", true},    {".5", true},    {"1e3", true},   {"1.5E-2", true},
        {"", false},      {" 1", false},   {"1 ", false},   {"1a", false},   {"abc", false},  {"-", false},
        {"1e50", false},  {"-1e50", false}, {"1,5", false}, {"3.4e38", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mIsNumber, IsNumber(c.mText)) << '"' << c.mText << '"';
}

TEST(StringTools, FileNameCharacterSetsAreDisjoint)
{
    EXPECT_EQ(74u, kFileNameAllowedCharacters.size());
    EXPECT_EQ(13u, kFileNameForbiddenCharacters.size());
    EXPECT_EQ(std::string_view::npos, kFileNameAllowedCharacters.find_first_of(kFileNameForbiddenCharacters));
}

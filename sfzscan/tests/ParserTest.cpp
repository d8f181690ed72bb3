#include "Parser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using Events = std::vector<std::string>;
using sfztest::parseText;

struct TextCase
{
    const char* what;
    std::string text;
    Events events;
};

TEST(Parser, ReportsTextAsTheSyntaxReadsIt)
{
    const TextCase cases[] = {
        { "header and three opcodes", "<region> sample=a.wav lokey=60\thikey=62",
          { "<region>", "sample=a.wav", "lokey=60", "hikey=62", "block region{sample=a.wav,lokey=60,hikey=62}" } },
        { "blank inside a value", "<region>sample=my file.wav",
          { "<region>", "sample=my file.wav", "block region{sample=my file.wav}" } },
        { "blanks after the equals sign stay", "<region>sample=  a b.wav  key=1\n",
          { "<region>", "sample=  a b.wav", "key=1", "block region{sample=a b.wav,key=1}" } },
        { "equals sign and quotes in a value", "<region>a=b=c d=\"e f\"",
          { "<region>", "a=b=c", "d=\"e f\"", "block region{a=b=c,d=\"e f\"}" } },
        { "value before a define on the same line", "<region>key=60 #define $X 5\nv=$X",
          { "<region>", "key=60", "v=5", "block region{key=60,v=5}" } },
        { "value before a word that is no directive", "<region>key=60 #definex #1",
          { "<region>", "key=60 #definex #1", "block region{key=60 #definex #1}" } },
        { "value before a line comment", "<region>key=60 // note\nv=1",
          { "<region>", "key=60", "v=1", "block region{key=60,v=1}" } },
        { "value before a block comment", "<region>key=60/* a\nb */v=1 / 2",
          { "<region>", "key=60", "v=1 / 2", "block region{key=60,v=1 / 2}" } },
        { "value directly before a header", "<region>key=60<group>x=1",
          { "<region>", "key=60", "block region{key=60}", "<group>", "x=1", "block group{x=1}" } },
        { "value before a blank and a header", "<region>key=a <group>",
          { "<region>", "key=a", "block region{key=a}", "<group>", "block group{}" } },
        { "a name with a dollar sign is no boundary", "#define $N lokey\n<region>a=1 $N=2 b$N=3",
          { "<region>", "a=1 lokey=2", "blokey=3", "block region{a=1 lokey=2,blokey=3}" } },
        { "word without equals sign stays in the value", "<region>a=1 two three=3",
          { "<region>", "a=1 two", "three=3", "block region{a=1 two,three=3}" } },
        { "shortest defined name wins",
          "#define $A 10\n<region>a=$A b=$AB\n#define $AB 20\nc=$AB",
          { "<region>", "a=10", "b=10B", "c=10B", "block region{a=10,b=10B,c=10B}" } },
        { "a value is expanded where it is used", "#define $X $Y\n#define $Y 5\n<region>a=$X",
          { "<region>", "a=5", "block region{a=5}" } },
        { "dollar sign without a name and undefined variable", "<region>a=$ b=x$MISSING.wav",
          { "<region>", "warning: Expected variable name after $.", "a=", "warning: The variable `MISSING` is not defined.",
            "b=x.wav", "block region{a=,b=x.wav}" } },
        { "opcode before any header", "a=1\n<region>b=2",
          { "warning: The opcode is not under any header.", "a=1", "<region>", "b=2", "block region{b=2}" } },
        { "empty header keeps the current one", "<region>\n<>\nx=1",
          { "<region>", "error: The header name `` is not a valid identifier.", "x=1", "block region{x=1}" } },
        { "header name with a blank", "<region>a=1\n<my group> y=2\nx=1",
          { "<region>", "a=1", "error: The header name `my group` is not a valid identifier.", "x=1",
            "block region{a=1,x=1}" } },
        { "header without closing bracket", "<region\nx=1",
          { "error: Expected `>` at end of header.", "warning: The opcode is not under any header.", "x=1" } },
        { "blank before the equals sign", "<region>cut off=1 a=2\nx=2",
          { "<region>", "error: Expected `=` after opcode name.", "x=2", "block region{x=2}" } },
        { "no opcode name", "<region>=1 a=2\n/ b=3\nx=2",
          { "<region>", "error: Expected opcode name.", "error: Expected opcode name.", "x=2", "block region{x=2}" } },
        { "expanded name is no identifier", "#define $D a.b\n<region>$D=1\n$U=2\nx=3",
          { "<region>", "error: The opcode name `a.b` is not a valid identifier.",
            "warning: The variable `U` is not defined.", "error: The opcode name `` is not a valid identifier.", "x=3",
            "block region{x=3}" } },
        { "define value ends at its first blank", "#define $S piano c4.wav\n#define $A 10 key=x\n<region>s=$S",
          { "error: Expected `=` after opcode name.", "warning: The opcode is not under any header.", "key=x", "<region>",
            "s=piano", "block region{s=piano}" } },
        { "define errors", "#define\n#define $\n#define A 1\n#define $B\n<region>b=[$B]",
          { "error: Expected $identifier after #define.", "error: Expected $identifier after #define.",
            "error: Expected $identifier after #define.", "<region>", "b=[]", "block region{b=[]}" } },
        { "include without quotes", "#include a.sfz\n#include \"a.sfz\n#include",
          { "error: Expected \"file.sfz\" after #include.", "error: Expected \"file.sfz\" after #include.",
            "error: Expected \"file.sfz\" after #include." } },
        { "unrecognized directives", "#pragma once\n# define\n#Define $A 1",
          { "error: Unrecognized directive `pragma`", "error: Unrecognized directive ``",
            "error: Unrecognized directive `Define`" } },
        { "unterminated block comment", "<region>a=1 /* never closed\nb=2",
          { "<region>", "a=1", "error: Unterminated block comment.", "block region{a=1}" } },
        { "comments between elements", "// top\n/* b\nc */<region>//x\n/**/a=1//y\r// z",
          { "<region>", "a=1", "block region{a=1}" } },
        { "base64 data runs to the next header or directive",
          "<region>base64data=ab\ncd // x\n<group>base64data= $Q \n#define $Q 1",
          { "<region>", "base64data=ab\ncd // x\n", "block region{base64data=ab\ncd // x}", "<group>",
            "base64data= $Q \n", "block group{base64data=$Q}" } },
        { "byte-order mark loses the first line", "\xEF\xBB\xBF<region>a=1\nb=2",
          { "error: Expected opcode name.", "warning: The opcode is not under any header.", "b=2" } },
        { "lone carriage returns end values", "<region>a=1\rb=2 \r",
          { "<region>", "a=1", "b=2", "block region{a=1,b=2}" } },
        { "bytes above 127 are ordinary value bytes", "<region>sample=\xC3\xA9t\xC3\xA9 \xFF.wav",
          { "<region>", "sample=\xC3\xA9t\xC3\xA9 \xFF.wav", "block region{sample=\xC3\xA9t\xC3\xA9 \xFF.wav}" } },
        { "opcodes without a header never form a block", "a=1 b=2",
          { "warning: The opcode is not under any header.", "a=1", "warning: The opcode is not under any header.",
            "b=2" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseText(c.text), c.events) << c.what;
}

TEST(Parser, ReportsExactRangesAcrossCrLfAndPutBack)
{
    sfztest::TempFolder folder;
    const auto file = folder.write("ranges.sfz",
                                   "// c\r\n"
                                   "<region> sample=a b.wav  lokey=60\r\n"
                                   "  x=$U<group>\r\n"
                                   "bad line\r\n"
                                   "<a\r\n");
    sfz::Parser parser;
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(file);
    const Events expected = {
        "begin",
        "<region>",
        "sample=a b.wav",
        "lokey=60",
        "warning: The variable `U` is not defined.",
        "x=",
        "block region{sample=a b.wav,lokey=60,x=}",
        "<group>",
        "error: Expected `=` after opcode name.",
        "error: Expected `>` at end of header.",
        "block group{}",
        "end",
    };
    const Events ranges = {
        "", "1:0-1:8", "1:9-1:15 1:16-1:23", "1:25-1:30 1:31-1:33", "2:4-2:6", "2:2-2:3 2:4-2:6", "", "2:6-2:13",
        "3:0-3:3", "4:0-4:2", "", "",
    };
    EXPECT_EQ(listener.events, expected);
    EXPECT_EQ(listener.ranges, ranges);
}

TEST(Parser, ErrorRangesFollowTheirRules)
{
    sfztest::TempFolder folder;
    const auto file = folder.write("errors.sfz", "#include \"missing.sfz\" \n  =1\n#bad x\n/* open");
    sfz::Parser parser;
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(file);
    ASSERT_EQ(listener.events.size(), 6u);
    EXPECT_EQ(listener.ranges[1], "0:0-0:22");
    EXPECT_EQ(listener.ranges[2], "1:2-1:2");
    EXPECT_EQ(listener.ranges[3], "2:0-2:4");
    EXPECT_EQ(listener.ranges[4], "3:0-3:7");

    sfztest::RecordingListener missing;
    parser.setListener(&missing);
    parser.parseFile(folder.path() / "nothing.sfz");
    ASSERT_EQ(missing.events.size(), 3u);
    EXPECT_EQ(missing.events[1], "error: Cannot open file for reading: " + (folder.path() / "nothing.sfz").string());
    EXPECT_EQ(missing.ranges[1], "0:0-0:0");
    EXPECT_EQ(parser.errorCount(), 1u);
    EXPECT_TRUE(parser.includedFiles().empty());
}

TEST(Parser, IncludesResolveAgainstTheTopLevelFolderAndKeepTheParseState)
{
    sfztest::TempFolder folder;
    folder.write("sub/defs.sfz", "#define $V 7\n<global>g=1\n#include \"sub\\inner.sfz\"\ntail=1");
    folder.write("sub/inner.sfz", "i=$V // end");
    const auto top = folder.write("top.sfz", "<control>c=1\n#include \"sub/defs.sfz\" after=$V\n<region>r=1");
    sfz::Parser parser;
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(top);
    const Events expected = {
        "begin",   "<control>", "c=1", "block control{c=1}", "<global>", "g=1", "i=7", "tail=1", "after=7",
        "block global{g=1,i=7,tail=1,after=7}", "<region>", "r=1", "block region{r=1}", "end",
    };
    EXPECT_EQ(listener.events, expected);
    EXPECT_EQ(parser.originalDirectory(), folder.path());
    std::vector<std::string> files(parser.includedFiles().begin(), parser.includedFiles().end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { (folder.path() / "sub/defs.sfz").string(),
                                                  (folder.path() / "sub/inner.sfz").string(), top.string() }));
    ASSERT_EQ(parser.definitions().size(), 1u);
    EXPECT_EQ(parser.definitions().at("V"), "7");
}

TEST(Parser, MissingAndUnreadableIncludesAreSkipped)
{
    sfztest::TempFolder folder;
    const auto fifo = folder.path() / "fifo.sfz";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.write("sub/x.sfz", "");
    const auto top = folder.write("top.sfz", "#include \"missing.sfz\"\n#include \"fifo.sfz\"\n"
                                             "#include \"/dev/null\"\n#include \"sub\"\n<region>a=1");
    sfz::Parser parser;
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(top);
    const std::string prefix = "error: Cannot open file for reading: ";
    const Events expected = {
        "begin",
        prefix + (folder.path() / "missing.sfz").string(),
        prefix + fifo.string(),
        prefix + "/dev/null",
        prefix + (folder.path() / "sub").string(),
        "<region>",
        "a=1",
        "block region{a=1}",
        "end",
    };
    EXPECT_EQ(listener.events, expected);
    EXPECT_EQ(parser.errorCount(), 4u);
    EXPECT_EQ(parser.includedFiles().size(), 1u);
}

TEST(Parser, SelfIncludeStopsAtTheDepthLimit)
{
    sfztest::TempFolder folder;
    const auto file = folder.write("self.sfz", "<region>a=1\n#include \"self.sfz\"\n");
    sfz::Parser parser;
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(file);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "a=1"), 32);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "error: Exceeded maximum include depth (32)"), 1);
    EXPECT_EQ(parser.errorCount(), 1u);
    EXPECT_EQ(parser.includedFiles().size(), 1u);
}

TEST(Parser, RepeatedNestedIncludesAreBoundedInTotal)
{
    sfztest::TempFolder folder;
    const auto file = folder.write("fan.sfz", "#include \"fan.sfz\"\n#include \"fan.sfz\"\n");
    sfz::Parser parser;
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile(file);
    const auto limitErrors = std::count(listener.events.begin(), listener.events.end(),
                                        "error: Exceeded maximum number of included files (8192)");
    EXPECT_GT(limitErrors, 0);
    EXPECT_EQ(listener.events.back(), "end");
    EXPECT_EQ(parser.errorCount(), listener.events.size() - 2);
}

TEST(Parser, DefinitionCyclesAndDoublingAreBounded)
{
    const Events cycle = parseText("#define $L $M\n#define $M $L\n<region>a=$L b=$Lx");
    EXPECT_EQ(cycle, (Events { "<region>", "warning: Exceeded maximum variable expansion passes (64)", "a=$L",
                               "warning: Exceeded maximum variable expansion passes (64)", "b=$Lx",
                               "block region{a=$L,b=$Lx}" }));

    // Names from La to Lu: none is a prefix of another.
    const auto name = [](int i) { return std::string("L") + static_cast<char>('a' + i); };
    std::string doubling = "#define $La abcdefgh\n";
    for (int i = 1; i <= 20; ++i)
        doubling += "#define $" + name(i) + " $" + name(i - 1) + "$" + name(i - 1) + "\n";
    doubling += "<region>a=$Lu\nb=$Lm";
    sfz::Parser parser;
    const Events events = parseText(doubling, &parser);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1], "warning: Exceeded maximum variable expansion size (65536)");
    EXPECT_LE(events[2].size(), 2 + 4 + sfz::Parser::kMaxExpansionGrowth);
    std::string thirtyTwoKilobytes;
    for (int i = 0; i < (1 << 12); ++i)
        thirtyTwoKilobytes += "abcdefgh";
    EXPECT_EQ(events[3], "b=" + thirtyTwoKilobytes);
    EXPECT_EQ(parser.warningCount(), 1u);
}

TEST(Parser, ExpansionWorkOfAWholeParseIsBounded)
{
    // Every use of a doubling definition costs up to the growth limit; enough
    // uses run into the budget of the parse instead of running for hours.
    const auto name = [](int i) { return std::string("L") + static_cast<char>('a' + i); };
    std::string text = "#define $La abcdefgh\n";
    for (int i = 1; i <= 15; ++i)
        text += "#define $" + name(i) + " $" + name(i - 1) + "$" + name(i - 1) + "\n";
    text += "<region>\n";
    for (int i = 0; i < 1000; ++i)
        text += "a=$Lp\n";
    const Events events = parseText(text);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().rfind("block region{", 0), 0u);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("a=", 0) == 0; }),
              1000);
    const auto budgetWarnings = std::count(events.begin(), events.end(),
                                           "warning: Exceeded maximum total variable expansion size (268435456)");
    EXPECT_GT(budgetWarnings, 0);
    EXPECT_LT(budgetWarnings, 1000);
}

TEST(Parser, SecondParseOfARelativePathResolvesAgainstTheFirstFilesFolder)
{
    sfztest::TempFolder folder;
    const auto first = folder.write("a/first.sfz", "<region>a=1");
    folder.write("a/second.sfz", "<group>b=2\n#define $X 1");
    sfz::Parser parser;
    parser.parseFile(first);
    EXPECT_EQ(parser.originalDirectory(), folder.path() / "a");
    sfztest::RecordingListener listener;
    parser.setListener(&listener);
    parser.parseFile("second.sfz");
    EXPECT_EQ(listener.events, (Events { "begin", "<group>", "b=2", "block group{b=2}", "end" }));
    EXPECT_EQ(parser.originalDirectory(), folder.path() / "a");
    EXPECT_EQ(parser.includedFiles().size(), 1u);
    EXPECT_TRUE(parser.includedFiles().contains((folder.path() / "a/second.sfz").string()));
    EXPECT_EQ(parser.definitions().size(), 1u);

    parser.clear();
    EXPECT_TRUE(parser.includedFiles().empty());
    EXPECT_TRUE(parser.definitions().empty());
    EXPECT_EQ(parser.errorCount(), 0u);
    EXPECT_EQ(parser.originalDirectory(), folder.path() / "a");
}

TEST(Parser, FullBlocksCanBeLeftOut)
{
    sfz::Parser parser;
    parser.setCollectFullBlocks(false);
    EXPECT_EQ(parseText("<region>a=1\n<group>b=2", &parser), (Events { "<region>", "a=1", "<group>", "b=2" }));
}

TEST(Parser, CountsMatchTheEventsWithoutAListener)
{
    const std::string text = "a=$U\n<>\n#x\n<region>b=$";
    sfz::Parser parser;
    const Events events = parseText(text, &parser);
    EXPECT_EQ(parser.errorCount(), static_cast<uint64_t>(std::count_if(events.begin(), events.end(), [](const std::string& e) {
                  return e.rfind("error: ", 0) == 0;
              })));
    EXPECT_EQ(parser.warningCount(), 3u);

    sfztest::TempFolder folder;
    sfz::Parser silent;
    silent.parseFile(folder.write("t.sfz", text));
    EXPECT_EQ(silent.errorCount(), parser.errorCount());
    EXPECT_EQ(silent.warningCount(), parser.warningCount());
}

} // namespace

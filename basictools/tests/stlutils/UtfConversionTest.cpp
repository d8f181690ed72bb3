#include "basictools/stlutils/UtfConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Orvanta;

TEST(UtfConversion, RoundTripsAcrossEncodingLengths)
{
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9\xF4\x8F\xBF\xBF";
    const std::u16string utf16 = u"A\u00E9\u20AC\U0001F3B9\U0010FFFF";
    EXPECT_EQ(utf16, Utf8ToWide(utf8));
    EXPECT_EQ(utf8, WideToUtf8(utf16));
    EXPECT_EQ(utf8, WideToUtf8(utf16.c_str()));
    EXPECT_EQ("", WideToUtf8(static_cast<const char16_t*>(nullptr)));
    EXPECT_EQ(u"", Utf8ToWide(""));
}

TEST(UtfConversion, MalformedInputThrowsRangeError)
{
    const char* badUtf8[] = {
        "\x80",             // lone continuation byte
        "\xC3",             // truncated sequence
        "\xE2\x82",         // truncated sequence
        "\xC0\xAF",         // overlong form
        "\xED\xA0\x80",     // encoded surrogate
        "\xF4\x90\x80\x80", // beyond 10FFFF
        "\xFF",
        "a\xC3(",
    };
    for (const char* text : badUtf8)
        EXPECT_THROW(Utf8ToWide(text), std::range_error) << text;

    const std::u16string badUtf16[] = {std::u16string(1, u'\xD800'), std::u16string(1, u'\xDC00'),
                                       std::u16string{u'\xD800', u'a'}};
    for (const std::u16string& text : badUtf16)
        EXPECT_THROW(WideToUtf8(text), std::range_error);
}

TEST(UtfConversion, PathTurnsBackslashesIntoSlashes)
{
    EXPECT_EQ("Presets/Pads/Warm \xC3\xA9t\xC3\xA9.xml",
              WidePathToUtf8Generic(std::filesystem::path("Presets\\Pads/Warm \xC3\xA9t\xC3\xA9.xml")));
    EXPECT_THROW(WidePathToUtf8Generic(std::filesystem::path("bad\xFF")), std::range_error);
}

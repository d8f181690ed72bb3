#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <string>

TEST(CException, WhatHoldsMessageFileAndLine)
{
    const Orvanta::CException e("Potard Mapping not found.", "src/Mapping.cpp", 42);
    EXPECT_STREQ("Potard Mapping not found.(src/Mapping.cpp:42)", e.what());
}

TEST(CException, ThrowMacroNamesThrowingFileAndLine)
{
    int line = 0;
    try
    {
        line = __LINE__ + 1;
        ORV_THROW(std::string("Bad expression"));
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::string("Bad expression(") + __FILE__ + ":" + std::to_string(line) + ")", e.what());
    }
    EXPECT_NE(0, line);
}

TEST(CException, NullFileGivesEmptyPlace)
{
    const Orvanta::CException e("m", nullptr, -1);
    EXPECT_STREQ("m(:-1)", e.what());
}

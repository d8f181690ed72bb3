#include "basictools/CException.h"

#include <gtest/gtest.h>

TEST(CException, WhatHoldsMessageFileAndLine)
{
    const Orvanta::CException e("Potard Mapping not found.", "src/Mapping.cpp", 42);
    EXPECT_STREQ("Potard Mapping not found.(src/Mapping.cpp:42)", e.what());
}

#include "platform/ipp/IppMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(IppMemory, AllocatesAlignedBlocksAndNothingForEmptyRequests)
{
    for (int len : {1, 3, 64, 32772})
    {
        Ipp32f* floats = ippsMalloc_32f(len);
        Ipp8u* bytes = ippsMalloc_8u(len);
        ASSERT_NE(floats, nullptr);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(floats) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 64, 0u);
        EXPECT_EQ(ippsZero_32f(floats, len), ippStsNoErr);
        EXPECT_EQ(floats[len - 1], 0.0f);
        ippsFree(floats);
        ippsFree(bytes);
    }
    EXPECT_EQ(ippsMalloc_32f(0), nullptr);
    EXPECT_EQ(ippsMalloc_8u(-5), nullptr);
    ippsFree(nullptr);
}

TEST(IppMemory, ZeroAndCopyFillExactlyTheirRange)
{
    std::vector<float> data = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ippsZero_32f(data.data() + 1, 2), ippStsNoErr);
    EXPECT_EQ(data, (std::vector<float>{1, 0, 0, 4, 5, 6}));
    EXPECT_EQ(ippsCopy_32f(data.data() + 3, data.data(), 3), ippStsNoErr);
    EXPECT_EQ(data, (std::vector<float>{4, 5, 6, 4, 5, 6}));
    EXPECT_EQ(ippsCopy_32f(data.data(), data.data() + 1, 4), ippStsNoErr) << "overlapping ranges";
    EXPECT_EQ(data, (std::vector<float>{4, 4, 5, 6, 4, 6}));

    EXPECT_EQ(ippsZero_32f(nullptr, 2), ippStsNullPtrErr);
    EXPECT_EQ(ippsZero_32f(data.data(), 0), ippStsSizeErr);
    EXPECT_EQ(ippsCopy_32f(nullptr, data.data(), 2), ippStsNullPtrErr);
    EXPECT_EQ(ippsCopy_32f(data.data(), data.data(), -1), ippStsSizeErr);
}

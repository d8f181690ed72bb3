#include "stlutils/stack_function.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using Orvanta::stlutils::stack_function;

TEST(StackFunction, StoresCallablesInlineAndCopiesOrMovesThem)
{
    int calls = 0;
    float received = 0.0f;
    std::array<char, 40> payload{};
    payload[0] = 3;
    ProcessorTest::AllocationCounter allocations;
    stack_function<void(float)> function = [&calls, &received, payload](float value) {
        calls += payload[0];
        received = value;
    };
    stack_function<void(float)> copy = function;
    stack_function<void(float)> moved = std::move(function);
    copy(0.5f);
    moved(2.0f);
    EXPECT_EQ(0u, allocations.Count());
    EXPECT_EQ(6, calls);
    EXPECT_EQ(2.0f, received);
    EXPECT_TRUE(static_cast<bool>(copy));
}

TEST(StackFunction, DestroysItsCallableOnResetAndEmptyOneDoesNothing)
{
    auto owned = std::make_shared<int>(1);
    stack_function<void(bool)> function = [owned](bool) {};
    EXPECT_EQ(2, owned.use_count());
    {
        stack_function<void(bool)> copy = function;
        EXPECT_EQ(3, owned.use_count());
    }
    EXPECT_EQ(2, owned.use_count());
    function.reset();
    EXPECT_EQ(1, owned.use_count());
    EXPECT_TRUE(function.empty());
    function(true);

    stack_function<void(bool)> assigned;
    assigned = stack_function<void(bool)>([owned](bool) {});
    EXPECT_EQ(2, owned.use_count());
    assigned = stack_function<void(bool)>();
    EXPECT_EQ(1, owned.use_count());
}

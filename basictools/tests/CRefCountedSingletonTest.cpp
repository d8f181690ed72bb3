#include "basictools/CRefCountedSingleton.h"

#include <gtest/gtest.h>

namespace
{

class Counted : public CRefCountedSingleton<Counted>, public CSingleton<Counted>
{
public:
    static inline int sAlive = 0;
    static inline int sCreated = 0;
    ~Counted() override { --sAlive; }

private:
    friend class CSingleton<Counted>;
    Counted()
    {
        ++sAlive;
        ++sCreated;
    }
};

TEST(CRefCountedSingleton, FirstHandleCreatesAndLastHandleDeletes)
{
    using Ref = CRefCountedSingleton<Counted>::Ref;
    {
        Ref first;
        EXPECT_EQ(1, Counted::sAlive);
        {
            Ref second;
            EXPECT_EQ(first.Get(), second.Get());
            EXPECT_EQ(1, Counted::sCreated);
        }
        EXPECT_EQ(1, Counted::sAlive);
    }
    EXPECT_EQ(0, Counted::sAlive);

    Ref again;
    EXPECT_EQ(1, Counted::sAlive);
    EXPECT_EQ(2, Counted::sCreated);
}

} // namespace

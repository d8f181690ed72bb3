#include "basictools/CTiming.h"

#include "basictools/LogStatements.h"

#include <chrono>

namespace Orvanta
{

namespace
{

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CTiming::CTiming(std::string label, int32_t level, std::string category)
    : mLabel(std::move(label)), mCategory(std::move(category)), mLevel(level), mStart(SteadyNanoseconds())
{
}

CTiming::~CTiming()
{
    const int64_t elapsed = GetElapsed();
    ORV_LOG(mCategory, mLevel, mLabel, " : ", elapsed, " ", GetUnit());
}

int64_t CTiming::GetElapsed()
{
    if (mStop == 0)
        mStop = SteadyNanoseconds();
    return (mStop - mStart) / (mMilliseconds ? 1000000 : 1000);
}

std::string CTiming::GetUnit() const
{
    return mMilliseconds ? "ms" : "micros";
}

} // namespace Orvanta

#pragma once
// Scoped timer: logs its label and the elapsed time when it goes out of scope.

#include <cstdint>
#include <string>

namespace Orvanta
{

class CTiming
{
public:
    CTiming(std::string label, int32_t level, std::string category);
    virtual ~CTiming();

    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Whole milliseconds (or microseconds) since construction; the first call
    // fixes the stop time.
    int64_t GetElapsed();
    virtual std::string GetUnit() const;

protected:
    std::string mLabel;
    std::string mCategory;
    int32_t mLevel;
    bool mMilliseconds = true;
    // Nanoseconds of the steady clock.
    int64_t mStart;
    int64_t mStop = 0;
};

} // namespace Orvanta

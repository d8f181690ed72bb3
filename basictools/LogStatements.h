#pragma once
// Logging statements: each asks the logger first and formats nothing when
// its category and level are off.

#include "CLog.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace Orvanta::LogDetail
{

// Text after the last slash or backslash.
constexpr const char* ShortFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Text after the last colon of a qualified function name.
constexpr const char* ShortFunctionName(const char* function)
{
    const char* name = function;
    for (const char* p = function; *p; ++p)
        if (*p == ':')
            name = p + 1;
    return name;
}

// One variable of a dump: its source text and its value.
template <typename T>
struct Variable
{
    const char* mExpression;
    const T& mValue;
};

template <typename T>
inline void StreamPart(std::ostringstream& stream, const T& part)
{
    stream << part;
}

inline void StreamPart(std::ostringstream& stream, bool part)
{
    stream << (part ? 1 : 0);
}

inline void StreamPart(std::ostringstream& stream, std::string_view part)
{
    stream << part;
}

inline void StreamPart(std::ostringstream& stream, const char* part)
{
    stream << (part ? part : "");
}

template <typename T>
inline void StreamPart(std::ostringstream& stream, const Variable<T>& variable)
{
    stream << "\n[LOG] ## " << variable.mExpression << " = ";
    StreamPart(stream, variable.mValue);
}

template <typename... Parts>
inline std::string Compose(const Parts&... parts)
{
    std::ostringstream stream;
    (StreamPart(stream, parts), ...);
    return stream.str();
}

template <typename... Parts>
inline void Log(std::string_view category, int32_t level, const Parts&... parts)
{
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(category, level))
        log->Write(category, level, Compose(parts...));
}

template <typename... Parts>
inline void LogWithLocation(std::string_view category, int32_t level, const char* file, int line,
                            const char* function, const Parts&... parts)
{
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(category, level))
        log->Write(category, level,
                   Compose(ShortFileName(file), ":", line, " [", ShortFunctionName(function), "] ", parts...));
}

inline void Trace(std::string_view category, int32_t level, const char* prefix, const char* file, int line,
                  const char* function)
{
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(category, level))
        log->Write(category, level,
                   Compose(prefix, ShortFileName(file), ":", line, " [", ShortFunctionName(function), "] "));
}

template <typename... Parts>
inline void LogConditionFailure(const char* condition, int line, const char* file, std::string_view category,
                                const Parts&... parts)
{
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(category, CLog::kError))
        log->Write(category, CLog::kError,
                   Compose("Condition failed  => ", condition, "\n", "in file : ", ShortFileName(file), ":", line,
                           "\n", parts...));
}

template <typename... Parts>
inline void LogAssertFailure(const char* condition, int line, const char* file, const Parts&... parts)
{
    constexpr std::string_view category = "internal";
    if (!condition)
        condition = "";
    CLog* log = CLog::GetInstance();
    if (log->IsEnabled(category, CLog::kError))
        log->Write(category, CLog::kError,
                   Compose("assert fail  => ", condition, "\n", "at file : ", ShortFileName(file), ":", line, "\n",
                           parts...));
    if (log->IsEnabled(category, CLog::kExcept))
        throw std::logic_error(condition);
}

// A caught exception's text held in a string.
template <typename... Parts>
inline void LogAssertFailure(const std::string& condition, int line, const char* file, const Parts&... parts)
{
    LogAssertFailure(condition.c_str(), line, file, parts...);
}

} // namespace Orvanta::LogDetail

// A variable of a dump: ORV_LOG_VARS("gui", CLog::kDebug, "message ", ORV_VAR(x), ORV_VAR(y)).
#define ORV_VAR(expression) (::Orvanta::LogDetail::Variable<decltype(expression)>{#expression, (expression)})

#define ORV_LOG(category, level, ...) ::Orvanta::LogDetail::Log((category), (level) __VA_OPT__(, ) __VA_ARGS__)
#define ORV_LOG_LOC(category, level, ...) \
    ::Orvanta::LogDetail::LogWithLocation((category), (level), __FILE__, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)
#define ORV_TRACE_IN(category, level) \
    ::Orvanta::LogDetail::Trace((category), (level), "In : ", __FILE__, __LINE__, __func__)
#define ORV_TRACE_OUT(category, level) \
    ::Orvanta::LogDetail::Trace((category), (level), "Out : ", __FILE__, __LINE__, __func__)
#define ORV_LOG_VARS(category, level, ...) \
    ::Orvanta::LogDetail::Log((category), (level) __VA_OPT__(, ) __VA_ARGS__)

// A failed check logs at error in the caller's category and evaluates to the condition.
#define ORV_CHECK(condition, category, ...)                                                               \
    ([&]() -> bool {                                                                                      \
        if (condition)                                                                                    \
            return true;                                                                                  \
        ::Orvanta::LogDetail::LogConditionFailure(#condition, __LINE__, __FILE__, (category) __VA_OPT__(, ) \
                                                      __VA_ARGS__);                                       \
        return false;                                                                                     \
    }())

// A failed assertion logs on "internal" and throws std::logic_error when
// "internal" is enabled at "except"; evaluates to the condition otherwise.
#define ORV_ASSERT(condition, ...)                                                                      \
    ([&]() -> bool {                                                                                    \
        if (condition)                                                                                  \
            return true;                                                                                \
        ::Orvanta::LogDetail::LogAssertFailure(#condition, __LINE__, __FILE__ __VA_OPT__(, ) __VA_ARGS__); \
        return false;                                                                                   \
    }())

// Reports a caught exception's text as a failed assertion.
#define ORV_ASSERT_TEXT(text, ...) \
    ::Orvanta::LogDetail::LogAssertFailure((text), __LINE__, __FILE__ __VA_OPT__(, ) __VA_ARGS__)

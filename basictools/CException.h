#pragma once

#include <exception>
#include <string>

namespace Orvanta
{

// The maker's exception: the message followed by "(file:line)".
class CException : public std::exception
{
public:
    CException(const std::string& message, const char* file, int line);
    ~CException() override = default;

    const char* what() const noexcept override { return mWhat.c_str(); }

private:
    std::string mWhat;
};

} // namespace Orvanta

#define ORV_THROW(message) throw ::Orvanta::CException((message), __FILE__, __LINE__)

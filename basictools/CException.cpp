#include "CException.h"

namespace Orvanta
{

CException::CException(const std::string& message, const char* file, int line)
    : mWhat(message + "(" + (file ? file : "") + ":" + std::to_string(line) + ")")
{
}

} // namespace Orvanta

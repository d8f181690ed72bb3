#pragma once
// A failure of the render host, with the message shown to the user.

#include <stdexcept>

namespace Orvanta::RenderHost
{

class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace Orvanta::RenderHost

#pragma once
// Positions in SFZ source files, as reported to parser listeners.

#include <cstdint>
#include <filesystem>
#include <memory>

namespace sfz
{

struct SourceLocation
{
    // Shared with the reader that made it, so it outlives the reader.
    std::shared_ptr<const std::filesystem::path> file;
    uint64_t line = 0;
    uint64_t column = 0;
};

struct SourceRange
{
    SourceLocation start;
    SourceLocation end;
};

} // namespace sfz

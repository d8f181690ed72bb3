#pragma once
// Replaces a file's content all at once: a temporary file in the same folder
// is written completely, then renamed over the target.

#include <string>
#include <string_view>

namespace Orvanta
{

// False when the temporary file cannot be created or written or the rename
// fails; the target then keeps its old content.
bool WriteFileAtomically(const std::string& path, std::string_view content);

} // namespace Orvanta

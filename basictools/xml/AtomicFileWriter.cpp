#include "AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace Orvanta
{

namespace
{

namespace fs = std::filesystem;

std::string RandomSuffix()
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, 35);
    std::string suffix(8, '0');
    for (char& c : suffix)
        c = kDigits[pick(generator)];
    return suffix;
}

// A link is followed so that the link itself stays in place.
fs::path ResolveTarget(const std::string& path)
{
    std::error_code error;
    if (fs::is_symlink(path, error))
    {
        fs::path resolved = fs::weakly_canonical(path, error);
        if (!error)
            return resolved;
    }
    return fs::path(path);
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content)
{
    const fs::path target = ResolveTarget(path);
    if (target.filename().empty())
        return false;
    const fs::path folder = target.parent_path();

    fs::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && !file; ++attempt)
    {
        temporary = folder / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
        // "x": fails rather than reuse an existing file or follow a link.
        file = std::fopen(temporary.c_str(), "wbx");
        if (!file && errno != EEXIST)
            return false;
    }
    if (!file)
        return false;

    bool written = content.empty() || std::fwrite(content.data(), 1, content.size(), file) == content.size();
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;

    std::error_code error;
    if (written)
    {
        const fs::file_status existing = fs::status(target, error);
        if (!error && fs::exists(existing))
            fs::permissions(temporary, existing.permissions(), error);
        error.clear();
        fs::rename(temporary, target, error);
    }
    if (!written || error)
    {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace Orvanta

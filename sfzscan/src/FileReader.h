#pragma once
// Reader over a file on disk; CR LF pairs read as a single LF.

#include "Reader.h"

#include <filesystem>
#include <memory>

namespace sfz
{

class FileReader final : public Reader
{
public:
    // Only regular files are opened; anything else (missing, a folder, a
    // device, a FIFO) leaves the reader in error.
    explicit FileReader(const std::filesystem::path& file);
    ~FileReader() override;

    bool hasError() const { return mError; }

protected:
    int getCharFromSource() override;

private:
    bool refill();

    int mDescriptor = -1;
    bool mError = false;
    bool mAtEnd = false;
    // A CR at the end of one block waits for the first byte of the next.
    bool mPendingCarriageReturn = false;
    std::unique_ptr<unsigned char[]> mBuffer;
    size_t mFilled = 0;
};

} // namespace sfz

#pragma once
// Loaders whose work runs once per process and path, however many plug-in
// instances ask for it; and the first-instance set-up of logging.

#include <string>

namespace Orvanta
{

class MultiThreadLoader
{
public:
    virtual ~MultiThreadLoader() = default;

    // The job: reads the file at mPath. Its status is kept for the path;
    // 0 leaves the path to be read again, 2 means failure.
    virtual int ReadContent(void* argument) = 0;

    // Runs ReadContent for the path once per process and returns its status,
    // or the status kept from the first run.
    int Load(const std::string& path, void* argument);

protected:
    std::string mPath;
};

// Called by each plug-in controller when it is built: the first one of the
// process configures the logger from "log.conf".
void InitLogForFirstInstance();

// Called by each plug-in controller when it is destroyed: the last one
// destroys the logger.
void ReleaseLogForLastInstance();

} // namespace Orvanta

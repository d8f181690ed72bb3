#include "basictools/MultiThreadLoader.h"

#include "basictools/LogStatements.h"
#include "basictools/Resources.h"

#include <exception>
#include <map>
#include <mutex>

namespace Orvanta
{

namespace
{

struct LoadEntry
{
    std::mutex mMutex;
    int mStatus = 0;
};

// Entries are never removed: a path read once stays read.
struct LoadRegistry
{
    std::mutex mMutex;
    std::map<std::string, LoadEntry> mEntries;
};

LoadRegistry& Registry()
{
    static LoadRegistry registry;
    return registry;
}

struct LiveInstances
{
    std::mutex mMutex;
    int mCount = 0;
};

LiveInstances& Instances()
{
    static LiveInstances instances;
    return instances;
}

} // namespace

int MultiThreadLoader::Load(const std::string& path, void* argument)
{
    LoadRegistry& registry = Registry();
    std::unique_lock<std::mutex> registryLock(registry.mMutex);
    LoadEntry& entry = registry.mEntries[path];
    std::lock_guard<std::mutex> entryLock(entry.mMutex);
    registryLock.unlock();

    if (entry.mStatus == 0)
    {
        mPath = path;
        try
        {
            entry.mStatus = ReadContent(argument);
        }
        catch (const std::exception& exception)
        {
            ORV_LOG("description", CLog::kError, "[XML] Error on parse file ", path, " : ", exception.what());
            entry.mStatus = 2;
        }
        catch (...)
        {
            ORV_LOG("description", CLog::kError, "[XML] Error on parse file ", path);
            entry.mStatus = 2;
        }
    }
    return entry.mStatus;
}

void InitLogForFirstInstance()
{
    LiveInstances& instances = Instances();
    std::lock_guard<std::mutex> lock(instances.mMutex);
    if (instances.mCount == 0)
    {
        std::string configurationPath;
        if (Resources::GetInstance()->FindFullPath("log.conf", configurationPath, false))
        {
            CLog* log = CLog::GetInstance();
            std::lock_guard<std::mutex> logLock(log->GetLock());
            log->InitLog(configurationPath, "", true);
        }
    }
    ++instances.mCount;
}

void ReleaseLogForLastInstance()
{
    LiveInstances& instances = Instances();
    std::lock_guard<std::mutex> lock(instances.mMutex);
    if (instances.mCount == 0)
        return;
    if (--instances.mCount == 0)
        CLog::DestroyInstance();
}

} // namespace Orvanta

#include "LogTestSupport.h"

#include "basictools/CLog.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iostream>
#include <string>

namespace
{

// One probe library loaded the way the host loads a plug-in.
class Probe
{
public:
    explicit Probe(const char* path) : mPath(path), mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Probe() { Unload(); }

    bool Loaded() const { return mHandle != nullptr; }

    void Unload()
    {
        if (mHandle)
            dlclose(mHandle);
        mHandle = nullptr;
    }

    bool StillMapped() const
    {
        void* handle = dlopen(mPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    void* Logger() const { return Function<void* (*)()>("ProbeLoggerInstance")(); }
    void InitLog(const std::string& path) const { Function<void (*)(const char*)>("ProbeInitLog")(path.c_str()); }
    bool IsEnabled(const char* category, int level) const
    {
        return Function<bool (*)(const char*, int)>("ProbeIsEnabled")(category, level);
    }
    void Log(const char* category, int level, const char* text) const
    {
        Function<void (*)(const char*, int, const char*)>("ProbeLog")(category, level, text);
    }

private:
    template <typename F>
    F Function(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(mHandle, name));
    }

    std::string mPath;
    void* mHandle;
};

class SingletonPerLibrary : public LogTest::LoggerTest
{
};

TEST_F(SingletonPerLibrary, EachLibraryKeepsItsOwnLogger)
{
    Probe a(LOGGER_PROBE_A);
    Probe b(LOGGER_PROBE_B);
    ASSERT_TRUE(a.Loaded()) << dlerror();
    ASSERT_TRUE(b.Loaded()) << dlerror();

    EXPECT_NE(a.Logger(), b.Logger());
    EXPECT_NE(a.Logger(), static_cast<void*>(CLog::GetInstance()));
    EXPECT_EQ(a.Logger(), a.Logger());

    a.InitLog(WriteFile("a.conf", "LogInRelease 1\nLogOutputColors 0\n"));
    TakeCaptured();
    EXPECT_TRUE(a.IsEnabled("gui", CLog::kWarning));
    EXPECT_FALSE(b.IsEnabled("gui", CLog::kAssert));
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("gui", CLog::kAssert));

    a.Log("gui", CLog::kError, "from a");
    b.Log("gui", CLog::kError, "from b");
    const std::string written = TakeCaptured();
    EXPECT_NE(std::string::npos, written.find("| from a\n")) << written;
    EXPECT_EQ(std::string::npos, written.find("from b")) << written;
}

TEST_F(SingletonPerLibrary, UnloadingDeletesLoggerAndGivesConsoleBack)
{
    Probe a(LOGGER_PROBE_A);
    ASSERT_TRUE(a.Loaded()) << dlerror();
    const std::string path = (mRoot / "a.log").string();
    a.InitLog(WriteFile("a.conf", "OutputFile " + path + "\nExtendedFilename 0\n"));
    a.Log("gui", CLog::kError, "into the file");
    TakeCaptured();

    a.Unload();
    EXPECT_FALSE(a.StillMapped());
    std::cout << "back" << std::flush;
    EXPECT_EQ("back", TakeCaptured());
    EXPECT_NE(std::string::npos, LogTest::ReadWholeFile(path).find("| into the file\n"));
}

} // namespace

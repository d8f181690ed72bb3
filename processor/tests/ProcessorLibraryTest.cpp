#include <gtest/gtest.h>

#include <dlfcn.h>

// The DSP library loads on its own: every symbol it needs is resolved.
TEST(ProcessorLibrary, LoadsWithAllSymbolsResolved)
{
    void* handle = dlopen(DUSTLINE_PROCESSOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, handle) << dlerror();
    dlclose(handle);
}

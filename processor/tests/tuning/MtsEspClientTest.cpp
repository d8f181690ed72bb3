#include "tuning/MtsEspClient.h"
#include "tuning/MtsEspClientGlobals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <latch>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace Orvanta::tuning;

namespace
{

constexpr int kGlobal = -1;

struct ClientDeleter
{
    void operator()(MtsEspClient* client) const { DeregisterMtsEspClient(client); }
};
using ClientPtr = std::unique_ptr<MtsEspClient, ClientDeleter>;

ClientPtr NewClient()
{
    return ClientPtr(RegisterMtsEspClient(new MtsEspClient));
}

bool IsLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

double SemitonesBetween(double from, double to)
{
    return 12.0 * std::log2(to / from);
}

const double kA450 = SemitonesBetween(440.0, 450.0);

// Points the tuning library lookup at path for one test; afterwards releases
// the record so that the next set-up starts afresh.
class ScopedLibraryPath
{
public:
    explicit ScopedLibraryPath(const std::string& path)
    {
        if (const char* old = std::getenv("MTS_ESP_LIBRARY"))
            mOld = old;
        setenv("MTS_ESP_LIBRARY", path.c_str(), 1);
    }
    ~ScopedLibraryPath()
    {
        ReleaseMtsEspClientGlobals();
        if (mOld)
            setenv("MTS_ESP_LIBRARY", mOld->c_str(), 1);
        else
            unsetenv("MTS_ESP_LIBRARY");
    }

private:
    std::optional<std::string> mOld;
};

// A stand-in tuning master the tests drive through its control functions.
class StandInMaster
{
public:
    explicit StandInMaster(const char* path) : mPath(path), mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(nullptr, mHandle) << dlerror();
        Bind(Reset, "MtsStandIn_Reset");
        Bind(SetMaster, "MtsStandIn_SetMaster");
        Bind(SetFrequency, "MtsStandIn_SetFrequency");
        Bind(SetMultiChannel, "MtsStandIn_SetMultiChannel");
        Bind(SetChannelTableMissing, "MtsStandIn_SetChannelTableMissing");
        Bind(SetFiltered, "MtsStandIn_SetFiltered");
        Bind(ClientCount, "MtsStandIn_ClientCount");
        Reset();
        SetMaster(true);
    }
    ~StandInMaster()
    {
        if (mHandle)
            dlclose(mHandle);
    }

    void (*Reset)() = nullptr;
    void (*SetMaster)(bool) = nullptr;
    void (*SetFrequency)(int channel, int note, double frequency) = nullptr;
    void (*SetMultiChannel)(int channel, bool used) = nullptr;
    void (*SetChannelTableMissing)(int channel, bool missing) = nullptr;
    void (*SetFiltered)(int channel, int note, bool filtered) = nullptr;
    int (*ClientCount)() = nullptr;

private:
    template <typename Function>
    void Bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(mHandle, name));
        ASSERT_NE(nullptr, reinterpret_cast<void*>(function)) << name;
    }

    ScopedLibraryPath mPath;
    void* mHandle;
};

// Lookups that find no library: tests that need it absent skip where one is installed.
bool SystemHasTuningLibrary()
{
    if (std::filesystem::exists("/usr/local/lib/libMTS.so"))
        return true;
    void* handle = dlopen("libMTS.so", RTLD_NOW | RTLD_LOCAL);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(MtsEspWithoutLibrary, ReciprocalTableHoldsEqualTemperedPeriods)
{
    ScopedLibraryPath path("/nonexistent/libMTS.so");
    SetUpMtsEspClientGlobals();
    const double* reciprocal = GetMtsEspClientGlobals().mReciprocal12Tet;

    EXPECT_EQ(1.0 / 27.5, reciprocal[21]);
    EXPECT_EQ(1.0 / 220.0, reciprocal[57]);
    EXPECT_EQ(0.0022727272727272726, reciprocal[69]);
    EXPECT_EQ(1.0 / 880.0, reciprocal[81]);
    EXPECT_EQ(1.0 / 1760.0, reciprocal[93]);
    EXPECT_EQ(0.12231220585508575, reciprocal[0]);
    EXPECT_EQ(0.0038222564329714295, reciprocal[60]);
    EXPECT_EQ(7.972031593106343e-05, reciprocal[127]);
    for (int n = 1; n < 128; ++n)
        EXPECT_LT(reciprocal[n], reciprocal[n - 1]) << n;
}

TEST(MtsEspWithoutLibrary, NothingIsRetunedOrFilteredAndNoMasterIsReported)
{
    if (SystemHasTuningLibrary())
        GTEST_SKIP() << "a tuning library is installed on this system";
    ScopedLibraryPath path("/nonexistent/libMTS.so");
    ClientPtr client = NewClient();
    ASSERT_NE(nullptr, client);

    const MtsEspClientGlobals& globals = GetMtsEspClientGlobals();
    EXPECT_EQ(nullptr, globals.mLibraryHandle);
    EXPECT_EQ(nullptr, globals.mMasterTuningTable);
    EXPECT_EQ(nullptr, globals.MTS_RegisterClient);
    EXPECT_EQ(nullptr, globals.MTS_HasMaster);
    for (const auto* table : globals.mChannelTuningTables)
        EXPECT_EQ(nullptr, table);

    for (int note = 0; note < 256; ++note)
        for (uint8_t channel : {0, 5, 15, 16, 255})
        {
            EXPECT_EQ(0.0, MtsEspNoteRetuning(client.get(), static_cast<uint8_t>(note), channel));
            EXPECT_FALSE(MtsEspShouldFilterNote(client.get(), static_cast<uint8_t>(note), channel));
        }
    EXPECT_FALSE(MtsEspHasMaster());
}

TEST(MtsEspLoading, LibraryIsLoadedByTheFirstClientNotWhenTheProcessorLibraryLoads)
{
    ScopedLibraryPath path(MTS_STAND_IN_LIBRARY);
    EXPECT_FALSE(IsLoaded(MTS_STAND_IN_LIBRARY));

    void* processorLibrary = dlopen(DUSTLINE_PROCESSOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, processorLibrary) << dlerror();
    EXPECT_FALSE(IsLoaded(MTS_STAND_IN_LIBRARY));
    dlclose(processorLibrary);

    ClientPtr client = NewClient();
    EXPECT_TRUE(IsLoaded(MTS_STAND_IN_LIBRARY));
    EXPECT_NE(nullptr, GetMtsEspClientGlobals().mMasterTuningTable);

    client.reset();
    ReleaseMtsEspClientGlobals();
    EXPECT_FALSE(IsLoaded(MTS_STAND_IN_LIBRARY));
}

class MtsEspMasterTest : public ::testing::Test
{
protected:
    StandInMaster mMaster{MTS_STAND_IN_LIBRARY};
};

TEST_F(MtsEspMasterTest, RetuningFollowsTheMasterFrequency)
{
    struct Case
    {
        int note;
        double frequency;
        double semitones;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {69, 450.0, kA450},
        {69, 880.0, 12.0},
        {69, 220.0, -12.0},
        {0, 440.0 / 32.0, 12.0 * std::log2(440.0 / 32.0 / 8.175798915643707)},
        {127, 12543.853951415975 / 2.0, -12.0},
        // A master frequency that is no pitch leaves the note in tune.
        {69, 0.0, 0.0},
        {69, -440.0, 0.0},
        {69, nan, 0.0},
        {69, infinity, 0.0},
    };
    for (const Case& c : cases)
    {
        mMaster.Reset();
        mMaster.SetMaster(true);
        mMaster.SetFrequency(kGlobal, c.note, c.frequency);
        ClientPtr client = NewClient();
        EXPECT_NEAR(c.semitones, MtsEspNoteRetuning(client.get(), static_cast<uint8_t>(c.note), 0), 1e-9)
            << c.note << " at " << c.frequency;
        EXPECT_NEAR(c.semitones, MtsEspNoteRetuning(client.get(), static_cast<uint8_t>(c.note), 0), 1e-9)
            << c.note << " at " << c.frequency << ", asked again";
    }
}

TEST_F(MtsEspMasterTest, EqualTemperedMasterLeavesEveryNoteInTune)
{
    ClientPtr client = NewClient();
    EXPECT_TRUE(MtsEspHasMaster());
    for (int note = 0; note < 128; ++note)
        for (uint8_t channel : {0, 9, 0x20})
            EXPECT_NEAR(0.0, MtsEspNoteRetuning(client.get(), static_cast<uint8_t>(note), channel), 1e-9) << note;
}

TEST_F(MtsEspMasterTest, NoteAndChannelBytesAreMasked)
{
    mMaster.SetFrequency(kGlobal, 72, 2.0 * 440.0 * std::pow(2.0, 3.0 / 12.0));
    mMaster.SetFrequency(kGlobal, 69, 450.0);
    mMaster.SetFrequency(3, 69, 880.0);
    mMaster.SetMultiChannel(3, true);
    ClientPtr client = NewClient();

    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 200, 0), 1e-9);
    // 0x13 is no channel: the global table applies although channel 3 has its own.
    EXPECT_NEAR(kA450, MtsEspNoteRetuning(client.get(), 69, 0x13), 1e-9);
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 3), 1e-9);
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69 + 128, 3), 1e-9);
}

TEST_F(MtsEspMasterTest, ChannelTablesApplyOnlyWhereTheMasterUsesThem)
{
    // Table pointers are read when the first client loads the library.
    mMaster.SetChannelTableMissing(5, true);
    mMaster.SetFrequency(kGlobal, 69, 450.0);
    for (int channel : {3, 4, 5})
        mMaster.SetFrequency(channel, 69, 880.0);
    mMaster.SetMultiChannel(3, true);
    mMaster.SetMultiChannel(5, true);
    ClientPtr client = NewClient();

    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 3), 1e-9);
    EXPECT_NEAR(kA450, MtsEspNoteRetuning(client.get(), 69, 4), 1e-9) << "channel not in multichannel use";
    EXPECT_NEAR(kA450, MtsEspNoteRetuning(client.get(), 69, 5), 1e-9) << "channel without a table";
}

TEST_F(MtsEspMasterTest, CachedRetuningFollowsEveryChangeOfTheMaster)
{
    mMaster.SetMultiChannel(3, true);
    mMaster.SetFrequency(kGlobal, 69, 450.0);
    mMaster.SetFrequency(3, 69, 220.0);
    ClientPtr client = NewClient();

    for (int round = 0; round < 2; ++round)
    {
        EXPECT_NEAR(kA450, MtsEspNoteRetuning(client.get(), 69, 4), 1e-9);
        EXPECT_NEAR(-12.0, MtsEspNoteRetuning(client.get(), 69, 3), 1e-9);
    }
    mMaster.SetFrequency(kGlobal, 69, 880.0);
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 4), 1e-9);
    EXPECT_NEAR(-12.0, MtsEspNoteRetuning(client.get(), 69, 3), 1e-9);
    mMaster.SetMultiChannel(3, false);
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 3), 1e-9);
    mMaster.SetFrequency(kGlobal, 69, 450.0);
    EXPECT_NEAR(kA450, MtsEspNoteRetuning(client.get(), 69, 4), 1e-9);
}

TEST_F(MtsEspMasterTest, WithoutAMasterNothingIsRetunedOrFiltered)
{
    mMaster.SetMaster(false);
    mMaster.SetFrequency(kGlobal, 69, 880.0);
    mMaster.SetFiltered(kGlobal, 69, true);
    ClientPtr client = NewClient();

    EXPECT_FALSE(MtsEspHasMaster());
    EXPECT_EQ(0.0, MtsEspNoteRetuning(client.get(), 69, 0));
    EXPECT_FALSE(MtsEspShouldFilterNote(client.get(), 69, 0));

    // The master is asked at every query, not once.
    mMaster.SetMaster(true);
    EXPECT_TRUE(MtsEspHasMaster());
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 0), 1e-9);
    EXPECT_TRUE(MtsEspShouldFilterNote(client.get(), 69, 0));
}

TEST_F(MtsEspMasterTest, FilterAsksTheEntryOfTheTuningInUse)
{
    mMaster.SetFiltered(kGlobal, 60, true);
    mMaster.SetFiltered(3, 61, true);
    mMaster.SetMultiChannel(3, true);

    struct Case
    {
        uint8_t note;
        uint8_t channel;
        bool filtered;
    };
    const Case cases[] = {
        {60, 3, false}, {61, 3, true},     // channel 3 follows its own filter
        {60, 4, true},  {61, 4, false},    // channel 4 follows the global one
        {60, 0x13, true}, {61, 0x13, false}, // no channel: global
        {60 + 128, 4, true},
    };
    for (const Case& c : cases)
    {
        ClientPtr client = NewClient();
        EXPECT_EQ(c.filtered, MtsEspShouldFilterNote(client.get(), c.note, c.channel))
            << int(c.note) << " on " << int(c.channel);
    }
    EXPECT_FALSE(MtsEspShouldFilterNote(nullptr, 60, 4));
}

TEST_F(MtsEspMasterTest, FilterAndRetuningShareTheChannelMode)
{
    mMaster.SetMultiChannel(3, true);
    mMaster.SetFrequency(kGlobal, 69, 450.0);
    mMaster.SetFrequency(3, 69, 880.0);
    mMaster.SetFiltered(kGlobal, 69, true);

    // A filter query without a channel keeps retuning on the global table.
    ClientPtr filteredFirst = NewClient();
    MtsEspShouldFilterNote(filteredFirst.get(), 69, 0x10);
    EXPECT_NEAR(kA450, MtsEspNoteRetuning(filteredFirst.get(), 69, 3), 1e-9);
    MtsEspShouldFilterNote(filteredFirst.get(), 69, 3);
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(filteredFirst.get(), 69, 3), 1e-9);

    // A retuning query without a channel keeps filtering on the global entry.
    ClientPtr retunedFirst = NewClient();
    MtsEspNoteRetuning(retunedFirst.get(), 69, 0x10);
    EXPECT_TRUE(MtsEspShouldFilterNote(retunedFirst.get(), 69, 3));
    MtsEspNoteRetuning(retunedFirst.get(), 69, 3);
    EXPECT_FALSE(MtsEspShouldFilterNote(retunedFirst.get(), 69, 3));
}

TEST_F(MtsEspMasterTest, ClientsAreAnnouncedAndWithdrawn)
{
    ClientPtr first = NewClient();
    ClientPtr second = NewClient();
    EXPECT_EQ(2, mMaster.ClientCount());
    EXPECT_STREQ("12-TET", first->mScaleName);
    first.reset();
    EXPECT_EQ(1, mMaster.ClientCount());
    second.reset();
    EXPECT_EQ(0, mMaster.ClientCount());
    EXPECT_EQ(nullptr, RegisterMtsEspClient(nullptr));
    EXPECT_EQ(0, mMaster.ClientCount());
}

TEST_F(MtsEspMasterTest, ReleaseWaitsForTheLastClient)
{
    mMaster.SetFrequency(kGlobal, 69, 880.0);
    ClientPtr client = NewClient();

    ReleaseMtsEspClientGlobals();
    EXPECT_TRUE(MtsEspHasMaster());
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 0), 1e-9);

    client.reset();
    EXPECT_EQ(nullptr, GetMtsEspClientGlobals().mLibraryHandle);
    EXPECT_EQ(nullptr, GetMtsEspClientGlobals().mMasterTuningTable);
    EXPECT_FALSE(MtsEspHasMaster());

    // The next client sets the record up again.
    client = NewClient();
    EXPECT_TRUE(MtsEspHasMaster());
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 0), 1e-9);
    EXPECT_EQ(1, mMaster.ClientCount());
}

TEST_F(MtsEspMasterTest, ConcurrentFirstClientsShareOneSetUp)
{
    mMaster.SetFrequency(kGlobal, 69, 450.0);
    constexpr int kThreads = 8;
    std::vector<ClientPtr> clients(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            clients[i] = NewClient();
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(kThreads, mMaster.ClientCount());
    for (const ClientPtr& client : clients)
        EXPECT_NEAR(kA450, MtsEspNoteRetuning(client.get(), 69, 0), 1e-9);
}

TEST(MtsEspPartialLibrary, WithoutTheTuningTableTheMasterIsNeverConsulted)
{
    StandInMaster master(MTS_STAND_IN_WITHOUT_TABLE_LIBRARY);
    master.SetFrequency(kGlobal, 69, 880.0);
    master.SetFiltered(kGlobal, 69, true);
    ClientPtr client = NewClient();

    EXPECT_EQ(1, master.ClientCount());
    EXPECT_FALSE(MtsEspHasMaster());
    EXPECT_EQ(0.0, MtsEspNoteRetuning(client.get(), 69, 0));
    EXPECT_FALSE(MtsEspShouldFilterNote(client.get(), 69, 0));
}

TEST(MtsEspPartialLibrary, WithoutChannelFunctionsTheGlobalTableServesEveryChannel)
{
    StandInMaster master(MTS_STAND_IN_WITHOUT_CHANNELS_LIBRARY);
    master.SetFrequency(kGlobal, 69, 880.0);
    master.SetFrequency(3, 69, 220.0);
    master.SetMultiChannel(3, true);
    master.SetFiltered(kGlobal, 60, true);
    ClientPtr client = NewClient();

    for (const auto* table : GetMtsEspClientGlobals().mChannelTuningTables)
        EXPECT_EQ(nullptr, table);
    EXPECT_NEAR(12.0, MtsEspNoteRetuning(client.get(), 69, 3), 1e-9);
    EXPECT_TRUE(MtsEspShouldFilterNote(client.get(), 60, 3));
}

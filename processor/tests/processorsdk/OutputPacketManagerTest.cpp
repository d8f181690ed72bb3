#include "processorsdk/tools/OutputPacketManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

using Orvanta::Processor::OutputPacketManager;
using Orvanta::Processor::ParameterChange;
using Orvanta::Processor::ParameterPacket;

namespace
{

using Lists = OutputPacketManager<64, 10>;

constexpr const char* kOverflow = "OutputPacketManager buffer full : ";

// The lines of the overflow text: the prefix, this class's source file, then
// the line number with nothing between.
int OverflowLines(ProcessorTest::LogCapture& log)
{
    int count = 0;
    for (const std::string& text : log.Texts())
    {
        if (text.rfind(kOverflow, 0) != 0)
            continue;
        const std::string rest = text.substr(std::string(kOverflow).size());
        const std::string file = "processorsdk/tools/OutputPacketManager.cpp";
        const size_t at = rest.find(file);
        EXPECT_NE(std::string::npos, at) << text;
        if (at == std::string::npos)
            continue;
        const std::string line = rest.substr(at + file.size());
        EXPECT_FALSE(line.empty()) << text;
        for (const char c : line)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << text;
        ++count;
    }
    return count;
}

} // namespace

TEST(OutputPacketManager, StartsEmptyWithUnsetEntries)
{
    Lists lists;
    EXPECT_EQ(0u, lists.GetParameterChangeCount());
    EXPECT_EQ(0u, lists.GetDataPacketCount());
    for (uint32_t i = 0; i < Lists::kChangeCapacity; ++i)
    {
        const ParameterChange& change = lists.GetParameterChange(i);
        EXPECT_EQ(0xFFFFFFFFu, change.mId);
        EXPECT_EQ(0, change.mSampleOffset);
        EXPECT_EQ(0.0f, change.mValue);
    }
    for (uint32_t i = 0; i < Lists::kPacketCapacity; ++i)
    {
        const ParameterPacket& packet = lists.GetDataPacket(i);
        EXPECT_EQ(0xFFFFFFFFu, packet.mId);
        EXPECT_EQ(0u, packet.mSize);
        EXPECT_EQ(nullptr, packet.mData);
    }
    int32_t count = -1;
    EXPECT_EQ(nullptr, lists.DrainParameterChanges(count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, lists.DrainDataPackets(count));
    EXPECT_EQ(0, count);
}

TEST(OutputPacketManager, SixtyFifthChangeIsRefusedAndLoggedTheRestDelivered)
{
    ProcessorTest::LogCapture log;
    Lists lists;
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_TRUE(lists.AddOutputParameterChange(100 + i, 0.01f * static_cast<float>(i))) << i;
    EXPECT_EQ(0, OverflowLines(log));

    EXPECT_FALSE(lists.AddOutputParameterChange(999, 1.0f));
    EXPECT_EQ(1, OverflowLines(log));

    int32_t count = 0;
    const ParameterChange* changes = lists.DrainParameterChanges(count);
    ASSERT_EQ(64, count);
    ASSERT_NE(nullptr, changes);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(100u + static_cast<uint32_t>(i), changes[i].mId);
        EXPECT_EQ(0, changes[i].mSampleOffset);
        EXPECT_FLOAT_EQ(0.01f * static_cast<float>(i), changes[i].mValue);
    }
    // Drained: the next block starts at the front again.
    EXPECT_TRUE(lists.AddOutputParameterChange(7, 0.5f));
    changes = lists.DrainParameterChanges(count);
    ASSERT_EQ(1, count);
    EXPECT_EQ(7u, changes[0].mId);
}

TEST(OutputPacketManager, ChangesWhilePresetLoadsAreRefusedSilently)
{
    ProcessorTest::LogCapture log;
    Lists lists;
    lists.SetPresetLoading(true);
    EXPECT_FALSE(lists.AddOutputParameterChange(13669, 0.0f));
    EXPECT_EQ(0u, lists.GetParameterChangeCount());
    // Also when the list would be full: no line either way.
    for (int i = 0; i < 70; ++i)
        lists.AddOutputParameterChange(1, 0.0f);
    EXPECT_TRUE(log.Texts().empty());

    lists.SetPresetLoading(false);
    EXPECT_TRUE(lists.AddOutputParameterChange(13669, 0.0f));
    // Packets are not affected by the loading state.
    lists.SetPresetLoading(true);
    EXPECT_TRUE(lists.AddDataPacket(13843, 4, "abc"));
}

TEST(OutputPacketManager, UpdatingAQueuedIdReplacesItsValueInPlace)
{
    Lists lists;
    for (uint32_t id = 0; id < 64; ++id)
        ASSERT_TRUE(lists.AddOutputParameterChange(id, 0.0f));
    // A full list still takes new values for the ids it holds.
    EXPECT_TRUE(lists.UpdateOutputParameterChange(7, 0.5f));
    EXPECT_EQ(64u, lists.GetParameterChangeCount());
    EXPECT_EQ(7u, lists.GetParameterChange(7).mId);
    EXPECT_EQ(0.5f, lists.GetParameterChange(7).mValue);
    {
        ProcessorTest::LogCapture log;
        EXPECT_FALSE(lists.UpdateOutputParameterChange(64, 1.0f));
        EXPECT_EQ(1, OverflowLines(log));
    }

    int32_t count = 0;
    lists.DrainParameterChanges(count);
    EXPECT_TRUE(lists.UpdateOutputParameterChange(9, 0.25f));
    EXPECT_EQ(1u, lists.GetParameterChangeCount());
    EXPECT_EQ(9u, lists.GetParameterChange(0).mId);
    lists.SetPresetLoading(true);
    EXPECT_FALSE(lists.UpdateOutputParameterChange(9, 1.0f));
    EXPECT_EQ(0.25f, lists.GetParameterChange(0).mValue);
}

TEST(OutputPacketManager, EleventhPacketIsDroppedAndLogged)
{
    ProcessorTest::LogCapture log;
    Lists lists;
    std::array<char, 11> bytes{};
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(lists.AddDataPacket(13843 + i, i + 1, &bytes[i])) << i;
    EXPECT_FALSE(lists.AddDataPacket(13880, 256, &bytes[10]));
    EXPECT_EQ(1, OverflowLines(log));

    int32_t count = 0;
    const ParameterPacket* packets = lists.DrainDataPackets(count);
    ASSERT_EQ(10, count);
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(13843u + static_cast<uint32_t>(i), packets[i].mId);
        EXPECT_EQ(static_cast<uint64_t>(i) + 1, packets[i].mSize);
        EXPECT_EQ(&bytes[static_cast<size_t>(i)], packets[i].mData); // the bytes are not copied
    }
    EXPECT_EQ(nullptr, lists.DrainDataPackets(count));
    EXPECT_EQ(0, count);
}

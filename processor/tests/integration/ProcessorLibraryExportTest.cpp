#include "integration/HostedProcessor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

using namespace Orvanta::Processor;
using ProcessorTest::HostedProcessor;

namespace
{

// The built library, loaded as the plug-in loads it.
class ProcessorLibraryExport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sLibrary = dlopen(DUSTLINE_PROCESSOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, sLibrary) << dlerror();
        sGetFactory = reinterpret_cast<GetProcessorFactoryFunction>(dlsym(sLibrary, "GetProcessorFactory"));
        ASSERT_NE(nullptr, sGetFactory) << dlerror();
    }

    static void TearDownTestSuite()
    {
        if (sLibrary != nullptr)
            dlclose(sLibrary);
        sLibrary = nullptr;
    }

    void SetUp() override { mHost = std::make_unique<HostedProcessor>(sGetFactory); }

    HostedProcessor& Host() { return *mHost; }
    IProcessor_V9& Processor() { return mHost->Processor(); }

    std::string NameOf(uint32_t id)
    {
        ParamInfo info{};
        info.mKind = kValueParameter;
        return Processor().GetParamInfo(id, &info) ? std::string(info.mName) : std::string("<none>");
    }

    static void* sLibrary;
    static GetProcessorFactoryFunction sGetFactory;
    std::unique_ptr<HostedProcessor> mHost;
};

void* ProcessorLibraryExport::sLibrary = nullptr;
GetProcessorFactoryFunction ProcessorLibraryExport::sGetFactory = nullptr;

template <typename T>
T ReadAt(const void* object, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(object) + offset, sizeof(T));
    return value;
}

} // namespace

TEST_F(ProcessorLibraryExport, FactoryCarriesTheProductTexts)
{
    IProcessorFactory& factory = Host().Factory();
    EXPECT_STREQ("1.0.1.6372", factory.mVersion);
    EXPECT_STREQ("Orvanta", factory.mVendor);
    EXPECT_STREQ("Dustline", factory.mProduct);
    EXPECT_EQ(9u, factory.GetInterfaceVersion());
    EXPECT_EQ(nullptr, dlsym(sLibrary, "GetPreProcessorFactory")) << "only the processor factory is exported";
}

TEST_F(ProcessorLibraryExport, InformationRecordsAfterInit)
{
    const void* object = &Processor();
    for (size_t offset : {8u, 40u, 72u})
    {
        EXPECT_EQ(13881u, ReadAt<uint32_t>(object, offset)) << offset;
        EXPECT_EQ(2u, ReadAt<uint32_t>(object, offset + 4));
        EXPECT_EQ(0u, ReadAt<uint32_t>(object, offset + 8));
        EXPECT_EQ(2u, ReadAt<uint32_t>(object, offset + 12));
        EXPECT_EQ(44u, ReadAt<uint32_t>(object, offset + 16));
    }
    EXPECT_EQ(static_cast<IProcessorHandler*>(&Host().Handler()), ReadAt<IProcessorHandler*>(object, 32));

    Info_V6* info = Processor().GetInfoV9();
    EXPECT_EQ(info, ReadAt<Info_V6*>(object, 104));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(info) + 8,
              reinterpret_cast<const unsigned char*>(Processor().GetInfo()));
    EXPECT_EQ(13881u, info->mParameterNumber);
    EXPECT_EQ(13881u, Processor().GetParameterCount());
    EXPECT_EQ(9u, info->mVersion);
    EXPECT_EQ(9u, Processor().GetInterfaceVersion());
    EXPECT_EQ(2u, info->mOutputChannels);
    EXPECT_EQ(0u, info->mInputChannels);
    EXPECT_EQ(2u, info->mAuxOutputChannels);
    EXPECT_EQ(0u, info->mSideChainChannels);
    EXPECT_EQ(0u, info->mMidiOutputPorts);
    EXPECT_EQ(44100.0f, info->mMinSampleRate);
    EXPECT_EQ(384000.0f, info->mMaxSampleRate);
    EXPECT_EQ(0u, Processor().GetProcessingLatency());
}

TEST_F(ProcessorLibraryExport, NamesAtTheEndsAndSeamsOfTheIdSpace)
{
    // Exact names, or the prefix a range's names begin with (ending in "_").
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "Modulations_Dst1_Src1_Amount"},
        {1742, "Modulations_Dst1_Src1_Activated"},
        {8709, "Modulations_Dst134_Src13_MaxRange"},
        {8710, "Engine1_"},
        {8961, "Engine1_DispersionSeed1"},
        {8963, "Engine1_DispersionSeed3"},
        {8964, "Engine2_"},
        {9217, "Engine2_DispersionSeed3"},
        {9218, "NoiseEngine_"},
        {9278, "NoiseEngine_"},
        {9279, "VCA_"},
        {9281, "VCA_"},
        {9282, "GlobalVCF_"},
        {9330, "GlobalVCF_DispersionSeed2"},
        {9331, "Drive_"},
        {9362, "Drive_DispersionSeed1"},
        {9363, "Tape_"},
        {9535, "Tape_"},
        {9536, "FilterEnvs_"},
        {9559, "FilterEnvs_DispersionSeed3"},
        {9560, "AmpEnvs_"},
        {9583, "AmpEnvs_DispersionSeed3"},
        {9584, "Glider_On"},
        {9589, "Glider_StartFromLastTarget"},
        {9590, "Vibrato_"},
        {9614, "Vibrato_"},
        {9615, "NoiseGenerator_"},
        {9616, "NoiseGenerator_"},
        {9617, "VoiceKiller_"},
        {9618, "VoiceKiller_"},
        {9619, "Modulator1_"},
        {10143, "Modulator1_Off/On"},
        {10155, "Modulator2_"},
        {11226, "Modulator3_DADSR_ResetSource"},
        {11227, "Modulation Wheel_"},
        {11383, "Modulation Wheel_Off/On"},
        {11388, "MPE Slide_Off/On"},
        {11389, "FX1_"},
        {13624, "FX4_"},
        {13625, "FX_Routing"},
        {13629, "FX_Bus2_Volume"},
        {13630, "Cue_"},
        {13666, "Cue_"},
        {13667, "VST3_PitchBend"},
        {13683, "VU_LevelRight"},
        {13684, "MPE_PitchBend_0"},
        {13731, "MPE_Brightness_15"},
        {13732, "OmbrelPlayMode"},
        {13854, "FX4_TranceGate_GateSequencer_Ties"},
        {13855, "Modulator1_VoiceModulator_Feedback1"},
        {13878, "Modulator3_VoiceModulator_Feedback8"},
        {13879, "ToolTipUpdate"},
        {13880, "ToolTipText"},
    };
    for (const auto& [id, expected] : cases)
    {
        const std::string name = NameOf(id);
        const std::string text = expected;
        if (text.back() == '_')
            EXPECT_EQ(0u, name.rfind(text, 0)) << id << ": " << name;
        else
            EXPECT_EQ(text, name) << id;
    }
    EXPECT_EQ("<none>", NameOf(13881));

    // The two engines differ only in their first word.
    for (uint32_t id = 8710; id < 8964; ++id)
        EXPECT_EQ(NameOf(id).substr(8), NameOf(id + 254).substr(8)) << id;
}

TEST_F(ProcessorLibraryExport, EveryIdHasOneUniqueName)
{
    std::set<std::string> names;
    for (uint32_t index = 0; index < 13881; ++index)
    {
        ParamInfo info{};
        info.mCaller260 = 1.0f;
        info.mKind = kValueParameter;
        uint32_t id = 0;
        ASSERT_TRUE(Processor().GetParamInfoByIndex(index, &id, &info)) << index;
        EXPECT_EQ(index, id);
        EXPECT_GT(std::strlen(info.mName), 0u) << index;
        EXPECT_TRUE(names.insert(info.mName).second) << "duplicate " << info.mName;
        EXPECT_EQ(1.0f, info.mCaller260) << index;
        EXPECT_EQ(index == 13880 ? uint32_t{kDataParameter} : uint32_t{kValueParameter}, info.mKind) << index;
    }
    ParamInfo info{};
    uint32_t id = 0;
    EXPECT_FALSE(Processor().GetParamInfoByIndex(13881, &id, &info));
    EXPECT_TRUE(Host().Handler().mLines.empty()) << "no name is too long";
}

TEST_F(ProcessorLibraryExport, BlockSizesPerSampleRate)
{
    const std::pair<float, uint32_t> cases[] = {
        {44100.0f, 44},   {48000.0f, 48},   {88200.0f, 88},    {96000.0f, 96},
        {176400.0f, 176}, {192000.0f, 192}, {384000.0f, 384},  {22050.0f, 44},
        {1.0e6f, 384},    {std::numeric_limits<float>::quiet_NaN(), 384},
    };
    for (const auto& [rate, expected] : cases)
        EXPECT_EQ(expected, Processor().GetBlockSize(rate)) << rate;
}

TEST_F(ProcessorLibraryExport, SilentBeforeSetUpThenProcessesAtTheBlockSize)
{
    std::vector<float> channels[4];
    float* pointers[4];
    for (uint32_t c = 0; c < 4; ++c)
    {
        channels[c].assign(48, 0.5f);
        pointers[c] = channels[c].data();
    }
    EngineProcessData data{};
    data.mOutputs = pointers;
    data.mNumOutputs = 2;
    data.mAuxOutputs = pointers + 2;
    data.mNumAuxOutputs = 2;
    data.mNumFrames = 48;
    EXPECT_TRUE(Processor().Process(&data));
    for (const std::vector<float>& channel : channels)
        for (float sample : channel)
            ASSERT_EQ(0.0f, sample);

    Host().SetUp(48000.0f);
    EXPECT_EQ(48u, Host().BlockSize());
    Host().Render(100);
    EXPECT_EQ(4800u, Host().RecordedLeft().size());
    EXPECT_TRUE(ProcessorTest::AllFinite(Host().RecordedLeft()));
    EXPECT_LT(ProcessorTest::Peak(Host().RecordedLeft()), 1e-3f) << "no note, no sound";
}

TEST_F(ProcessorLibraryExport, ParameterSetAndGetThroughTheAdapter)
{
    // The processor keeps these at their construction values; the plug-in sets them.
    EXPECT_EQ(0.0f, Host().Get("Master Tune"));
    EXPECT_EQ(0.0f, Host().Get("VST3_PitchBend"));
    EXPECT_EQ(0.5f, Host().Get("MPE_PitchBend_3"));

    Host().SetUp(48000.0f);
    const uint32_t masterTune = Host().Id("Master Tune");
    const uint32_t release = Host().Id("AmpEnvs_Release");
    EXPECT_TRUE(Processor().SetParamValue(masterTune, 0.5f));
    EXPECT_TRUE(Processor().SetParamValue(release, 0.25f));
    Host().Render(2);
    EXPECT_FLOAT_EQ(0.5f, Host().Get(masterTune));
    EXPECT_FLOAT_EQ(0.25f, Host().Get(release));

    // "ToolTipUpdate": write only; the text comes back as one packet.
    float value = 0.125f;
    EXPECT_TRUE(Processor().GetParamValue(13879, &value));
    EXPECT_EQ(0.125f, value);
    EXPECT_TRUE(Processor().SetParamValue(13879, static_cast<float>(release)));
    ParameterPacket* packets = nullptr;
    int32_t count = 0;
    ASSERT_TRUE(Processor().PopOutputDataPackets(&packets, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(13880u, packets[0].mId);
    EXPECT_EQ(256u, packets[0].mSize);
    EXPECT_STREQ("", static_cast<const char*>(packets[0].mData)) << "this product has no tool-tip texts";

    // "ToolTipText": a 256-byte data parameter that reads and takes nothing.
    char buffer[256];
    uint32_t size = sizeof(buffer);
    EXPECT_TRUE(Processor().GetParamData(13880, buffer, &size));
    EXPECT_TRUE(Processor().SetParamData(13880, buffer, &size));
    EXPECT_FALSE(Processor().SetParamValue(13880, 0.5f));
    size = sizeof(buffer);
    EXPECT_FALSE(Processor().GetParamData(masterTune, buffer, &size));
    EXPECT_EQ(0u, size) << "no product parameter hands out data";
    EXPECT_FALSE(Processor().SetParamValue(13881, 0.5f));
}

// The loaded library renders: note 69 on the default wavetable at 440 Hz.
TEST_F(ProcessorLibraryExport, RendersNoteSixtyNineAtFourHundredForty)
{
    Host().SetUp(48000.0f);
    for (const auto& [name, value] : {std::pair<const char*, float>{"Master Tune", 0.5f},
                                      {"VST3_PitchBend", 0.5f},
                                      {"TapeProcessorBypass", 1.0f},
                                      {"AmpEnvs_Sustain", 1.0f},
                                      {"GlobalVCF_Cutoff", 1.0f},
                                      {"Engine1_Volume", 0.8f},
                                      {"Engine1_Variant_ModuleType", 1.0f}})
        Host().Set(name, value);
    Host().Render(200);
    Host().NoteOn(69);
    Host().Render(500);
    const std::vector<float>& left = Host().RecordedLeft();
    EXPECT_GT(ProcessorTest::Peak(left), 0.05f);
    EXPECT_NEAR(440.0, ProcessorTest::EstimateFrequency(left.data() + left.size() - 9600, 9600, 48000.0), 0.5);
}

#include "dsp/ModuleContainer.h"
#include "dsp/UnitModule.h"
#include "support/ParameterNames.h"
#include "tables/ConvolutionTables.h"
#include "tables/DelayTables.h"
#include "tables/DistortionTables.h"
#include "tables/DynamicsTables.h"
#include "tables/FilterTables.h"
#include "tables/GeneratorTables.h"
#include "tables/ModulationEffectTables.h"
#include "tables/OscillatorTables.h"
#include "tables/ParameterNameTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using ProcessorTest::NameOf;

namespace
{

using namespace Orvanta::dsp;

// A leaf unit named by a table; it does nothing else.
class NamedUnit : public UnitModule
{
public:
    NamedUnit(std::string name, ParameterNameTable table)
        : UnitModule(std::move(name), 2, 2, ToNameList(table))
    {
    }

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return true; }
    bool Process(ProcessContext&) override { return true; }
};

template <const auto& Table>
class TableUnit : public NamedUnit
{
public:
    static constexpr uint32_t kParameterCount = static_cast<uint32_t>(Table.size());

    explicit TableUnit(std::string name)
        : NamedUnit(std::move(name), Table)
    {
    }
};

// The 14 parameters of every generator, then the LFO's own.
constexpr std::array<std::string_view, 14> kGeneratorNames{
    "Mode",       "MidiSync",         "RateUnSynced",   "RateSynced", "AllRateSynced", "RateSyncedType", "PhaseInit",
    "KbTracking", "KbTrackingAmount", "KbTrackingFreq", "GateIn",     "ControlRate",   "SppHardFollow",  "Swing"};

constexpr auto kLFONames = []
{
    std::array<std::string_view, kGeneratorNames.size() + LFOParameterNames.size()> names{};
    std::copy(kGeneratorNames.begin(), kGeneratorNames.end(), names.begin());
    std::copy(LFOParameterNames.begin(), LFOParameterNames.end(), names.begin() + kGeneratorNames.size());
    return names;
}();
constexpr std::array<std::string_view, 8> kUnisonNames{"U0", "U1", "U2", "U3", "U4", "U5", "U6", "U7"};
constexpr auto kCompressorNames = []
{
    std::array<std::string_view, 24> names{};
    std::fill(names.begin(), names.end(), "C");
    return names;
}();

using LFOStandIn = TableUnit<kLFONames>;

// A container whose own parameters are named by a table.
template <const auto& OwnTable, typename... Children>
class TableContainer : public ModuleContainer<Children...>
{
    using Base = ModuleContainer<Children...>;

public:
    static constexpr uint32_t kParameterCount = Base::kChildParameterCount + static_cast<uint32_t>(OwnTable.size());

    template <typename... ChildArgumentTuples>
    explicit TableContainer(std::string name, ChildArgumentTuples&&... childArguments)
        : Base(std::move(name), 2, 2, ToNameList(OwnTable), std::forward<ChildArgumentTuples>(childArguments)...)
    {
    }

    void SetSampleRate(float, uint32_t) override {}
    void ResetState(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return true; }
    bool Process(ProcessContext&) override { return true; }
};

struct NameTableCase
{
    const char* label;
    ParameterNameTable table;
    // For leaf tables: the name the unit carries; container tables are composed below.
    std::string moduleName;
    bool leaf;
    std::vector<std::string_view> expected;
};

void PrintTo(const NameTableCase& c, std::ostream* out)
{
    *out << c.label;
}

class ParameterNameTables : public testing::TestWithParam<NameTableCase>
{
};

TEST_P(ParameterNameTables, HoldTheirNamesAsStoredAndComposeThemUnderTheModuleName)
{
    const NameTableCase& c = GetParam();
    ASSERT_EQ(c.expected.size(), c.table.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(c.expected[i], c.table[i]) << "entry " << i;
    if (!c.leaf)
        return;

    const NamedUnit unit(c.moduleName, c.table);
    ASSERT_EQ(c.expected.size(), unit.GetParameterCount());
    for (uint32_t id = 0; id < unit.GetParameterCount(); ++id)
        EXPECT_EQ(c.moduleName + "_" + std::string(c.expected[id]), NameOf(unit, id));
    EXPECT_EQ("", NameOf(unit, unit.GetParameterCount()));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ParameterNameTables,
    testing::Values(
        NameTableCase{"EnvFollowerParameterNames",
                      EnvFollowerParameterNames,
                      "EnvFollower",
                      true,
                      {"Attack", "Release", "RMSWindowDurationMs", "FixedLinearGain", "Gain", "StereoInput",
                       "Threshold", "ThresholdActive", "Source", "ConfClipOutput", "EnableFeedbacks",
                       "ConfCntrlRateOutput"}},
        NameTableCase{"NoiseGeneratorParameterNames",
                      NoiseGeneratorParameterNames,
                      "NoiseGenerator",
                      true,
                      {"NoiseType", "NoiseColor"}},
        NameTableCase{"ConvolutionReverbParameterNames",
                      ConvolutionReverbParameterNames,
                      "ConvolutionReverb",
                      true,
                      {"Wet", "IRGain", "PreDelayMs", "Decay", "Stretch", "LengthFactor", "EngineCrossfadeDuration",
                       "ImpulseUpdateBehaviour", "ImpulseUpdatePollingTime", "ImpulseFadeBehaviour"}},
        NameTableCase{"PitchShiftDelayParameterNames",
                      PitchShiftDelayParameterNames,
                      "PitchShiftDelay1",
                      true,
                      {"Stereo", "DelayTimeMs", "DelayTimeSynced", "Feedback", "PitchShift", "Window", "Spray",
                       "HPFreq", "LPFreq", "MidiSync", "RateSyncedType", "DelayOffset", "Detune", "ModDelayConnected",
                       "ModOffsetConnected", "ModPitchShiftConnected"}},
        NameTableCase{"OctaverDelayOwnParameterNames",
                      OctaverDelayOwnParameterNames,
                      "",
                      false,
                      {"Mode", "Stereo", "DryWet", "DelayTimeMs", "DelayTimeSynced", "Feedback", "PitchShift", "Window",
                       "Spray", "HPFreq", "LPFreq", "MidiSync", "RateSyncedType", "DelayOffset", "Detune"}},
        NameTableCase{"MultibandSplitterParameterNames",
                      MultibandSplitterParameterNames,
                      "MultibandSplitter",
                      true,
                      {"LowMidCrossover", "MidHighCrossover", "LowOnOff", "HighOnOff", "Stereo"}},
        NameTableCase{"MultibandCompressorOwnParameterNames",
                      MultibandCompressorOwnParameterNames,
                      "",
                      false,
                      {"LowOnOff", "HighOnOff", "RMS", "KneeWidth", "StereoLinked", "Output", "Time", "Amount",
                       "Stereo", "Attack", "Release", "Input", "Mode", "ConfInGainCompensated"}},
        NameTableCase{"WaveshaperParameterNames",
                      WaveshaperParameterNames,
                      "Waveshaper",
                      true,
                      {"Drive", "OutGain", "Wet", "Overload", "Stereo", "AutoComp"}},
        NameTableCase{"TubeScreamer808ParameterNames",
                      TubeScreamer808ParameterNames,
                      "TS808",
                      true,
                      {"DryWet", "Drive", "Tone", "Level", "Stereo", "InGainCompensated", "ClippingLED"}},
        NameTableCase{"BitCrusherParameterNames",
                      BitCrusherParameterNames,
                      "BitCrusher",
                      true,
                      {"Wet", "Bitdepth", "Downsample", "Frequency", "StereoBC", "Aliasing", "Jitter", "JitterRate",
                       "JitterMode", "Mode", "Scale", "ConfDownSample", "ConfAliasing", "ConfScale", "ConfFeedbackOn",
                       "InGainCompensated"}},
        NameTableCase{"SpaceEchoLiteParameterNames",
                      SpaceEchoLiteParameterNames,
                      "SpaceEchoLite",
                      true,
                      {"InputVolume", "DelayTime", "DelayTimeFine", "Intensity", "DryWet", "DelayTimeType",
                       "DelayTimeSynced", "DelayType", "StereoWidth", "StereoWidthPP", "LPFreq", "HPFreq", "PeakMeter",
                       "ConfInGainCompensated"}},
        NameTableCase{"LFOParameterNames",
                      LFOParameterNames,
                      "",
                      false,
                      {"Waveform", "Amp", "Smooth", "SmoothRateLinked", "Fade", "Stereo", "StereoSpread",
                       "SnHStereoMode", "Unipolar", "CurrentPhaseFeedback", "CurrentValueLFeedback"}},
        NameTableCase{"WTOscOwnParameterNames",
                      WTOscOwnParameterNames,
                      "",
                      false,
                      {"Freq",
                       "Coarse",
                       "Quantize",
                       "Scale",
                       "Fine",
                       "FrameIndex",
                       "Morph",
                       "ModOscWf",
                       "ModOscTuningMode",
                       "ModOscCoarse",
                       "ModOscFreq",
                       "ModOscFine",
                       "ModOscRatio",
                       "FreqCoeff",
                       "FMAmount",
                       "RMAmount",
                       "ModType",
                       "Phase",
                       "PMAmount",
                       "PhaseTransform",
                       "PhaseDist",
                       "PDAmount",
                       "Fold",
                       "FoldAmount",
                       "FoldSourceIndex",
                       "Sync",
                       "MainVolume",
                       "ModOscVolume",
                       "MasterTuneFactor",
                       "KeyTrack",
                       "IsStereo",
                       "CrossModConnected",
                       "DoubleCrossModConnected"}},
        NameTableCase{"ModOscParameterNames",
                      ModOscParameterNames,
                      "ModOsc",
                      true,
                      {"Freq", "Semitone", "Finetune", "Phase", "Waveform", "HardSyncMaster"}},
        NameTableCase{"DoraverEzoZizeOwnParameterNames",
                      DoraverEzoZizeOwnParameterNames,
                      "",
                      false,
                      {"MixWet", "Regen", "AutoRateUnSync", "AutoRateSync", "AutoSync", "AutoDepth", "ManualRange",
                       "ReverseMod", "Stereo Input Mix"}},
        NameTableCase{"VelnMultiModeFilterParameterNames",
                      VelnMultiModeFilterParameterNames,
                      "VelnMultiModeFilter",
                      true,
                      {"Cutoff", "Resonance", "MultiMode", "BandPassSwitch", "Stereo", "FMAmount"}},
        NameTableCase{"WavefolderParameterNames",
                      WavefolderParameterNames,
                      "Wavefolder",
                      true,
                      {"Type", "Wet", "Drive", "OutputGain", "Overload", "Stereo", "Upsmp", "AntiAl", "AutoComp",
                       "eConfFeedbackOn", "ConfGainStagingIn", "ConfGainStagingOut"}},
        NameTableCase{"Juno6ChorusOwnParameterNames",
                      Juno6ChorusOwnParameterNames,
                      "",
                      false,
                      {"ModeSelector", "WetMix", "RateHz", "MidiSync", "RateSync", "DepthMs", "ManLFOPhase",
                       "NoiseGaindB", "WetMixKnobOn", "DistA", "DistB", "OutputGainLin"}},
        NameTableCase{
            "ConvolutionEngineParameterNames", ConvolutionEngineParameterNames, "ConvolutionEngine", true, {}}),
    [](const testing::TestParamInfo<NameTableCase>& info) { return std::string(info.param.label); });

TEST(ParameterNameTables, UnnamedUnitReportsEntriesAlone)
{
    const NamedUnit unit("", NoiseGeneratorParameterNames);
    EXPECT_EQ("NoiseType", NameOf(unit, 0));
    EXPECT_EQ("NoiseColor", NameOf(unit, 1));
}

struct FlatName
{
    uint32_t id;
    const char* name;
};

template <typename Container>
void ExpectFlatNames(const Container& container, uint32_t count, std::initializer_list<FlatName> names)
{
    EXPECT_EQ(count, container.GetParameterCount());
    EXPECT_EQ(count, Container::kParameterCount);
    for (const FlatName& flat : names)
        EXPECT_EQ(flat.name, NameOf(container, flat.id)) << "flat id " << flat.id;
}

TEST(ContainerNameTables, OctaverDelayNumbersItsOwnAfterItsTwoDelayLines)
{
    using PitchShiftDelayStandIn = TableUnit<PitchShiftDelayParameterNames>;
    const TableContainer<OctaverDelayOwnParameterNames, PitchShiftDelayStandIn, PitchShiftDelayStandIn> octaver(
        "OctaverDelay", ChildArguments("PitchShiftDelay1"), ChildArguments("PitchShiftDelay2"));
    ExpectFlatNames(octaver, 47,
                    {{0, "OctaverDelay_PitchShiftDelay1_Stereo"},
                     {15, "OctaverDelay_PitchShiftDelay1_ModPitchShiftConnected"},
                     {16, "OctaverDelay_PitchShiftDelay2_Stereo"},
                     {18, "OctaverDelay_PitchShiftDelay2_DelayTimeSynced"},
                     {32, "OctaverDelay_Mode"},
                     {36, "OctaverDelay_DelayTimeSynced"},
                     {46, "OctaverDelay_Detune"}});
}

TEST(ContainerNameTables, MultibandCompressorTellsSplitterSwitchesFromItsOwn)
{
    using SplitterStandIn = TableUnit<MultibandSplitterParameterNames>;
    using CompressorStandIn = TableUnit<kCompressorNames>;
    const TableContainer<MultibandCompressorOwnParameterNames, SplitterStandIn, CompressorStandIn, CompressorStandIn,
                         CompressorStandIn>
        compressor("MultibandCompressor", ChildArguments("MultibandSplitter"), ChildArguments("CompressorLow"),
                   ChildArguments("CompressorMid"), ChildArguments("CompressorHigh"));
    ExpectFlatNames(compressor, 91,
                    {{2, "MultibandCompressor_MultibandSplitter_LowOnOff"},
                     {3, "MultibandCompressor_MultibandSplitter_HighOnOff"},
                     {4, "MultibandCompressor_MultibandSplitter_Stereo"},
                     {5, "MultibandCompressor_CompressorLow_C"},
                     {76, "MultibandCompressor_CompressorHigh_C"},
                     {77, "MultibandCompressor_LowOnOff"},
                     {78, "MultibandCompressor_HighOnOff"},
                     {85, "MultibandCompressor_Stereo"},
                     {90, "MultibandCompressor_ConfInGainCompensated"}});
}

TEST(ContainerNameTables, WavetableOscillatorNumbersItsOwnAfterItsUnison)
{
    using UnisonStandIn = TableUnit<kUnisonNames>;
    const TableContainer<WTOscOwnParameterNames, UnisonStandIn> oscillator("WTOsc", ChildArguments("Unison"));
    ExpectFlatNames(oscillator, 41,
                    {{7, "WTOsc_Unison_U7"},
                     {8, "WTOsc_Freq"},
                     {15, "WTOsc_ModOscWf"},
                     {20, "WTOsc_ModOscRatio"},
                     {40, "WTOsc_DoubleCrossModConnected"}});
}

TEST(ContainerNameTables, LFOTableFollowsTheFourteenGeneratorParameters)
{
    const LFOStandIn lfo("LFO");
    EXPECT_EQ(25u, lfo.GetParameterCount());
    EXPECT_EQ("LFO_Swing", NameOf(lfo, 13));
    EXPECT_EQ("LFO_Waveform", NameOf(lfo, 14));
    EXPECT_EQ("LFO_CurrentPhaseFeedback", NameOf(lfo, 23));
    EXPECT_EQ("LFO_CurrentValueLFeedback", NameOf(lfo, 24));
}

TEST(ContainerNameTables, FlangerAndVintageChorusNumberTheirOwnAfterTheirLFO)
{
    const TableContainer<DoraverEzoZizeOwnParameterNames, LFOStandIn> flanger("DoraverEzoZize", ChildArguments("LFO"));
    ExpectFlatNames(flanger, 34,
                    {{14, "DoraverEzoZize_LFO_Waveform"},
                     {25, "DoraverEzoZize_MixWet"},
                     {28, "DoraverEzoZize_AutoRateSync"},
                     {33, "DoraverEzoZize_Stereo Input Mix"}});

    const TableContainer<Juno6ChorusOwnParameterNames, LFOStandIn> chorus("Juno6Chorus", ChildArguments("LFO"));
    ExpectFlatNames(chorus, 37,
                    {{24, "Juno6Chorus_LFO_CurrentValueLFeedback"},
                     {25, "Juno6Chorus_ModeSelector"},
                     {29, "Juno6Chorus_RateSync"},
                     {36, "Juno6Chorus_OutputGainLin"}});
}

} // namespace

#include "Opcode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

uint64_t fnv64(const std::string& bytes)
{
    uint64_t state = 2166136261u;
    for (unsigned char c : bytes)
        state = (state ^ c) * 16777619u;
    return state;
}

struct OpcodeCase
{
    std::string name;
    sfz::OpcodeCategory category;
    std::vector<uint16_t> parameters;
    std::string hashedAs;
};

TEST(Opcode, DigestsTheName)
{
    using C = sfz::OpcodeCategory;
    const OpcodeCase cases[] = {
        { "cutoff_oncc74", C::OnCc, { 74 }, "cutoff_oncc&" },
        { "amplitude_cc1", C::OnCc, { 1 }, "amplitude_cc&" },
        { "pitch_curvecc1", C::CurveCc, { 1 }, "pitch_curvecc&" },
        { "volume_stepcc7", C::StepCc, { 7 }, "volume_stepcc&" },
        { "pan_smoothcc10", C::SmoothCc, { 10 }, "pan_smoothcc&" },
        { "eq1_freq", C::Normal, { 1 }, "eq&_freq" },
        { "lokey", C::Normal, {}, "lokey" },
        { "x99999999999", C::Normal, {}, "x" },
        { "x70000", C::Normal, { 4464 }, "x&" },
        { "", C::Normal, {}, "" },
        { "a&b1", C::Normal, { 1 }, "ab&" },
        { "eg2_amp_oncc", C::Normal, { 2 }, "eg&_amp_oncc" },
        { "x0004294967295y4294967296z", C::Normal, { 65535 }, "x&yz" },
        { "amp_velcurve_127", C::Normal, { 127 }, "amp_velcurve_&" },
        { "lfo01_wave_oncc005", C::OnCc, { 1, 5 }, "lfo&_wave_oncc&" },
    };
    for (const auto& c : cases)
    {
        const sfz::Opcode opcode(c.name, "1");
        EXPECT_EQ(opcode.name, c.name);
        EXPECT_EQ(opcode.category, c.category) << c.name;
        EXPECT_EQ(opcode.parameters, c.parameters) << c.name;
        EXPECT_EQ(opcode.lettersOnlyHash, fnv64(c.hashedAs)) << c.name;
    }
    EXPECT_EQ(sfz::Opcode("", "").lettersOnlyHash, 2166136261u);
}

TEST(Opcode, TrimsNameAndValue)
{
    const sfz::Opcode opcode("\t lokey \r\n", " file name.wav\n\f\v");
    EXPECT_EQ(opcode.name, "lokey");
    EXPECT_EQ(opcode.value, "file name.wav");
    EXPECT_EQ(sfz::Opcode("x", " \t\r\n").value, "");
}

} // namespace

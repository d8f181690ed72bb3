#include "effects/modulation/LFOContainer.h"
#include "effects/modulation/Juno6Chorus.h"
#include "effects/modulation/Phaser.h"
#include "support/ParameterNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvanta::dsp::Juno6Chorus;
using Orvanta::dsp::LFO;
using Orvanta::dsp::LFOContainer;
using Orvanta::dsp::Phaser;
using ProcessorTest::NameOf;

TEST(LFOContainer, LFOIdsComeFirstThenTheEffectsOwnNames)
{
    Phaser phaser("Phaser");
    struct Case
    {
        uint32_t id;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{{0, "Phaser_LFO_Mode"},
                                           {LFO::kWaveform, "Phaser_LFO_Waveform"},
                                           {24, "Phaser_LFO_CurrentValueLFeedback"},
                                           {25, "Phaser_Gain"},
                                           {31, "Phaser_LFOWaveform"},
                                           {32, ""}})
        EXPECT_EQ(c.name, NameOf(phaser, c.id)) << c.id;
    EXPECT_EQ(4u + 2u, phaser.GetInputCount());
    EXPECT_EQ(2u, phaser.GetOutputCount());
}

TEST(LFOContainer, ChildIdsReachTheLFOAndStepsCanBeRedeclared)
{
    Juno6Chorus chorus("Juno6Chorus", false, 128, 1);
    chorus.SetParameter(LFO::kStereoSpread, 0.25f);
    EXPECT_FLOAT_EQ(90.0f, chorus.GetLFO().GetParameterMapped(LFO::kStereoSpread));
    // The effect bus gives the LFO eight sync lengths.
    chorus.ConfigureSteppedParameter(LFO::kRateSynced, 8, 0.0f, 1.0f);
    chorus.SetParameter(LFO::kRateSynced, 1.0f);
    EXPECT_FLOAT_EQ(7.0f, chorus.GetParameterMapped(LFO::kRateSynced));
    EXPECT_FLOAT_EQ(0.0f, chorus.GetParameterNormalized(Juno6Chorus::kParameterCount));
}

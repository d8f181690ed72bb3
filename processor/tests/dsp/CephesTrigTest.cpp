#include "dsp/CephesTrig.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CephesTrig, SineAndCosineHaveFloatAccuracyInEveryOctant)
{
    double worstSine = 0.0;
    double worstCosine = 0.0;
    for (int k = -200000; k <= 200000; ++k)
    {
        const float x = static_cast<float>(k) * 5e-4f; // -100..100 rad
        float sine = 0.0f;
        float cosine = 0.0f;
        Orvanta::dsp::CephesSinCos(x, sine, cosine);
        worstSine = std::max(worstSine, std::fabs(sine - std::sin(static_cast<double>(x))));
        worstCosine = std::max(worstCosine, std::fabs(cosine - std::cos(static_cast<double>(x))));
        ASSERT_EQ(sine, Orvanta::dsp::CephesSin(x));
    }
    EXPECT_LT(worstSine, 2e-7);
    EXPECT_LT(worstCosine, 2e-7);
}

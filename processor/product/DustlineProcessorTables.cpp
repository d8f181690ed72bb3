#include "product/DustlineProcessorTables.h"

#include <cmath>
#include <numbers>

namespace Orvanta::Processor
{

namespace
{

constexpr float kAmpAttack[] = {-0.80f, 0.83f, -1.00f, -0.85f, 0.91f, 0.43f, 0.84f,  -1.00f,
                                0.50f,  -0.63f, 1.00f, 0.85f,  -0.67f, -0.50f, -0.26f, 0.41f};
constexpr float kAmpDecay[] = {-0.60f, 0.76f, -0.92f, 0.52f,  0.47f,  -0.38f, 0.39f,  -0.46f,
                               0.48f,  -0.54f, 0.23f, -0.19f, -0.50f, 0.53f,  -0.58f, 0.25f};
constexpr float kAmpRelease[] = {-0.44f, 0.97f, -1.00f, -0.29f, 1.00f,  0.35f,  -0.73f, -0.31f,
                                 0.25f,  -0.45f, 0.48f, 0.72f,  -0.45f, -0.70f, 0.20f,  0.55f};
constexpr float kFilterAttack[] = {-0.60f, -0.65f, 1.00f,  0.26f,  -0.50f, -0.70f, 0.56f,  0.29f,
                                   0.41f,  -0.38f, -0.63f, -0.41f, 0.33f,  0.50f,  -0.60f, -0.18f};
constexpr float kFilterDecay[] = {0.11f,  1.00f, -0.45f, 0.37f,  0.47f,  -0.52f, -0.42f, -0.20f,
                                  -0.23f, -0.71f, 0.22f, -0.28f, -0.42f, 0.55f,  0.21f,  0.61f};
constexpr float kFilterRelease[] = {0.38f,  -1.00f, 1.00f,  -0.17f, -0.85f, -1.00f, -0.67f, 0.51f,
                                    -0.27f, 0.94f,  -0.73f, 0.38f,  0.50f,  0.29f,  -0.43f, -0.33f};
constexpr float kDrive[] = {0.02f, 0.16f, -0.12f, 0.15f,  0.00f, -0.22f, 0.24f,  -0.22f, 0.36f,
                            0.05f, 0.14f, 0.17f,  -0.15f, 0.19f, -0.33f, 0.07f,  0.00f};
constexpr float kCutoff[] = {0.10f,  -0.10f, -0.04f, -0.06f, 0.15f, -0.02f, 0.11f,  0.02f, 0.07f,
                             -0.09f, 0.20f,  0.06f,  0.12f,  0.18f, -0.10f, 0.00f,  0.00f};
constexpr float kResonance[] = {0.34f,  0.20f, -0.21f, 0.17f, -0.41f, -0.25f, 0.28f, 0.05f, -0.03f,
                                -0.29f, 0.31f, 0.25f,  0.34f, 0.09f,  0.19f,  0.25f, 0.00f};
constexpr float kEngine2Pitch[] = {-0.08f, -0.20f, 0.12f, -0.20f, -0.11f, 0.15f, -0.11f, 0.00f,
                                   -0.19f, 0.11f,  0.07f, -0.09f, 0.02f,  0.15f, 0.28f,  -0.26f};
constexpr float kEngine2StartPos[] = {-0.01f, 0.03f, 0.02f, 0.00f,  0.01f,  -0.02f, 0.03f, -0.02f,
                                      -0.03f, -0.01f, 0.01f, 0.00f, -0.03f, -0.01f, 0.03f, 0.02f};
constexpr float kEngine2WTScan[] = {-0.08f, -0.40f, 0.37f,  0.73f, 0.16f, 0.29f,  -0.41f, -0.22f,
                                    0.01f,  -0.07f, -0.69f, 0.27f, 0.19f, -0.31f, 0.28f,  0.56f};
constexpr float kEngine1Pitch[] = {0.02f,  0.05f,  -0.22f, 0.21f, 0.17f,  0.05f,  -0.16f, -0.27f,
                                   -0.23f, -0.17f, 0.21f,  0.10f, -0.15f, -0.19f, -0.21f, -0.09f};
constexpr float kEngine1StartPos[] = {-0.01f, 0.01f, 0.01f,  0.02f, 0.00f,  -0.04f, -0.02f, 0.00f,
                                      -0.03f, 0.03f, -0.05f, 0.01f, -0.03f, 0.02f,  -0.02f, 0.02f};
constexpr float kEngine1WTScan[] = {0.03f,  0.36f, -0.59f, -0.27f, -0.75f, 0.46f,  0.80f,  0.58f,
                                    -0.35f, 0.46f, -0.10f, -0.33f, 0.26f,  -0.38f, -0.62f, 0.20f};

double Fraction(double value)
{
    return value - std::floor(value);
}

template <typename F>
ShapeTable Sample(F&& shape)
{
    ShapeTable table{};
    for (uint32_t i = 0; i < kShapeTableLength; ++i)
        table[i] = static_cast<float>(shape(i, static_cast<double>(i) / kShapeTableLength));
    return table;
}

} // namespace

const std::array<SpreadTable, 15>& SpreadTables()
{
    static const std::array<SpreadTable, 15> tables{{
        {"AmpEnvs", 14, kAmpAttack},
        {"AmpEnvs", 15, kAmpDecay},
        {"AmpEnvs", 16, kAmpRelease},
        {"FilterEnvs", 14, kFilterAttack},
        {"FilterEnvs", 15, kFilterDecay},
        {"FilterEnvs", 16, kFilterRelease},
        {"Drive", 30, kDrive},
        {"GlobalVCF", 43, kCutoff},
        {"GlobalVCF", 45, kResonance},
        {"Engine2", 227, kEngine2Pitch},
        {"Engine2", 228, kEngine2StartPos},
        {"Engine2", 229, kEngine2WTScan},
        {"Engine1", 227, kEngine1Pitch},
        {"Engine1", 228, kEngine1StartPos},
        {"Engine1", 229, kEngine1WTScan},
    }};
    return tables;
}

const std::array<ShapeTable, 6>& PhaseShapeTables()
{
    static const std::array<ShapeTable, 6> tables = [] {
        std::array<ShapeTable, 6> result{};
        result[0] = Sample([](uint32_t, double x) {
            return x < 0.5 ? 0.5 * (1.0 - std::exp(-36.0 * x)) : 1.0 - 0.5 * (1.0 - std::exp(-36.0 * (1.0 - x)));
        });
        // The first half is built and the second mirrored onto it.
        ShapeTable& knee = result[1];
        for (uint32_t i = 0; i < kShapeTableLength / 2; ++i)
        {
            const double x = static_cast<double>(i) / kShapeTableLength;
            knee[i] = static_cast<float>(i < 960 ? 0.25 * (1.0 - std::exp(-70.0 * x))
                                                 : 0.25 + 8.0 * static_cast<double>(i - 960) / kShapeTableLength);
        }
        for (uint32_t i = kShapeTableLength / 2; i < kShapeTableLength; ++i)
            knee[i] = 1.0f - knee[kShapeTableLength - 1 - i];
        result[2] = Sample([](uint32_t, double x) { return x < 1.0 / 16.0 ? 8.0 * x : 0.5 + (x - 1.0 / 16.0) * 8.0 / 15.0; });
        result[3] = Sample([](uint32_t, double x) {
            if (x < 1.0 / 32.0)
                return 16.0 * x;
            return x < 0.5 ? 0.5 - (x - 1.0 / 32.0) * 16.0 / 15.0 : 2.0 * (x - 0.5);
        });
        result[4] = Sample([](uint32_t, double x) { return 1.0 - std::exp(-30.0 * x); });
        result[5] = Sample([](uint32_t, double x) {
            if (x < 0.25)
                return Fraction(16.0 * x);
            return x < 0.5 ? Fraction(8.0 * x) : Fraction(4.0 * x);
        });
        return result;
    }();
    return tables;
}

ContinuousPhaseTable MakeContinuous(const ShapeTable& table)
{
    ContinuousPhaseTable result{};
    result[0] = table[0];
    const auto follow = [](float previous, float value) {
        return value + std::round(previous - value);
    };
    for (uint32_t i = 1; i < kShapeTableLength; ++i)
        result[i] = follow(result[i - 1], table[i]);
    result[kShapeTableLength] = follow(result[kShapeTableLength - 1], table[0]);
    return result;
}

const std::array<ContinuousPhaseTable, 6>& ContinuousPhaseShapeTables()
{
    static const std::array<ContinuousPhaseTable, 6> tables = [] {
        std::array<ContinuousPhaseTable, 6> result{};
        for (size_t k = 0; k < result.size(); ++k)
            result[k] = MakeContinuous(PhaseShapeTables()[k]);
        return result;
    }();
    return tables;
}

const std::array<ShapeTable, 3>& WaveformTables()
{
    static const std::array<ShapeTable, 3> tables = [] {
        constexpr double kTwoPi = 2.0 * std::numbers::pi;
        std::array<ShapeTable, 3> result{};
        result[0] = Sample([](uint32_t, double x) { return std::sin(kTwoPi * x); });
        result[1] = Sample([](uint32_t, double x) {
            if (x < 0.25)
                return 4.0 * x;
            return x < 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0;
        });
        result[2] = Sample([](uint32_t, double x) {
            return 0.81 * std::sin(kTwoPi * x) + 0.405 * std::sin(3.0 * kTwoPi * x) +
                   0.2025 * std::sin(4.0 * kTwoPi * x);
        });
        return result;
    }();
    return tables;
}

// "Drive" DistoType, tape "Filter" ToneOnOff, "ConvoIR" Bypass, "NoiseColour",
// tape StereoWidth, then "DriveMin" .. "NoiseMax".
const std::array<uint32_t, kTapeModeTargetCount> kTapeModeTargets = {
    9359,  9440,  9509,  13766, 9533,  13800, 13801, 13802, 13803, 13804, 13805, 13806, 13807, 13808, 13809,
    13810, 13811, 13812, 13813, 13814, 13815, 13816, 13817, 13818, 13819, 13820, 13821, 13822, 13823};

const std::array<std::array<float, kTapeModeTargetCount>, kTapeModeCount> kTapeModeValues = {{
    {4.0f / 7.0f, 0.0f, 0.0f, 0.0f, 1.0f,                                          //
     0.0f, 0.24f, 0.0f, 0.016f, 0.0f, 0.384f, 0.0f, 1.0f, 0.0f, 0.4f, 0.0f, 0.984f, //
     1.0f, 0.704f, 0.0f, 0.3f, 0.0f, 0.604f, 0.0f, 0.448f, 0.0f, 0.38f, 0.0f, 0.0f},
    {2.0f / 7.0f, 0.0f, 0.0f, 0.0f, 0.0f,                                              //
     0.0f, 0.328f, 0.0f, 0.1f, 0.0f, 0.572f, 0.0f, 0.0f, 0.344f, 0.612f, 0.0f, 0.0f, //
     1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.584f, 0.0f, 0.0f, 0.0f, 0.736f, 0.0f, 0.048f},
    {0.0f, 1.0f, 0.0f, 1.0f / 3.0f, 1.0f,                                             //
     0.0f, 0.744f, 0.0f, 0.036f, 0.0f, 1.0f, 0.708f, 1.0f, 0.0f, 0.368f, 0.0f, 0.652f, //
     1.0f, 0.768f, 0.0f, 0.324f, 0.0f, 0.496f, 0.0f, 0.108f, 0.0f, 0.0f, 0.0f, 0.516f},
    {1.0f / 7.0f, 1.0f, 0.0f, 1.0f, 0.0f,                                                 //
     0.0f, 0.284f, 0.0f, 0.08f, 0.0f, 0.708f, 0.852f, 0.796f, 0.0f, 0.0f, 0.424f, 0.948f, //
     1.0f, 0.82f, 0.0f, 0.556f, 0.0f, 0.844f, 0.0f, 0.748f, 0.0f, 0.468f, 0.0f, 0.272f},
    {2.0f / 7.0f, 0.0f, 0.0f, 2.0f / 3.0f, 1.0f,                                     //
     0.0f, 0.34f, 0.0f, 0.116f, 0.0f, 0.152f, 0.0f, 0.0f, 0.236f, 1.0f, 0.0f, 0.128f, //
     1.0f, 1.0f, 0.0f, 0.208f, 0.0f, 0.672f, 0.0f, 0.52f, 0.0f, 0.604f, 0.0f, 0.604f},
    {2.0f / 7.0f, 0.0f, 0.0f, 0.0f, 0.5f,                                           //
     0.0f, 0.44f, 0.0f, 0.2f, 0.0f, 0.636f, 1.0f, 1.0f, 0.0f, 0.628f, 0.0f, 0.368f, //
     1.0f, 0.872f, 0.0f, 0.116f, 0.0f, 0.648f, 0.0f, 0.0f, 0.0f, 0.836f, 0.0f, 0.676f},
}};

const std::array<const char*, kTapeModeCount> kImpulseResponseFiles = {
    "Fender KM184.wav", "Dynamic Bright.wav",   "Peavey Classic.wav",
    "Strat LesPaul Bridge.wav", "Vox KSM32.wav", "Mini Crush 57.wav"};

} // namespace Orvanta::Processor

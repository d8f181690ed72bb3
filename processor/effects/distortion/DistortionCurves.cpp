#include "effects/distortion/DistortionCurves.h"

#include "dsp/CurveInterpolate.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace Orvanta::dsp
{

namespace
{

// One piece of a piecewise curve: the segment CurveInterpolate draws from
// (x0, y0) to (x1, y1) with curvature k (k = 0 and y0 = y1 for a constant).
struct Piece
{
    float x0, y0, x1, y1, k;
};

// The antiderivative of a piecewise curve, anchored at F(0) = 0. Odd curves
// are given on x >= 0 and evaluated at |x|.
template <size_t N>
class PiecewiseIntegral
{
public:
    // pieces in ascending order; the first one also covers everything before
    // it, the last everything after it.
    explicit PiecewiseIntegral(const std::array<Piece, N>& pieces)
    {
        for (size_t i = 0; i < N; ++i)
        {
            const Piece& p = pieces[i];
            mStartX[i] = p.x0;
            mSegments[i] = CurveIntegralSegment(p.x0, p.y0, p.x1, p.y1, p.k);
        }
        double value = 0.0;
        for (size_t i = 0; i < N; ++i)
        {
            mStart[i] = value - mSegments[i](pieces[i].x0);
            value = mStart[i] + mSegments[i](pieces[i].x1);
        }
        // Shift so that F(0) = 0.
        const double atZero = Evaluate(0.0);
        for (double& start : mStart)
            start -= atZero;
    }

    double Evaluate(double x) const
    {
        size_t i = 0;
        while (i + 1 < N && x >= mStartX[i + 1])
            ++i;
        return mStart[i] + mSegments[i](x);
    }

private:
    std::array<double, N> mStartX{};
    std::array<CurveIntegralSegment, N> mSegments{};
    std::array<double, N> mStart{};
};

float Sign(float x)
{
    return x >= 0.0f ? 1.0f : -1.0f;
}

// Curve 4, asymmetric.
constexpr std::array<Piece, 8> kCurve4Pieces{{
    {-2.0f, -0.5821325f, -1.0f, -0.5821325f, 0.0f},
    {-1.0f, -0.5821325f, -0.9375f, -0.6023055f, 2.0f},
    {-0.9375f, -0.6023055f, -0.25f, -1.0f, 1.2114142f},
    {-0.25f, -1.0f, 0.0f, 0.0f, 0.77146769f},
    {0.0f, 0.0f, 0.058495f, 0.058495f * 5.4193144f, 0.0f},
    {0.058495f, 0.3170028f, 0.718663f, 1.0f, -2.2265773f},
    {0.718663f, 1.0f, 1.0f, 0.9052924f, -0.34447402f},
    {1.0f, 0.9052924f, 2.0f, 0.9052924f, 0.0f},
}};

// Curve 5, asymmetric.
constexpr std::array<Piece, 6> kCurve5Pieces{{
    {-1.0f, -1.0f, -0.5f, -1.0f, 0.0f},
    {-0.5f, -1.0f, -0.125f, -0.5f, -2.6771033f},
    {-0.125f, -0.5f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.375f, 0.375f * 1.3333334f, 0.0f},
    {0.375f, 0.5f, 0.625f, 1.0f, -3.3231502f},
    {0.625f, 1.0f, 1.0f, 1.0f, 0.0f},
}};

// The odd curves on x >= 0.
constexpr std::array<Piece, 2> kCurve3Pieces{{
    {0.0f, 0.0f, 1.0f, 1.0f, -4.5781655f},
    {1.0f, 1.0f, 2.0f, 1.0f, 0.0f},
}};

constexpr float kRippleX = 0.05625f;
constexpr float kRippleY = 0.09375f;
constexpr float kRippleK = 3.6384306f;

constexpr std::array<Piece, 12> MakeCurve6Pieces()
{
    std::array<Piece, 12> pieces{};
    for (int i = 0; i < 10; ++i)
    {
        const float k = (i % 2 == 0) ? -kRippleK : kRippleK;
        pieces[i] = {kRippleX * i, kRippleY * i, kRippleX * (i + 1), kRippleY * (i + 1), k};
    }
    pieces[10] = {0.5625f, 0.9375f, 1.0f, 1.0f, -15.788583f};
    pieces[11] = {1.0f, 1.0f, 2.0f, 1.0f, 0.0f};
    return pieces;
}
constexpr std::array<Piece, 12> kCurve6Pieces = MakeCurve6Pieces();

constexpr std::array<Piece, 4> kCurve9Pieces{{
    {0.0f, 0.0f, 0.125f, 0.25f, -4.72403f},
    {0.125f, 0.25f, 0.25f, 0.0f, 4.72403f},
    {0.25f, 0.0f, 1.0f, 1.0f, -13.693368f},
    {1.0f, 1.0f, 2.0f, 1.0f, 0.0f},
}};

constexpr std::array<Piece, 5> kCurve10Pieces{{
    {0.0f, 0.0f, 0.06552262f, 0.29668674f, -1.9456403f},
    {0.06552262f, 0.29668674f, 0.079563186f, 0.49246988f, 4.5245762f},
    {0.079563186f, 0.49246988f, 0.3978159f, 0.935241f, -1.4062476f},
    {0.3978159f, 0.935241f, 0.5444617f, 1.0f, -0.67869568f},
    {0.5444617f, 1.0f, 1.0f, 1.0f, 0.0f},
}};

constexpr std::array<Piece, 4> kCurve11Pieces{{
    {0.0f, 0.0f, 0.125f, 0.25f, -2.999285f},
    {0.125f, 0.25f, 0.1875f, 0.25f, 0.0f},
    {0.1875f, 0.25f, 0.5625f, 1.0f, 0.0f},
    {0.5625f, 1.0f, 1.0f, 1.0f, 0.0f},
}};

constexpr std::array<Piece, 5> kCurve12Pieces{{
    {0.0f, 0.0f, 0.1875f, 0.375f, 0.0f},
    {0.1875f, 0.375f, 0.25f, 0.25f, 0.0f},
    {0.25f, 0.25f, 0.375f, 0.75f, 0.0f},
    {0.375f, 0.75f, 1.0f, 1.0f, -10.496884f},
    {1.0f, 1.0f, 2.0f, 1.0f, 0.0f},
}};

// Curve 7 on x <= 0, one period of u in (-0.5, 0], from u = 0 downward.
constexpr float kFoldK = 4.7152257f;

// The curves' exponential segments, with their constants worked out once.
struct CurveSegments
{
    CurveSegments()
    {
        for (int i = 0; i < 10; ++i)
        {
            const float k = (i % 2 == 0) ? -kRippleK : kRippleK;
            curve6Ripple[i] =
                CurveSegment(kRippleX * static_cast<float>(i), kRippleY * static_cast<float>(i),
                             kRippleX * static_cast<float>(i + 1), kRippleY * static_cast<float>(i + 1), k);
        }
    }

    CurveSegment curve3{0.0f, 0.0f, 1.0f, 1.0f, -4.5781655f};
    std::array<CurveSegment, 5> curve4{{{-1.0f, -0.5821325f, -0.9375f, -0.6023055f, 2.0f},
                                        {-0.9375f, -0.6023055f, -0.25f, -1.0f, 1.2114142f},
                                        {-0.25f, -1.0f, 0.0f, 0.0f, 0.77146769f},
                                        {0.058495f, 0.3170028f, 0.718663f, 1.0f, -2.2265773f},
                                        {0.718663f, 1.0f, 1.0f, 0.9052924f, -0.34447402f}}};
    std::array<CurveSegment, 2> curve5{
        {{-0.5f, -1.0f, -0.125f, -0.5f, -2.6771033f}, {0.375f, 0.5f, 0.625f, 1.0f, -3.3231502f}}};
    std::array<CurveSegment, 10> curve6Ripple{};
    CurveSegment curve6Top{0.5625f, 0.9375f, 1.0f, 1.0f, -15.788583f};
    std::array<CurveSegment, 2> curve7{{{0.0f, 0.0f, -0.25f, -1.0f, -kFoldK}, {-0.25f, -1.0f, -0.5f, 0.0f, kFoldK}}};
    std::array<CurveSegment, 3> curve9{{{0.0f, 0.0f, 0.125f, 0.25f, -4.72403f},
                                        {0.125f, 0.25f, 0.25f, 0.0f, 4.72403f},
                                        {0.25f, 0.0f, 1.0f, 1.0f, -13.693368f}}};
    std::array<CurveSegment, 4> curve10{{{0.0f, 0.0f, 0.06552262f, 0.29668674f, -1.9456403f},
                                         {0.06552262f, 0.29668674f, 0.079563186f, 0.49246988f, 4.5245762f},
                                         {0.079563186f, 0.49246988f, 0.3978159f, 0.935241f, -1.4062476f},
                                         {0.3978159f, 0.935241f, 0.5444617f, 1.0f, -0.67869568f}}};
    CurveSegment curve11{0.0f, 0.0f, 0.125f, 0.25f, -2.999285f};
    CurveSegment curve12{0.375f, 0.75f, 1.0f, 1.0f, -10.496884f};
};

const CurveSegments gSegments;

// Curve 8's level (0..16) of a magnitude, as the curve computes it.
int32_t StaircaseLevel(float a)
{
    const float m = 2.0f * a - 0.94117647f;
    if (!(m < 1.0f))
        return 16;
    const int32_t steps = static_cast<int32_t>(std::trunc((m + 1.0f) * 135.995f));
    return steps / 17;
}

// The antiderivatives that need tables, built once when the library loads.
struct Antiderivatives
{
    Antiderivatives()
        : curve3(kCurve3Pieces)
        , curve4(kCurve4Pieces)
        , curve5(kCurve5Pieces)
        , curve6(kCurve6Pieces)
        , curve9(kCurve9Pieces)
        , curve10(kCurve10Pieces)
        , curve11(kCurve11Pieces)
        , curve12(kCurve12Pieces)
    {
        // Curve 8: the smallest magnitude of each level, by bisection over the
        // ordered bit patterns of positive floats.
        stairStart[0] = 0.0;
        for (int32_t level = 1; level <= 16; ++level)
        {
            uint32_t low = 0;
            uint32_t high = std::bit_cast<uint32_t>(2.0f);
            while (high - low > 1)
            {
                const uint32_t mid = low + (high - low) / 2;
                if (StaircaseLevel(std::bit_cast<float>(mid)) >= level)
                    high = mid;
                else
                    low = mid;
            }
            stairStart[level] = std::bit_cast<float>(high);
        }
        stairIntegral[0] = 0.0;
        for (int32_t level = 1; level <= 16; ++level)
            stairIntegral[level] =
                stairIntegral[level - 1] + (level - 1) / 16.0 * (stairStart[level] - stairStart[level - 1]);

        // Curve 7 on x <= 0: the integral from 0 to -0.25 and over a whole period.
        foldQuarter = foldNear(-0.25) - foldNear(0.0);
        foldPeriod = foldQuarter + foldFar(-0.5) - foldFar(-0.25);
    }

    PiecewiseIntegral<2> curve3;
    PiecewiseIntegral<8> curve4;
    PiecewiseIntegral<6> curve5;
    PiecewiseIntegral<12> curve6;
    PiecewiseIntegral<4> curve9;
    PiecewiseIntegral<5> curve10;
    PiecewiseIntegral<4> curve11;
    PiecewiseIntegral<5> curve12;
    std::array<double, 17> stairStart{};
    std::array<double, 17> stairIntegral{};
    // Curve 7's two segments on x <= 0: from 0 to -0.25 and on to -0.5.
    CurveIntegralSegment foldNear{0.0, 0.0, -0.25, -1.0, -kFoldK};
    CurveIntegralSegment foldFar{-0.25, -1.0, -0.5, 0.0, kFoldK};
    double foldQuarter = 0.0;
    double foldPeriod = 0.0;
};

const Antiderivatives gAntiderivatives;

// Polynomial-ratio sine and cosine over |theta| <= pi / 2.
float PadeSin(float t)
{
    const float t2 = t * t;
    return t * (1.151134e10f - t2 * (1.6406359e9f - t2 * (52785430.0f - 479249.0f * t2))) /
           (1.151134e10f + t2 * (2.779207e8f + t2 * (3177720.0f + 18361.0f * t2)));
}

double PadeCos(double t)
{
    const double t2 = t * t;
    return (39251520.0 - t2 * (1.84716e7 - t2 * (1075032.0 - 14615.0 * t2))) /
           (39251520.0 + t2 * (1154160.0 + t2 * (16632.0 + 127.0 * t2)));
}

constexpr float kTwoPi = 6.2831853f;
constexpr double kTwoPiD = 6.283185307179586;

// The curves, as single-sample functions.

inline float Curve0(float x)
{
    return 2.0501223f * x / (2.055593f * std::fabs(0.83233666f * x) + 0.5536444f);
}

inline float Curve1(float x)
{
    const float a = std::fabs(x);
    if (a > 0.6666667f)
        return Sign(x);
    if (a >= 0.33333334f)
    {
        const float d = 2.0f - 3.0f * a;
        return Sign(x) * (3.0f - d * d) / 3.0f;
    }
    return 2.0f * x;
}

inline float Curve2(float x)
{
    return std::fabs(x) > 0.5f ? Sign(x) : 2.0f * x;
}

inline float Curve3(float x)
{
    const float a = std::fabs(x);
    if (a >= 1.0f)
        return Sign(x);
    return Sign(x) * gSegments.curve3(a);
}

inline float Curve4(float x)
{
    if (x < -1.0f)
        return -0.5821325f;
    if (x < -0.9375f)
        return gSegments.curve4[0](x);
    if (x < -0.25f)
        return gSegments.curve4[1](x);
    if (x < 0.0f)
        return gSegments.curve4[2](x);
    if (x < 0.058495f)
        return 5.4193144f * x;
    if (x < 0.718663f)
        return gSegments.curve4[3](x);
    if (x < 1.0f)
        return gSegments.curve4[4](x);
    return 0.9052924f;
}

inline float Curve5(float x)
{
    if (x < -0.5f)
        return -1.0f;
    if (x < -0.125f)
        return gSegments.curve5[0](x);
    if (x < 0.0f)
        return 4.0f * x;
    if (x < 0.375f)
        return 1.3333334f * x;
    if (x >= 0.625f)
        return 1.0f;
    return gSegments.curve5[1](x);
}

inline float Curve6(float x)
{
    const float a = std::fabs(x);
    if (a >= 1.0f)
        return Sign(x);
    for (int i = 0; i < 10; ++i)
        if (a < kRippleX * static_cast<float>(i + 1))
            return Sign(x) * gSegments.curve6Ripple[i](a);
    return Sign(x) * gSegments.curve6Top(a);
}

inline float Curve7(float x)
{
    if (x > 0.0f)
    {
        const float twice = 2.0f * x;
        return 2.0f * std::fabs(twice - std::floor(twice + 0.5f));
    }
    const float twice = 2.0f * x;
    const float u = (twice - std::trunc(twice)) * 0.5f;
    if (u > -0.25f)
        return gSegments.curve7[0](u);
    return gSegments.curve7[1](u);
}

inline float Curve8(float x)
{
    const float a = std::fabs(x);
    const float m = 2.0f * a - 0.94117647f;
    float q;
    if (!(m < 1.0f))
        q = 1.0f;
    else
        q = static_cast<float>(static_cast<int32_t>(std::trunc((m + 1.0f) * 135.995f)) / 17) * 0.125f - 1.0f;
    return 0.5f * Sign(x) * (q + 1.0f);
}

inline float Curve9(float x)
{
    const float a = std::fabs(x);
    if (a < 0.125f)
        return Sign(x) * gSegments.curve9[0](a);
    if (a < 0.25f)
        return Sign(x) * gSegments.curve9[1](a);
    if (a < 1.0f)
        return Sign(x) * gSegments.curve9[2](a);
    return Sign(x);
}

inline float Curve10(float x)
{
    const float a = std::fabs(x);
    if (a < 0.06552262f)
        return Sign(x) * gSegments.curve10[0](a);
    if (a < 0.079563186f)
        return Sign(x) * gSegments.curve10[1](a);
    if (a < 0.3978159f)
        return Sign(x) * gSegments.curve10[2](a);
    if (a < 0.5444617f)
        return Sign(x) * gSegments.curve10[3](a);
    return Sign(x);
}

inline float Curve11(float x)
{
    const float a = std::fabs(x);
    if (a < 0.125f)
        return Sign(x) * gSegments.curve11(a);
    if (a < 0.1875f)
        return 0.25f * Sign(x);
    if (a < 0.5625f)
        return Sign(x) * (2.0f * a - 0.125f);
    return Sign(x);
}

inline float Curve12(float x)
{
    const float a = std::fabs(x);
    if (a < 0.1875f)
        return 2.0f * x;
    if (a < 0.25f)
        return Sign(x) * (0.375f - 2.0f * (a - 0.1875f));
    if (a < 0.375f)
        return Sign(x) * (4.0f * (a - 0.25f) + 0.25f);
    if (a < 1.0f)
        return Sign(x) * gSegments.curve12(a);
    return Sign(x);
}

inline float Curve13(float x)
{
    if (std::fabs(x) > 0.75f)
        return -Sign(x);
    return 4.0f * std::fabs(x + 0.25f - std::floor(x + 0.75f)) - 1.0f;
}

inline float Curve14(float x)
{
    const float a = std::fabs(x);
    if (a > 0.75f)
        return -Sign(x);
    if (a <= 0.25f)
        return PadeSin(kTwoPi * x);
    if (x > 0.25f)
        return -PadeSin(kTwoPi * (x - 0.5f));
    return -PadeSin(kTwoPi * x + 3.14159265f);
}

inline float Curve15(float x)
{
    const float twice = 2.0f * x;
    return 2.0f * (twice - 1.0f - std::floor(twice - 0.5f));
}

// Antiderivatives, in double precision.

double Antiderivative1(double x)
{
    const double a = std::fabs(x);
    if (a < 0.33333334)
        return x * x;
    if (a <= 0.6666667)
    {
        const double d = 2.0 - 3.0 * a;
        return d * d * d / 27.0 + a - 0.25925925925925924;
    }
    return a - 0.25925925925925924;
}

double Antiderivative7(double x)
{
    if (x > 0.0)
    {
        const double periods = std::floor(2.0 * x);
        const double r = x - 0.5 * periods;
        const double partial = r <= 0.25 ? 2.0 * r * r : 2.0 * r - 2.0 * r * r - 0.25;
        return 0.25 * periods + partial;
    }
    const double periods = std::trunc(2.0 * x);
    const double u = x - 0.5 * periods;
    double partial;
    if (u > -0.25)
        partial = gAntiderivatives.foldNear(u) - gAntiderivatives.foldNear(0.0);
    else
        partial = gAntiderivatives.foldQuarter + gAntiderivatives.foldFar(u) - gAntiderivatives.foldFar(-0.25);
    // foldPeriod is the integral from 0 down to -0.5; periods counts the whole ones (<= 0).
    return -periods * gAntiderivatives.foldPeriod + partial;
}

double Antiderivative8(double x)
{
    const double a = std::fabs(x);
    const int32_t level = StaircaseLevel(static_cast<float>(a));
    const double width = a - gAntiderivatives.stairStart[level];
    return gAntiderivatives.stairIntegral[level] + (level == 16 ? 1.0 : level / 16.0) * width;
}

double Antiderivative13(double x)
{
    if (x < -0.75)
        return x + 0.875;
    if (x <= 0.25)
    {
        const double v = x + 0.25;
        return 2.0 * (v * std::fabs(v) - 0.5 * x) - 0.125;
    }
    if (x <= 0.75)
        return 0.875 - (2.0 * (x - 0.75) * (x - 0.75) + x);
    return 0.875 - x;
}

double Antiderivative14(double x)
{
    const double a = std::fabs(x);
    if (a > 0.75)
        return 0.75 - a;
    double cosine;
    if (a <= 0.25)
        cosine = PadeCos(kTwoPiD * x);
    else if (x > 0.25)
        cosine = -PadeCos(kTwoPiD * (x - 0.5));
    else
        cosine = -PadeCos(kTwoPiD * x + 3.141592653589793);
    return -cosine / kTwoPiD;
}

// (B + 1)^2 / 2 + 2 (x^2 - x - B x) with B = floor(2x - 0.5), written with the
// fractional part r = 2x - 0.5 - B so that large inputs keep their precision.
double Antiderivative15(double x)
{
    const double shifted = 2.0 * x - 0.5;
    const double r = shifted - std::floor(shifted);
    return 0.5 * (r - 0.5) * (r - 0.5);
}

// A curve and its antiderivative, by curve number.
template <uint32_t kCurve>
struct CurveFunctions
{
    static float Shape(float x)
    {
        if constexpr (kCurve == 0)
            return Curve0(x);
        else if constexpr (kCurve == 1)
            return Curve1(x);
        else if constexpr (kCurve == 2)
            return Curve2(x);
        else if constexpr (kCurve == 3)
            return Curve3(x);
        else if constexpr (kCurve == 4)
            return Curve4(x);
        else if constexpr (kCurve == 5)
            return Curve5(x);
        else if constexpr (kCurve == 6)
            return Curve6(x);
        else if constexpr (kCurve == 7)
            return Curve7(x);
        else if constexpr (kCurve == 8)
            return Curve8(x);
        else if constexpr (kCurve == 9)
            return Curve9(x);
        else if constexpr (kCurve == 10)
            return Curve10(x);
        else if constexpr (kCurve == 11)
            return Curve11(x);
        else if constexpr (kCurve == 12)
            return Curve12(x);
        else if constexpr (kCurve == 13)
            return Curve13(x);
        else if constexpr (kCurve == 14)
            return Curve14(x);
        else
            return Curve15(x);
    }

    static double Antiderivative(double x)
    {
        const double a = std::fabs(x);
        if constexpr (kCurve == 0)
            return 1.1982394 * (a - 0.32358977 * std::log1p(3.0903327 * a));
        else if constexpr (kCurve == 1)
            return Antiderivative1(x);
        else if constexpr (kCurve == 2)
            return a <= 0.5 ? x * x : a - 0.25;
        else if constexpr (kCurve == 3)
            return gAntiderivatives.curve3.Evaluate(a);
        else if constexpr (kCurve == 4)
            return gAntiderivatives.curve4.Evaluate(x);
        else if constexpr (kCurve == 5)
            return gAntiderivatives.curve5.Evaluate(x);
        else if constexpr (kCurve == 6)
            return gAntiderivatives.curve6.Evaluate(a);
        else if constexpr (kCurve == 7)
            return Antiderivative7(x);
        else if constexpr (kCurve == 8)
            return Antiderivative8(x);
        else if constexpr (kCurve == 9)
            return gAntiderivatives.curve9.Evaluate(a);
        else if constexpr (kCurve == 10)
            return gAntiderivatives.curve10.Evaluate(a);
        else if constexpr (kCurve == 11)
            return gAntiderivatives.curve11.Evaluate(a);
        else if constexpr (kCurve == 12)
            return gAntiderivatives.curve12.Evaluate(a);
        else if constexpr (kCurve == 13)
            return Antiderivative13(x);
        else if constexpr (kCurve == 14)
            return Antiderivative14(x);
        else
            return Antiderivative15(x);
    }
};

template <uint32_t kCurve>
void ShapeWith(float* samples, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = CurveFunctions<kCurve>::Shape(samples[i]);
}

// F is only needed where the difference quotient is taken (for this input and
// the previous one) and for the state at the end, so runs of midpoint samples
// leave it uncomputed.
template <uint32_t kCurve>
void ShapeAntialiasedWith(float* samples, uint32_t count, float& lastInput, float& lastAntiderivative)
{
    float previous = lastInput;
    float previousF = lastAntiderivative;
    bool previousFKnown = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        float x = samples[i];
        if constexpr (kCurve == 7)
            x = x < -kFoldAntialiasLimit ? -kFoldAntialiasLimit : (x > kFoldAntialiasLimit ? kFoldAntialiasLimit : x);
        const float difference = x - previous;
        if (std::fabs(difference) > 1e-4f)
        {
            if (!previousFKnown)
                previousF = static_cast<float>(CurveFunctions<kCurve>::Antiderivative(previous));
            const double f = CurveFunctions<kCurve>::Antiderivative(x);
            samples[i] = static_cast<float>((f - static_cast<double>(previousF)) / static_cast<double>(difference));
            previousF = static_cast<float>(f);
            previousFKnown = true;
        }
        else
        {
            samples[i] = CurveFunctions<kCurve>::Shape((x + previous) * 0.5f);
            previousFKnown = false;
        }
        previous = x;
    }
    if (!previousFKnown)
        previousF = static_cast<float>(CurveFunctions<kCurve>::Antiderivative(previous));
    lastInput = previous;
    lastAntiderivative = previousF;
}

// Calls body with the curve number as a compile-time constant; nothing for 16 or more.
template <typename Body>
void WithCurve(uint32_t curve, Body body)
{
    switch (curve)
    {
    case 0: body(std::integral_constant<uint32_t, 0>{}); break;
    case 1: body(std::integral_constant<uint32_t, 1>{}); break;
    case 2: body(std::integral_constant<uint32_t, 2>{}); break;
    case 3: body(std::integral_constant<uint32_t, 3>{}); break;
    case 4: body(std::integral_constant<uint32_t, 4>{}); break;
    case 5: body(std::integral_constant<uint32_t, 5>{}); break;
    case 6: body(std::integral_constant<uint32_t, 6>{}); break;
    case 7: body(std::integral_constant<uint32_t, 7>{}); break;
    case 8: body(std::integral_constant<uint32_t, 8>{}); break;
    case 9: body(std::integral_constant<uint32_t, 9>{}); break;
    case 10: body(std::integral_constant<uint32_t, 10>{}); break;
    case 11: body(std::integral_constant<uint32_t, 11>{}); break;
    case 12: body(std::integral_constant<uint32_t, 12>{}); break;
    case 13: body(std::integral_constant<uint32_t, 13>{}); break;
    case 14: body(std::integral_constant<uint32_t, 14>{}); break;
    case 15: body(std::integral_constant<uint32_t, 15>{}); break;
    default: break;
    }
}

} // namespace

float ShapeSample(float x, uint32_t curve)
{
    float y = x;
    WithCurve(curve, [&](auto c) { y = CurveFunctions<decltype(c)::value>::Shape(x); });
    return y;
}

double ShapeAntiderivativeExact(double x, uint32_t curve)
{
    double f = 0.0;
    WithCurve(curve, [&](auto c) { f = CurveFunctions<decltype(c)::value>::Antiderivative(x); });
    return f;
}

float ShapeAntiderivative(float x, uint32_t curve)
{
    return static_cast<float>(ShapeAntiderivativeExact(x, curve));
}

void ShapeBlock(float* samples, uint32_t count, uint32_t curve)
{
    WithCurve(curve, [&](auto c) { ShapeWith<decltype(c)::value>(samples, count); });
}

void ShapeBlockAntialiased(float* samples, uint32_t count, uint32_t curve, float& lastInput, float& lastAntiderivative)
{
    WithCurve(curve,
              [&](auto c) { ShapeAntialiasedWith<decltype(c)::value>(samples, count, lastInput, lastAntiderivative); });
}

} // namespace Orvanta::dsp

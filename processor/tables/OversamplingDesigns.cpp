#include "tables/OversamplingDesigns.h"

#include <stdexcept>

namespace Orvanta::dsp
{

namespace
{

// Chebyshev type I, order 4 (factor 2) and 8, bilinear with the edge prewarped
// at the high rate; zeros at z = -1. Sections by decreasing pole radius.

constexpr OversamplingFilterDesign kConvolverFactor2{
    0.0433323681f,
    {2.0f, 2.0f},
    {-0.267220497f, 0.75615555f, -0.884305537f, 0.34995234f},
    2,
};

constexpr OversamplingFilterDesign kConvolverFactor4{
    3.50362325e-06f,
    {2.0f, 2.0f, 2.0f, 2.0f},
    {-1.48218226f, 0.955227315f, -1.53250182f, 0.873657346f, -1.64532471f, 0.808280945f, -1.73627245f, 0.77037847f},
    4,
};

constexpr OversamplingFilterDesign kConvolverFactor6{
    1.45374472e-07f,
    {2.0f, 2.0f, 2.0f, 2.0f},
    {-1.75183201f, 0.968478203f, -1.75606453f, 0.911505997f, -1.7946229f, 0.867747128f, -1.82847154f, 0.843584538f},
    4,
};

constexpr OversamplingFilterDesign kConvolverFactor8{
    1.51177915e-08f,
    {2.0f, 2.0f, 2.0f, 2.0f},
    {-1.8525579f, 0.97587496f, -1.84371841f, 0.932239294f, -1.85761607f, 0.899105608f, -1.87253988f, 0.881085038f},
    4,
};

// Chebyshev type II, order 16, 100 dB, zeros on the unit circle. Sections by
// increasing pole radius, each with the highest zero frequency left.

constexpr OversamplingFilterDesign kDistortionFactor2{
    0.00307338731f,
    {1.97312403f, 1.77597117f, 1.45883465f, 1.11680937f, 0.815464914f, 0.584598243f, 0.431968629f, 0.356651157f},
    {
        0.342684656f, 0.0348262973f, //
        0.306615621f, 0.0715059787f, //
        0.240392521f, 0.14177981f,   //
        0.154098943f, 0.240824193f,  //
        0.0594948605f, 0.36413756f,  //
        -0.0320069641f, 0.50960201f, //
        -0.110192642f, 0.679309487f, //
        -0.165606588f, 0.881581485f, //
    },
    8,
};

constexpr OversamplingFilterDesign kDistortionFactor4{
    0.000114154296f,
    {1.83074474f, 0.882824659f, -0.0217080303f, -0.59691143f, -0.932780206f, -1.12605822f, -1.23244929f, -1.27989256f},
    {
        -0.580394804f, 0.0890851244f, //
        -0.650699854f, 0.146421582f,  //
        -0.773032725f, 0.247332379f,  //
        -0.921844304f, 0.372779578f,  //
        -1.0758214f, 0.507376313f,    //
        -1.22271407f, 0.64327389f,    //
        -1.35859883f, 0.779927492f,   //
        -1.48547029f, 0.922858238f,   //
    },
    8,
};

constexpr OversamplingFilterDesign kDistortionFactor6{
    3.98157463e-05f,
    {1.61274683f, 0.0616859123f, -0.850338697f, -1.27143586f, -1.47827697f, -1.5866859f, -1.64339828f, -1.66804874f},
    {
        -0.957618296f, 0.232713923f, //
        -1.02843809f, 0.292307884f,  //
        -1.14687192f, 0.392608196f,  //
        -1.28352416f, 0.509792864f,  //
        -1.41754448f, 0.627212763f,  //
        -1.53979599f, 0.738060355f,  //
        -1.6495353f, 0.842781246f,   //
        -1.75072026f, 0.946278512f,  //
    },
    8,
};

constexpr OversamplingFilterDesign kDistortionFactor8{
    2.36545475e-05f,
    {1.34594738f, -0.526432693f, -1.27553201f, -1.56467533f, -1.69600117f, -1.76226139f, -1.79625094f, -1.81088376f},
    {
        -1.17294097f, 0.34645474f,  //
        -1.23866248f, 0.403390437f, //
        -1.34575713f, 0.496578842f, //
        -1.46524668f, 0.601466775f, //
        -1.57861674f, 0.702515662f, //
        -1.67922854f, 0.79444313f,  //
        -1.76780713f, 0.878445923f, //
        -1.84858406f, 0.959028363f, //
    },
    8,
};

constexpr OversamplingFilterDesign kDistortionFactor16{
    1.11843365e-05f,
    {0.220983729f, -1.50159013f, -1.79515481f, -1.88424003f, -1.9212904f, -1.93925309f, -1.94828594f, -1.95213759f},
    {
        -1.54456306f, 0.597370327f, //
        -1.59051716f, 0.639665902f, //
        -1.66178501f, 0.705387652f, //
        -1.73653269f, 0.774593055f, //
        -1.803406f, 0.836952567f,   //
        -1.86000896f, 0.890365481f, //
        -1.90820968f, 0.936680675f, //
        -1.95128536f, 0.979107201f, //
    },
    8,
};

constexpr OversamplingFilterDesign kDistortionFactor32{
    8.65107177e-06f,
    {-1.0528512f, -1.863343f, -1.94705594f, -1.97059274f, -1.98014617f, -1.98472941f, -1.9870224f, -1.98799765f},
    {
        -1.75949514f, 0.774254978f, //
        -1.78693807f, 0.800502896f, //
        -1.82819831f, 0.840002835f, //
        -1.86988986f, 0.879991531f, //
        -1.90594447f, 0.914694011f, //
        -1.93566668f, 0.943469703f, //
        -1.96052134f, 0.967750192f, //
        -1.98248744f, 0.989474595f, //
    },
    8,
};

constexpr OversamplingDesignMap::Entry kConvolverEntries[] = {
    {2, &kConvolverFactor2},
    {4, &kConvolverFactor4},
    {6, &kConvolverFactor6},
    {8, &kConvolverFactor8},
};

constexpr OversamplingDesignMap::Entry kDistortionEntries[] = {
    {2, &kDistortionFactor2}, {4, &kDistortionFactor4},   {6, &kDistortionFactor6},
    {8, &kDistortionFactor8}, {16, &kDistortionFactor16}, {32, &kDistortionFactor32},
};

} // namespace

const OversamplingDesignMap ConvolverOversamplingDesigns{kConvolverEntries};
const OversamplingDesignMap DistortionOversamplingDesigns{kDistortionEntries};

const OversamplingFilterDesign* OversamplingDesignMap::Find(int32_t factor) const
{
    for (const Entry& entry : mEntries)
        if (entry.mFactor == factor)
            return entry.mDesign;
    return nullptr;
}

const OversamplingFilterDesign& OversamplingDesignMap::At(int32_t factor) const
{
    if (const OversamplingFilterDesign* design = Find(factor))
        return *design;
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

const OversamplingFilterDesign& DistortionOversamplingDesignFor(uint32_t factor)
{
    const uint32_t clamped = factor < kMaxOversamplingFactor ? factor : kMaxOversamplingFactor;
    const OversamplingFilterDesign* design = DistortionOversamplingDesigns.Find(static_cast<int32_t>(clamped));
    return design ? *design : FallbackOversamplingDesign;
}

} // namespace Orvanta::dsp

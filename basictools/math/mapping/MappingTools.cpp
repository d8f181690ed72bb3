#include "basictools/math/mapping/MappingTools.h"

#include "basictools/CException.h"

#include <stdexcept>
#include <string_view>

namespace Orvanta::MappingTools
{

namespace
{

struct NamedType
{
    std::string_view name;
    unsigned type;
};

// Fixed curves: any parenthesised text after these names is ignored.
constexpr NamedType kFixedCurveNames[] = {
    {"PotA", kPotAMapping},
    {"EnveloppeTime", kEnveloppeTimeMapping},
    {"MixerTime", kMixerTimeMapping},
    {"VuMeter", kVuMeterMapping},
};

constexpr NamedType kShapedCurveNames[] = {
    {"linear", kLinearMapping},
    {"reverse", kReverseMapping},
    {"X", kPolynomialMapping},
    {"InvX", kInvPolynomialMapping},
    {"Exp", kExponentialMapping},
    {"BipolarExp", kBipolarExpMapping},
    {"BipolarX", kBipolarPolynomialMapping},
    {"BipolarVariableCenterInvPow", kBipolarVariableCenterInvPowMapping},
    {"Harmonic", kHarmonicMapping},
    {"PiecewiseLinear", kPiecewiseLinearMapping},
    {"Inverse", kInverseMapping},
    {"StToFreq", kSemiToneToFreqMapping},
};

// The fixed "PotA" curve puts the middle of the travel at about a tenth.
constexpr float kPotARate = 4.429489f;
constexpr float kPotAScale = 0.012064393f;

template <size_t N>
const NamedType* FindName(const NamedType (&names)[N], std::string_view name)
{
    for (const NamedType& entry : names)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

float ReadTagNumber(const std::string& text, const std::string& tag)
{
    try
    {
        return std::stof(text);
    }
    catch (const std::invalid_argument&)
    {
    }
    catch (const std::out_of_range&)
    {
    }
    ORV_THROW("Not well formed mapping tag " + tag +
              " - Expected: Type(Order,Center), where order is a float and type can be " +
              "X,InvX,Exp,BipolarExp,BipolarX");
}

} // namespace

PotardMappingVariant MakePotardMapping(unsigned type, float first, float second)
{
    switch (type)
    {
    case kIdentityMapping:
    case kLinearMapping:
        return PotardMappingVariant(LinearPotardMapping());
    case kPolynomialMapping:
        return PotardMappingVariant(PolynomialPotardMapping(first));
    case kInvPolynomialMapping:
        return PotardMappingVariant(InvPolynomialPotardMapping(first));
    case kExponentialMapping:
        return PotardMappingVariant(ExponentialPotardMapping(first));
    case kBipolarExpMapping:
        return PotardMappingVariant(BipolarExpPotardMapping(first));
    case kBipolarPolynomialMapping:
        return PotardMappingVariant(BipolarPolynomialPotardMapping(first));
    case kBipolarVariableCenterInvPowMapping:
        return PotardMappingVariant(BipolarVariableCenterInvPowPotardMapping(first, second));
    case kPotAMapping:
        return PotardMappingVariant(ExponentialPotardMapping(kPotARate, kPotAScale));
    case kEnveloppeTimeMapping:
        return PotardMappingVariant(EnveloppeTimeMapping());
    case kMixerTimeMapping:
        return PotardMappingVariant(MixerTimeMapping());
    case kVuMeterMapping:
        return PotardMappingVariant(VuMeterMapping());
    case kHarmonicMapping:
        return PotardMappingVariant(HarmonicMapping(first));
    case kReverseMapping:
        return PotardMappingVariant(ReversePotardMapping());
    case kPiecewiseLinearMapping:
        return PotardMappingVariant(PiecewiseLinearPotardMapping(first));
    case kInverseMapping:
        return PotardMappingVariant(InversePotardMapping(first, second));
    case kSemiToneToFreqMapping:
        return PotardMappingVariant(SemiToneToFreqMapping(first, second));
    default:
        ORV_THROW("Potard Mapping not found.");
    }
}

PotardMappingVariant MakePotardMappingFromName(const std::string& tag)
{
    const size_t open = tag.rfind('(');
    const std::string_view name = std::string_view(tag).substr(0, open);

    if (const NamedType* fixed = FindName(kFixedCurveNames, name))
        return MakePotardMapping(fixed->type, 1.0f);

    float first = 1.0f;
    float second = 0.5f;
    if (open != std::string::npos)
    {
        // The last character is taken as the closing parenthesis.
        std::string inner;
        if (open + 1 < tag.size())
            inner = tag.substr(open + 1, tag.size() - open - 2);
        const size_t comma = inner.rfind(',');
        if (comma != std::string::npos)
        {
            first = ReadTagNumber(inner.substr(0, comma), tag);
            second = ReadTagNumber(inner.substr(comma + 1), tag);
        }
        else
        {
            first = ReadTagNumber(inner, tag);
        }
    }

    const NamedType* shaped = FindName(kShapedCurveNames, name);
    if (!shaped)
        ORV_THROW("Potard Mapping not found " + tag);
    return MakePotardMapping(shaped->type, first, second);
}

} // namespace Orvanta::MappingTools

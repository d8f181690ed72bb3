#pragma once

#include "basictools/math/mapping/PotardMappingVariant.h"

#include <string>

namespace Orvanta::MappingTools
{

// The number by which code asks for a mapping; stored in parameter records and
// shared by both libraries.
enum PotardMappingType : unsigned
{
    kIdentityMapping = 0,
    kLinearMapping = 1,
    kPolynomialMapping = 2,
    kInvPolynomialMapping = 3,
    kExponentialMapping = 4,
    kBipolarExpMapping = 5,
    kBipolarPolynomialMapping = 6,
    kBipolarVariableCenterInvPowMapping = 7,
    kPotAMapping = 8,
    kEnveloppeTimeMapping = 9,
    kMixerTimeMapping = 10,
    kVuMeterMapping = 11,
    kHarmonicMapping = 12,
    kReverseMapping = 13,
    kPiecewiseLinearMapping = 14,
    kInverseMapping = 15,
    kSemiToneToFreqMapping = 16
};

// Builds the mapping of a type with its shape parameters. Throws CException for
// a type above 16 and, for type 15, when the range is invalid.
PotardMappingVariant MakePotardMapping(unsigned type, float first, float second = 0.5f);

// Builds a mapping from a tag "name", "name(first)" or "name(first,second)".
// Throws CException for an unknown name or a parameter that is no number.
PotardMappingVariant MakePotardMappingFromName(const std::string& tag);

} // namespace Orvanta::MappingTools

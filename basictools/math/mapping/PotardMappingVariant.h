#pragma once

#include "basictools/math/mapping/BipolarExpPotardMapping.h"
#include "basictools/math/mapping/BipolarPolynomialPotardMapping.h"
#include "basictools/math/mapping/BipolarVariableCenterInvPowPotardMapping.h"
#include "basictools/math/mapping/EnveloppeTimeMapping.h"
#include "basictools/math/mapping/ExponentialPotardMapping.h"
#include "basictools/math/mapping/HarmonicMapping.h"
#include "basictools/math/mapping/IPotardMapping.h"
#include "basictools/math/mapping/InvPolynomialPotardMapping.h"
#include "basictools/math/mapping/InversePotardMapping.h"
#include "basictools/math/mapping/LinearPotardMapping.h"
#include "basictools/math/mapping/MixerTimeMapping.h"
#include "basictools/math/mapping/PiecewiseLinearPotardMapping.h"
#include "basictools/math/mapping/PolynomialPotardMapping.h"
#include "basictools/math/mapping/ReversePotardMapping.h"
#include "basictools/math/mapping/SemiToneToFreqMapping.h"
#include "basictools/math/mapping/VuMeterMapping.h"

#include <concepts>
#include <variant>

namespace Orvanta::MappingTools
{

// One mapping held by value, in place: no heap object for the built-in kinds.
// The outside kind refers to a mapping that lives elsewhere (a table mapping
// owned by a parameter description) without owning it.
class PotardMappingVariant
{
public:
    enum Kind : unsigned
    {
        kEmpty = 0,
        kLinear,
        kReverse,
        kPolynomial,
        kInvPolynomial,
        kExponential,
        kBipolarExp,
        kBipolarPolynomial,
        kBipolarVariableCenterInvPow,
        kEnveloppeTime,
        kMixerTime,
        kVuMeter,
        kHarmonic,
        kPiecewiseLinear,
        kInverse,
        kSemiToneToFreq,
        kOutside
    };

    PotardMappingVariant() = default;
    // Holds a built-in mapping by copy.
    template <typename Mapping>
        requires std::derived_from<Mapping, IPotardMapping>
    explicit PotardMappingVariant(const Mapping& mapping)
        : mMapping(mapping)
    {
    }
    // Refers to a mapping owned elsewhere; a null pointer leaves the variant empty.
    explicit PotardMappingVariant(const IPotardMapping* outside);

    Kind GetKind() const { return static_cast<Kind>(mMapping.index()); }
    bool IsEmpty() const { return GetKind() == kEmpty; }

    // The held mapping, or null when empty.
    const IPotardMapping* Get() const;

    // Destroys the held mapping; the variant is then empty.
    void Reset();
    // Replaces the held mapping by a copy of other's, with all its stored values
    // (for the outside kind, the pointer).
    void CopyFrom(const PotardMappingVariant& other);

private:
    // Alternative index == Kind.
    std::variant<std::monostate,
                 LinearPotardMapping,
                 ReversePotardMapping,
                 PolynomialPotardMapping,
                 InvPolynomialPotardMapping,
                 ExponentialPotardMapping,
                 BipolarExpPotardMapping,
                 BipolarPolynomialPotardMapping,
                 BipolarVariableCenterInvPowPotardMapping,
                 EnveloppeTimeMapping,
                 MixerTimeMapping,
                 VuMeterMapping,
                 HarmonicMapping,
                 PiecewiseLinearPotardMapping,
                 InversePotardMapping,
                 SemiToneToFreqMapping,
                 const IPotardMapping*>
        mMapping;
};

} // namespace Orvanta::MappingTools

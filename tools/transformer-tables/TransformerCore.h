#pragma once
// The magnetic core of an audio transformer as one state equation: a source x
// drives the core through a series resistance, the flux y integrates the core
// voltage f, and the magnetising current H(y) of the core opposes the source:
//
//   f(x, y) = K (x - H(y)),   K = 1.0174193 / 102.4
//
// H is linear (y / C) for small flux, bends with a power law F |y/C|^B (the
// onset the saturation module's small-signal limits are built around) and,
// where a knee is given, loses permeability smoothly by the factor R beyond
// the knee flux (a softplus of width w). The linear part matches the module's
// closed form; the table holds f for every (x, y) of the grid.

#include <string>

namespace transformer
{

struct CoreParameters
{
    std::string mName;
    double mFluxScale;   // C: flux per unit of magnetising current in the linear region
    double mPowerFactor; // F
    double mPowerLaw;    // B
    double mKneeFlux;    // knee position in units of C (0: no knee)
    double mKneeWidth;   // in units of C
    double mKneeRatio;   // R: permeability lost beyond the knee
};

inline constexpr double kCoreGain = 1.0174193 / 102.4;

class TransformerCore
{
public:
    explicit TransformerCore(const CoreParameters& parameters);

    // Magnetising current and its slope over the flux.
    double Current(double flux) const;
    double CurrentSlope(double flux) const;

    // Core voltage and its partial derivatives.
    double Rate(double x, double flux) const { return kCoreGain * (x - Current(flux)); }
    double RateOverX() const { return kCoreGain; }
    double RateOverFlux(double flux) const { return -kCoreGain * CurrentSlope(flux); }

    const CoreParameters& GetParameters() const { return mParameters; }

private:
    CoreParameters mParameters;
};

// The two transformer types: 0 a gentle mix-bus transformer whose core runs
// into a knee at high drive, 1 a small core that saturates early at low
// frequencies by a steep power law.
CoreParameters MixBusCore();
CoreParameters LowFrequencySaturationCore();

} // namespace transformer

#include "TransformerCore.h"

#include <algorithm>
#include <cmath>

namespace transformer
{
namespace
{

double Softplus(double z)
{
    return std::max(z, 0.0) + std::log1p(std::exp(-std::abs(z)));
}

double Logistic(double z)
{
    return z >= 0.0 ? 1.0 / (1.0 + std::exp(-z)) : std::exp(z) / (1.0 + std::exp(z));
}

} // namespace

TransformerCore::TransformerCore(const CoreParameters& parameters)
    : mParameters(parameters)
{
}

double TransformerCore::Current(double flux) const
{
    const CoreParameters& p = mParameters;
    const double phi = flux / p.mFluxScale;
    const double magnitude = std::abs(phi);
    double current = phi + std::copysign(p.mPowerFactor * std::pow(magnitude, p.mPowerLaw), phi);
    if (p.mKneeFlux > 0.0 && p.mKneeRatio > 1.0)
    {
        // Odd and smooth: zero at zero flux, slope R - 1 beyond the knee.
        const double w = p.mKneeWidth;
        const double knee = w * (Softplus((phi - p.mKneeFlux) / w) - Softplus((-phi - p.mKneeFlux) / w));
        current += (p.mKneeRatio - 1.0) * knee;
    }
    return current;
}

double TransformerCore::CurrentSlope(double flux) const
{
    const CoreParameters& p = mParameters;
    const double phi = flux / p.mFluxScale;
    const double magnitude = std::abs(phi);
    double slope = 1.0 + p.mPowerFactor * p.mPowerLaw * std::pow(magnitude, p.mPowerLaw - 1.0);
    if (p.mKneeFlux > 0.0 && p.mKneeRatio > 1.0)
    {
        const double w = p.mKneeWidth;
        slope += (p.mKneeRatio - 1.0) * (Logistic((phi - p.mKneeFlux) / w) + Logistic((-phi - p.mKneeFlux) / w));
    }
    return slope / p.mFluxScale;
}

CoreParameters MixBusCore()
{
    return {"mixbus", 9.53e-4, 2.2e-5, 1.84066, 60.0, 2.4, 200.0};
}

CoreParameters LowFrequencySaturationCore()
{
    return {"lfsat", 0.021, 1e-6, 3.67259, 0.0, 1.0, 1.0};
}

} // namespace transformer

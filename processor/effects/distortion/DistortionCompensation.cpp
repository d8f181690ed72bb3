#include "effects/distortion/DistortionCompensation.h"

#include "effects/distortion/DistortionCurves.h"
#include "tables/DistortionCompensationTables.h"

#include <cstddef>

namespace Orvanta::dsp
{

float CompensationDb(float driveDb, uint32_t curve)
{
    if (curve >= kDistortionCurveCount)
        return 0.0f;
    const auto& table = DistortionCompensationTables[curve];
    float p = (driveDb + 60.0f) / 3.0f;
    // Beyond the table (and for NaN) the end values hold.
    if (!(p > 0.0f))
        p = 0.0f;
    if (p > 40.0f)
        p = 40.0f;
    const auto i = static_cast<size_t>(p);
    return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
}

} // namespace Orvanta::dsp

#include "dsp/DecibelsToGainBlock.h"

namespace Orvanta::dsp
{

void DecibelsToGainBlock(unsigned groups, float* out, const float* in)
{
    const unsigned count = groups * 4u;
    for (unsigned i = 0; i < count; ++i)
        out[i] = DecibelsToGain(in[i]);
}

} // namespace Orvanta::dsp

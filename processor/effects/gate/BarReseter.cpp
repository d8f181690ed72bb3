#include "effects/gate/BarReseter.h"

#include <utility>

namespace Orvanta::dsp
{

BarReseter::BarReseter(std::string name)
    : IGenerator(std::move(name), 0, 0, kParameterCount)
{
}

void BarReseter::ResetPhase()
{
    mRestarted = true;
    IGenerator::ResetPhase();
}

bool BarReseter::Generate(ProcessContext& context)
{
    mBarStart = GetTriggerBuffer()[0] > 0.5f;
    mRestartSynced = context.mSongPosition >= 0.0f && mRestarted && GetParameterNormalized(kSppHardFollow) > 0.5f;
    mRestarted = false;
    return true;
}

} // namespace Orvanta::dsp

#pragma once
// A tempo-locked generator whose only product is two flags per block: a bar
// period (1 to 16 bars) began at the block's first sample, and the generator
// was just restarted while following the host's song position.

#include "dsp/IGenerator.h"

#include <string>

namespace Orvanta::dsp
{

class BarReseter : public IGenerator
{
public:
    static constexpr uint32_t kParameterCount = kGeneratorParameterCount;

    explicit BarReseter(std::string name);

    // Remembers the restart for the next block, then restarts the cycle.
    void ResetPhase() override;
    bool Generate(ProcessContext& context) override;

    bool IsBarStart() const { return mBarStart; }
    bool IsRestartSynced() const { return mRestartSynced; }

private:
    bool mBarStart = false;
    bool mRestartSynced = false;
    bool mRestarted = false;
};

} // namespace Orvanta::dsp

#pragma once
// The step clock of the trance gate: a tempo-locked generator whose phase,
// cycle-start and cycle-count buffers drive the gate's steps, with a bar
// reseter that marks the gate's reset periods.

#include "dsp/IGenerator.h"
#include "effects/gate/BarReseter.h"

#include <string>

namespace Orvanta::dsp
{

class TranceGatePhaseGenerator : public IGenerator
{
public:
    enum Parameter : uint32_t
    {
        kResetPeriod = kGeneratorParameterCount,
        kResetOnFirstKeyPressed,
        kNoteOn,
        kPhaseGeneratorParameterCount
    };
    static constexpr uint32_t kParameterCount = kPhaseGeneratorParameterCount;

    explicit TranceGatePhaseGenerator(std::string name);

    void SetSampleRate(float sampleRate, uint32_t blockSize) override;
    void ResetState(bool hard) override;
    bool UpdateParameters(ProcessContext& context) override;
    bool Generate(ProcessContext& context) override;

    const BarReseter& GetBarReseter() const { return mBarReseter; }

private:
    // Follows the song position in mode 2, or restarts on keys in mode 1.
    void SetKeyRestartMode(bool onKeys);

    BarReseter mBarReseter;
};

} // namespace Orvanta::dsp

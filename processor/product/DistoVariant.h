#pragma once
// The four distortion engines of the effect bus's distortion as alternatives:
// waveshaper, overdrive, wavefolder and the multi-curve distortion. One
// "InternalDistoType" picks among sixteen types: three engines of their own
// and thirteen curves of the multi-curve distortion. Drive, level
// compensation and output gain are shared by all engines through links.

#include "dsp/ModuleVariant.h"
#include "effects/distortion/MultiDist.h"
#include "effects/distortion/TubeScreamer808.h"
#include "effects/distortion/Waveshaper.h"
#include "effects/wavefolder/Wavefolder.h"
#include "engine/IOSubset.h"
#include "engine/IgnoreInputs.h"

#include <cstdint>
#include <string>

namespace Orvanta::engine
{

using DistoWavefolder = IOSubset<dsp::Wavefolder, 6, 2>;
using DistoMultiDist = IOSubset<IgnoreInputs<dsp::MultiDist, 2>, 6, 2>;

class DistoVariant
    : public dsp::ModuleVariant<8, 2, dsp::Waveshaper, dsp::TubeScreamer808, DistoWavefolder, DistoMultiDist>
{
public:
    enum ModuleType : uint32_t
    {
        kWaveshaperType = 0,
        kOverdriveType = 1,
        kWavefolderType = 2,
        kMultiDistType = 3,
    };

    // Own parameters after the five of every variant.
    enum OwnParameter : uint32_t
    {
        kInternalDistoType = kVariantParameterCount,
        kDrive,
        kAutoGain,
        kOutputGain,
        kOwnParameterCount,
    };
    static constexpr uint32_t kParameterCount = kChildParameterCount + kOwnParameterCount;

    // Flat ids of the children's parameters.
    static constexpr uint32_t kWaveshaperId = kChildOffsets[0];
    static constexpr uint32_t kOverdriveId = kChildOffsets[1];
    static constexpr uint32_t kWavefolderId = kChildOffsets[2];
    static constexpr uint32_t kMultiDistId = kChildOffsets[3];
    static constexpr uint32_t kOwnId = kChildParameterCount;

    // The overdrive's output with "AutoGain" on: -12 dB.
    static constexpr float kOverdriveAutoGain = 0.251189f;

    // outputLink: "OutputGain" also drives the engines' output gains.
    DistoVariant(std::string name, bool outputLink);

    bool UpdateParameters(dsp::ProcessContext& context) override;
    bool Process(dsp::ProcessContext& context) override;

    dsp::Waveshaper& GetWaveshaper() { return GetChild<0>(); }
    dsp::TubeScreamer808& GetOverdrive() { return GetChild<1>(); }
    DistoWavefolder& GetWavefolder() { return GetChild<2>(); }
    DistoMultiDist& GetMultiDist() { return GetChild<3>(); }
};

} // namespace Orvanta::engine

#pragma once
// The base of every DSP building block: a named node of the module tree with a
// fixed number of inputs and outputs, a flat list of numbered parameters and a
// fixed life cycle (prepare, per-block update and process, reset, terminate).

#include "dsp/FixedStringBuilder.h"
#include "dsp/ProcessContext.h"

#include <cstdint>
#include <string>

namespace Orvanta::dsp
{

class Module
{
public:
    Module(std::string name, uint32_t inputCount, uint32_t outputCount);
    Module(const Module&) = default;
    Module& operator=(const Module&) = default;
    virtual ~Module();

    // SetSampleRate, hard ResetState, first-block flag set.
    virtual void Prepare(float sampleRate, uint32_t blockSize);
    virtual void Terminate();
    // ResetState, first-block flag set.
    virtual void Reset(bool hard);
    virtual bool SetParameter(uint32_t id, float normalized) = 0;
    virtual float GetParameterNormalized(uint32_t id) = 0;
    virtual void GetParameterName(uint32_t id, FixedStringBuilder& out) const = 0;
    virtual void SetSampleRate(float sampleRate, uint32_t blockSize) = 0;
    virtual void ResetState(bool hard) = 0;
    virtual bool UpdateParameters(ProcessContext& context) = 0;
    virtual void MarkAllParametersChanged(bool changed);
    virtual bool Process(ProcessContext& context) = 0;

    // Runs one block by the block protocol: UpdateParameters; nothing more when
    // it refuses or the context has more inputs or outputs than the module
    // takes; otherwise Process, first-block flag cleared and this block's
    // change marks consumed. Answers Process's result, false when skipped.
    bool RunBlock(ProcessContext& context);

    const std::string& GetName() const { return mName; }
    uint32_t GetInputCount() const { return mInputCount; }
    uint32_t GetOutputCount() const { return mOutputCount; }
    bool IsFirstBlock() const { return mFirstBlock; }
    void SetFirstBlock(bool firstBlock) { mFirstBlock = firstBlock; }

protected:
    // For composites whose counts follow from their children.
    void SetChannelCounts(uint32_t inputCount, uint32_t outputCount)
    {
        mInputCount = inputCount;
        mOutputCount = outputCount;
    }
    // Appends the module's name and the separator when the name is not empty.
    void AppendNamePrefix(FixedStringBuilder& out) const;

    std::string mName;
    uint32_t mInputCount;
    uint32_t mOutputCount;
    bool mFirstBlock = true;
};

// The number of parameters of a module class: a constant of every concrete class.
template <typename T>
inline constexpr uint32_t ParameterCountOf = T::kParameterCount;

} // namespace Orvanta::dsp

#pragma once

namespace Orvanta::MappingTools
{

// A curve between the normalized value 0..1 and a physical value.
// Mappings are immutable once built: every operation is read-only, allocates
// nothing and may run on the audio thread.
class IPotardMapping
{
public:
    virtual ~IPotardMapping() = default;

    // Normalized value to mapped value.
    virtual float Map(float x) const = 0;
    // Mapped value back to the normalized value.
    virtual float Unmap(float v) const = 0;
    // Shape parameters; 0 for kinds without one.
    virtual float GetFirstParameter() const = 0;
    virtual float GetSecondParameter() const = 0;
    // Applies Map in place to count values.
    virtual void MapBlock(float* values, unsigned count) const = 0;
    // True when Map gives the final value, which a range must not rescale.
    virtual bool YieldsPlainValues() const = 0;

protected:
    IPotardMapping() = default;
    IPotardMapping(const IPotardMapping&) = default;
    IPotardMapping& operator=(const IPotardMapping&) = default;
};

} // namespace Orvanta::MappingTools

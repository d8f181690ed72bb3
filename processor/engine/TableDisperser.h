#pragma once
// A fixed per-voice spread: one plain value per voice copy, written by a
// cloner into one parameter of each copy.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Orvanta::engine
{

class TableDisperser
{
public:
    explicit TableDisperser(std::vector<float> values);
    TableDisperser(std::initializer_list<float> values);
    virtual ~TableDisperser();

    // The values are a fixed table: the seed changes nothing.
    virtual void SetSeed(uint32_t seed);

    const std::vector<float>& GetValues() const { return mValues; }
    std::vector<float>& GetValues() { return mValues; }
    // The value of copy index, 0 past the table.
    float GetValue(uint32_t index) const { return index < mValues.size() ? mValues[index] : 0.0f; }

protected:
    std::vector<float> mValues;
};

// One parameter of the cloned module (its local id) and the spread written into it.
struct DispersionEntry
{
    uint32_t mTarget = 0;
    std::unique_ptr<TableDisperser> mDisperser;
};

} // namespace Orvanta::engine

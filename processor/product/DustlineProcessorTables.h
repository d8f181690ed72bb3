#pragma once
// Constant tables of the product processor: the per-voice spread tables of
// its cloners, the oscillators' phase-shaping and waveform tables, the
// tape-mode presets and the tape impulse-response file names.

#include <array>
#include <cstdint>
#include <span>

namespace Orvanta::Processor
{

// One spread table: the cloner it belongs to, the target parameter inside one
// copy and one value per copy (copy 0 first).
struct SpreadTable
{
    const char* mCloner;
    uint32_t mTarget;
    std::span<const float> mValues;
};

// The 15 tables in the order they are handed to the cloners.
const std::array<SpreadTable, 15>& SpreadTables();

inline constexpr uint32_t kShapeTableLength = 2048;
using ShapeTable = std::array<float, kShapeTableLength>;
// A phase table made continuous, with its closing sample.
using ContinuousPhaseTable = std::array<float, kShapeTableLength + 1>;

// Phase-shaping tables (values 0..1), in copy order.
const std::array<ShapeTable, 6>& PhaseShapeTables();
// Each sample after the first moved by whole units to lie within 0.5 of the
// one before; the closing sample repeats sample 0 moved the same way.
ContinuousPhaseTable MakeContinuous(const ShapeTable& table);
// The continuous forms of the six phase tables.
const std::array<ContinuousPhaseTable, 6>& ContinuousPhaseShapeTables();
// Waveform tables (values -1..1), in copy order.
const std::array<ShapeTable, 3>& WaveformTables();

// Tape modes: 29 normalized values for the targets below, one row per mode.
inline constexpr uint32_t kTapeModeCount = 6;
inline constexpr uint32_t kTapeModeTargetCount = 29;
extern const std::array<uint32_t, kTapeModeTargetCount> kTapeModeTargets;
extern const std::array<std::array<float, kTapeModeTargetCount>, kTapeModeCount> kTapeModeValues;

// The resource folder of the tape impulse responses and one file per tape mode.
inline constexpr const char* kImpulseResponseFolder = "IR_Preset_Samples";
extern const std::array<const char*, kTapeModeCount> kImpulseResponseFiles;

} // namespace Orvanta::Processor

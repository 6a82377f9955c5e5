// The static machine description the host reads through GetInfo, and the numbers of the machine
// that come from it: each parameter's no-value code, default and range are its row's below, and the
// machine reads them from there.
#pragma once

#include <cstdint>

#include "host/MachineInterface.h"

// Positions of the parameters in the description (global parameters first).
enum ParamPosition : int32_t {
  ppStepLength = 0,
  ppStepLenDiv,
  ppNumSteps,
  ppLoop,
  ppOffMode,
  ppDotsAreOff,
  ppTargetTrack,
  ppVelMult,
  ppTrigger,
  ppNote,
  ppVelocity,
  ppCount
};

constexpr int32_t kGlobalParamCount = 9;
constexpr int32_t kTrackParamCount = 2;
constexpr int32_t kMaxTracks = 128;

// 'off' Mode: what a step holding a note-off does.
enum OffMode : int32_t {
  kOffModeNoteOff = 0,  // "'off'": sends a note-off
  kOffModeNothing = 1,  // "'...'": sends no note
  kOffModeSkip = 2,     // "Skip": takes no time, the next step that is not off plays at once
};

// Note byte codes besides the notes themselves: no note (the Note's no-value code) and note-off.
constexpr int32_t kNoteNone = 0;
constexpr int32_t kNoteOff = 255;

// Vel Mult scales velocities in 128ths: 128 is 100 %.
constexpr int32_t kVelMultWhole = 128;
constexpr double kVelMultUnit = 1.0 / kVelMultWhole;

namespace description {

// Values as the host expects them; the machine itself never reads paramFlags. The tables keep one
// row a parameter and one line a field, as the host's description is read.
// clang-format off
inline constexpr CParameterInfo kStepLength{ptByte, "Step Length", "Step length", 1, 255, 0, 2, 1};
inline constexpr CParameterInfo kStepLenDiv{ptByte, "Step Len Div", "Step length divisor", 1, 255, 0, 2, 1};
inline constexpr CParameterInfo kNumSteps{ptByte, "Num Steps", "Number of steps", 1, kMaxTracks, 0, 2, kMaxTracks};
inline constexpr CParameterInfo kLoop{ptSwitch, "Loop", "Loop", -1, -1, 255, 2, 1};
inline constexpr CParameterInfo kOffMode{ptByte, "'off' Mode", "'off' Mode", kOffModeNoteOff, kOffModeSkip, 255, 2, kOffModeNoteOff};
inline constexpr CParameterInfo kDotsAreOff{ptSwitch, "'...' = 'off'", "Is '...' interpreted as 'off'?", -1, -1, 255, 2, 0};
inline constexpr CParameterInfo kTargetTrack{ptByte, "Target Track", "Target track", 0, 254, 255, 2, 0};
inline constexpr CParameterInfo kVelMult{ptByte, "Vel Mult", "Velocity multiplier", 0, 254, 255, 2, kVelMultWhole};
inline constexpr CParameterInfo kTrigger{ptByte, "Trigger", "Trigger (step number, or >= numTracks for Off)", 0, kMaxTracks, 255, 0, kMaxTracks};
inline constexpr CParameterInfo kNote{ptNote, "Note", "Note", 1, 156, kNoteNone, 0, kNoteOff};
inline constexpr CParameterInfo kVelocity{ptByte, "Velocity", "Velocity", 0, 254, 255, 0, 128};
// clang-format on

}  // namespace description

// A value the host wrote for parameter p this tick: anything but p's no-value code.
constexpr bool Given(int32_t value, const CParameterInfo& p) { return value != p.valueNone; }
// p's no-value code as its byte in a value block.
constexpr uint8_t NoValue(const CParameterInfo& p) { return static_cast<uint8_t>(p.valueNone); }

const CMachineInfo& MachineDescription();

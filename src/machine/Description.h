// The static machine description the host reads through GetInfo.
#pragma once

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

const CMachineInfo& MachineDescription();

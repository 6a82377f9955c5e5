// Writing values straight into another machine's value blocks, the same blocks its host fills
// before each of its ticks, and making that machine take them at once.
#pragma once

#include <cstdint>

#include "host/HostCallbacks.h"
#include "host/MachineInterface.h"

class CTargetParam;

// Byte offset of a parameter in the global block (kind 1) or the track block (kind 2); only the
// low 8 bits of track and index take part. Any other kind gives 0.
int32_t ParamOffset(const CMachineInfo& info, int32_t kind, uint8_t track, uint8_t index);

// Stores one value of a global (1) or track (2) parameter, cut to the parameter's width.
void WriteParamValue(const CMachineInfo& info, int32_t kind, int32_t index, int32_t track,
                     CHostMachine* machine, int32_t value);

// Sets every global value and every track value of all trackMax rows to its no-value code.
void ResetToNoValue(CHostMachine* machine, const CMachineInfo& info);

// SendValue's two flags, by name at every call.
constexpr bool kCallTick = true, kNoTick = false;
constexpr bool kResetFirst = true, kNoReset = false;

// One write into a target, as the step player makes it (machine/StepClock.cpp, through the same
// send of target/Send.h): work or MIDI thread, no allocation, silent when it cannot be done.
void SendValue(CTargetParam& target, int32_t track, int32_t value, bool callTick, bool resetFirst);

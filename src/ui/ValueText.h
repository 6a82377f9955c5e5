// Texts the host shows for this machine's parameter values, asked on any thread. A text formatted
// from a number lives in the calling thread's buffer (DescribeBuffer, machine/ModuleState.h) until
// the next description on that thread by any machine of the library; a thread beyond the room for
// such buffers gets none.
#pragma once

#include <cstdint>

class CTargetParam;

// The text the target machine gives for value in the target parameter, handed on as it comes; null
// for a target that is not usable, an attribute, or a machine whose interface cannot be reached.
const char* TargetValueText(const CTargetParam* target, int32_t value);

// Vel Mult as a percentage of 128 with two decimals, exact halves rounded away from zero whatever
// the C library's printf does: 4 gives "3.13%". Into text, at most size bytes.
void FormatVelMult(char* text, int size, int32_t value);

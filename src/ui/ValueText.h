// Texts the host shows for this machine's parameter values. A text formatted from a number lives in
// describeBuffer, shared by every machine of the library, until the next description by any of
// them.
#pragma once

#include <cstdint>

class CTargetParam;

// The text the target machine gives for value in the target parameter, handed on as it comes; null
// for a target that is not usable, an attribute, or a machine whose interface cannot be reached.
const char* TargetValueText(const CTargetParam* target, int32_t value);

// Vel Mult as a percentage of 128 with two decimals, exact halves rounded away from zero whatever
// the C library's printf does: 4 gives "3.13%". Into text, at most size bytes.
void FormatVelMult(char* text, int size, int32_t value);

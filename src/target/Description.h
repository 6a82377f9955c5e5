// Reading another machine's description safely: it comes from the host or from another machine,
// and a damaged song or a changed machine may name parameters it does not have.
#pragma once

#include <cstdint>

#include "host/MachineInterface.h"

// Widths in a value block: a word takes two bytes, every other type one.
inline int32_t ParamWidth(const CParameterInfo& p) { return p.paramType == ptWord ? 2 : 1; }

// True when every list the counts promise is there, entry by entry, so that walking the
// description by its counts reads nothing outside it.
bool DescriptionIsSound(const CMachineInfo* info);

// The descriptor of a global (1) or track (2) parameter by its index within the kind, or null when
// the description has no such parameter.
const CParameterInfo* ParamDescriptor(const CMachineInfo& info, int32_t kind, int32_t index);

// The attribute of that index, or null.
const CAttributeInfo* AttributeDescriptor(const CMachineInfo& info, int32_t index);

// One value into a target through the step player's own send (target/Send.h), as PlayStep makes
// it: a record that is not usable is not sent to.
#pragma once

#include <cstdint>

#include "target/Send.h"
#include "target/TargetParam.h"

template <unsigned kFlags>
send::Sent SendOf(const CTargetParam& target, int32_t track, int32_t value) {
  if (!target.Usable()) return send::Sent::kRefused;
  return send::Send<kFlags>(target, track, [value](const CParameterInfo&) { return value; });
}

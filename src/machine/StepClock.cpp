// Placeholder until the step clock lands: only the first-work rule.
#include "machine/Machine.h"

bool mi::OnSamples(float*, int32_t, int32_t) {
  firstWork = false;
  return false;
}

void mi::PlayStep(int32_t) {}

int32_t mi::ScaleVelocity(int32_t v) const { return v; }

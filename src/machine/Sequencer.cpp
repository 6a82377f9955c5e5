// The sequencer's arithmetic that needs no state: a step's length and a key's note byte.
#include <limits>

#include "machine/Sequencer.h"

// Worked in 64 bits: a host's absurd tick length must not overflow into a negative step, and a
// step can never be shorter than nothing.
int32_t StepDuration(int32_t samplesPerTick, int32_t stepLen, int32_t stepDiv) {
  if (stepDiv == 0) return 0;
  const int64_t samples = static_cast<int64_t>(samplesPerTick) * stepLen / stepDiv;
  if (samples < 0) return 0;
  if (samples > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(samples);
}

int32_t NoteByteFromMidi(int32_t note) {
  // Wider arithmetic only so that a note number no keyboard sends cannot overflow.
  const int64_t m = note;
  return static_cast<int32_t>(m + m / 12 * 4 + 1);
}

// A test's player stands in through the interface.
template class Sequencer<StepPlayer>;

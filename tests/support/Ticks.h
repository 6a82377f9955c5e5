// Ticks as a host gives them, for tests that need the sequencer in some state: each tick carries
// only the values it names, and the blocks read "no value" again after it.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/Machine.h"

namespace ticks {

// The blocks as a tick that carries nothing leaves them.
inline void Clear(mi& m) {
  m.gvals = NoGlobalValues();
  for (TrackValues& row : m.tvals) row = NoTrackValues();
}

// One tick of the given global values, the tracks carrying nothing.
inline void Globals(mi& m, const GlobalValues& globals) {
  Clear(m);
  m.gvals = globals;
  m.ProcessTick();
  Clear(m);
}

// One tick that gives only the named global value.
inline void Give(mi& m, uint8_t GlobalValues::*field, uint8_t value) {
  GlobalValues g = NoGlobalValues();
  g.*field = value;
  Globals(m, g);
}

// One tick whose tracks carry the given notes and velocities from step `first` on (a 0 note or a
// 255 velocity carries none), leaving playback as it was: a stopped machine is given a Trigger of
// Off, a playing one none.
inline void Steps(mi& m, const std::vector<int32_t>& notes, const std::vector<int32_t>& vels = {},
                  int32_t first = 0) {
  Clear(m);
  for (size_t i = 0; i < notes.size(); ++i)
    m.tvals[first + i].note = static_cast<uint8_t>(notes[i]);
  for (size_t i = 0; i < vels.size(); ++i)
    m.tvals[first + i].velocity = static_cast<uint8_t>(vels[i]);
  if (!m.Steps().Playing()) m.gvals.trigger = kMaxTracks;
  m.ProcessTick();
  Clear(m);
}

// One step's note, and its velocity when given.
inline void Step(mi& m, int32_t step, int32_t note, int32_t vel = 255) {
  Steps(m, {note}, {vel}, step);
}

}  // namespace ticks

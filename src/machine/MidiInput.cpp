// Keys held on the chosen MIDI channel fill the free steps and start playback from stopped; a key
// released frees the steps holding its note, and playback stops once no step holds a note.
#include "machine/MidiInput.h"

#include "machine/Machine.h"

int32_t NoteByteFromMidi(int32_t note) {
  // Wider arithmetic only so that a note number no keyboard sends cannot overflow.
  const int64_t m = note;
  return static_cast<int32_t>(m + m / 12 * 4 + 1);
}

void mi::MidiNoteIn(int32_t channel, int32_t note, int32_t velocity) {
  const int32_t midiChannel = avals;
  if (midiChannel == 0 || static_cast<int64_t>(channel) + 1 != midiChannel) return;
  const int32_t b = NoteByteFromMidi(note);
  const int32_t steps = ActiveSteps();

  if (velocity == 0) {
    bool anyHeld = false;
    for (int32_t i = 0; i < steps; ++i) {
      if (stepNote[i] == b) stepNote[i] = kNoteOff;
      if (stepNote[i] != kNoteOff) anyHeld = true;
    }
    // Stopping sends nothing: the targets keep the last note.
    if (!anyHeld && playing) {
      playing = false;
      ++clockChanges;
    }
    return;
  }

  int32_t free = -1;
  for (int32_t i = 0; i < steps; ++i) {
    if (stepNote[i] == kNoteOff) {
      free = i;
      break;
    }
  }
  if (free >= 0) {
    stepNote[free] = b;
    stepVel[free] = static_cast<int32_t>(static_cast<int64_t>(velocity) * 2);
  }
  // A running cycle reaches the new step in its turn. With every step taken the key is dropped and
  // a stopped machine stays stopped: there is no step of its own to start from.
  if (playing || free < 0) return;
  // Before the first tick nothing has set the step's length: it lasts one tick at the host's tempo
  // (the parameters' defaults), not the one sample a step of length 0 would.
  if (!stepTimed)
    samplesPerStep = StepDuration(timing != nullptr ? timing->samplesPerTick : 0, stepLen, stepDiv);
  MachineCall call{*this};
  playing = true;
  curStep = free;
  sampleCount = 0;
  ++clockChanges;
  PlayStep(free);
}

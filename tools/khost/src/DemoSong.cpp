#include "khost/DemoSong.h"

namespace khost {

// At 125 BPM and 4 ticks a beat a tick is 44100 * 60 / 500 = 5292 samples, and Step Length 2
// makes a step two ticks long (10584 samples). The first work call of a machine only starts its
// clock, so the Trigger's steps fall one block (256 samples) after their ticks. Loop goes off at
// tick 12: the run ends at tick 16, where step 0 would fall due again, and Synth keeps its last
// note. At tick 24 the four steps become off steps (an explicit Trigger stops any run they would
// start) and Skip makes off steps take no time; the held keys then play in turn, the first at once
// inside its MIDI call, and the last release stops playback.
const char* DemoSongText() {
  return R"song({
  "comment": "Seq plays four steps into Synth, assigned in its own dialog: a Trigger starts it, Loop off ends the run at the end of its cycle, then held MIDI keys are played in turn",
  "tempo": {"bpm": 125, "ticksPerBeat": 4, "sampleRate": 44100},
  "blockSize": 256,
  "ticks": 48,
  "machines": [
    {"name": "Seq", "tracks": 8, "attributes": {"MIDI channel (0=off)": 1},
     "rows": [
       {"tick": 0,
        "global": {"Step Length": 2, "Step Len Div": 1, "Num Steps": 4, "Loop": 1,
                   "Vel Mult": 128, "Trigger": 0},
        "tracks": [{"Note": "C-5", "Velocity": 254}, {"Note": "E-5", "Velocity": 160},
                   {"Note": "G-5", "Velocity": 160}, {"Note": "B-5", "Velocity": 90}]},
       {"tick": 12, "global": {"Loop": 0}},
       {"tick": 24, "global": {"Num Steps": 8, "Loop": 1, "'off' Mode": 2, "Trigger": 8},
        "tracks": [{"Note": "off"}, {"Note": "off"}, {"Note": "off"}, {"Note": "off"}]}
     ]},
    {"name": "Synth", "builtin": "Synth"}
  ],
  "events": [
    {"tick": 0, "assign": {"machine": "Seq", "choose": "Synth", "note": "[G] 0",
                           "velocity": "[T] 1", "press": "OK"}},
    {"tick": 26, "midi": {"machine": "Seq", "channel": 0, "note": 60, "velocity": 100}},
    {"tick": 28, "midi": {"machine": "Seq", "channel": 0, "note": 67, "velocity": 80}},
    {"tick": 34, "midi": {"machine": "Seq", "channel": 0, "note": 64, "velocity": 120}},
    {"tick": 40, "midi": {"machine": "Seq", "channel": 0, "note": 60, "velocity": 0}},
    {"tick": 44, "midi": {"machine": "Seq", "channel": 0, "note": 67, "velocity": 0}},
    {"tick": 44, "midi": {"machine": "Seq", "channel": 0, "note": 64, "velocity": 0}}
  ]
}
)song";
}

}  // namespace khost

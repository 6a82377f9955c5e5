// The other machines of the battery's songs: built-in test machines with descriptions that a
// machine may meet in a musician's song, the awkward ones included (no track rows, no parameters,
// words at odd offsets, hundreds of parameters, type codes no host defines, ranges upside down, and
// counts that promise more than the lists hold). Their calls are counted, never copied, so that
// the host allocates nothing while the machine under test plays into them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "khost/Builtin.h"
#include "khost/Song.h"

namespace khost::validate {

struct TargetPreset {
  std::string name;
  BuiltinSpec spec;
  // Added to the counts of the raw description beyond what its lists hold.
  int extraGlobals = 0;
  int extraTracks = 0;
  int extraAttributes = 0;
};

// The machines a sequence may remove, rename and add again.
const std::vector<TargetPreset>& TargetPresets();
// Synth's description under the name "Probe": no sequence touches it, so a fresh assignment to it
// shows whether the song still plays.
const TargetPreset& ProbePreset();

class Targets {
 public:
  // Adds the preset under `name` (its own name when empty); null when the name is taken.
  Machine* Add(Song& song, const TargetPreset& preset, const std::string& name = {});

  // Where the guard bytes around a block changed, for every machine added (removed ones too).
  std::vector<std::string> GuardDamage() const;
  int Ticks(const Machine* machine) const;
  int Applies(const Machine* machine) const;

 private:
  struct Counted {
    Machine* machine;
    int ticks = 0;
    int applies = 0;
  };
  const Counted* Find(const Machine* machine) const;
  std::deque<Counted> added_;  // stable addresses: the listeners hold them
};

}  // namespace khost::validate

// The other machines of the battery's songs: built-in test machines with descriptions that a
// machine may meet in a musician's song, the awkward ones included (no track rows, no parameters,
// words at odd offsets, hundreds of parameters, type codes no host defines, ranges upside down, and
// counts that promise more than the lists hold). Their calls are counted, never copied, so that
// the host allocates nothing while the machine under test plays into them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "khost/Builtin.h"
#include "khost/Song.h"

namespace khost::validate {

struct TargetPreset {
  TargetPreset(std::string n, BuiltinSpec s, int globals = 0, int tracks = 0, int attributes = 0)
      : name(std::move(n)),
        spec(std::move(s)),
        extraGlobals(globals),
        extraTracks(tracks),
        extraAttributes(attributes) {}

  std::string name;
  BuiltinSpec spec;
  // Added to the counts of the raw description beyond what its lists hold.
  int extraGlobals = 0;
  int extraTracks = 0;
  int extraAttributes = 0;
  // Claimed by the raw description instead of the truth, where set; the blocks keep the truth.
  std::optional<std::int32_t> claimedTrackMax;
  std::optional<std::int32_t> claimedTrackParams;
  std::optional<std::int32_t> claimedAttributes;
  // A description the machine must refuse (trackMax above 256 or negative, counts above 4096 or
  // negative, lists shorter than their counts): nothing may be written into it, nothing called.
  bool refused = false;
};

// A target that calls back into the machine playing into it, from inside one of its own calls
// (its ProcessTick, ApplyAttributes or TextForValue), as many times as `fires` says.
struct Callback {
  enum class Action { kWork, kTick, kMidi, kTracks, kStop, kSave, kText, kAssign, kAbout };
  BuiltinMachine::CallKind trigger = BuiltinMachine::CallKind::kProcessTick;
  Action action = Action::kWork;
  // Work: a samples. Tick: a is the Trigger value. MIDI: channel a, note b, velocity c. Tracks: a.
  // Text: position a, value b. Assign: OK when a, else Cancel.
  std::int32_t a = 0, b = 0, c = 0;
  std::string machine, note, velocity;  // assign: the machine chosen and the entries' beginnings
  int fires = 1;
};

// A description of the same machine with other ranges and labels (`generation` picks them),
// laid out in the same blocks: what a host hands out in place of the old one.
MachineDesc VariedDescription(const MachineDesc& desc, int generation);

// The machines a sequence may remove, rename and add again.
const std::vector<TargetPreset>& TargetPresets();
// Synth's description under the name "Probe": no sequence touches it, so a fresh assignment to it
// shows whether the song still plays.
const TargetPreset& ProbePreset();

class Targets {
 public:
  // Called inside every call of every target, with its callback (set or not).
  using Hook =
      std::function<void(Machine& target, BuiltinMachine::CallKind kind, Callback& callback)>;

  // Adds the preset under `name` (its own name when empty); null when the name is taken. A
  // preset that must be refused is frozen at once.
  Machine* Add(Song& song, const TargetPreset& preset, const std::string& name = {});

  // Where the guard bytes around a block changed, for every machine added (removed ones too).
  std::vector<std::string> GuardDamage() const;
  int Ticks(const Machine* machine) const;
  int Applies(const Machine* machine) const;

  void SetHook(Hook hook) { hook_ = std::move(hook); }
  // The callback of a target added here; null for any other machine.
  Callback* CallbackOf(const Machine* machine);
  void SetCallback(const Machine* machine, std::optional<Callback> callback);

  // From now on nothing may be written into the machine's blocks, and it may not be ticked.
  void Freeze(const Machine* machine);
  // What changed in a frozen machine, one line each.
  std::vector<std::string> Untouched() const;
  // A send (a target's ProcessTick or ApplyAttributes) began while one was in progress: the
  // target it reached, first time only; null when none did.
  const Machine* NestedSend() const { return nested_; }

 private:
  struct Counted {
    Machine* machine = nullptr;
    int ticks = 0;
    int applies = 0;
    std::optional<Callback> callback;
    bool frozen = false;
    int frozenCalls = 0;
    BlockSnapshot frozenBlocks;
  };
  const Counted* Find(const Machine* machine) const;
  void Called(Counted& counted, BuiltinMachine::CallKind kind);
  std::deque<Counted> added_;  // stable addresses: the listeners hold them
  Hook hook_;
  int sending_ = 0;
  const Machine* nested_ = nullptr;
};

}  // namespace khost::validate

// The shell: the host's calls handed to the sequencer, the targets checked at every tick, each step
// the sequencer plays written into the targets, and the records' handover to the dialog, the texts
// and save.
#include "machine/Machine.h"

#include <new>

#include "machine/VelocityScaling.h"
#include "target/InterfaceSlot.h"
#include "target/Send.h"
#include "target/TargetParam.h"

namespace {

bool IsUsable(const CTargetParam* target) { return target != nullptr && target->Usable(); }

}  // namespace

mi::mi() {
  globalValues = &gvals;
  trackValues = tvals;
  attrValues = &avals;
  ex.owner = this;
  // The host fills the blocks before every tick; until then they read as "no value" so that an
  // early tick changes nothing.
  gvals = NoGlobalValues();
  for (TrackValues& row : tvals) row = NoTrackValues();
  avals = 0;
}

mi::~mi() {
  delete noteTarget;
  delete velTarget;
  // ~CMDKMachineInterface releases the kit implementation after this.
}

void mi::Destroy(unsigned flags) {
  if (flags & 1u)
    delete this;
  else
    this->~mi();
}

// ---- The host's calls

void mi::ProcessTick() {
  // A tick that a target makes from inside one of this machine's calls (its send, or the message
  // box of the check) takes its values like any other, but leaves the check to the outer tick: the
  // records are in use further up the stack, and a second box for the same record would follow.
  const bool nested = sequencer.InCall();
  decltype(sequencer)::Call call{sequencer};
  // The checks need the host's view of the song, which is complete only once work has begun.
  if (sequencer.WorkBegun() && !nested) {
    if (noteTarget != nullptr) noteTarget->Validate();
    // The check's box runs a message loop, in which the user may have chosen new targets: that
    // choice is newer than the check, wins over it, and the rest of the check meets it, not the
    // records it replaced. Nothing further up the stack holds a record here.
    if (Unsettled()) Settle();
    if (velTarget != nullptr) velTarget->Validate();
  }
  sequencer.Tick(gvals, tvals, SamplesPerTick());
}

void mi::SetTrackCount(int32_t count) {
  sequencer.SetTrackCount(count);
  numTracks = count;
}

void mi::StopPlayback() { sequencer.Stop(); }

void mi::MidiNoteIn(int32_t channel, int32_t note, int32_t velocity) {
  sequencer.Key(channel, note, velocity, avals, SamplesPerTick());
}

// ---- A step into the targets

__attribute__((always_inline)) inline void mi::Player::Play(const PlayedStep& step) {
  CTargetParam* const noteTarget = m_.noteTarget;
  CTargetParam* const velTarget = m_.velTarget;
  const bool noteUsable = IsUsable(noteTarget);
  const bool velUsable = IsUsable(velTarget);
  if (!noteUsable && !velUsable) return;
  const int32_t track = step.track;
  const auto noteValue = [note = step.note](const CParameterInfo&) { return note; };
  // The velocity is scaled onto the range its target has at its send, by the description that
  // send asked for (another machine's tick may have come in between).
  const auto velocity = [ v = step.velocity, scale = step.scale ](const CParameterInfo& p)
      __attribute__((always_inline)) {
    return velocity::Onto(p, v, scale);
  };

  // One machine takes both values in a single tick; otherwise each machine takes its own, the
  // note's machine first.
  if (noteUsable && velUsable && noteTarget->machine == velTarget->machine) {
    using send::Sent;
    const Sent noteSent = send::Send<send::kReset>(*noteTarget, track, noteValue);
    // A machine whose description no longer holds one of the two parameters takes the other as
    // if it were alone: the velocity with the reset the note did not make, or the note with the
    // tick the velocity did not bring.
    if (noteSent == Sent::kRefused) {
      send::Send<send::kReset | send::kTick>(*velTarget, track, velocity);
    } else if (send::Send<send::kTick>(*velTarget, track, velocity) == Sent::kRefused &&
               noteSent == Sent::kWritten) {
      send::Send<send::kReset | send::kTick>(*noteTarget, track, noteValue);
    }
  } else {
    if (noteUsable) send::Send<send::kReset | send::kTick>(*noteTarget, track, noteValue);
    if (velUsable) send::Send<send::kReset | send::kTick>(*velTarget, track, velocity);
  }
}

int32_t mi::ScaleVelocityFor(const CTargetParam& target, int32_t v) const {
  // The range is the one the target has now: its description is asked for afresh.
  CParameterInfo attribute;
  const CParameterInfo* p = target.CurrentDescriptor(attribute);
  return p != nullptr ? velocity::Onto(*p, v, sequencer.VelScale()) : v;
}

// ---- The records

void mi::OnInitialise(CMachineDataInput* input) {
  kitImpl->SetMode(1);
  thisMachine = host->CurrentMachine();
  FindInterfaceSlot(thisMachine, this);
  noteTarget = new (std::nothrow) CTargetParam(host, thisMachine, &recordsChanged);
  velTarget = new (std::nothrow) CTargetParam(host, thisMachine, &recordsChanged);
  if (input != nullptr) {
    // A failed first load does not keep the second from reading on.
    if (noteTarget != nullptr) noteTarget->Load(input);
    if (velTarget != nullptr) velTarget->Load(input);
  }
  TargetsChanged();
}

void mi::OnSave(CMachineDataOutput* output) {
  // Save may come from another thread than tick and work, or from a target inside a send: it
  // writes the assignment as the user sees it, the dialog's last choice included.
  CTargetParam note, vel;
  ReadTargets(note, vel);
  if (noteTarget != nullptr) note.Save(output);
  if (velTarget != nullptr) vel.Save(output);
}

void mi::TargetsChanged() {
  if (noteTarget != nullptr && velTarget != nullptr) handover.Publish(*noteTarget, *velTarget);
}

void mi::Settle() {
  if (noteTarget != nullptr && velTarget != nullptr) handover.TryTake(*noteTarget, *velTarget);
}

void mi::ReadTargets(CTargetParam& note, CTargetParam& vel) const { handover.Read(note, vel); }

void mi::OfferTargets(const CTargetParam& note, const CTargetParam& vel, uint32_t mask) {
  if (noteTarget != nullptr && velTarget != nullptr) handover.Offer(note, vel, mask);
}

template class Sequencer<mi::Player>;

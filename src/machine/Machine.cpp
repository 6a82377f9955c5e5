#include "machine/Machine.h"

#include <new>

#include "target/InterfaceSlot.h"
#include "target/TargetParam.h"

mi::mi() {
  globalValues = &gvals;
  trackValues = tvals;
  attrValues = &avals;
  ex.owner = this;
  // The host fills the blocks before every tick; until then they read as "no value" so that an
  // early tick changes nothing.
  using namespace description;
  gvals = GlobalValues{NoValue(kStepLength),  NoValue(kStepLenDiv), NoValue(kNumSteps),
                       NoValue(kLoop),        NoValue(kOffMode),    NoValue(kDotsAreOff),
                       NoValue(kTargetTrack), NoValue(kVelMult),    NoValue(kTrigger)};
  for (TrackValues& row : tvals) row = TrackValues{NoValue(kNote), NoValue(kVelocity)};
  avals = 0;
  ClearSteps(0, kMaxTracks);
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

// The machine library under test with one fault put in, of a kind the battery must find: every
// machine it makes gets a copy of its table with some positions replaced. The library itself is
// the real one, loaded from beside the test program, so the battery still meets it through the
// binary interface alone.
#pragma once

#include <string>

#include "khost/Validate.h"

namespace validatetest {

enum class Fault {
  kNone,
  kStrayWrite,         // every work call writes one byte before Synth's global block
  kAllocatesInTick,    // every tick allocates
  kOwnBox,             // every MIDI note raises a message box of its own
  kWritesBuffer,       // every work call writes into the sample buffer
  kSavesExtra,         // every save appends a byte that changes from save to save
  kCrashOnLongBlock,   // a work call of more than 8000 samples aborts
  kCountsShort,        // the description counts one global parameter fewer than its list holds
  kNullAttributeList,  // the description's attribute list is null, its count not 0
  // Faults of hostile songs:
  kKeepsDescription,  // keeps the first description it gets for a target and reads it after each
                      // work
  kSpinningOk,     // Assign waits (spins) while a tick, work or MIDI call of the same machine runs
  kRecursiveWork,  // a work call made while one is in progress calls itself again, without end
  kResetsClaimedRows,  // after each work call, resets all trackMax rows the note target claims
  kStopsAfterFailure,  // once any machine's CurrentMachine failed, every machine's work does
                       // nothing
  kFirstDialogOnly,    // Assign always opens the dialog of the first machine that ever ran it
  // Faults of hosts with other threads and habits:
  kStaleShown,  // after a tick that resolved loaded targets, texts and saves show what was before
                // it until the next tick or work call
  kSharedTextBuffer,     // every machine's texts are copied into one buffer of the module
  kTextGuardPerMachine,  // a text asked while another of the same machine is being made is null
  kDialogMachineShared,  // Assign passes its machine to the dialog through a module variable
  kBoxAfterOk,           // OK pressed inside a tick is followed by a box about a replaced target
  kDropsLyingTarget,     // saves a target whose description claims too many rows as unassigned
  kEndlessName,          // Load reads a name until its NUL, however long reads past the end go
  kRoundingVelocity,     // velocities come out one lower unless the thread rounds to nearest
  kCaseBlindName,        // finds a target's machine by its name letter case aside, the first one
  kSavesEmptyName,       // saves a target whose machine the host no longer names under ""
};

// The faulty library (null, with the reason in `error`, when the real one cannot be opened) and
// the real library's path, through which the dialog is reached.
khost::ValidateSubject FaultySubject(Fault fault, std::string& error);

}  // namespace validatetest

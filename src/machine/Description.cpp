/*
 * Builds the machine description from constant tables linked by pointers; rows must follow
 * ParamPosition, since the static_assert compares only counts (9 + 2 = 11), not order.
 */
#include "machine/Description.h"

namespace {

using namespace description;

// clang-format off
constexpr const CParameterInfo* kParams[ppCount + 1] = {
    &kStepLength, &kStepLenDiv, &kNumSteps, &kLoop,  &kOffMode,   &kDotsAreOff,
    &kTargetTrack, &kVelMult,   &kTrigger,  &kNote,  &kVelocity,  nullptr};

constexpr CAttributeInfo kMidiChannel{"MIDI channel (0=off)", 0, 16, 0};
// The attribute count given below is 1, leaving out this closing null.
constexpr const CAttributeInfo* kAttributes[2] = {&kMidiChannel, nullptr};

// Initialised by position, so the values must keep CMachineInfo's field order.
constexpr CMachineInfo kInfo{
    1,     // machineKind: generator
    15,    // interfaceVersion
    0x20,  // infoFlags
    1,     // trackMin
    kMaxTracks,
    kGlobalParamCount,
    kTrackParamCount,
    kParams,
    1,
    kAttributes,
    "Korvex Tessary",
    "Tessary",
    "Orvander (Korvex)",
    "Assign\nAbout...",
    nullptr};

// clang-format on

static_assert(kGlobalParamCount + kTrackParamCount == ppCount,
              "parameter table and positions disagree");

}  // namespace

// Refers to static constant data, so callers may keep the reference and must not free it.
const CMachineInfo& MachineDescription() { return kInfo; }

#include "machine/Description.h"

namespace {

// Values as the host expects them; the machine itself never reads paramFlags. The tables keep one
// row a parameter and one line a field, as the host's description is read.
// clang-format off
constexpr CParameterInfo kStepLength{ptByte, "Step Length", "Step length", 1, 255, 0, 2, 1};
constexpr CParameterInfo kStepLenDiv{ptByte, "Step Len Div", "Step length divisor", 1, 255, 0, 2, 1};
constexpr CParameterInfo kNumSteps{ptByte, "Num Steps", "Number of steps", 1, 128, 0, 2, 128};
constexpr CParameterInfo kLoop{ptSwitch, "Loop", "Loop", -1, -1, 255, 2, 1};
constexpr CParameterInfo kOffMode{ptByte, "'off' Mode", "'off' Mode", 0, 2, 255, 2, 0};
constexpr CParameterInfo kDotsAreOff{ptSwitch, "'...' = 'off'", "Is '...' interpreted as 'off'?", -1, -1, 255, 2, 0};
constexpr CParameterInfo kTargetTrack{ptByte, "Target Track", "Target track", 0, 254, 255, 2, 0};
constexpr CParameterInfo kVelMult{ptByte, "Vel Mult", "Velocity multiplier", 0, 254, 255, 2, 128};
constexpr CParameterInfo kTrigger{ptByte, "Trigger", "Trigger (step number, or >= numTracks for Off)", 0, 128, 255, 0, 128};
constexpr CParameterInfo kNote{ptNote, "Note", "Note", 1, 156, 0, 0, 255};
constexpr CParameterInfo kVelocity{ptByte, "Velocity", "Velocity", 0, 254, 255, 0, 128};

constexpr const CParameterInfo* kParams[ppCount + 1] = {
    &kStepLength, &kStepLenDiv, &kNumSteps, &kLoop,  &kOffMode,   &kDotsAreOff,
    &kTargetTrack, &kVelMult,   &kTrigger,  &kNote,  &kVelocity,  nullptr};

constexpr CAttributeInfo kMidiChannel{"MIDI channel (0=off)", 0, 16, 0};
constexpr const CAttributeInfo* kAttributes[2] = {&kMidiChannel, nullptr};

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

const CMachineInfo& MachineDescription() { return kInfo; }

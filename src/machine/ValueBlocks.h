// The value blocks the host writes before every tick, packed in descriptor order.
#pragma once

#include <cstdint>

#include "machine/Description.h"

// Global value block.
struct GlobalValues {
  uint8_t stepLength;
  uint8_t stepLenDiv;
  uint8_t numSteps;
  uint8_t loop;
  uint8_t offMode;
  uint8_t dotsAreOff;
  uint8_t targetTrack;
  uint8_t velMult;
  uint8_t trigger;
};
static_assert(sizeof(GlobalValues) == kGlobalParamCount, "global block must be packed");

// One row of the track block.
struct TrackValues {
  uint8_t note;
  uint8_t velocity;
};
static_assert(sizeof(TrackValues) == kTrackParamCount, "track row must be packed");

// Blocks that carry no value for any parameter: a tick of them changes only the step's length.
constexpr GlobalValues NoGlobalValues() {
  using namespace description;
  return GlobalValues{NoValue(kStepLength),  NoValue(kStepLenDiv), NoValue(kNumSteps),
                      NoValue(kLoop),        NoValue(kOffMode),    NoValue(kDotsAreOff),
                      NoValue(kTargetTrack), NoValue(kVelMult),    NoValue(kTrigger)};
}
constexpr TrackValues NoTrackValues() {
  return TrackValues{NoValue(description::kNote), NoValue(description::kVelocity)};
}

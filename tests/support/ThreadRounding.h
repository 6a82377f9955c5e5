// Every floating-point state a host's thread may run the machine with, for the tests: each
// rounding mode, with and without flush-to-zero and denormals-are-zero, set as such a host sets it
// (khost's RoundingScope) and checked in the SSE control word, which decides for the machine's
// SSE arithmetic.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "validate/Rounding.h"

namespace rounding {

using khost::validate::Rounding;

// What the SSE unit runs with now (0 when rounding to nearest without flushing).
inline uint32_t Now() { return khost::validate::SseState(); }

// Runs body(what) once in every state a host's thread may be in (each rounding mode, with and
// without flushing denormals), set for the call and given back after; `what` names the state.
template <class Body>
void InEveryState(Body body) {
  for (const Rounding mode : khost::validate::kRoundings)
    for (const bool flush : {false, true}) {
      const std::string what = std::string("rounding ") + khost::validate::RoundingName(mode) +
                               (flush ? ", flushing denormals" : "");
      const uint32_t expected = khost::validate::SseStateOf(mode, flush);
      khost::validate::RoundingScope scope(mode, flush);
      ASSERT_EQ(Now(), expected) << what << ": the mode was not set";
      body(what);
      EXPECT_EQ(Now(), expected) << what << ": the mode changed";
    }
}

// Values that differ from rounding to nearest: how many, and the first of them.
struct Differences {
  int count = 0;
  std::string first;
  void Add(int32_t v, const std::string& got, int32_t want) {
    if (count++ == 0) first = "v " + std::to_string(v) + got + ", not " + std::to_string(want);
  }
};

}  // namespace rounding

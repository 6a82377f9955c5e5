// `khost validate LIBRARY`: a battery of checks run against a machine library through its binary
// interface alone, in the spirit of the plugin validators of other ecosystems. Each check prints
// one line; the battery ends with the line `N passed, N failed`.
//
// Everything random is drawn from the seed, so a run is reproduced by its seed and its number of
// ticks; a failing sequence of host calls is shrunk to the shortest one that still fails.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace khost {

class Library;

struct ValidateOptions {
  std::uint32_t seed = 1;
  // Random host calls in the sequence checks, over all sequences.
  int ticks = 4000;
};

// The library under test, and the file it was loaded from (empty for machines linked into the
// program, whose dialog then cannot be driven natively).
struct ValidateSubject {
  std::shared_ptr<Library> library;
  std::string path;
};

// Runs every check and prints its line to `out`, then the summary. Returns 0 when none failed.
int RunValidate(const ValidateSubject& subject, const ValidateOptions& options, std::ostream& out);

// `khost validate LIBRARY --sequence FILE`: the sequence checks of the one sequence that `bytes`
// (read from `file`) decode to, as the host-call fuzzer reads its input; a failure is shrunk and
// printed as the battery prints it. Returns 0 when none failed.
int RunValidateSequence(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes,
                        const std::string& file, std::ostream& out);

// True when that sequence, run in this process, breaks no invariant: the fuzzer's test of each
// input. A crash ends the process as it comes.
bool ValidateSequenceHolds(const ValidateSubject& subject, const std::vector<std::uint8_t>& bytes);

}  // namespace khost

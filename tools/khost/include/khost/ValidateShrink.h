// Shrinking a failing sequence: chunks of operations are deleted, halving the chunk size down to
// single operations, and a deletion is kept whenever what remains still fails; then each
// operation that is left is tried in its simpler forms.
#pragma once

#include <functional>
#include <vector>

#include "khost/ValidateOps.h"

namespace khost::validate {

struct Shrunk {
  std::vector<Op> ops;
  int attempts = 0;  // runs of the predicate
};

// `fails` must hold for `ops`. At most `maxAttempts` runs; the result fails in any case.
Shrunk Shrink(std::vector<Op> ops, const std::function<bool(const std::vector<Op>&)>& fails,
              int maxAttempts = 4000);

}  // namespace khost::validate

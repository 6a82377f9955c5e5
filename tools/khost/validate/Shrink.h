// Shrinking a failing sequence: chunks of it are deleted, halving the chunk size down to single
// steps, and a deletion is kept whenever what remains still fails; then each step that is left is
// tried in its simpler forms. The harness knows nothing of what a step is: the caller says what
// fails and what is simpler.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace khost::validate {

template <typename T>
struct Shrunk {
  std::vector<T> ops;
  int attempts = 0;  // runs of the predicate
};

// `fails(ops)` must hold. `simpler(op)` gives smaller forms of one step, smallest first. At most
// `maxAttempts` runs; the result fails in any case.
template <typename T, typename Fails, typename Simpler>
Shrunk<T> Shrink(std::vector<T> ops, const Fails& fails, const Simpler& simpler,
                 int maxAttempts = 4000) {
  Shrunk<T> out;
  for (std::size_t chunk = ops.size() > 1 ? ops.size() / 2 : ops.size(); chunk >= 1; chunk /= 2) {
    // One pass at this size; deleting a chunk can make earlier deletions possible, so a pass that
    // deleted something is run again before the size halves.
    bool deleted = true;
    while (deleted) {
      deleted = false;
      for (std::size_t at = 0; at < ops.size() && out.attempts < maxAttempts;) {
        std::vector<T> without(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(at));
        const std::size_t end = at + chunk < ops.size() ? at + chunk : ops.size();
        without.insert(without.end(), ops.begin() + static_cast<std::ptrdiff_t>(end), ops.end());
        ++out.attempts;
        if (fails(without)) {
          ops.swap(without);
          deleted = true;
        } else {
          at += chunk;
        }
      }
      if (out.attempts >= maxAttempts) break;
    }
    if (out.attempts >= maxAttempts) break;
  }
  // Then each step in its smallest form that still fails.
  for (std::size_t i = 0; i < ops.size() && out.attempts < maxAttempts; ++i)
    for (T& smaller : simpler(ops[i])) {
      if (out.attempts >= maxAttempts) break;
      std::vector<T> candidate = ops;
      candidate[i] = smaller;
      ++out.attempts;
      if (fails(candidate)) {
        ops.swap(candidate);
        break;
      }
    }
  out.ops = std::move(ops);
  return out;
}

}  // namespace khost::validate

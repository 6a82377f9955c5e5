#include "khost/ValidateShrink.h"

namespace khost::validate {

Shrunk Shrink(std::vector<Op> ops, const std::function<bool(const std::vector<Op>&)>& fails,
              int maxAttempts) {
  Shrunk out;
  for (std::size_t chunk = ops.size() > 1 ? ops.size() / 2 : ops.size(); chunk >= 1; chunk /= 2) {
    // One pass at this size; deleting a chunk can make earlier deletions possible, so a pass that
    // deleted something is run again before the size halves.
    bool deleted = true;
    while (deleted) {
      deleted = false;
      for (std::size_t at = 0; at < ops.size() && out.attempts < maxAttempts;) {
        std::vector<Op> without(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(at));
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
  // Then each operation in its smallest form that still fails.
  for (std::size_t i = 0; i < ops.size() && out.attempts < maxAttempts; ++i)
    for (Op& smaller : SimplerForms(ops[i])) {
      if (out.attempts >= maxAttempts) break;
      std::vector<Op> candidate = ops;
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

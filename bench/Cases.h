// The measured cases, shared by the timing benchmarks and the instruction-count driver so that
// both measure exactly the same work. Each case is a song set up once and one operation run over
// and over on it in a steady state: every run leaves the song as it found it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class Scene {
 public:
  virtual ~Scene() = default;
  // The case's operation n times in a row; the loop sits inside, so a run costs no indirect call.
  virtual void Run(int64_t n) = 0;
  // Ticks and attribute calls the target machines have taken so far.
  virtual int64_t TargetCalls() const = 0;
};

struct Case {
  // "Group/variant". A case's floors carry its name with "/checked floor", "/floor" (the send
  // floor) and "/memcpy floor" appended (bench/Floor.h).
  std::string name;
  std::function<std::unique_ptr<Scene>()> make;
  // What one run must cost the target machines, checked after measuring so that a case cannot
  // quietly measure less work than its name says.
  int64_t targetCallsPerRun;
  // Bytes of the target machines' blocks one run writes (played steps); 0 elsewhere.
  int64_t bytesPerRun;
  // A run of milliseconds: timed one run at a time and counted over one run under callgrind,
  // where a short run is repeated until the loop's own cost vanishes.
  bool slow = false;
};

const std::vector<Case>& Cases();

}  // namespace bench

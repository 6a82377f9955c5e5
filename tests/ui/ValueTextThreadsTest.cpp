// Value texts asked by many threads: a text formatted from a number stays the asking thread's
// until that thread asks again or ends, whether the platform tells the machine that a thread ended
// or the machine has to find out (a host whose own loader never tells); up to kDescribeThreads
// threads at once each get their texts, the borrowed Note text included, and beyond them a thread
// gets none rather than a buffer that another thread may still be reading. Run natively, under
// ThreadSanitizer and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "machine/ModuleState.h"
#include "support/DialogSong.h"
#include "support/FakeSong.h"
#include "support/TextThreads.h"
#include "target/TargetParam.h"
#ifndef _WIN32
#include "platform/standin/StandIn.h"
#endif

namespace {

// Told: the platform tells the machine that a thread ended. Not told: the machine must find out,
// as under a host whose loader never sends the notice (a test program on Windows is not a library,
// so there it is never told).
class ValueTextThreads : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
#ifndef _WIN32
    platform::standin::SetThreadEndNotices(GetParam());
#endif
    m = &host.AddSequencer("Seq");
    m->SetTrackCount(16);
    ask = [this](int position, int value) { return m->TextForValue(position, value); };
  }
  void TearDown() override {
#ifndef _WIN32
    platform::standin::SetThreadEndNotices(true);
#endif
  }
  fake::Host host;
  mi* m = nullptr;
  textthreads::Ask ask;
};

TEST_P(ValueTextThreads, ShortLivedThreadsInTurnLeaveAHeldTextAlone) {
  textthreads::ExpectHeldTextAlone(ask, 2 * kDescribeThreads);
}

// The loop guard of the Note text has room for them all.
TEST_P(ValueTextThreads, AsManyThreadsAsBuffersAtOnceEachKeepTheirOwn) {
  textthreads::NoteTarget target(kDescribeThreads);
  host.Add("Synth", dialogtest::MixerDescription()).sharedText = [&](int32_t, int32_t) {
    return target.Text();
  };
  m->noteTarget->Assign("Synth", tkTrack, 0);
  textthreads::ExpectEachKeptItsOwn(ask, kDescribeThreads, target);
}

TEST_P(ValueTextThreads, BeyondTheBuffersNullNeverAnotherThreadsBuffer) {
  textthreads::ExpectNoneBeyondTheRoom(ask, kDescribeThreads);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Ends, ValueTextThreads, ::testing::Values(false),
                         [](const auto&) { return std::string("NotTold"); });
#else
INSTANTIATE_TEST_SUITE_P(Ends, ValueTextThreads, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Told" : "NotTold");
});
#endif

}  // namespace

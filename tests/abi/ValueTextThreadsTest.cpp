// The library's value texts asked by many threads of the host, through position 14 alone: a text
// formatted from a number stays its thread's until that thread asks again or ends, up to 64
// threads at once (the library's room) get every text, the Note text of the target included, and
// beyond them a thread gets none rather than another thread's buffer. On Windows also with the
// library's thread notices turned off, as a host whose own loader never sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineLibrary.h"
#include "support/TextThreads.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace abitest {
namespace {

// The threads the library keeps value texts for at once.
constexpr int kRoom = 64;

// The note target on Synth's global 0, the velocity target unassigned.
const std::vector<std::uint8_t> kNoteOnSynth{0x01, 0xFF, 'S', 'y', 'n', 't', 'h', 0x00, 0,
                                             0,    0,    0,   1,   0,   0,   0,   0x01, 0x00};

// Told: the library hears of every thread that ends, as Windows and Wine tell it. Not told (on
// Windows): the notices are off for the rest of the program, so each case runs in a program of its
// own, as CTest runs them.
class ValueTextThreadsTest : public MachineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    if (HasFatalFailure()) return;
#ifdef _WIN32
    if (!GetParam()) {
      const std::string& path = MachineLibraryPath();
      const std::string file = path.substr(path.find_last_of("/\\") + 1);
      ASSERT_TRUE(DisableThreadLibraryCalls(GetModuleHandleA(file.c_str())));
    }
#endif
    song.SetSamplesPerTick(1024);
    synth = song.AddBuiltin(khost::BuiltinSpec::Synth(), "Synth");
    ASSERT_NE(synth, nullptr);
    // What it records, and the song's account of its calls, are for one thread.
    synth->Builtin()->SetRecording(false);
    synth->Builtin()->SetListener(nullptr);
    khost::MachineOptions options;
    options.savedData = khost::KitImplementation::Framed(kNoteOnSynth);
    options.tracks = 16;
    seq = &Add("Seq", options);
    seq->Work(256);  // the first work call
    seq->Tick();     // the target resolves
    seq->Host().SetRecording(false);
    seq->Kit().SetRecording(false);
    ask = [this](int position, int value) { return seq->Calls().TextForValue(position, value); };
  }
  khost::Machine* synth = nullptr;
  khost::Machine* seq = nullptr;
  textthreads::Ask ask;
};

TEST_P(ValueTextThreadsTest, ShortLivedThreadsInTurnLeaveAHeldTextAlone) {
  textthreads::ExpectHeldTextAlone(ask, 2 * kRoom);
}

TEST_P(ValueTextThreadsTest, AsManyThreadsAsTheRoomAtOnceEachKeepTheirOwn) {
  textthreads::NoteTarget target(kRoom);
  synth->Builtin()->SetTextSource([&](int, int) { return target.Text(); });
  textthreads::ExpectEachKeptItsOwn(ask, kRoom, target);
}

TEST_P(ValueTextThreadsTest, BeyondTheRoomNullNeverAnotherThreadsBuffer) {
  textthreads::ExpectNoneBeyondTheRoom(ask, kRoom);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Ends, ValueTextThreadsTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Told" : "NotTold");
});
#else
INSTANTIATE_TEST_SUITE_P(Ends, ValueTextThreadsTest, ::testing::Values(true),
                         [](const auto&) { return std::string("Told"); });
#endif

}  // namespace
}  // namespace abitest

// What the battery runs cannot take it down: a body's end is read whatever it was, and a call that
// does not return is reported by the watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "validate/Isolation.h"
#include "validate/Watchdog.h"

namespace validatetest {
namespace {

using khost::validate::ChildOutput;
using khost::validate::Findings;
using khost::validate::Outcome;

#ifndef _WIN32

struct EndCase {
  const char* name;
  void (*end)();  // after step 3; null: the body returns
  bool finished;
  std::vector<std::string> endings;  // any of them
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class IsolationTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(IsolationTest, ReadsTheFindingsAndHowTheBodyEnded) {
  const EndCase& c = GetParam();
  const Outcome o = khost::validate::RunIsolated(
      [&](Findings& f) {
        f.Add({"first", 1, "line one\nline two\twith a tab"});
        f.Step(3);
        f.Add({"second", 3, ""});
        if (c.end != nullptr) c.end();
      },
      ChildOutput::kQuiet);
  EXPECT_EQ(o.finished, c.finished);
  EXPECT_FALSE(o.stuck);
  EXPECT_NE(std::find(c.endings.begin(), c.endings.end(), o.ending), c.endings.end()) << o.ending;
  EXPECT_EQ(o.step, 3);
  ASSERT_EQ(o.findings.size(), 2u);
  EXPECT_EQ(o.findings[0].check, "first");
  EXPECT_EQ(o.findings[0].step, 1);
  EXPECT_EQ(o.findings[0].detail, "line one\nline two\twith a tab");
  EXPECT_NE(o.First("second"), nullptr);
  EXPECT_EQ(o.First("third"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, IsolationTest,
    ::testing::Values(EndCase{"Returns", nullptr, true, {""}},
                      EndCase{
                          "Aborts", [] { std::abort(); }, false, {"killed by signal 6 (Aborted)"}},
                      // A sanitizer reports the fault itself and exits.
                      EndCase{"Faults",
                              [] { std::raise(SIGSEGV); },
                              false,
                              {"killed by signal 11 (Segmentation fault)", "exited with status 1"}},
                      EndCase{"Exits", [] { std::_Exit(7); }, false, {"exited with status 7"}}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

// A call still in progress past the limit reaches the handler, named as the scope named it.
std::mutex gMutex;
std::condition_variable gFired;
std::string gWhat;

void Note(const char* what) {
  std::lock_guard<std::mutex> lock(gMutex);
  gWhat = what;
  gFired.notify_all();
}

TEST(WatchdogTest, ReportsACallThatDoesNotReturn) {
  khost::validate::Watchdog dog(std::chrono::milliseconds(20), Note);
  {
    khost::validate::CallScope outer(dog, "work \"Seq0\" 64 samples");
    khost::validate::CallScope inner(dog, "an inner call");
    std::unique_lock<std::mutex> lock(gMutex);
    // Not a timing: the wait only keeps a broken watchdog from holding the tests for ever.
    gFired.wait_for(lock, std::chrono::seconds(60), [] { return !gWhat.empty(); });
  }
  EXPECT_EQ(gWhat, "work \"Seq0\" 64 samples");
}

// A limit set while the watchdog runs bounds the calls from then on: the battery's call limit
// reaches a watchdog made before it.
TEST(WatchdogTest, TakesANewLimitWhileItRuns) {
  khost::validate::Watchdog dog(std::chrono::hours(1), Note);
  dog.SetLimit(std::chrono::milliseconds(20));
  {
    khost::validate::CallScope scope(dog, "a call past the new limit");
    std::unique_lock<std::mutex> lock(gMutex);
    gFired.wait_for(lock, std::chrono::seconds(60),
                    [] { return gWhat == "a call past the new limit"; });
  }
  EXPECT_EQ(gWhat, "a call past the new limit");
}

}  // namespace
}  // namespace validatetest

/*
 * Runs a body of checks and returns its findings, the last step begun and how it ended. Off
 * Windows the body runs in a forked child, so that a crash or stuck call there leaves the parent
 * running. Findings, a stuck note and an end mark go as lines into a temporary file and the step
 * into shared memory; the parent reads both after waitpid. The run counts as finished only with
 * the end mark and exit status 0. On Windows the body runs in this process, and a crash ends it
 * after a report of the step.
 */
#include "validate/Isolation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "validate/Watchdog.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace khost::validate {

// The first match in the order found, or null. The pointer leads into this outcome's own list, so
// it must not outlive the outcome or a change to that list.
const Finding* Outcome::First(const std::string& check) const {
  for (const Finding& f : findings)
    if (f.check == check) return &f;
  return nullptr;
}

namespace {

class Collected : public Findings {
 public:
  void Add(const Finding& f) override { outcome.findings.push_back(f); }
  void Step(int step) override { outcome.step = step; }
  Outcome outcome;
};

#ifdef _WIN32

// The step of the body running in this process, for the crash report.
volatile int gStep = -1;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* e) {
  std::fprintf(stderr, "khost validate: crashed (exception 0x%08lX) in step %d (%s)\n",
               static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode), gStep, RunContext());
  std::fflush(stderr);
  // The process ends here with the exception's code: a debugger started for it (Wine starts one)
  // would wait for a user who never comes.
  return EXCEPTION_EXECUTE_HANDLER;
}

class InProcess : public Collected {
 public:
  // The step is kept twice because the crash filter cannot reach the outcome and reads gStep
  // instead.
  void Step(int step) override {
    Collected::Step(step);
    gStep = step;
  }
};

#else

// A record of the child's findings file: TAB-separated, one per line, newlines escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // The backslash is escaped as well, or a text holding a backslash followed by n would come
    // back as a newline.
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// The child's end of things: findings go to a file the parent reads once the child has ended, and
// the running step into memory shared with the parent, so that it survives a crash.
class ChildFindings : public Findings {
 public:
  ChildFindings(std::FILE* file, volatile int* step) : file_(file), step_(step) {}
  void Add(const Finding& f) override {
    std::fprintf(file_, "F\t%s\t%d\t%s\n", Escape(f.check).c_str(), f.step,
                 Escape(f.detail).c_str());
    // Flushed after each record, since a crash would lose whatever is still in the child's buffer.
    std::fflush(file_);
  }
  void Step(int step) override { *step_ = step; }

 private:
  std::FILE* file_;
  volatile int* step_;
};

// Set in the child after the fork and null in the parent, where NoteStuck therefore does nothing.
std::FILE* gChildFindings = nullptr;

// Before the watchdog's report in a child: the parent learns that a call was stuck.
void NoteStuck(const char* what) {
  if (gChildFindings == nullptr) return;
  std::fprintf(gChildFindings, "S\t%s\n", Escape(what ? what : "").c_str());
  std::fflush(gChildFindings);
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  // Parent and child share one file offset, which the child's writes leave at the end.
  std::rewind(file);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) text.append(buf, n);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Gives at least one field, an empty one for an empty line, so the caller can read the first
// without checking.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Machines print every message box as a line of its own; the battery judges those itself.
bool IsMessageBoxLine(const std::string& line) {
  return line.rfind("message box \"", 0) == 0 || line.rfind("dialog \"", 0) == 0;
}

#endif

}  // namespace

bool IsolationAvailable() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

#ifdef _WIN32

Outcome RunIsolated(const std::function<void(Findings&)>& body, ChildOutput) {
  // A static initialiser runs once, so the filter is installed on the first call and not again.
  static const LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(ReportCrash);
  (void)previous;
  InProcess findings;
  body(findings);
  gStep = -1;
  return findings.outcome;
}

#else

Outcome RunIsolated(const std::function<void(Findings&)>& body, ChildOutput output) {
  Outcome outcome;
  std::FILE* results = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  void* shared =
      mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (results == nullptr || errors == nullptr || shared == MAP_FAILED) {
    outcome.finished = false;
    outcome.ending = "could not set up a child process";
    return outcome;
  }
  volatile int* step = static_cast<volatile int*>(shared);
  *step = -1;
  // Text still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(errors), 2);
    gChildFindings = results;
    SetStuckNote(NoteStuck);
    ChildFindings findings(results, step);
    body(findings);
    // The end mark shows that the body returned: a machine that calls exit(0) also gives status 0,
    // but leaves no mark.
    std::fprintf(results, "E\n");
    std::fflush(results);
    std::fflush(stderr);
    // Skips the exit handlers and static destructors copied from the parent. It does not flush
    // streams either, hence the flushes above.
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    outcome.finished = false;
    outcome.ending = "could not run a child process";
  }
  bool ended = false;
  for (const std::string& line : Lines(ReadAll(results))) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "E") ended = true;
    if (f[0] == "S") {
      outcome.stuck = true;
      outcome.ending = "no return within " + std::to_string(CallLimit().count()) + " ms from " +
                       (f.size() > 1 ? Unescape(f[1]) : std::string("a call"));
    }
    // A finding cut off before its last field has fewer than four and is dropped.
    if (f[0] == "F" && f.size() == 4)
      outcome.findings.push_back({Unescape(f[1]), std::atoi(f[2].c_str()), Unescape(f[3])});
  }
  outcome.step = *step;
  if (pid > 0 && !(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    outcome.finished = false;
    // A stuck call keeps the ending set from its note, which says more than the exit status.
    if (!outcome.stuck) {
      if (WIFSIGNALED(status))
        outcome.ending = std::string("killed by signal ") + std::to_string(WTERMSIG(status)) +
                         " (" + strsignal(WTERMSIG(status)) + ")";
      else
        outcome.ending = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
  }
  if (output == ChildOutput::kShown) {
    for (const std::string& line : Lines(ReadAll(errors)))
      if (!IsMessageBoxLine(line)) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  std::fclose(results);
  std::fclose(errors);
  munmap(shared, sizeof(int));
  return outcome;
}

#endif

}  // namespace khost::validate

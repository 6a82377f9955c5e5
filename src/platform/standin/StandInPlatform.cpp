// Native builds have no windows: a message box becomes one line on standard error, so that a host
// (or a test) can read exactly what the user would have been shown, and nothing ever blocks.
#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "platform/Platform.h"
#include "platform/standin/StandIn.h"

namespace platform {

namespace standin {
namespace {

// Fixed storage: a message can be raised from the tick, where nothing may be allocated.
constexpr int kKept = 32;
ShownMessage shown[kKept];
int shownTotal = 0;
std::atomic<MessageLoop> messageLoop{nullptr};
std::atomic<void*> messageLoopContext{nullptr};

void Copy(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

int ShownMessageCount() { return shownTotal < kKept ? shownTotal : kKept; }

const ShownMessage& ShownMessageAt(int index) {
  const int first = shownTotal < kKept ? 0 : shownTotal - kKept;
  return shown[(first + index) % kKept];
}

void ClearShownMessages() { shownTotal = 0; }

void SetMessageLoop(MessageLoop loop, void* context) {
  messageLoopContext.store(context);
  messageLoop.store(loop);
}

}  // namespace standin

void ShowMessage(const char* caption, const char* text, bool systemModal) {
  standin::ShownMessage& slot = standin::shown[standin::shownTotal % standin::kKept];
  standin::Copy(slot.caption, sizeof slot.caption, caption);
  standin::Copy(slot.text, sizeof slot.text, text);
  slot.systemModal = systemModal;
  ++standin::shownTotal;
  std::fprintf(stderr, "message box \"%s\": ", caption != nullptr ? caption : "");
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
    if (*c == '\n')
      std::fputs("\\n", stderr);
    else
      std::fputc(*c, stderr);
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (const standin::MessageLoop loop = standin::messageLoop.load())
    loop(standin::messageLoopContext.load());
}

void DebugOutput(const char* /*text*/) {}

uintptr_t CurrentThread() { return static_cast<uintptr_t>(pthread_self()); }

}  // namespace platform

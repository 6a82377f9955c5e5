// What the stand-in platform has "shown", for native hosts and tests to read back.
#pragma once

namespace platform {
namespace standin {

struct ShownMessage {
  char caption[64];
  char text[1024];
  bool systemModal;
};

// The messages shown since the last Clear, oldest first; the store keeps the latest 32.
int ShownMessageCount();
const ShownMessage& ShownMessageAt(int index);
void ClearShownMessages();

// Stands for a real box's message loop: called (with context) inside every message box once it
// is recorded, on the thread that shows it, as long as the box would stay open. A host of our
// own delivers from it what a real host would deliver meanwhile (a command, a tick); null: none.
using MessageLoop = void (*)(void* context);
void SetMessageLoop(MessageLoop loop, void* context);

// Whether a thread that ends is told to the machine (platform::SetThreadEndCall), as Windows tells
// a library; off stands for a host whose own loader never does. On at start.
void SetThreadEndNotices(bool on);

}  // namespace standin
}  // namespace platform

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

}  // namespace standin
}  // namespace platform

// The message boxes the machine shows while a watcher lives, oldest first, read back the same way
// in both builds. Natively the stand-in platform records them. On Windows a message box is a real
// window that blocks the thread showing it, so a watcher thread finds every box of this process,
// reads caption, text and whether it is system-modal, and presses OK. A test that may raise a box
// on Windows must keep a watcher alive around the call, or it waits for a user who never comes.
// Dialogs with lists or edit fields (the assignment dialog) are not message boxes and are left
// alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace support {

// The stand-in shows only what the machine's message boxes are (an OK button, no icon, no owner
// window), so natively the last three always read so; on Windows they are read off the window.
struct ShownMessage {
  std::string caption;
  std::string text;
  bool systemModal;
  bool okButtonOnly = true;
  bool icon = false;
  bool owned = false;
};

class MessageWatcher {
 public:
  MessageWatcher();
  ~MessageWatcher();
  MessageWatcher(const MessageWatcher&) = delete;
  MessageWatcher& operator=(const MessageWatcher&) = delete;

  // Everything shown since construction (or the last Clear). A box is recorded before it is closed,
  // so once the call that showed it has returned, it is here.
  std::vector<ShownMessage> Shown() const;
  void Clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace support

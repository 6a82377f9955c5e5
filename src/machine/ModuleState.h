// State shared by every machine of the library in the process (the host's interface word is the
// targets', target/InterfaceSlot.h). Atomic because machines are made on one thread while others
// play on another.
#pragma once

#include <atomic>
#include <cstdint>

class mi;

// The machine whose "Assign" ran last (any thread): the library's one record of which machine's
// dialog was opened, set by every Assign and never cleared. The dialog itself does not read it: it
// is given its machine when it is made, since two dialogs open at once on two threads would each
// find here whichever machine ran Assign last.
extern std::atomic<mi*> dialogMachine;

// Room for a value text formatted from a number, with its NUL.
constexpr int kDescribeSize = 32;
// [thread-safe] The calling thread's buffer for value texts formatted from a number: a text there
// stays valid until the next one formatted on the same thread, by any machine of the library, or
// until the thread ends. Fixed room for kDescribeThreads threads: a buffer is taken back when its
// thread ends, where the platform tells or can be asked (platform/Platform.h); beyond that room
// null, never a buffer that another thread may still be reading.
constexpr int kDescribeThreads = 64;
char* DescribeBuffer();

// Libraries that are not machines, for the command line's errors. KHOST_WITH_GET_INFO builds the
// one that has GetInfo but no CreateMachine.
#ifdef _WIN32
#define KHOST_EXPORT extern "C" __declspec(dllexport)
#else
#define KHOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifdef KHOST_WITH_GET_INFO
KHOST_EXPORT const void* GetInfo() { return nullptr; }
#else
KHOST_EXPORT int NotAMachine() { return 0; }
#endif

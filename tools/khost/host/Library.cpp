/*
 * Loads a machine library through the platform's loader, or wraps two given functions, and hands
 * either out as a shared Library. Open goes from the file to a handle, to the two exports it
 * requires, to the constructor, which calls GetInfo and reads the description at once. A failure
 * on that path returns null and leaves the reason in error. The destructor closes the handle, so
 * code and data of the library may be used only while the Library lives.
 */
#include "khost/Library.h"

#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace khost {
namespace {

#ifdef _WIN32
std::string SystemMessage(DWORD code) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, sizeof buf, nullptr);
  std::string text(buf, n);
  // System messages usually end in a full stop and a line break, which would split the text from
  // the error number added below.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code)
                      : text + " (error " + std::to_string(code) + ")";
}

void* OpenHandle(const std::string& path, std::string& error) {
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) error = "cannot load '" + path + "': " + SystemMessage(GetLastError());
  return reinterpret_cast<void*>(h);
}
void* Export(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseHandle(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* OpenHandle(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolved symbol fail here instead of in a later call; RTLD_LOCAL keeps one
  // library's GetInfo from answering for another's.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    error = "cannot load '" + path + "'" + (why ? std::string(": ") + why : std::string());
  }
  return h;
}
void* Export(void* handle, const char* name) { return dlsym(handle, name); }
void CloseHandle(void* handle) { dlclose(handle); }
#endif

// A library of the other platform, by the first bytes of its file: what to run instead, or
// nothing.
std::string OtherPlatform(const std::string& path) {
  // Zeroed first, so a file that is missing or too short matches no signature.
  char start[4] = {};
  std::ifstream(path, std::ios::binary).read(start, sizeof start);
#ifdef _WIN32
  // The literal is split because "\x7FE" would read the E as a third hex digit.
  if (std::memcmp(start,
                  "\x7F"
                  "ELF",
                  4) == 0)
    return "it is built for Linux (ELF): the native build of khost loads it";
#else
  if (std::memcmp(start, "MZ", 2) == 0)
    return "it is built for Windows: the Windows build of khost (khost.exe) loads it, under Wine";
#endif
  return "";
}

}  // namespace

std::shared_ptr<Library> Library::Open(const std::string& path, std::string& error) {
  void* handle = OpenHandle(path, error);
  if (!handle) {
    const std::string instead = OtherPlatform(path);
    if (!instead.empty()) error = "cannot load '" + path + "': " + instead;
    return nullptr;
  }
  auto getInfo = reinterpret_cast<GetInfoFn>(Export(handle, "GetInfo"));
  auto createMachine = reinterpret_cast<CreateMachineFn>(Export(handle, "CreateMachine"));
  if (!getInfo || !createMachine) {
    error = "'" + path + "' does not export " +
            (!getInfo && !createMachine ? "GetInfo and CreateMachine"
             : !getInfo                 ? "GetInfo"
                                        : "CreateMachine");
    // No Library owns the handle yet, so it is closed by hand.
    CloseHandle(handle);
    return nullptr;
  }
  std::shared_ptr<Library> lib(new Library(path, handle, getInfo, createMachine));
  // The Library owns the handle by now: returning drops it, and its destructor closes the file.
  if (!lib->info_) {
    error = "'" + path + "': GetInfo returned null";
    return nullptr;
  }
  return lib;
}

std::shared_ptr<Library> Library::FromFunctions(GetInfoFn getInfo, CreateMachineFn createMachine,
                                                std::string name, Symbols symbols) {
  std::shared_ptr<Library> lib(new Library(std::move(name), nullptr, getInfo, createMachine));
  lib->symbols_ = std::move(symbols);
  return lib;
}

// A library made by FromFunctions has no handle and answers from its own map; an unknown name
// gives null.
void* Library::Symbol(const std::string& name) const {
  if (handle_) return Export(handle_, name.c_str());
  auto it = symbols_.find(name);
  return it == symbols_.end() ? nullptr : it->second;
}

Library::Library(std::string name, void* handle, GetInfoFn getInfo, CreateMachineFn createMachine)
    : name_(std::move(name)),
      handle_(handle),
      getInfo_(getInfo),
      createMachine_(createMachine),
      info_(getInfo()) {
  if (info_) desc_ = ReadDescription(*info_);
}

Library::~Library() {
  if (handle_) CloseHandle(handle_);
}

std::string BesideExecutable(const std::string& file) {
#ifdef _WIN32
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string self(buf, n);
  auto cut = self.find_last_of("\\/");
#else
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no closing NUL, so the length comes from n; a failure gives an empty string
  // and, below, the bare file name.
  std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
  auto cut = self.find_last_of('/');
#endif
  if (cut == std::string::npos) return file;
  // The separator is kept: "/opt/khost" and "a.so" give "/opt/a.so".
  return self.substr(0, cut + 1) + file;
}

const char* LibrarySuffix() {
#ifdef _WIN32
  return ".dll";
#else
  return ".so";
#endif
}

}  // namespace khost

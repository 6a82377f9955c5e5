// A machine library: its two entry points and its description.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "khost/Abi.h"
#include "khost/Description.h"

namespace khost {

class Library {
 public:
  // Loads the library at `path` (LoadLibraryA / dlopen) and resolves GetInfo and CreateMachine.
  // On failure returns null and puts a one-line reason into `error`.
  static std::shared_ptr<Library> Open(const std::string& path, std::string& error);

  // A machine linked into this program: the same host drives it through the two functions, and
  // finds its other exports among `symbols`.
  using Symbols = std::map<std::string, void*>;
  static std::shared_ptr<Library> FromFunctions(GetInfoFn getInfo, CreateMachineFn createMachine,
                                                std::string name = "in-process",
                                                Symbols symbols = {});

  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& Name() const { return name_; }

  // Straight calls of the entry points.
  const CMachineInfo* GetInfo() const { return getInfo_(); }
  void* CreateMachine() const { return createMachine_(); }

  // The description as read at opening (GetInfo was called once for it).
  const MachineDesc& Description() const { return desc_; }
  const CMachineInfo* Info() const { return info_; }

  // Another export of the library, by name; null when it has none.
  void* Symbol(const std::string& name) const;

 private:
  Library(std::string name, void* handle, GetInfoFn getInfo, CreateMachineFn createMachine);

  std::string name_;
  void* handle_;
  GetInfoFn getInfo_;
  CreateMachineFn createMachine_;
  const CMachineInfo* info_;
  MachineDesc desc_;
  Symbols symbols_;
};

// The path of `file` in the folder of the running program.
std::string BesideExecutable(const std::string& file);

// The file suffix of machine libraries on this platform (".dll" or ".so").
const char* LibrarySuffix();

}  // namespace khost

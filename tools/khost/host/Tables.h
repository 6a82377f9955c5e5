// Tables of operations that khost builds for objects it hands to machines.
//
// Every position a machine may legitimately call gets a real operation; every other position gets
// a stub that reports which table and position was called and aborts. A stub cannot return safely:
// with thiscall the callee pops the arguments, and it does not know how many there were. The
// operations of the host's own objects (its callbacks, streams and built-in machines) are the
// host's work, not the calling machine's: their entries say so once, at the thunk.
#pragma once

#include <array>
#include <initializer_list>
#include <utility>

#include "khost/Abi.h"
#include "khost/HostWork.h"

namespace khost::detail {

[[noreturn]] void ReportUnoffered(const char* table, int position);

template <typename Tag, int N>
void KH_THISCALL Unoffered(void*) {
  ReportUnoffered(Tag::kName, N);
}

template <typename Tag, std::size_t... N>
std::array<void*, sizeof...(N)> UnofferedTable(std::index_sequence<N...>) {
  return {{reinterpret_cast<void*>(&Unoffered<Tag, static_cast<int>(N)>)...}};
}

template <typename Fn>
void* Entry(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// `Operation` run as the host's own work (khost/HostWork.h), with its own signature and convention.
template <auto Operation>
struct OwnWork;
template <typename Result, typename... Arguments, Result(KH_THISCALL* Operation)(Arguments...)>
struct OwnWork<Operation> {
  static Result KH_THISCALL Call(Arguments... arguments) {
    HostWork own;
    return Operation(arguments...);
  }
};

// The entry of an operation of the host's own objects.
template <auto Operation>
void* OwnEntry() {
  return Entry(&OwnWork<Operation>::Call);
}

struct Offered {
  int position;
  void* operation;
};

// A table of `Count` positions: the offered operations, and a reporting stub everywhere else.
template <typename Tag, std::size_t Count>
std::array<void*, Count> MakeTable(std::initializer_list<Offered> offered) {
  auto table = UnofferedTable<Tag>(std::make_index_sequence<Count>());
  for (const Offered& o : offered) table.at(o.position) = o.operation;
  return table;
}

}  // namespace khost::detail

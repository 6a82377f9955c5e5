// Tables of operations that khost builds for objects it hands to machines.
//
// Every position a machine may legitimately call gets a real operation; every other position gets
// a stub that reports which table and position was called and aborts. A stub cannot return safely:
// with thiscall the callee pops the arguments, and it does not know how many there were.
#pragma once

#include <array>
#include <initializer_list>
#include <utility>

#include "khost/Abi.h"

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

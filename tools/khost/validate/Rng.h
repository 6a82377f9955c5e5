// The battery's draws: everything random comes from its seed, the same on every platform.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace khost::validate {

// std::mt19937's sequence is fixed by the standard; the distributions are not, so none is used.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }
  // 0 to n - 1.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  // lowest to highest inclusive.
  std::int32_t Range(std::int64_t lowest, std::int64_t highest) {
    if (highest <= lowest) return static_cast<std::int32_t>(lowest);
    const std::uint64_t span = static_cast<std::uint64_t>(highest - lowest) + 1;
    const std::uint64_t draw = (static_cast<std::uint64_t>(Next()) << 32) | Next();
    return static_cast<std::int32_t>(lowest + static_cast<std::int64_t>(draw % span));
  }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))];
  }

 private:
  std::mt19937 engine_;
};

// A seed for part `part` of a check, drawn from the battery's seed (splitmix32: nearby seeds and
// parts give unrelated streams).
inline std::uint32_t PartSeed(std::uint32_t seed, std::uint32_t part) {
  std::uint32_t z = seed * 0x9E3779B9u + part * 0x85EBCA6Bu + 0x6A09E667u;
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

}  // namespace khost::validate

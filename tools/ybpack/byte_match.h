// Byte comparisons shared by the match finders.
#pragma once

#include <cstdint>
#include <cstring>

namespace ybpack {

// The two bytes at `p` as one number, for tables keyed by byte pairs.
inline std::uint32_t PairAt(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

// Length of the common prefix of `a` and `b`, from `known` (bytes already
// known equal) up to `limit`. Compares eight bytes at a time (little-endian).
inline std::uint32_t CommonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t known,
                                  std::uint32_t limit) {
  std::uint32_t n = known;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n])
    ++n;
  return n;
}

}  // namespace ybpack

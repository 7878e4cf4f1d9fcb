// How many bytes two places agree in, from their start: for the match
// finders and the diff's searches.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ybpack {

// The bytes a and b agree in from their start, up to `limit`.
inline std::uint64_t MatchingBytes(const std::uint8_t* a, const std::uint8_t* b,
                                   std::uint64_t limit) {
  std::uint64_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<std::uint64_t>(std::countr_zero(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n])
    ++n;
  return n;
}

}  // namespace ybpack

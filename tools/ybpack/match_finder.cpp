#include "match_finder.h"

#include <cstring>

namespace ybpack {

HashChains::HashChains(std::span<const std::uint8_t> data)
    : data_(data), head_(std::size_t{1} << kHashBits, kNone), previous_(kWindowMask + 1, kNone),
      pairHead_(std::size_t{1} << 16, kNone) {}

namespace {
std::uint32_t PairAt(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
}  // namespace

std::uint32_t HashChains::RecentPair(std::uint32_t position) const {
  if (std::size_t{position} + 2 > data_.size()) return kNone;
  return pairHead_[PairAt(data_.data() + position)];
}

std::uint32_t HashChains::Hash(std::uint32_t position) const {
  const std::uint8_t* p = data_.data() + position;
  const std::uint32_t key = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  return (key * 2654435761u) >> (32 - kHashBits);
}

void HashChains::Insert(std::uint32_t position) {
  if (std::size_t{position} + 2 <= data_.size()) pairHead_[PairAt(data_.data() + position)] = position;
  if (std::size_t{position} + 3 > data_.size()) return;
  const std::uint32_t hash = Hash(position);
  previous_[position & kWindowMask] = head_[hash];
  head_[hash] = position;
}

std::uint32_t HashChains::CommonLength(std::uint32_t a, std::uint32_t b, std::uint32_t limit) const {
  const std::uint8_t* pa = data_.data() + a;
  const std::uint8_t* pb = data_.data() + b;
  const std::size_t available = data_.size() - b;
  if (limit > available) limit = static_cast<std::uint32_t>(available);
  std::uint32_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, pa + n, 8);
    std::memcpy(&y, pb + n, 8);
    if (x != y) return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && pa[n] == pb[n]) ++n;
  return n;
}

}  // namespace ybpack

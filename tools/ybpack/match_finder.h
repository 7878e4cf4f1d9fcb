// Hash chains over the 16 KiB window: for a position, the earlier positions
// whose next three bytes hash alike, most recent first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "container.h"

namespace ybpack {

struct MatchCandidate {
  std::uint32_t distance = 0;
  std::uint32_t length = 0;
};

class HashChains {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  explicit HashChains(std::span<const std::uint8_t> data);

  // Adds `position` to its chain. Positions must be inserted in increasing order.
  void Insert(std::uint32_t position);

  // Calls visit(distance, length) for up to `maxCandidates` earlier positions
  // in the window, newest first, with the common length (capped at maxLength).
  template <typename Visit>
  void ForEachCandidate(std::uint32_t position, std::uint32_t maxLength, int maxCandidates,
                        Visit&& visit) const;

  // The most recent earlier position whose next two bytes equal those at
  // `position`, or none (UINT32_MAX). Two-byte copies pay only when near.
  std::uint32_t RecentPair(std::uint32_t position) const;

  // Length of the common prefix of the bytes at `a` and at `b` (a < b), up to `limit`.
  std::uint32_t CommonLength(std::uint32_t a, std::uint32_t b, std::uint32_t limit) const;

 private:
  static constexpr std::uint32_t kWindowMask = updater::kMaxDistance - 1;
  static constexpr int kHashBits = 16;
  std::uint32_t Hash(std::uint32_t position) const;

  std::span<const std::uint8_t> data_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> previous_;  // indexed by position modulo the window
  std::vector<std::uint32_t> pairHead_;  // by the two bytes at a position
};

template <typename Visit>
void HashChains::ForEachCandidate(std::uint32_t position, std::uint32_t maxLength,
                                  int maxCandidates, Visit&& visit) const {
  if (std::size_t{position} + 3 > data_.size()) return;
  std::uint32_t candidate = head_[Hash(position)];
  while (candidate != kNone && maxCandidates-- > 0) {
    const std::uint32_t distance = position - candidate;
    if (distance > updater::kMaxDistance) break;
    visit(distance, CommonLength(candidate, position, maxLength));
    const std::uint32_t older = previous_[candidate & kWindowMask];
    if (older == kNone || older >= candidate) break;
    candidate = older;
  }
}

}  // namespace ybpack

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

// The longest match in each distance class of the copy tokens: within 32
// bytes (NearCopy, length 2 or more), within 1024 (MidCopy) and within 16384
// (FarCopy), both length 3 or more. The classes nest, so far is the longest
// match overall. A length of 0 means none was found.
struct MatchesByClass {
  MatchCandidate near;
  MatchCandidate mid;
  MatchCandidate far;

  // Takes a match into every class its distance belongs to, where it is longer.
  void Offer(std::uint32_t distance, std::uint32_t length) {
    using updater::kFarCopy, updater::kMidCopy, updater::kNearCopy;
    if (distance <= kNearCopy.MaxDistance() && length >= kNearCopy.minLength &&
        length > near.length) {
      near = {distance, length};
    }
    if (distance <= kMidCopy.MaxDistance() && length >= kMidCopy.minLength && length > mid.length) {
      mid = {distance, length};
    }
    if (length >= kFarCopy.minLength && length > far.length) far = {distance, length};
  }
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

  // The longest matches by class among the nearest `maxCandidates` earlier
  // positions of the chain and the most recent two-byte match. Stops early
  // once a match reaches `niceLength`. Lengths are capped at maxLength.
  MatchesByClass LongestByClass(std::uint32_t position, std::uint32_t maxLength, int maxCandidates,
                                std::uint32_t niceLength) const;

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

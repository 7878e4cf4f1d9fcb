// Hash chains over the 16 KiB window, for the fast level: for a position,
// the earlier positions whose next three bytes hash alike, most recent first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "match_finding.h"

namespace ybpack {

class HashChains {
 public:
  explicit HashChains(std::span<const std::uint8_t> data);

  // Adds `position` to its chain. Positions must be inserted in increasing order.
  void Insert(std::uint32_t position);

  // The longest matches by class among the nearest `maxCandidates` earlier
  // positions of the chain and the most recent two-byte match. Stops early
  // once a match reaches `niceLength`. Lengths are capped at maxLength.
  MatchesByClass LongestByClass(std::uint32_t position, std::uint32_t maxLength, int maxCandidates,
                                std::uint32_t niceLength) const;

 private:
  static constexpr std::uint32_t kWindowMask = updater::kMaxDistance - 1;

  std::span<const std::uint8_t> data_;
  std::vector<std::uint32_t> head_;      // by hash of the first three bytes
  std::vector<std::uint32_t> previous_;  // indexed by position modulo the window
  RecentPairs pairs_;
};

}  // namespace ybpack

#include "hash_chains.h"

#include <algorithm>

namespace ybpack {

HashChains::HashChains(std::span<const std::uint8_t> data)
    : data_(data),
      head_(std::size_t{1} << kHashBits, kNoPosition),
      previous_(kWindowMask + 1, kNoPosition),
      pairs_(data) {}

void HashChains::Insert(std::uint32_t position) {
  pairs_.Insert(position);
  if (std::size_t{position} + 3 > data_.size()) return;
  const std::uint32_t hash = HashOfThree(data_.data() + position);
  previous_[position & kWindowMask] = head_[hash];
  head_[hash] = position;
}

MatchesByClass HashChains::LongestByClass(std::uint32_t position, std::uint32_t maxLength,
                                          int maxCandidates, std::uint32_t niceLength) const {
  MatchesByClass best;
  if (maxLength < 2) return best;
  pairs_.OfferNearMatch(position, best);
  if (maxLength < 3 || std::size_t{position} + 3 > data_.size()) return best;

  const std::uint8_t* const here = data_.data() + position;
  std::uint32_t candidate = head_[HashOfThree(here)];
  while (candidate != kNoPosition && maxCandidates-- > 0) {
    const std::uint32_t distance = position - candidate;
    if (distance > updater::kMaxDistance) break;
    // Candidates come nearest first, so the narrowest class this one is in
    // holds the length it has to beat to be of any use.
    const std::uint32_t toBeat = distance <= updater::kNearCopy.MaxDistance()  ? best.near.length
                                 : distance <= updater::kMidCopy.MaxDistance() ? best.mid.length
                                                                               : best.far.length;
    // A longer match must also agree at the byte just past that length.
    if (toBeat < maxLength && data_[candidate + toBeat] == here[toBeat]) {
      best.Offer(distance, MatchLength(data_, position, distance, maxLength));
      if (best.far.length >= niceLength) break;
    }
    const std::uint32_t older = previous_[candidate & kWindowMask];
    if (older == kNoPosition || older >= candidate) break;
    candidate = older;
  }
  return best;
}

}  // namespace ybpack

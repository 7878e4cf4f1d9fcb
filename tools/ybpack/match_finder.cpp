#include "match_finder.h"

#include <algorithm>

#include "byte_match.h"

namespace ybpack {

HashChains::HashChains(std::span<const std::uint8_t> data)
    : data_(data),
      head_(std::size_t{1} << kHashBits, kNone),
      previous_(kWindowMask + 1, kNone),
      pairHead_(std::size_t{1} << 16, kNone) {}

std::uint32_t HashChains::RecentPair(std::uint32_t position) const {
  if (std::size_t{position} + 2 > data_.size()) return kNone;
  return pairHead_[PairAt(data_.data() + position)];
}

std::uint32_t HashChains::Hash(std::uint32_t position) const {
  const std::uint8_t* p = data_.data() + position;
  const std::uint32_t key =
      std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  return (key * 2654435761u) >> (32 - kHashBits);
}

void HashChains::Insert(std::uint32_t position) {
  if (std::size_t{position} + 2 <= data_.size())
    pairHead_[PairAt(data_.data() + position)] = position;
  if (std::size_t{position} + 3 > data_.size()) return;
  const std::uint32_t hash = Hash(position);
  previous_[position & kWindowMask] = head_[hash];
  head_[hash] = position;
}

std::uint32_t HashChains::CommonLength(std::uint32_t a, std::uint32_t b,
                                       std::uint32_t limit) const {
  const std::size_t available = data_.size() - b;
  if (limit > available) limit = static_cast<std::uint32_t>(available);
  return CommonPrefix(data_.data() + a, data_.data() + b, 0, limit);
}

MatchesByClass HashChains::LongestByClass(std::uint32_t position, std::uint32_t maxLength,
                                          int maxCandidates, std::uint32_t niceLength) const {
  MatchesByClass best;
  if (maxLength < 2) return best;
  // Two-byte matches are worth a NearCopy; the chains only hold three-byte ones.
  if (const std::uint32_t recent = RecentPair(position);
      recent != kNone && position - recent <= updater::kNearCopy.MaxDistance()) {
    best.Offer(position - recent,
               CommonLength(recent, position, std::min(maxLength, updater::kNearCopy.maxLength)));
  }
  if (maxLength < 3 || std::size_t{position} + 3 > data_.size()) return best;

  const std::uint8_t* const here = data_.data() + position;
  std::uint32_t candidate = head_[Hash(position)];
  while (candidate != kNone && maxCandidates-- > 0) {
    const std::uint32_t distance = position - candidate;
    if (distance > updater::kMaxDistance) break;
    // Candidates come nearest first, so the narrowest class this one is in
    // holds the length it has to beat to be of any use.
    const std::uint32_t toBeat = distance <= updater::kNearCopy.MaxDistance()  ? best.near.length
                                 : distance <= updater::kMidCopy.MaxDistance() ? best.mid.length
                                                                               : best.far.length;
    // A longer match must also agree at the byte just past that length.
    if (toBeat < maxLength && data_[candidate + toBeat] == here[toBeat]) {
      best.Offer(distance, CommonLength(candidate, position, maxLength));
      if (best.far.length >= niceLength) break;
    }
    const std::uint32_t older = previous_[candidate & kWindowMask];
    if (older == kNone || older >= candidate) break;
    candidate = older;
  }
  return best;
}

}  // namespace ybpack

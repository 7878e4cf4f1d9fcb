// What both match finders share: the matches they report, how they key
// positions by the bytes there, and byte comparison (matching_bytes.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "container.h"
#include "matching_bytes.h"

namespace ybpack {

inline constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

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

// Length of the common prefix of `a` and `b`, from `known` (bytes already
// known equal) up to `limit`.
inline std::uint32_t CommonPrefix(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t known,
                                  std::uint32_t limit) {
  if (known >= limit) return known;
  return known + static_cast<std::uint32_t>(MatchingBytes(a + known, b + known, limit - known));
}

// Length of the match at `position` with the bytes `distance` back: how
// many bytes agree, up to `limit` and the end of `data`.
inline std::uint32_t MatchLength(std::span<const std::uint8_t> data, std::uint32_t position,
                                 std::uint32_t distance, std::uint32_t limit) {
  limit = static_cast<std::uint32_t>(std::min<std::size_t>(limit, data.size() - position));
  return CommonPrefix(data.data() + position - distance, data.data() + position, 0, limit);
}

// The key of the three bytes at `p`, for tables of 2^kHashBits heads.
inline constexpr int kHashBits = 16;
inline std::uint32_t HashOfThree(const std::uint8_t* p) {
  const std::uint32_t key =
      std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  return (key * 2654435761u) >> (32 - kHashBits);
}

// The newest position by the two bytes there. Both finders keep three-byte
// matches only; two-byte ones are worth a NearCopy, and only the nearest can
// be near enough.
class RecentPairs {
 public:
  explicit RecentPairs(std::span<const std::uint8_t> data)
      : data_(data), newest_(std::size_t{1} << 16, kNoPosition) {}

  void Insert(std::uint32_t position) {
    if (std::size_t{position} + 2 <= data_.size()) newest_[PairAt(position)] = position;
  }

  // Offers `found` the match of the newest earlier position with the same
  // two bytes, when a NearCopy reaches it (called before `position` is inserted).
  void OfferNearMatch(std::uint32_t position, MatchesByClass& found) const {
    if (std::size_t{position} + 2 > data_.size()) return;
    const std::uint32_t recent = newest_[PairAt(position)];
    if (recent == kNoPosition || position - recent > updater::kNearCopy.MaxDistance()) return;
    const std::uint32_t distance = position - recent;
    found.Offer(distance, MatchLength(data_, position, distance, updater::kNearCopy.maxLength));
  }

 private:
  std::uint32_t PairAt(std::uint32_t position) const {
    return std::uint32_t{data_[position]} | std::uint32_t{data_[position + 1]} << 8;
  }

  std::span<const std::uint8_t> data_;
  std::vector<std::uint32_t> newest_;
};

}  // namespace ybpack

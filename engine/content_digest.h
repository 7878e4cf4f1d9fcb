// A 128-bit digest of a file's contents: a fast non-cryptographic hash that
// tells files apart. It is what a patch records of the old and the new file,
// and what a rebuilt file is checked against before it replaces anything.
//
// Method (a multiply-accumulate hash): the input is taken in stripes of 64
// bytes, eight 64-bit lanes each. For lane i of stripe s, with v the lane's
// little-endian value and k = v ^ kStripeKeys[i + s],
//
//   accumulator[i]     += low32(k) * high32(k)     (a 32 x 32 -> 64-bit product)
//   accumulator[i ^ 1] += v
//
// After every block of 16 stripes (1 KiB) each accumulator is scrambled:
// a ^= a >> 47, a ^= kScrambleKeys[i], a *= kScrambleFactor. At the end a
// last partial stripe is filled up with zeros and taken like the others
// (no scramble for the last, partial block); the two 64-bit halves of the
// digest are the accumulators folded pairwise with 64 x 64 -> 128-bit
// products, started from the input's length, and mixed to their last bit.
// The products need only 32-bit multiplies, which every processor has, and
// the lanes are independent, so a compiler spreads them over vector
// registers where there are any.
//
// The same bytes give the same digest however they are split into pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace updater {

struct ContentDigest {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
};

inline constexpr std::size_t kContentDigestBytes = 16;

// The digest as stored: `low`, then `high`, each little-endian.
void StoreContentDigest(std::uint8_t* bytes, const ContentDigest& digest);
ContentDigest LoadContentDigest(const std::uint8_t* bytes);

// Takes the input in pieces of any size.
class ContentHasher {
 public:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kStripeBytes = 8 * kLanes;
  static constexpr std::size_t kStripesPerBlock = 16;
  static constexpr std::size_t kBlockBytes = kStripeBytes * kStripesPerBlock;

  ContentHasher();

  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything given so far (the hasher may be updated further).
  ContentDigest Finish() const;
  std::uint64_t Length() const { return length_; }

 private:
  std::uint64_t accumulators_[kLanes];
  std::uint8_t pending_[kBlockBytes];  // the start of a block not yet complete
  std::size_t pendingBytes_ = 0;
  std::uint64_t length_ = 0;
};

ContentDigest DigestOf(std::span<const std::uint8_t> bytes);

}  // namespace updater

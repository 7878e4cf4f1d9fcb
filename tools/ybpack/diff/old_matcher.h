// Finds, for a place in the new file, the longest run of the old file
// that matches the bytes there: by the old file's suffix array up to
// kSuffixArrayLimit (every match found, 4 bytes a byte of the old file
// and about 2 more while it is built), by its block-hashing index above
// (a match found once it holds a whole indexed block, 4 bytes a step of
// the index: OldIndex).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace ybpack {

class OldMatcher {
 public:
  static constexpr std::uint64_t kSuffixArrayLimit = std::uint64_t{512} << 20;
  // A new file this many times smaller than the old one is matched by block
  // hashing too: the suffix array would cost more than its whole diff.
  static constexpr std::uint64_t kTinyNewShare = 64;
  // The suffix array of an old file of this size or more is built in 2
  // stretches, of kMostSuffixArrayParts times it or more in that many,
  // each on a thread of its own (the file's share of the diff's time that
  // one thread takes stays small): a function of the size alone, so the
  // patch does not depend on the number of threads.
  static constexpr std::uint64_t kSuffixArrayPartSize = std::uint64_t{32} << 20;
  static constexpr std::uint64_t kMostSuffixArrayParts = 4;
  static std::size_t SuffixArrayParts(std::uint64_t oldSize) {
    if (oldSize >= kMostSuffixArrayParts * kSuffixArrayPartSize) return kMostSuffixArrayParts;
    return oldSize >= kSuffixArrayPartSize ? 2 : 1;
  }
  // Matches are looked for this far at most; a longer one is found again
  // where this one ends.
  static constexpr std::uint64_t kLongestLooked = std::uint64_t{64} << 10;

  struct Match {
    std::uint64_t position = 0;
    std::uint64_t length = 0;
  };

  // The matcher for `old` and a new file of `newSize` bytes, built on up
  // to `threads` threads (block hashing whatever the sizes when asked; the
  // suffix array in `suffixArrayParts` stretches, 1 to kMostSuffixArrayParts, when given).
  static std::unique_ptr<OldMatcher> For(std::span<const std::uint8_t> old, std::uint64_t newSize,
                                         unsigned threads, bool blockHashing = false,
                                         std::size_t suffixArrayParts = 0);

  virtual ~OldMatcher() = default;

  // The longest match of the bytes at `at` (up to `available` of them, at
  // most kLongestLooked) in the old file; length 0 when none is found. Of
  // the places it has, one near `near` where the matcher can tell (any
  // where kAnywhere).
  static constexpr std::uint64_t kAnywhere = ~std::uint64_t{0};
  virtual Match Longest(const std::uint8_t* at, std::uint64_t available,
                        std::uint64_t near = kAnywhere) const = 0;

  // Whether the parser may skip positions between searches where they find
  // nothing: yes where every position of a match finds it (the suffix
  // array), no where only the positions that line up with an indexed
  // block do (block hashing; its searches are cheap anyway).
  virtual bool MaySkip() const = 0;

  // The matcher's memory, in bytes.
  virtual std::size_t Bytes() const = 0;
};

}  // namespace ybpack

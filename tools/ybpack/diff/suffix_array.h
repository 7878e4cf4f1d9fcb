// The suffix array of the old file: its positions in the order of the
// suffixes that start there, for finding the longest match of any string
// in the file by binary search.
//
// Built by induced sorting (SA-IS: G. Nong, S. Zhang, W. H. Chan, "Two
// Efficient Algorithms for Linear Time Suffix Array Construction", 2011) in
// linear time: 4 bytes a position for the array, and while it is built a
// bit a position for the suffixes' types and, when the sorted stretches
// between the left-most smaller suffixes are not all distinct, up to 2
// bytes a position for their names' buckets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ybpack {

class SuffixArray {
 public:
  // Files up to this size only: positions are 32-bit.
  static constexpr std::uint64_t kMostBytes = std::uint64_t{0xFFFFFFFEu};

  // The bytes of the prefixes its buckets go by (1 to 3): 3 (64 MiB of
  // buckets) for texts of 32 MiB or more, 2 (256 KiB) below, where the
  // 3-byte table would be as large as the array.
  static std::size_t PrefixBytesFor(std::uint64_t size) {
    return size >= (std::uint64_t{32} << 20) ? 3 : 2;
  }

  explicit SuffixArray(std::span<const std::uint8_t> text)
      : SuffixArray(text, PrefixBytesFor(text.size())) {}
  SuffixArray(std::span<const std::uint8_t> text, std::size_t prefixBytes);

  struct Match {
    std::uint64_t position = 0;
    std::uint64_t length = 0;
  };

  // The longest prefix of `pattern` that occurs in the text, and where: of
  // its places, the nearest `near` (unless kAnywhere) among a few (kNearestLooked either way
  // in the array, for matches up to kNearestLongest bytes).
  static constexpr std::size_t kNearestLooked = 32;
  static constexpr std::size_t kNearestLongest = 4096;
  static constexpr std::uint64_t kAnywhere = ~std::uint64_t{0};
  Match Longest(std::span<const std::uint8_t> pattern, std::uint64_t near = kAnywhere) const;

  // Longest's binary search, a step at a time: the searches of several
  // arrays, stepped in turn, wait on memory together.
  class Search {
   public:
    Search(const SuffixArray& array, std::span<const std::uint8_t> pattern);
    bool Done() const { return done_; }
    void Step();
    // Once done: the match, as Longest gives it.
    Match Result(std::uint64_t near = kAnywhere) const;

   private:
    std::uint64_t CommonFrom(std::uint32_t position, std::uint64_t skip) const;
    void Settle();

    const SuffixArray& array_;
    std::span<const std::uint8_t> pattern_;
    // Suffixes before `low_` are smaller than the pattern, those after
    // `high_` larger (or, within the pattern's bucket, share less of it);
    // both bounds' common prefixes with it are known, and the smaller of
    // the two is common to every suffix between them.
    std::size_t low_ = 0, high_ = 0;
    std::uint64_t lowCommon_ = 0, highCommon_ = 0;
    std::size_t found_ = 0;
    std::uint64_t length_ = 0;
    bool done_ = false;
  };

  std::span<const std::uint32_t> Order() const { return order_; }
  std::size_t Bytes() const {
    return (order_.size() + bucketStarts_.size()) * sizeof(std::uint32_t);
  }

 private:
  std::uint64_t Nearest(std::span<const std::uint8_t> match, std::size_t found,
                        std::uint64_t near) const;
  // The key of the first prefixBytes_ bytes at `at` (0 past the text's end).
  std::uint32_t PrefixKey(const std::uint8_t* at, std::size_t available) const;

  std::span<const std::uint8_t> text_;
  std::vector<std::uint32_t> order_;
  // Where the suffixes of each prefix of prefixBytes_ bytes begin in the
  // array (one more at the end): a search starts within its prefix's
  // bucket.
  std::size_t prefixBytes_;
  std::vector<std::uint32_t> bucketStarts_;
};

}  // namespace ybpack

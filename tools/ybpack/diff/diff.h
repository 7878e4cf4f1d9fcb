// The diff's entry point: the patch (patch_format.h) that rebuilds a new
// file from an old one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "diff_ops.h"

namespace ybpack {

// The new file is parsed and coded in parts, each on its own (on as many
// threads as asked) as a segment of the patch, so that the decoder can
// decode them at once:
// - up to kWholePartMost, one part;
// - up to kHalvedPartsMost, parts of half the file's size rounded down to a
//   power of two, from kLeastPartSize, so that a middling file decodes on
//   two threads too;
// - larger, parts of a 64th of the file rounded down to a power of two,
//   from kLargeFilePartSize to kDiffPartSize. Each part's parse is chosen
//   for it alone (diff.cpp), and in the archives and programs measured, 4
//   MiB parts make patches 1 to 6 % smaller than 16 MiB ones; a file of a
//   few such parts pays more for each part's fresh models than it gains
//   (small patches grow), and very large ones keep to 64 parts or so, as
//   the index of the new file's past keeps a table for each part.
// A function of the new file's size alone, so the patch is the same
// whatever the machine and the number of threads.
inline constexpr std::uint64_t kDiffPartSize = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kLeastPartSize = std::uint64_t{2} << 20;
inline constexpr std::uint64_t kLargeFilePartSize = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kWholePartMost = std::uint64_t{4} << 20;
inline constexpr std::uint64_t kHalvedPartsMost = std::uint64_t{32} << 20;

inline std::uint64_t DiffPartSizeFor(std::uint64_t newSize) {
  if (newSize <= kWholePartMost) return kDiffPartSize;
  if (newSize <= kHalvedPartsMost) {
    return std::clamp(std::bit_floor(newSize / 2), kLeastPartSize, kDiffPartSize);
  }
  return std::clamp(std::bit_floor(newSize / 64), kLargeFilePartSize, kDiffPartSize);
}

struct DiffOptions {
  // Parts parsed at once, and threads that build the old file's index
  // (one in builds without threads). The patch does not depend on it.
  unsigned threads = 1;
  // Tests only: parts of this size (a power of two from 4 KiB), so that
  // small inputs cross their edges; 0 for DiffPartSizeFor.
  std::uint64_t partSize = 0;
  // Tests only: the block-hashing index whatever the old file's size.
  bool blockHashing = false;
  // Tests only: the old file's suffix array in this many stretches (0: as
  // many as its size takes, OldMatcher::SuffixArrayParts).
  std::size_t suffixArrayParts = 0;
  // Tests only: the parse chosen for stretches of this many bytes of each
  // part (0 for diff.cpp's kParseChoiceStretch).
  std::uint64_t parseChoiceStretch = 0;
};

// The patch, and where asked, what its instructions take in each block of
// the new file (patch_set_diff.h shares the costliest between versions).
std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> oldFile,
                                    std::span<const std::uint8_t> newFile,
                                    const DiffOptions& options, BlockCosts* costs = nullptr);

}  // namespace ybpack

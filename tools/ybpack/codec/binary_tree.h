// A binary-tree match finder over the 16 KiB window, for the best level.
//
// The earlier positions whose first three bytes hash alike form a binary
// search tree ordered by the bytes that follow them, the newest at the root
// (each new position becomes the root, the old tree split around it). So
// every node is newer than the nodes below it, and the search path of a
// position passes, for every length, the newest position that matches at
// least that long: the nearest match of each length is found in one descent
// instead of a walk over every candidate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "match_finding.h"

namespace ybpack {

class BinaryTree {
 public:
  explicit BinaryTree(std::span<const std::uint8_t> data);

  // The longest matches by class at `position` (lengths capped at
  // `niceLength`), and `position` added to the tree. Every position must be
  // passed in increasing order, to this or to Insert.
  MatchesByClass FindAndInsert(std::uint32_t position, std::uint32_t niceLength);

  // Adds `position` to the tree without reporting matches.
  void Insert(std::uint32_t position, std::uint32_t niceLength) {
    Descend(position, niceLength, nullptr);
  }

 private:
  // Nodes by position modulo twice the window, so the slot a new position
  // takes never holds a node still in reach.
  static constexpr std::uint32_t kSlotMask = 2 * updater::kMaxDistance - 1;
  // Most nodes one descent visits: a bound for data that repeats so much
  // that the tree degenerates.
  static constexpr int kMaxDepth = 32;

  void Descend(std::uint32_t position, std::uint32_t niceLength, MatchesByClass* found);

  std::span<const std::uint8_t> data_;
  std::vector<std::uint32_t> root_;      // by hash of the first three bytes
  std::vector<std::uint32_t> children_;  // two per slot: smaller, then greater
  RecentPairs pairs_;
};

}  // namespace ybpack

#include "binary_tree.h"

#include <algorithm>

namespace ybpack {

BinaryTree::BinaryTree(std::span<const std::uint8_t> data)
    : data_(data),
      root_(std::size_t{1} << kHashBits, kNoPosition),
      children_(2 * (std::size_t{kSlotMask} + 1), kNoPosition),
      pairs_(data) {}

MatchesByClass BinaryTree::FindAndInsert(std::uint32_t position, std::uint32_t niceLength) {
  MatchesByClass found;
  pairs_.OfferNearMatch(position, found);
  Descend(position, niceLength, &found);
  return found;
}

void BinaryTree::Descend(std::uint32_t position, std::uint32_t niceLength, MatchesByClass* found) {
  const std::uint8_t* const here = data_.data() + position;
  const std::size_t available = data_.size() - position;
  pairs_.Insert(position);
  if (available < 3) return;

  std::uint32_t& root = root_[HashOfThree(here)];
  std::uint32_t candidate = root;
  root = position;

  // The old tree is split around `position`: nodes ordered before it hang
  // off `smallerSlot`, the others off `greaterSlot`. Every node on the left
  // of the split agrees with `position` on `smallerLength` bytes, every node
  // on the right on `greaterLength`, so a node between them agrees on the
  // lesser of the two before any byte is compared.
  std::uint32_t* smallerSlot = &children_[2 * (position & kSlotMask)];
  std::uint32_t* greaterSlot = smallerSlot + 1;
  std::uint32_t smallerLength = 0;
  std::uint32_t greaterLength = 0;
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(niceLength, available));
  for (int depth = 0;; ++depth) {
    if (candidate == kNoPosition || position - candidate > updater::kMaxDistance ||
        depth == kMaxDepth) {
      *smallerSlot = *greaterSlot = kNoPosition;
      return;
    }
    const std::uint8_t* const there = data_.data() + candidate;
    const std::uint32_t length =
        CommonPrefix(there, here, std::min(smallerLength, greaterLength), limit);
    if (found) found->Offer(position - candidate, length);
    std::uint32_t* const candidateChildren = &children_[2 * (candidate & kSlotMask)];
    if (length == limit) {
      // As far as the tree compares, the candidate equals `position`, which
      // takes its place and its subtrees.
      *smallerSlot = candidateChildren[0];
      *greaterSlot = candidateChildren[1];
      return;
    }
    if (there[length] < here[length]) {
      *smallerSlot = candidate;
      smallerSlot = &candidateChildren[1];
      candidate = *smallerSlot;
      smallerLength = length;
    } else {
      *greaterSlot = candidate;
      greaterSlot = &candidateChildren[0];
      candidate = *greaterSlot;
      greaterLength = length;
    }
  }
}

}  // namespace ybpack

#include "binary_tree.h"

#include <algorithm>

#include "byte_match.h"

namespace ybpack {

BinaryTree::BinaryTree(std::span<const std::uint8_t> data)
    : data_(data),
      root_(std::size_t{1} << kHashBits, kNone),
      children_(2 * (std::size_t{kSlotMask} + 1), kNone),
      pairHead_(std::size_t{1} << 16, kNone) {}

std::uint32_t BinaryTree::MatchLength(std::uint32_t position, std::uint32_t distance,
                                      std::uint32_t limit) const {
  limit = static_cast<std::uint32_t>(std::min<std::size_t>(limit, data_.size() - position));
  return CommonPrefix(data_.data() + position - distance, data_.data() + position, 0, limit);
}

MatchesByClass BinaryTree::FindAndInsert(std::uint32_t position, std::uint32_t niceLength) {
  MatchesByClass found;
  // Two-byte matches are worth a NearCopy; the tree holds three-byte ones.
  if (std::size_t{position} + 2 <= data_.size()) {
    const std::uint32_t recent = pairHead_[PairAt(data_.data() + position)];
    if (recent != kNone && position - recent <= updater::kNearCopy.MaxDistance()) {
      const auto limit = static_cast<std::uint32_t>(
          std::min<std::size_t>(updater::kNearCopy.maxLength, data_.size() - position));
      found.Offer(position - recent,
                  CommonPrefix(data_.data() + recent, data_.data() + position, 0, limit));
    }
  }
  Descend(position, niceLength, &found);
  return found;
}

void BinaryTree::Descend(std::uint32_t position, std::uint32_t niceLength, MatchesByClass* found) {
  const std::uint8_t* const here = data_.data() + position;
  const std::size_t available = data_.size() - position;
  if (available >= 2) pairHead_[PairAt(here)] = position;
  if (available < 3) return;

  const std::uint32_t key =
      std::uint32_t{here[0]} | std::uint32_t{here[1]} << 8 | std::uint32_t{here[2]} << 16;
  std::uint32_t& root = root_[(key * 2654435761u) >> (32 - kHashBits)];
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
    if (candidate == kNone || position - candidate > updater::kMaxDistance || depth == kMaxDepth) {
      *smallerSlot = *greaterSlot = kNone;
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

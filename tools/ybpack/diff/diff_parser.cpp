#include "diff_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "patch_format.h"

namespace ybpack {

namespace {

// Estimates, in bits, of what the coded instructions cost (patch_format.h).
constexpr std::int64_t kLiteralBits = 4;
constexpr std::int64_t kCursorCopyBits = 2;
constexpr std::int64_t kOldCopyBits = 4;
constexpr std::int64_t kNewCopyBits = 3;
constexpr std::int64_t kRepeatCopyBits = 4;
std::int64_t NumberBits(std::uint64_t value) {
  return std::bit_width(value) + 3;
}

// A copy at least this long from the cursor is taken without looking further.
constexpr std::uint64_t kSureCursorCopy = 64;
// A copy at least this long is taken without looking at the next position.
constexpr std::uint64_t kNoLazyLength = 64;
// The positions at the start of a copy that go into the stretch's own index.
constexpr std::uint64_t kIndexedCopyStart = 32;

// How many bytes from a and b agree, up to `limit`.
std::uint64_t MatchingBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint64_t limit) {
  std::uint64_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<std::uint64_t>(std::countr_zero(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n])
    ++n;
  return n;
}

// Positions of the stretch by their first kKeyBytes bytes, newest first in
// buckets of kWays; positions that repeat their bucket's newest a short way
// on are left out, as in the OldIndex.
class StretchIndex {
 public:
  static constexpr std::size_t kKeyBytes = 5;
  static constexpr std::size_t kWays = 4;
  static constexpr int kBucketBits = 18;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  StretchIndex(std::span<const std::uint8_t> data, std::uint64_t base)
      : data_(data), base_(base), slots_((std::size_t{1} << kBucketBits) * kWays, kEmpty) {}

  // `position` must have 8 bytes after it.
  void Insert(std::uint64_t position) {
    std::uint32_t* const ways = Bucket(position);
    if (ways[0] != kEmpty) {
      const std::uint64_t newest = base_ + ways[0];
      if (position - newest <= 64 &&
          std::memcmp(data_.data() + newest, data_.data() + position, kKeyBytes) == 0) {
        return;
      }
    }
    std::copy_backward(ways, ways + kWays - 1, ways + kWays);
    ways[0] = static_cast<std::uint32_t>(position - base_);
  }

  const std::uint32_t* Candidates(std::uint64_t position) { return Bucket(position); }
  std::uint64_t Position(std::uint32_t entry) const { return base_ + entry; }

 private:
  std::uint32_t* Bucket(std::uint64_t position) {
    std::uint64_t key;
    std::memcpy(&key, data_.data() + position, 8);
    key = (key << (64 - 8 * kKeyBytes)) * 0x9E3779B97F4A7C15u;
    return &slots_[(key >> (64 - kBucketBits)) * kWays];
  }

  std::span<const std::uint8_t> data_;
  std::uint64_t base_;
  std::vector<std::uint32_t> slots_;
};

struct Copy {
  DiffOp::Kind kind = DiffOp::Kind::Literals;  // none found
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t from = 0;
  std::int64_t gain = 0;
};

class StretchParser {
 public:
  StretchParser(const OldIndex& index, std::span<const std::uint8_t> oldFile,
                std::span<const std::uint8_t> newFile, std::uint64_t begin, std::uint64_t end)
      : index_(index),
        old_(oldFile),
        new_(newFile),
        end_(end),
        own_(newFile, begin),
        literalStart_(begin),
        cursorAtLiteralStart_(begin) {}

  DiffOps Run();

 private:
  std::uint64_t CursorAt(std::uint64_t position) const {
    return cursorAtLiteralStart_ + (position - literalStart_);
  }
  bool Searchable(std::uint64_t position) const { return position + 8 <= new_.size(); }

  Copy Best(std::uint64_t position);
  Copy FromCursor(std::uint64_t position) const;
  void OfferOld(std::uint64_t position, std::uint64_t from, Copy& best) const;
  void OfferOwn(std::uint64_t position, std::uint64_t from, Copy& best) const;
  void Take(const Copy& copy);
  void FlushLiterals(std::uint64_t upTo);

  const OldIndex& index_;
  const std::span<const std::uint8_t> old_;
  const std::span<const std::uint8_t> new_;
  const std::uint64_t end_;
  StretchIndex own_;
  std::uint64_t literalStart_;
  std::uint64_t cursorAtLiteralStart_;
  std::uint64_t distance_ = 0;
  DiffOps ops_;
};

DiffOps StretchParser::Run() {
  std::uint64_t position = literalStart_;
  while (position < end_) {
    Copy best = Best(position);
    if (best.gain > 0 && best.length < kNoLazyLength && position + 1 < end_) {
      const Copy next = Best(position + 1);
      if (next.gain > best.gain + kLiteralBits) best = {};
    }
    if (best.gain <= 0) {
      if (Searchable(position)) own_.Insert(position);
      ++position;
      continue;
    }
    Take(best);
    position = best.start + best.length;
  }
  FlushLiterals(end_);
  return std::move(ops_);
}

Copy StretchParser::Best(std::uint64_t position) {
  Copy best = FromCursor(position);
  if (best.length >= kSureCursorCopy || !Searchable(position)) return best;
  const std::uint8_t* const key = new_.data() + position;
  const std::uint32_t* const bucket = index_.Bucket(key);
  for (std::size_t way = 0; way < OldIndex::kWays && bucket[way] != OldIndex::kEmpty; ++way)
    OfferOld(position, index_.Position(bucket[way]), best);
  const std::uint32_t* const own = own_.Candidates(position);
  for (std::size_t way = 0; way < StretchIndex::kWays && own[way] != StretchIndex::kEmpty; ++way)
    OfferOwn(position, own_.Position(own[way]), best);
  return best;
}

Copy StretchParser::FromCursor(std::uint64_t position) const {
  const std::uint64_t cursor = CursorAt(position);
  if (cursor >= old_.size()) return {};
  const std::uint64_t length = MatchingBytes(old_.data() + cursor, new_.data() + position,
                                             std::min(old_.size() - cursor, end_ - position));
  if (length == 0) return {};
  const auto gain =
      static_cast<std::int64_t>(length) * kLiteralBits - (kCursorCopyBits + NumberBits(length));
  return {DiffOp::Kind::OldCopy, position, length, cursor, gain};
}

void StretchParser::OfferOld(std::uint64_t position, std::uint64_t from, Copy& best) const {
  if (from + OldIndex::kKeyBytes > old_.size()) return;
  std::uint64_t length = MatchingBytes(old_.data() + from, new_.data() + position,
                                       std::min(old_.size() - from, end_ - position));
  if (length < OldIndex::kKeyBytes) return;
  std::uint64_t back = 0;
  while (back < position - literalStart_ && back < from &&
         old_[from - back - 1] == new_[position - back - 1]) {
    ++back;
  }
  const std::uint64_t start = position - back;
  const std::uint64_t origin = from - back;
  length += back;
  const std::uint64_t cursor = CursorAt(start);
  const std::int64_t cost =
      origin == cursor
          ? kCursorCopyBits + NumberBits(length)
          : kOldCopyBits + NumberBits(origin > cursor ? origin - cursor : cursor - origin) +
                NumberBits(length);
  const std::int64_t gain = static_cast<std::int64_t>(length) * kLiteralBits - cost;
  if (gain > best.gain) best = {DiffOp::Kind::OldCopy, start, length, origin, gain};
}

void StretchParser::OfferOwn(std::uint64_t position, std::uint64_t from, Copy& best) const {
  const std::uint64_t distance = position - from;
  if (distance == 0 || distance > updater::kNewWindow) return;
  std::uint64_t length = MatchingBytes(new_.data() + from, new_.data() + position, end_ - position);
  if (length < StretchIndex::kKeyBytes) return;
  std::uint64_t back = 0;
  while (back < position - literalStart_ && back < from &&
         new_[from - back - 1] == new_[position - back - 1]) {
    ++back;
  }
  length += back;
  const std::int64_t cost = distance == distance_
                                ? kRepeatCopyBits + NumberBits(length)
                                : kNewCopyBits + NumberBits(distance) + NumberBits(length);
  const std::int64_t gain = static_cast<std::int64_t>(length) * kLiteralBits - cost;
  if (gain > best.gain) best = {DiffOp::Kind::NewCopy, position - back, length, distance, gain};
}

void StretchParser::Take(const Copy& copy) {
  const std::uint64_t cursorAfter = copy.kind == DiffOp::Kind::OldCopy
                                        ? copy.from + copy.length
                                        : CursorAt(copy.start) + copy.length;
  FlushLiterals(copy.start);
  ops_.push_back({copy.kind, copy.from, copy.length});
  if (copy.kind == DiffOp::Kind::NewCopy) distance_ = copy.from;
  const std::uint64_t end = copy.start + copy.length;
  const std::uint64_t indexedEnd = std::min(end, copy.start + kIndexedCopyStart);
  for (std::uint64_t p = copy.start; p < indexedEnd && Searchable(p); ++p)
    own_.Insert(p);
  literalStart_ = end;
  cursorAtLiteralStart_ = cursorAfter;
}

void StretchParser::FlushLiterals(std::uint64_t upTo) {
  if (upTo > literalStart_) ops_.push_back({DiffOp::Kind::Literals, 0, upTo - literalStart_});
}

}  // namespace

DiffOps ParseStretch(const OldIndex& index, std::span<const std::uint8_t> oldFile,
                     std::span<const std::uint8_t> newFile, std::uint64_t begin,
                     std::uint64_t end) {
  return StretchParser(index, oldFile, newFile, begin, end).Run();
}

}  // namespace ybpack

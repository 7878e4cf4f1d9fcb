/*
 * Turns diff operations into the two byte streams of one patch segment, one range-coded and one
 * raw, and joins finished segments into a sealed patch. Write hands each operation to an
 * instruction method, which codes decisions and numbers through the adaptive model and then
 * advances produced_, the position in the new file, and cursor_, the position in the old one.
 * These positions, the last instruction's kind and the recent moves shape how the next instruction
 * is coded, so operations must come in the order of the new bytes they cover. FinishSegment moves
 * the streams out, so it ends a writer's use.
 */
#include "patch_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "matching_bytes.h"
#include "patch_prices.h"

namespace ybpack {
using updater::Decision;
using updater::NumberKind;
using updater::PatchState;

namespace {

// Bits a byte of the run takes by its bytes' frequencies alone.
double OrderZeroEntropy(std::span<const std::uint8_t> run) {
  std::array<std::uint64_t, 256> counts{};
  for (const std::uint8_t byte : run)
    ++counts[byte];
  double bits = 0;
  const auto total = static_cast<double>(run.size());
  for (const std::uint64_t count : counts) {
    // Skipping absent values is needed: log2(0) is minus infinity, and 0 times that is NaN. It
    // also makes an empty run return 0.
    if (count == 0) continue;
    const double share = static_cast<double>(count) / total;
    // 256 bytes with every value once have shares of 1/256, each adding 8/256, so the sum is the
    // greatest possible, 8 bits. Two values equally frequent give 1 bit.
    bits -= share * std::log2(share);
  }
  return bits;
}

// The old file is compared and coded against in pieces of this size.
constexpr std::size_t kOldPiece = std::size_t{1} << 20;

}  // namespace

// The view of the new file is cut at the segment's end but not at its start, so positions stay
// absolute and copies can reach before the segment. The reader and the new file's bytes are
// borrowed and must outlive the writer. The cursor starts level with the position, at alignment 0.
PatchWriter::PatchWriter(updater::RandomAccessReader& oldFile,
                         std::span<const std::uint8_t> newFile, std::uint64_t segmentStart,
                         std::uint64_t segmentSize, int tableBits)
    : old_(&oldFile),
      new_(newFile.first(static_cast<std::size_t>(segmentStart + segmentSize))),
      tableBits_(tableBits),
      model_(tableBits_),
      segmentStart_(segmentStart),
      produced_(segmentStart),
      cursor_(segmentStart) {}

PatchWriter::PatchWriter(updater::RandomAccessReader& oldFile,
                         std::span<const std::uint8_t> newFile)
    : PatchWriter(oldFile, newFile, 0, newFile.size(), updater::PatchTableBitsFor(newFile.size())) {
}

void PatchWriter::Write(const DiffOps& ops) {
  for (const DiffOp& op : ops) {
    switch (op.kind) {
      case DiffOp::Kind::Literals:
        // The length is tested first, so short runs skip the entropy count.
        if (op.length >= kStoredRunMin &&
            OrderZeroEntropy(new_.subspan(produced_, op.length)) >= kStoredRunEntropy) {
          Stored(op.length);
        } else {
          Literals(op.length);
        }
        break;
      case DiffOp::Kind::Aligned:
        Aligned(op.from, op.length);
        break;
      case DiffOp::Kind::NewCopy:
        NewCopy(op.from, op.length);
        break;
      case DiffOp::Kind::OldCopy:
        if (op.from != cursor_) SeekTo(op.from);
        Copy(op.length);
        break;
    }
  }
}

// Old bytes [from, from + count), 0 outside the old file, into `piece`.
std::span<const std::uint8_t> PatchWriter::ReadOld(std::int64_t from, std::size_t count,
                                                   std::vector<std::uint8_t>& piece) {
  // Filling with zeros first means that whatever the read below doesn't cover stays 0. The result
  // views `piece`, so it holds until `piece` is next changed.
  piece.assign(count, 0);
  // With `from` at -2 and a count of 10, 2 bytes are skipped and up to 8 are read from the file's
  // start into piece[2] onwards.
  const std::int64_t skipped = std::max<std::int64_t>(0, -from);
  const auto start = static_cast<std::uint64_t>(from + skipped);
  // The first test also keeps the subtraction below from wrapping when the whole range lies before
  // the file.
  if (static_cast<std::uint64_t>(skipped) < count && start < old_->Size()) {
    const auto inside = static_cast<std::size_t>(
        std::min<std::uint64_t>(count - static_cast<std::size_t>(skipped), old_->Size() - start));
    if (old_->ReadAt(start, piece.data() + skipped, inside) != inside) {
      throw std::runtime_error("the old file ended under the diff");
    }
  }
  return piece;
}

// New bytes aligned with old ones from `from`: copies where they agree for
// kLeastCopyInAligned bytes or more, differences elsewhere. An aligned run
// beyond the old file (only tests ask for one) is written as a copy.
void PatchWriter::Aligned(std::uint64_t from, std::uint64_t length) {
  if (from != cursor_) SeekTo(from);
  // Compared by subtraction, as from + length could overflow; the first test keeps the subtraction
  // from wrapping.
  if (from > old_->Size() || length > old_->Size() - from) {
    Copy(length);
    return;
  }
  // Kept apart because Diff and Copy advance produced_ while the loop is still comparing.
  const std::uint64_t start = produced_;
  const std::uint64_t end = start + length;
  std::uint64_t written = start;   // bytes before this are coded
  std::uint64_t agreeing = start;  // where the run of agreeing bytes began
  // A run that is too short leaves `written` alone, so its bytes join the next differences. If
  // offsets 5 and 206 differ and the 200 bytes between agree, the call at 5 does nothing; the one
  // at 206 codes a Diff of 6 and a Copy of 200. The Diff must go first, since both code from
  // produced_.
  const auto closeRun = [&](std::uint64_t runEnd) {
    if (runEnd - agreeing < kLeastCopyInAligned) return;
    if (agreeing > written) Diff(agreeing - written);
    Copy(runEnd - agreeing);
    written = runEnd;
  };
  std::vector<std::uint8_t> piece;
  for (std::uint64_t at = start; at < end;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kOldPiece));
    const std::span<const std::uint8_t> old =
        ReadOld(static_cast<std::int64_t>(from + (at - start)), count, piece);
    for (std::size_t i = 0;;) {
      i += static_cast<std::size_t>(MatchingBytes(old.data() + i, new_.data() + at + i, count - i));
      // The piece's end doesn't close the run: `agreeing` carries over, so a run may span pieces.
      if (i == count) break;
      // This may call Diff, which reads the old file into a buffer of its own, so `old` stays
      // valid here.
      closeRun(at + i);
      agreeing = at + i + 1;
      ++i;
    }
    at += count;
  }
  closeRun(end);
  // A last run too short to copy is coded here together with the differences before it.
  if (end > written) Diff(end - written);
}

std::uint32_t PatchWriter::DecisionPrice(Decision decision, PatchState state, unsigned bit) const {
  return BitPrice(updater::CodedProbability(model_->DecisionCounter(decision, state)), bit);
}

// Adds up what the number would cost without changing the model. The count of bits below the
// leading one is priced first, then those bits from the top down: 300 has 8 of them, holding 44.
std::uint32_t PatchWriter::NumberPrice(NumberKind kind, std::uint64_t value) const {
  const updater::NumberModel& model = model_->Number(kind);
  // The `| 1` gives 0 a width of one bit, so 0 is priced as 1 is.
  const int belowLeading = static_cast<int>(std::bit_width(value | 1)) - 1;
  std::uint32_t price = 0;
  // Starting from 1 gives each prefix of bits its own counter: after the bits 1, 0 the node is 6,
  // binary 110.
  unsigned node = 1;
  for (int i = updater::kNumberWidthBits - 1; i >= 0; --i) {
    const unsigned bit = (static_cast<unsigned>(belowLeading) >> i) & 1;
    price += BitPrice(updater::CodedProbability(model.widths[node]), bit);
    node = node << 1 | bit;
  }
  // Bits beyond the modelled ones have no counters and are priced flat, at kPriceOfBit each.
  const int modelled = std::min(belowLeading, updater::kModelledNumberBits);
  unsigned number = 1;
  for (int i = belowLeading - 1; i >= belowLeading - modelled; --i) {
    const unsigned bit = static_cast<unsigned>(value >> i) & 1;
    price += BitPrice(updater::CodedProbability(model.lowBits[belowLeading][number]), bit);
    number = number << 1 | bit;
  }
  return price + static_cast<std::uint32_t>(belowLeading - modelled) * kPriceOfBit;
}

std::uint32_t PatchWriter::LiteralPrice(std::uint8_t before, std::uint8_t matchByte,
                                        std::uint8_t byte) const {
  const updater::LiteralTrees<const updater::Counter> trees =
      updater::LiteralTreesFor(std::as_const(*model_), before);
  std::uint32_t price = 0;
  unsigned node = 1, agreeing = 1;
  for (int i = 7; i >= 0; --i) {
    const unsigned matchBit = (matchByte >> i) & 1;
    const unsigned bit = (byte >> i) & 1u;
    // While the bits so far agree with the match byte, its next bit picks the tree: the first bit
    // uses slot 257 if that bit is 0 and 513 if it is 1. After a disagreement the plain node, 1 to
    // 255, is used.
    const unsigned slot = agreeing ? (1 + matchBit) << 8 | node : node;
    price += BitPrice(
        updater::LiteralBitProbability(trees.coarse[slot],
                                       updater::FineOrCoarse(trees.fine[slot], trees.coarse[slot])),
        bit);
    node = node << 1 | bit;
    // Once cleared, this stays 0 for the rest of the byte.
    agreeing &= bit == matchBit ? 1u : 0u;
  }
  return price;
}

// The counter depends on state_, the kind of the previous instruction, so instructions set state_
// only after their last decision.
void PatchWriter::Decide(Decision decision, unsigned bit) {
  updater::CodeDecision(coded_, model_->DecisionCounter(decision, state_), bit);
}

void PatchWriter::Number(NumberKind kind, std::uint64_t value) {
  updater::CodeNumber(coded_, model_->Number(kind), value);
}

// Stops at the largest value instead of wrapping to a small position that would look like one
// inside the old file.
void PatchWriter::MoveCursor(std::uint64_t count) {
  cursor_ = count > std::numeric_limits<std::uint64_t>::max() - cursor_
                ? std::numeric_limits<std::uint64_t>::max()
                : cursor_ + count;
}

void PatchWriter::SeekTo(std::uint64_t to) {
  // Wraps when `to` is behind the position, which does no harm: with `to` 100 and produced_ 150 it
  // is 2^64 - 50, and adding 150 gives 100 again.
  const std::uint64_t alignment = to - produced_;
  for (int which = 0; which < updater::kRecentKept; ++which) {
    if (recent_.alignments[which] == alignment) {
      RepeatSeek(which);
      return;
    }
  }
  SeekBy(to < cursor_, to < cursor_ ? cursor_ - to : to - cursor_);
}

void PatchWriter::RepeatSeek(int which) {
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 1);
  Decide(Decision::IsSeek, 1);
  Decide(Decision::IsRepeatSeek, 1);
  // Index 0 is coded as 1, index 1 as 0 then 1, and index 2 as 0 then 0.
  Decide(Decision::IsFirstRecentSeek, which == 0 ? 1 : 0);
  if (which != 0) Decide(Decision::IsSecondRecentSeek, which == 1 ? 1 : 0);
  // Take is given the alignment being left, so it must be worked out from the cursor before the
  // seek.
  cursor_ =
      produced_ + updater::RecentMoves::Take(recent_.alignments, which, 0, cursor_ - produced_);
  state_ = PatchState::Seek;
}

void PatchWriter::SeekBy(bool backwards, std::uint64_t distance) {
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 1);
  Decide(Decision::IsSeek, 1);
  Decide(Decision::IsRepeatSeek, 0);
  Decide(Decision::SeekSign, backwards ? 1 : 0);
  Number(NumberKind::SeekDistance, distance);
  // Must run before cursor_ changes, as it records the alignment being left.
  updater::RecentMoves::Take(recent_.alignments, updater::kRecentKept, 0, cursor_ - produced_);
  state_ = PatchState::Seek;
  cursor_ = backwards ? cursor_ - distance : cursor_ + distance;
}

void PatchWriter::Copy(std::uint64_t length) {
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 1);
  Decide(Decision::IsSeek, 0);
  Decide(Decision::IsCopy, 1);
  Number(NumberKind::CopyLength, length);
  state_ = PatchState::Copy;
  produced_ += length;
  MoveCursor(length);
  // Noted after produced_ has moved, since the cost goes to the block of the last byte produced.
  // Seeks don't note theirs, so it falls to the instruction that follows.
  NoteCost();
}

void PatchWriter::Diff(std::uint64_t length) {
  modelled_ += length;
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 1);
  Decide(Decision::IsSeek, 0);
  Decide(Decision::IsCopy, 0);
  Number(NumberKind::DiffLength, length);
  state_ = PatchState::Diff;
  updater::DiffRun run;
  updater::PatchModel& model = *model_;
  model.PrepareDiff();
  // Each piece with the 2 old bytes before it and 3 after it.
  std::vector<std::uint8_t> piece;
  while (length != 0) {
    // Leaves room for the 5 neighbouring bytes, so a read is at most kOldPiece long.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, kOldPiece - 5));
    // At cursor 0 this starts at -2, and ReadOld supplies zeros for the missing bytes.
    const std::span<const std::uint8_t> old =
        ReadOld(static_cast<std::int64_t>(cursor_) - 2, count + 5, piece);
    for (std::size_t i = 0; i < count; ++i) {
      run.Code(coded_, model, old.data() + 2 + i, cursor_, new_[produced_]);
      ++produced_;
      ++cursor_;
      // At a block's boundary the last byte produced still belongs to the block just filled, so
      // the bytes are charged there before the next block begins.
      if (produced_ % kCostBlock == 0) NoteCost();
    }
    length -= count;
  }
  NoteCost();
}

void PatchWriter::Literals(std::uint64_t length) {
  modelled_ += length;
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 0);
  Decide(Decision::IsLiterals, 1);
  Number(NumberKind::LiteralsLength, length);
  // Must be read before state_ is overwritten, as it asks whether the previous instruction was a
  // copy from the new file.
  const bool matchingNew = state_ == PatchState::NewCopy &&
                           updater::LiteralsMatchNew(distance_, produced_ - segmentStart_);
  state_ = PatchState::Literals;
  for (std::uint64_t i = 0; i < length; ++i) {
    updater::CodeLiteral(coded_, *model_, Before(), MatchByte(matchingNew), new_[produced_]);
    ++produced_;
    // Literals move the old cursor too, so the alignment is kept and a run that replaces as many
    // old bytes needs no seek after it.
    MoveCursor(1);
    if (produced_ % kCostBlock == 0) NoteCost();
  }
  NoteCost();
}

std::uint8_t PatchWriter::Before() const {
  // The segment's first byte gets 0 rather than the byte before it, which belongs to another
  // segment.
  return produced_ != segmentStart_ ? new_[produced_ - 1] : 0;
}

// Gives the byte the next literal is predicted from: the one distance_ back in the new file, or
// else the one at the old cursor, with 0 beyond the old file's end.
std::uint8_t PatchWriter::MatchByte(bool matchingNew) {
  if (matchingNew) return new_[produced_ - distance_];
  if (cursor_ >= old_->Size()) return 0;
  std::uint8_t byte;
  if (old_->ReadAt(cursor_, &byte, 1) != 1)
    throw std::runtime_error("the old file ended under the diff");
  return byte;
}

void PatchWriter::Stored(std::uint64_t length) {
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 0);
  Decide(Decision::IsLiterals, 0);
  Decide(Decision::IsStored, 1);
  Number(NumberKind::StoredLength, length);
  const auto run = new_.subspan(produced_, length);
  // The raw bytes go to their own stream; the coded one holds just the decisions and the length.
  stored_.insert(stored_.end(), run.begin(), run.end());
  state_ = PatchState::Stored;
  // Each block the run's bytes fall in costs them.
  for (std::uint64_t left = length; left != 0;) {
    // Steps end at block boundaries. Were blocks 100 bytes, a run of 130 from position 90 would go
    // in steps of 10, 100 and 20.
    const std::uint64_t step = std::min(left, kCostBlock - produced_ % kCostBlock);
    produced_ += step;
    left -= step;
    NoteCost(step);
  }
  MoveCursor(length);
}

void PatchWriter::NewCopy(std::uint64_t distance, std::uint64_t length) {
  Decide(Decision::IsEnd, 0);
  Decide(Decision::IsFromOld, 0);
  Decide(Decision::IsLiterals, 0);
  Decide(Decision::IsStored, 0);
  // -1 stands for the current distance, 0 and 1 for recent ones, and 2 for a new one. With a
  // current distance of 8 and recent ones 16 and 32, 16 gives 0, coded as the decisions 1, 0, 1,
  // while 40 gives 2 and is written out as a number.
  int which = -1;  // the current distance, or a recent one
  if (distance != distance_) {
    for (which = 0; which < 2 && recent_.distances[which] != distance; ++which) {
    }
  }
  Decide(Decision::IsRepeat, which < 2 ? 1 : 0);
  if (which < 2) {
    Decide(Decision::IsFirstRecentDistance, which < 0 ? 1 : 0);
    if (which >= 0) Decide(Decision::IsSecondRecentDistance, which == 0 ? 1 : 0);
  } else {
    Number(NumberKind::NewDistance, distance);
    which = updater::kRecentKept;
  }
  Number(NumberKind::NewCopyLength, length);
  // Repeating the current distance leaves the recent ones as they are.
  if (which >= 0)
    distance_ = updater::RecentMoves::Take(recent_.distances, which, distance, distance_);
  // Measured before produced_ moves, from the copy's first byte: in a segment starting at 1000, a
  // distance of 50 at position 1010 starts at 960, a reach of 40.
  if (distance > produced_ - segmentStart_) {
    reach_ = std::max(reach_, distance - (produced_ - segmentStart_));
  }
  state_ = PatchState::NewCopy;
  produced_ += length;
  MoveCursor(length);
  NoteCost();
}

// The bytes coded since the last note, and `stored` bytes stored, are
// the block's of the last byte produced.
void PatchWriter::NoteCost(std::uint64_t stored) {
  const std::uint64_t bytes = coded_.Size() - costNoted_ + stored;
  costNoted_ = coded_.Size();
  // With nothing produced yet, the byte before the position lies outside the segment, so there is
  // no block to charge.
  if (bytes == 0 || produced_ == segmentStart_) return;
  const std::uint64_t block = (produced_ - 1) / kCostBlock;
  // Looking at the last entry is enough, because produced_ never goes back and blocks therefore
  // come in rising order.
  if (!costs_.empty() && costs_.back().block == block) {
    costs_.back().bytes += bytes;
  } else {
    costs_.push_back({block, bytes});
  }
}

PatchSegment PatchWriter::FinishSegment() {
  Decide(Decision::IsEnd, 1);
  // The streams and costs are moved out and the range coder is flushed, so nothing more can be
  // coded with this writer.
  return {coded_.Finish(), std::move(stored_), reach_, std::move(costs_)};
}

std::vector<std::uint8_t> PatchWriter::Finish(updater::PatchHeader header) {
  header.tableBits = tableBits_;
  header.segmentBits = updater::kMostSegmentBits;
  const PatchSegment segment = FinishSegment();
  return AssemblePatch(header, {&segment, 1});
}

// Lays out the header, a table with one entry for each segment, the coded streams, then the stored
// ones. An entry holds the coded size at byte 0, the stored size at 8 and the reach at 16.
std::vector<std::uint8_t> AssemblePatch(updater::PatchHeader header,
                                        std::span<const PatchSegment> segments) {
  // The table sits at the front of this buffer, so codedSize counts it as well.
  std::vector<std::uint8_t> coded(segments.size() * updater::kSegmentEntryBytes);
  std::vector<std::uint8_t> stored;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    updater::StoreLE64(coded.data() + i * updater::kSegmentEntryBytes, segments[i].coded.size());
    updater::StoreLE64(coded.data() + i * updater::kSegmentEntryBytes + 8,
                       segments[i].stored.size());
    updater::StoreLE64(coded.data() + i * updater::kSegmentEntryBytes + 16, segments[i].reach);
  }
  for (const PatchSegment& segment : segments) {
    coded.insert(coded.end(), segment.coded.begin(), segment.coded.end());
    stored.insert(stored.end(), segment.stored.begin(), segment.stored.end());
  }
  // Both sizes must be set before the header's bytes are made from them.
  header.codedSize = coded.size();
  header.storedSize = stored.size();
  const auto headerBytes = updater::MakePatchHeader(header);
  std::vector<std::uint8_t> patch(headerBytes.size() + coded.size() + stored.size());
  const auto codedAt = std::copy(headerBytes.begin(), headerBytes.end(), patch.begin());
  std::copy(stored.begin(), stored.end(), std::copy(coded.begin(), coded.end(), codedAt));
  // Sealing comes last, once the header and both streams are in place.
  updater::SealPatch(patch);
  return patch;
}

}  // namespace ybpack

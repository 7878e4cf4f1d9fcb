#include "patch_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace ybpack {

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
    if (count == 0) continue;
    const double share = static_cast<double>(count) / total;
    bits -= share * std::log2(share);
  }
  return bits;
}

}  // namespace

PatchWriter::PatchWriter(updater::RandomAccessReader& oldFile,
                         std::span<const std::uint8_t> newFile)
    : old_(oldFile), new_(newFile), model_(std::make_unique<updater::PatchModel>()) {
  model_->Reset();
}

void PatchWriter::Write(const DiffOps& ops) {
  for (const DiffOp& op : ops) {
    switch (op.kind) {
      case DiffOp::Kind::Literals:
        Literals(op.length);
        break;
      case DiffOp::Kind::OldCopy:
        OldCopy(op.from, op.length);
        break;
      case DiffOp::Kind::NewCopy:
        NewCopy(op.from, op.length);
        break;
    }
  }
}

void PatchWriter::Literals(std::uint64_t length) {
  const auto run = new_.subspan(produced_, length);
  if (length >= kStoredRunMin && OrderZeroEntropy(run) >= kStoredRunEntropy) {
    StoredRun(length);
    return;
  }
  for (const std::uint8_t byte : run)
    Literal(byte);
}

void PatchWriter::Literal(std::uint8_t byte) {
  updater::PatchModel& model = *model_;
  coded_.Bit(model.isCopy[State()], 0);
  if (literalsSinceOldCopy_ < updater::kDeltaLiteralSpan) {
    std::uint8_t oldByte = 0;
    if (cursor_ < old_.Size() && old_.ReadAt(cursor_, &oldByte, 1) != 1) {
      throw std::runtime_error("the old file ended under the diff");
    }
    const unsigned context = updater::DeltaLiteralContext(literalsSinceOldCopy_);
    coded_.Tree(model.deltaLiterals[context], 8, static_cast<std::uint8_t>(byte - oldByte));
    state_ = PatchState::DeltaLiteral;
    ++literalsSinceOldCopy_;
  } else {
    const std::uint8_t previous = produced_ != 0 ? new_[produced_ - 1] : 0;
    coded_.Tree(model.plainLiterals[updater::PlainLiteralContext(previous)], 8, byte);
    state_ = PatchState::PlainLiteral;
  }
  ++produced_;
  ++cursor_;
}

void PatchWriter::StoredRun(std::uint64_t length) {
  updater::PatchModel& model = *model_;
  coded_.Bit(model.isCopy[State()], 1);
  coded_.Bit(model.isOldCopy[State()], 0);
  coded_.Bit(model.isStoredRun[State()], 1);
  coded_.Number(model.storedRunLength, length);
  const auto run = new_.subspan(produced_, length);
  stored_.insert(stored_.end(), run.begin(), run.end());
  state_ = PatchState::StoredRun;
  literalsSinceOldCopy_ = updater::kDeltaLiteralSpan;
  produced_ += length;
  cursor_ += length;
}

void PatchWriter::OldCopy(std::uint64_t from, std::uint64_t length) {
  updater::PatchModel& model = *model_;
  coded_.Bit(model.isCopy[State()], 1);
  coded_.Bit(model.isOldCopy[State()], 1);
  const bool atCursor = from == cursor_;
  coded_.Bit(model.isCursorCopy[State()], atCursor ? 1 : 0);
  if (atCursor) {
    coded_.Number(model.cursorCopyLength, length);
    state_ = PatchState::CursorCopy;
  } else {
    const bool backwards = from < cursor_;
    coded_.Bit(model.oldDeltaSign[State()], backwards ? 1 : 0);
    coded_.Number(model.oldDelta, backwards ? cursor_ - from : from - cursor_);
    coded_.Number(model.oldCopyLength, length);
    state_ = PatchState::OldCopy;
  }
  literalsSinceOldCopy_ = 0;
  produced_ += length;
  cursor_ = from + length;
}

void PatchWriter::NewCopy(std::uint64_t distance, std::uint64_t length) {
  updater::PatchModel& model = *model_;
  coded_.Bit(model.isCopy[State()], 1);
  coded_.Bit(model.isOldCopy[State()], 0);
  coded_.Bit(model.isStoredRun[State()], 0);
  const bool repeat = distance == distance_;
  coded_.Bit(model.isRepeatCopy[State()], repeat ? 1 : 0);
  if (!repeat) coded_.Number(model.newDistance, distance);
  coded_.Number(model.newCopyLength, length);
  distance_ = distance;
  state_ = PatchState::NewCopy;
  literalsSinceOldCopy_ = updater::kDeltaLiteralSpan;
  produced_ += length;
  cursor_ += length;
}

std::vector<std::uint8_t> PatchWriter::Finish(updater::PatchHeader header) {
  const std::vector<std::uint8_t> coded = coded_.Finish();
  header.codedSize = coded.size();
  header.storedSize = stored_.size();
  const auto headerBytes = updater::MakePatchHeader(header);
  std::vector<std::uint8_t> patch(updater::kPatchHeaderSize + coded.size() + stored_.size());
  std::copy(headerBytes.begin(), headerBytes.end(), patch.begin());
  std::copy(coded.begin(), coded.end(), patch.begin() + updater::kPatchHeaderSize);
  std::copy(stored_.begin(), stored_.end(),
            patch.begin() + static_cast<std::ptrdiff_t>(updater::kPatchHeaderSize + coded.size()));
  return patch;
}

}  // namespace ybpack

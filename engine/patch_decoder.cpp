// The patch decoder. The new file goes through a ring of kNewWindow bytes,
// which keeps what NewCopy instructions may reach back to and holds the
// block not yet written; every block boundary of the new file falls on the
// same place in the ring, so a block is contiguous there. The old file is
// read through a small cache around the cursor (literals and short copies
// read the old file where the previous instruction left off), or straight
// into the ring for long copies. Every instruction is checked against the
// old file's size, the new file's size and the bytes produced before any
// byte is moved.
#include "patch_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "errors.h"

namespace updater {

namespace {

static_assert((kNewWindow & (kNewWindow - 1)) == 0 && kNewWindow % kNewWriteBlock == 0);
static_assert(kNewWindow + kOldCacheSize + sizeof(PatchModel) <= kPatchDecoderMemory);

template <typename T>
std::unique_ptr<T> Allocate(std::size_t count = 1) {
  try {
    if constexpr (std::is_array_v<T>) {
      return std::make_unique_for_overwrite<T>(count);
    } else {
      return std::make_unique<T>();
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

[[noreturn]] void Damaged() {
  throw EReadError();
}

// ---- Range decoding ----

class RangeDecoder {
 public:
  explicit RangeDecoder(std::span<const std::uint8_t> stream)
      : in_(stream.data()), end_(stream.data() + stream.size()) {
    if (stream.size() < kRangeCodeStartBytes || stream[0] != 0) Damaged();
    for (std::size_t i = 1; i < kRangeCodeStartBytes; ++i)
      code_ = code_ << 8 | in_[i];
    in_ += kRangeCodeStartBytes;
  }

  unsigned Bit(std::uint16_t& probability) {
    const std::uint32_t bound = (range_ >> kProbabilityBits) * probability;
    unsigned bit;
    if (code_ < bound) {
      range_ = bound;
      bit = 0;
    } else {
      code_ -= bound;
      range_ -= bound;
      bit = 1;
    }
    AdaptProbability(probability, bit);
    Normalize();
    return bit;
  }

  // `bits` bits through a tree of probabilities (index 1 is its root),
  // most significant first.
  unsigned Tree(std::uint16_t* probabilities, int bits) {
    unsigned node = 1;
    for (int i = 0; i < bits; ++i)
      node = node << 1 | Bit(probabilities[node]);
    return node - (1u << bits);
  }

  // A number of 1 or more (patch_format.h, "Instructions").
  std::uint64_t Number(NumberModel& model) {
    const int belowLeading = static_cast<int>(Tree(model.widths, kNumberWidthBits));
    const int modelled = std::min(belowLeading, kModelledNumberBits);
    std::uint16_t* const lowBits = model.lowBits[belowLeading];
    unsigned node = 1;
    for (int i = 0; i < modelled; ++i)
      node = node << 1 | Bit(lowBits[node]);
    std::uint64_t value = node;
    for (int i = modelled; i < belowLeading; ++i)
      value = value << 1 | DirectBit();
    return value;
  }

 private:
  unsigned DirectBit() {
    range_ >>= 1;
    const unsigned bit = code_ >= range_ ? 1 : 0;
    if (bit) code_ -= range_;
    Normalize();
    return bit;
  }

  void Normalize() {
    if (range_ >= kRangeTop) return;
    if (in_ == end_) Damaged();
    range_ <<= 8;
    code_ = code_ << 8 | *in_++;
  }

  const std::uint8_t* in_;
  const std::uint8_t* const end_;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint32_t code_ = 0;
};

// ---- The decoder ----

constexpr std::uint64_t kRingMask = kNewWindow - 1;

class PatchDecoder {
 public:
  PatchDecoder(const PatchHeader& header, std::span<const std::uint8_t> coded,
               std::span<const std::uint8_t> stored, RandomAccessReader& old, ByteSink& output)
      : header_(header),
        coded_(coded),
        stored_(stored),
        old_(old),
        output_(output),
        ring_(Allocate<std::uint8_t[]>(kNewWindow)),
        cache_(Allocate<std::uint8_t[]>(kOldCacheSize)),
        model_(Allocate<PatchModel>()) {
    model_->Reset();
  }

  void Run();

 private:
  std::uint64_t NewRemaining() const { return header_.newSize - produced_; }
  std::size_t BlockRoom() const {
    return kNewWriteBlock - static_cast<std::size_t>(produced_ % kNewWriteBlock);
  }
  std::uint8_t* At(std::uint64_t position) { return ring_.get() + (position & kRingMask); }

  void DecodeLiteral();
  void DecodeOldCopy(unsigned state);
  void DecodeNewCopy(unsigned state);

  void CopyOld(std::uint64_t from, std::uint64_t length);
  void CopyNew(std::uint64_t distance, std::uint64_t length);
  void CopyStored(std::uint64_t length);
  const std::uint8_t* OldBytes(std::uint64_t from, std::size_t count);
  void Produced(std::size_t count);
  void WriteHeldBlock();
  void MoveCursor(std::uint64_t count) {
    cursor_ = count > std::numeric_limits<std::uint64_t>::max() - cursor_
                  ? std::numeric_limits<std::uint64_t>::max()
                  : cursor_ + count;
  }

  const PatchHeader header_;
  RangeDecoder coded_;
  const std::span<const std::uint8_t> stored_;
  RandomAccessReader& old_;
  ByteSink& output_;
  const std::unique_ptr<std::uint8_t[]> ring_;
  const std::unique_ptr<std::uint8_t[]> cache_;
  const std::unique_ptr<PatchModel> model_;
  ContentHasher newDigest_;

  std::uint64_t produced_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t cursor_ = 0;
  std::uint64_t distance_ = 0;
  std::uint64_t storedTaken_ = 0;
  std::uint64_t cacheStart_ = 0;
  std::size_t cacheBytes_ = 0;
  std::uint32_t literalsSinceOldCopy_ = kDeltaLiteralSpan;
  PatchState state_ = PatchState::Start;
};

void PatchDecoder::Run() {
  PatchModel& model = *model_;
  while (produced_ < header_.newSize) {
    const auto state = static_cast<unsigned>(state_);
    if (!coded_.Bit(model.isCopy[state])) {
      DecodeLiteral();
    } else if (coded_.Bit(model.isOldCopy[state])) {
      DecodeOldCopy(state);
    } else {
      DecodeNewCopy(state);
    }
  }
  WriteHeldBlock();
  if (storedTaken_ != stored_.size() || newDigest_.Finish() != header_.newDigest) Damaged();
}

void PatchDecoder::DecodeLiteral() {
  PatchModel& model = *model_;
  std::uint8_t byte;
  if (literalsSinceOldCopy_ < kDeltaLiteralSpan) {
    const std::uint8_t oldByte = cursor_ < header_.oldSize ? *OldBytes(cursor_, 1) : 0;
    const unsigned context = DeltaLiteralContext(literalsSinceOldCopy_);
    byte = static_cast<std::uint8_t>(oldByte + coded_.Tree(model.deltaLiterals[context], 8));
    state_ = PatchState::DeltaLiteral;
    ++literalsSinceOldCopy_;
  } else {
    const std::uint8_t previous = produced_ != 0 ? *At(produced_ - 1) : 0;
    byte = static_cast<std::uint8_t>(
        coded_.Tree(model.plainLiterals[PlainLiteralContext(previous)], 8));
    state_ = PatchState::PlainLiteral;
  }
  *At(produced_) = byte;
  Produced(1);
  MoveCursor(1);
}

void PatchDecoder::DecodeOldCopy(unsigned state) {
  PatchModel& model = *model_;
  std::uint64_t from;
  std::uint64_t length;
  if (coded_.Bit(model.isCursorCopy[state])) {
    length = coded_.Number(model.cursorCopyLength);
    from = cursor_;
    state_ = PatchState::CursorCopy;
  } else {
    const bool backwards = coded_.Bit(model.oldDeltaSign[state]) != 0;
    const std::uint64_t delta = coded_.Number(model.oldDelta);
    length = coded_.Number(model.oldCopyLength);
    if (backwards ? delta > cursor_ : delta > std::numeric_limits<std::uint64_t>::max() - cursor_) {
      Damaged();
    }
    from = backwards ? cursor_ - delta : cursor_ + delta;
    state_ = PatchState::OldCopy;
  }
  if (from > header_.oldSize || length > header_.oldSize - from || length > NewRemaining()) {
    Damaged();
  }
  CopyOld(from, length);
  cursor_ = from + length;
  literalsSinceOldCopy_ = 0;
}

void PatchDecoder::DecodeNewCopy(unsigned state) {
  PatchModel& model = *model_;
  if (coded_.Bit(model.isStoredRun[state])) {
    const std::uint64_t length = coded_.Number(model.storedRunLength);
    if (length > NewRemaining() || length > stored_.size() - storedTaken_) Damaged();
    CopyStored(length);
    state_ = PatchState::StoredRun;
    MoveCursor(length);
  } else {
    if (!coded_.Bit(model.isRepeatCopy[state])) distance_ = coded_.Number(model.newDistance);
    const std::uint64_t length = coded_.Number(model.newCopyLength);
    if (distance_ == 0 || distance_ > produced_ || distance_ > kNewWindow ||
        length > NewRemaining()) {
      Damaged();
    }
    CopyNew(distance_, length);
    state_ = PatchState::NewCopy;
    MoveCursor(length);
  }
  literalsSinceOldCopy_ = kDeltaLiteralSpan;
}

// ---- Moving bytes ----

// Old bytes [from, from + count) in the cache, read there first when they
// are not (count at most kOldCacheSize, within the old file).
const std::uint8_t* PatchDecoder::OldBytes(std::uint64_t from, std::size_t count) {
  if (from < cacheStart_ || from - cacheStart_ + count > cacheBytes_) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kOldCacheSize, header_.oldSize - from));
    cacheBytes_ = 0;
    if (old_.ReadAt(from, cache_.get(), wanted) != wanted) Damaged();
    cacheStart_ = from;
    cacheBytes_ = wanted;
  }
  return cache_.get() + (from - cacheStart_);
}

void PatchDecoder::CopyOld(std::uint64_t from, std::uint64_t length) {
  while (length != 0) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, BlockRoom()));
    const bool cached = from >= cacheStart_ && from - cacheStart_ + count <= cacheBytes_;
    if (cached || count < kOldCacheSize) {
      std::memcpy(At(produced_), OldBytes(from, count), count);
    } else if (old_.ReadAt(from, At(produced_), count) != count) {
      Damaged();
    }
    Produced(count);
    from += count;
    length -= count;
  }
}

// A copy from `distance` back that may overlap itself: each move takes at
// most `period` bytes, so it never reads what it writes. Once the copy has
// produced enough, twice the period repeats the same bytes, so the moves
// grow.
void PatchDecoder::CopyNew(std::uint64_t distance, std::uint64_t length) {
  std::uint64_t period = distance;
  std::uint64_t copied = 0;
  while (length != 0) {
    const std::uint64_t from = produced_ - period;
    const std::size_t fromIndex = static_cast<std::size_t>(from & kRingMask);
    const std::size_t count = static_cast<std::size_t>(
        std::min({length, std::uint64_t{BlockRoom()}, period, kNewWindow - fromIndex}));
    std::memmove(At(produced_), ring_.get() + fromIndex, count);
    Produced(count);
    copied += count;
    length -= count;
    while (period <= (distance + copied) / 2 && period <= kNewWindow / 2)
      period *= 2;
  }
}

void PatchDecoder::CopyStored(std::uint64_t length) {
  while (length != 0) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, BlockRoom()));
    std::memcpy(At(produced_), stored_.data() + storedTaken_, count);
    storedTaken_ += count;
    Produced(count);
    length -= count;
  }
}

// `count` bytes (at most up to the block's end) were put at the ring's produced position.
void PatchDecoder::Produced(std::size_t count) {
  produced_ += count;
  if (produced_ % kNewWriteBlock == 0) WriteHeldBlock();
}

void PatchDecoder::WriteHeldBlock() {
  const std::span<const std::uint8_t> block(At(written_),
                                            static_cast<std::size_t>(produced_ - written_));
  newDigest_.Update(block);
  output_.WriteBuffer(block.data(), block.size());
  written_ = produced_;
}

}  // namespace

PatchHeader ReadPatchHeader(std::span<const std::uint8_t> patch) {
  if (patch.size() < kPatchHeaderSize ||
      !std::equal(std::begin(kPatchSignature), std::end(kPatchSignature), patch.begin())) {
    Damaged();
  }
  for (std::size_t i = kPatchReservedOffset; i < kPatchOldSizeOffset; ++i) {
    if (patch[i] != 0) Damaged();
  }
  const PatchHeader header = ParsePatchHeaderFields(patch.data());
  const std::uint64_t streams = patch.size() - kPatchHeaderSize;
  if (header.codedSize > streams || header.storedSize != streams - header.codedSize) Damaged();
  return header;
}

ContentDigest DigestOldFile(RandomAccessReader& old, const DigestProgress& progress) {
  const auto piece = Allocate<std::uint8_t[]>(kOldReadPiece);
  const std::uint64_t size = old.Size();
  ContentHasher hasher;
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kOldReadPiece, size - done));
    if (old.ReadAt(done, piece.get(), count) != count) Damaged();
    hasher.Update({piece.get(), count});
    done += count;
    if (progress) progress(done);
  }
  return hasher.Finish();
}

void ApplyPatch(std::span<const std::uint8_t> patch, RandomAccessReader& old, ByteSink& output) {
  const PatchHeader header = ReadPatchHeader(patch);
  if (old.Size() != header.oldSize) Damaged();
  const auto streams = patch.subspan(kPatchHeaderSize);
  const auto codedSize = static_cast<std::size_t>(header.codedSize);
  PatchDecoder(header, streams.first(codedSize), streams.subspan(codedSize), old, output).Run();
}

}  // namespace updater

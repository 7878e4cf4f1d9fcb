// The patch decoder. Each segment of the new file is decoded on its own.
// The segment goes through a ring of kNewWindow bytes (or the whole
// segment, where a thread decodes it beside the calling thread), which
// keeps what NewCopy instructions may reach back to and holds the block
// not yet written; every block boundary of the segment falls on the same
// place in the ring, so a block is contiguous there. The old file is
// read through a cache around the cursor, in pieces that grow while the
// cursor moves on through the file and stay small where it jumps about, or
// straight into the ring for long copies. Every instruction is checked
// against the old file's size, the new file's size and the bytes produced
// before any byte is moved.
#include "patch_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "errors.h"
#include "parallel_tasks.h"
#include "patch_model.h"

namespace updater {

namespace {

static_assert((kNewWindow & (kNewWindow - 1)) == 0 && kNewWindow % kNewWriteBlock == 0);
static_assert(kNewWindow + kOldCacheSize + sizeof(PatchModel) + PatchModel::kMostTableBytes <=
              kPatchDecoderMemory);
static_assert((std::size_t{1} << kMostSegmentBits) + kOldCacheSize + sizeof(PatchModel) +
                  PatchModel::kMostTableBytes <=
              kPatchDecoderThreadMemory);

// The least the old file is read in where the cursor jumps, and copies at
// least this long that are not in the cache are read straight into the ring.
constexpr std::size_t kOldReadLeast = std::size_t{4} << 10;
constexpr std::size_t kOldReadStraight = std::size_t{64} << 10;

// Allocations of the decoder: the standard library's bad_alloc is the
// engine's EOutOfMemory.
template <typename Make>
auto Allocate(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

std::unique_ptr<std::uint8_t[]> Buffer(std::size_t count) {
  return Allocate([count] { return std::make_unique_for_overwrite<std::uint8_t[]>(count); });
}

// A buffer of zeros that costs its memory only where it is written: the
// system's zeroed pages (calloc of a large block) instead of a pass that
// writes every byte, so a ring larger than what it holds stays untouched.
struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
using ZeroedBuffer = std::unique_ptr<std::uint8_t[], FreeBytes>;

ZeroedBuffer Zeroed(std::size_t count) {
  ZeroedBuffer buffer(static_cast<std::uint8_t*>(std::calloc(count, 1)));
  if (!buffer) throw EOutOfMemory();
  return buffer;
}

// The ring holds the whole new file where it is shorter than kNewWindow.
std::size_t RingSizeFor(std::uint64_t newSize) {
  return static_cast<std::size_t>(
      newSize >= kNewWindow ? kNewWindow : std::bit_ceil(std::max<std::uint64_t>(newSize, 1)));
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

  // The next bit, coded with the 12-bit probability of a 1 (the bit the
  // shared models pass is the encoder's, and ignored here).
  [[gnu::always_inline]] unsigned Bit(unsigned probabilityOfOne, unsigned /*encoderBit*/) {
    const std::uint32_t bound = (range_ >> kProbabilityBits) * probabilityOfOne;
    unsigned bit;
    if (code_ < bound) {
      range_ = bound;
      bit = 1;
    } else {
      code_ -= bound;
      range_ -= bound;
      bit = 0;
    }
    Normalize();
    return bit;
  }

  // Whether every byte of the stream has been read: where the encoder's
  // last bytes end, after the last bit it coded.
  bool AtEnd() const { return in_ == end_; }

  unsigned DirectBit(unsigned /*encoderBit*/) {
    // As likely 0 as 1: taken without a branch on the bit.
    range_ >>= 1;
    const unsigned bit = code_ >= range_ ? 1 : 0;
    code_ -= range_ & (0u - bit);
    Normalize();
    return bit;
  }

 private:
  // A bit of probability 1/4096 leaves a range of 2^12 or more: two bytes
  // at most bring it back to 2^24.
  [[gnu::always_inline]] void Normalize() {
    while (range_ < kRangeTop) {
      if (in_ == end_) Damaged();
      range_ <<= 8;
      code_ = code_ << 8 | *in_++;
    }
  }

  const std::uint8_t* in_;
  const std::uint8_t* const end_;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint32_t code_ = 0;
};

// ---- The decoder ----

// A segment: where it lies in the new file, and its streams.
struct Segment {
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  std::uint64_t reach = 0;
  std::span<const std::uint8_t> coded;
  std::span<const std::uint8_t> stored;
};

// Tells the caller of the old file's pieces read, one at a time whichever
// thread read them.
class OldReads {
 public:
  explicit OldReads(const OldFileRead& told) : told_(told) {}
  void Tell(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!told_) return;
    const TaskLockHold hold(lock_);
    told_(offset, bytes);
  }

 private:
  const OldFileRead& told_;
  TaskLock lock_;
};

// Where a segment decoder's blocks go as they are complete.
class BlockOut {
 public:
  virtual ~BlockOut() = default;
  virtual void Block(std::span<const std::uint8_t> block) = 0;
};

// What a thread decodes its segments with, one after the other: the old
// bytes around the cursor and the model, set up once.
struct SegmentWorkspace {
  explicit SegmentWorkspace(int tableBits)
      : cache(Buffer(kOldCacheSize)),
        model(Allocate([tableBits] { return std::make_unique<PatchModel>(tableBits); })) {}
  std::unique_ptr<std::uint8_t[]> cache;
  std::unique_ptr<PatchModel> model;
};

class SegmentDecoder {
 public:
  // `ringSize`: a power of two, kNewWindow or more unless the segment fits.
  SegmentDecoder(const PatchHeader& header, const Segment& segment, RandomAccessReader& old,
                 OldReads& reads, BlockOut& out, std::uint8_t* ring, std::size_t ringSize,
                 SegmentWorkspace& workspace, ReadBackSink* past)
      : header_(header),
        size_(segment.size),
        coded_(segment.coded),
        stored_(segment.stored),
        old_(old),
        reads_(reads),
        out_(out),
        ringMask_(ringSize - 1),
        ring_(ring),
        past_(past),
        cache_(workspace.cache.get()),
        model_(*workspace.model),
        start_(segment.start),
        reach_(segment.reach),
        cursor_(segment.start) {
    model_.Reset();
  }

  void Run();

 private:
  std::uint64_t NewRemaining() const { return size_ - produced_; }
  std::size_t BlockRoom() const {
    return kNewWriteBlock - static_cast<std::size_t>(produced_ % kNewWriteBlock);
  }
  std::uint8_t* At(std::uint64_t position) { return ring_ + (position & ringMask_); }
  unsigned Decide(Decision decision) {
    return CodeDecision(coded_, model_.DecisionCounter(decision, state_), 0);
  }
  std::uint64_t Number(NumberKind kind) { return CodeNumber(coded_, model_.Number(kind), 0); }

  void DecodeFromOld();
  void DecodeFromNew();

  void Seek();
  void CopyOld(std::uint64_t length);
  void DiffOld(std::uint64_t length);
  void Literals(std::uint64_t length, bool matchingNew);
  void CopyNew(std::uint64_t distance, std::uint64_t length);
  void CopyWritten(std::uint64_t distance, std::uint64_t length);
  void CopyStored(std::uint64_t length);

  const std::uint8_t* OldBytes(std::uint64_t from, std::size_t count);
  const std::uint8_t* OldAround(std::uint64_t position);
  const std::uint8_t* OldAroundEdge(std::uint64_t position);
  void FillCache(std::uint64_t from, std::size_t count);
  void ReadOld(std::uint64_t from, std::uint8_t* into, std::size_t count);
  void Produced(std::size_t count);
  void WriteHeldBlock();
  void MoveCursor(std::uint64_t count) {
    cursor_ = count > std::numeric_limits<std::uint64_t>::max() - cursor_
                  ? std::numeric_limits<std::uint64_t>::max()
                  : cursor_ + count;
  }

  const PatchHeader& header_;
  const std::uint64_t size_;
  RangeDecoder coded_;
  const std::span<const std::uint8_t> stored_;
  RandomAccessReader& old_;
  OldReads& reads_;
  BlockOut& out_;
  // The ring starts zeroed: a copy from before the segment's start, were it
  // let through, would give zeros, not what was there before.
  const std::uint64_t ringMask_;
  std::uint8_t* const ring_;
  // Where the new file's bytes before the ring are read back from: given
  // to the calling thread's decoder only (a segment that reaches before
  // its start is decoded there, once every segment before it is written).
  ReadBackSink* const past_;
  std::uint8_t* const cache_;
  PatchModel& model_;

  const std::uint64_t start_;
  const std::uint64_t reach_;
  std::uint64_t produced_ = 0;
  std::uint64_t written_ = 0;
  RecentMoves recent_;
  std::uint64_t cursor_;
  std::uint64_t distance_ = 0;
  std::uint64_t storedTaken_ = 0;
  std::uint64_t cacheStart_ = 0;
  std::size_t cacheBytes_ = 0;
  std::size_t readSize_ = kOldReadLeast;
  std::uint8_t edge_[8] = {};
  PatchState state_ = PatchState::Start;
};

void SegmentDecoder::Run() {
  while (!Decide(Decision::IsEnd)) {
    if (Decide(Decision::IsFromOld)) {
      DecodeFromOld();
    } else {
      DecodeFromNew();
    }
  }
  WriteHeldBlock();
  if (produced_ != size_) Damaged();
  if (storedTaken_ != stored_.size()) Damaged();
  if (!coded_.AtEnd()) Damaged();
}

void SegmentDecoder::DecodeFromOld() {
  if (Decide(Decision::IsSeek)) {
    Seek();
    state_ = PatchState::Seek;
    return;
  }
  const bool copy = Decide(Decision::IsCopy) != 0;
  const std::uint64_t length = Number(copy ? NumberKind::CopyLength : NumberKind::DiffLength);
  if (length > NewRemaining() || cursor_ > header_.oldSize || length > header_.oldSize - cursor_) {
    Damaged();
  }
  if (copy) {
    CopyOld(length);
    state_ = PatchState::Copy;
  } else {
    DiffOld(length);
    state_ = PatchState::Diff;
  }
}

void SegmentDecoder::DecodeFromNew() {
  std::uint64_t length;
  if (Decide(Decision::IsLiterals)) {
    length = Number(NumberKind::LiteralsLength);
    if (length > NewRemaining()) Damaged();
    Literals(length, state_ == PatchState::NewCopy && LiteralsMatchNew(distance_, produced_));
    state_ = PatchState::Literals;
    return;
  } else if (Decide(Decision::IsStored)) {
    length = Number(NumberKind::StoredLength);
    if (length > NewRemaining() || length > stored_.size() - storedTaken_) Damaged();
    CopyStored(length);
    state_ = PatchState::Stored;
  } else {
    if (!Decide(Decision::IsRepeat)) {
      distance_ = RecentMoves::Take(recent_.distances, kRecentKept, Number(NumberKind::NewDistance),
                                    distance_);
    } else if (!Decide(Decision::IsFirstRecentDistance)) {
      const int which = Decide(Decision::IsSecondRecentDistance) ? 0 : 1;
      distance_ = RecentMoves::Take(recent_.distances, which, 0, distance_);
    }
    length = Number(NumberKind::NewCopyLength);
    // 1 to `produced` back, or as far as the segment's reach before its
    // start (a distance of 0, a repeat before any copy, wraps round to the
    // largest).
    if (distance_ - 1 >= produced_ + reach_ || length > NewRemaining()) Damaged();
    CopyNew(distance_, length);
    state_ = PatchState::NewCopy;
  }
  MoveCursor(length);
}

void SegmentDecoder::Seek() {
  const std::uint64_t position = start_ + produced_;
  if (Decide(Decision::IsRepeatSeek)) {
    const int which = Decide(Decision::IsFirstRecentSeek)    ? 0
                      : Decide(Decision::IsSecondRecentSeek) ? 1
                                                             : 2;
    const std::uint64_t alignment =
        RecentMoves::Take(recent_.alignments, which, 0, cursor_ - position);
    cursor_ = position + alignment;
    if (cursor_ > header_.oldSize) Damaged();
    return;
  }
  const bool backwards = Decide(Decision::SeekSign) != 0;
  const std::uint64_t distance = Number(NumberKind::SeekDistance);
  RecentMoves::Take(recent_.alignments, kRecentKept, 0, cursor_ - position);
  if (backwards) {
    if (distance > cursor_ || cursor_ - distance > header_.oldSize) Damaged();
    cursor_ -= distance;
  } else {
    if (cursor_ > header_.oldSize || distance > header_.oldSize - cursor_) Damaged();
    cursor_ += distance;
  }
}

// ---- Moving bytes ----

// Reads old bytes from `from` into the cache: at least `count`, more while
// the reads go on through the file. Bytes beyond the old file's end are
// zeros (the instructions' checks keep every copy within it).
void SegmentDecoder::FillCache(std::uint64_t from, std::size_t count) {
  const bool onwards = from >= cacheStart_ && from <= cacheStart_ + cacheBytes_;
  readSize_ = onwards ? std::min(readSize_ * 2, kOldCacheSize) : kOldReadLeast;
  const std::size_t wanted = std::max(count, readSize_);
  const std::size_t inside =
      from >= header_.oldSize
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>(wanted, header_.oldSize - from));
  cacheBytes_ = 0;
  if (inside != 0) ReadOld(from, cache_, inside);
  std::memset(cache_ + inside, 0, count - std::min(count, inside));
  cacheStart_ = from;
  cacheBytes_ = std::max(count, inside);
}

// An old file that gives fewer bytes than its size says changed under the
// decoder.
void SegmentDecoder::ReadOld(std::uint64_t from, std::uint8_t* into, std::size_t count) {
  if (old_.ReadAt(from, into, count) != count) Damaged();
  reads_.Tell(from, {into, count});
}

// Old bytes [from, from + count) in the cache (count at most kOldCacheSize,
// within the old file).
const std::uint8_t* SegmentDecoder::OldBytes(std::uint64_t from, std::size_t count) {
  if (from < cacheStart_ || from - cacheStart_ + count > cacheBytes_) FillCache(from, count);
  return cache_ + (from - cacheStart_);
}

// The old bytes from 2 before `position` to 3 after it (within the old
// file), 0 outside the old file.
const std::uint8_t* SegmentDecoder::OldAround(std::uint64_t position) {
  if (position >= cacheStart_ + 2 && position + 4 <= cacheStart_ + cacheBytes_) {
    return cache_ + (position - cacheStart_);
  }
  if (position < 2 || header_.oldSize - position < 4) return OldAroundEdge(position);
  return OldBytes(position - 2, 6) + 2;
}

const std::uint8_t* SegmentDecoder::OldAroundEdge(std::uint64_t position) {
  for (int i = -2; i < 4; ++i) {
    const bool inside = i < 0 ? position >= static_cast<std::uint64_t>(-i)
                              : position + static_cast<std::uint64_t>(i) < header_.oldSize;
    edge_[i + 2] = inside ? *OldBytes(position + static_cast<std::uint64_t>(i), 1) : 0;
  }
  return edge_ + 2;
}

void SegmentDecoder::CopyOld(std::uint64_t length) {
  while (length != 0) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, BlockRoom()));
    const bool cached = cursor_ >= cacheStart_ && cursor_ - cacheStart_ + count <= cacheBytes_;
    if (cached || count < kOldReadStraight) {
      std::memcpy(At(produced_), OldBytes(cursor_, count), count);
    } else {
      ReadOld(cursor_, At(produced_), count);
    }
    Produced(count);
    cursor_ += count;
    length -= count;
  }
}

void SegmentDecoder::DiffOld(std::uint64_t length) {
  DiffRun run;
  PatchModel& model = model_;
  model.PrepareDiff();
  while (length != 0) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, BlockRoom()));
    std::uint8_t* const out = At(produced_);
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = run.Code(coded_, model, OldAround(cursor_), cursor_, 0);
      ++cursor_;
    }
    Produced(count);
    length -= count;
  }
}

// Each literal's match byte: the new byte a distance back after a NewCopy,
// else the old byte at the cursor (0 beyond the old file).
void SegmentDecoder::Literals(std::uint64_t length, bool matchingNew) {
  std::uint8_t before = produced_ != 0 ? *At(produced_ - 1) : 0;
  PatchModel& model = model_;
  while (length != 0) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, BlockRoom()));
    std::uint8_t* const out = At(produced_);
    const std::uint64_t cursor = cursor_;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t match = matchingNew ? *At(produced_ + i - distance_)
                                 : cursor < header_.oldSize && i < header_.oldSize - cursor
                                     ? *OldBytes(cursor + i, 1)
                                     : 0;
      before = CodeLiteral(coded_, model, before, match, 0);
      out[i] = before;
    }
    Produced(count);
    MoveCursor(count);
    length -= count;
  }
}

// A copy from `distance` back that may overlap itself: each move takes at
// most `period` bytes, so it never reads what it writes. Once the copy has
// produced enough, twice the period repeats the same bytes, so the moves
// grow.
void SegmentDecoder::CopyNew(std::uint64_t distance, std::uint64_t length) {
  if (distance > produced_ || distance > ringMask_) {
    CopyWritten(distance, length);
    return;
  }
  std::uint64_t period = distance;
  std::uint64_t copied = 0;
  while (length != 0) {
    const std::uint64_t from = produced_ - period;
    const std::size_t fromIndex = static_cast<std::size_t>(from & ringMask_);
    const std::size_t count = static_cast<std::size_t>(
        std::min({length, std::uint64_t{BlockRoom()}, period, ringMask_ + 1 - fromIndex}));
    std::memmove(At(produced_), ring_ + fromIndex, count);
    Produced(count);
    copied += count;
    length -= count;
    while (period <= (distance + copied) / 2 && period <= (ringMask_ + 1) / 2)
      period *= 2;
  }
}

// A copy from before the segment or beyond the ring: from bytes of the new
// file already written, read back from the output (each piece ends where the bytes
// written end, ahead of it).
void SegmentDecoder::CopyWritten(std::uint64_t distance, std::uint64_t length) {
  if (past_ == nullptr) Damaged();
  while (length != 0) {
    // Once the copy has come into the segment, the rest is in the ring.
    if (distance <= produced_ && distance <= ringMask_) {
      CopyNew(distance, length);
      return;
    }
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>({length, BlockRoom(), distance - (produced_ - written_)}));
    past_->ReadBack(start_ + produced_ - distance, At(produced_), count);
    Produced(count);
    length -= count;
  }
}

void SegmentDecoder::CopyStored(std::uint64_t length) {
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
void SegmentDecoder::Produced(std::size_t count) {
  produced_ += count;
  if (produced_ % kNewWriteBlock == 0) WriteHeldBlock();
}

void SegmentDecoder::WriteHeldBlock() {
  if (produced_ != written_) {
    out_.Block({At(written_), static_cast<std::size_t>(produced_ - written_)});
  }
  written_ = produced_;
}

// The segment table, checked whole before any segment is decoded: a
// segment for each 2^SegmentBits bytes of the new file, their streams
// filling the coded part and the stored stream exactly. Gives the segments
// in order.
class SegmentTable {
 public:
  SegmentTable(const PatchHeader& header, std::span<const std::uint8_t> patch)
      : newSize_(header.newSize),
        segmentBits_(header.segmentBits),
        count_(PatchSegmentCount(header.newSize, header.segmentBits)) {
    const auto codedSize = static_cast<std::size_t>(header.codedSize);
    if (count_ > codedSize / kSegmentEntryBytes) Damaged();
    const auto tableBytes = static_cast<std::size_t>(count_) * kSegmentEntryBytes;
    const auto coded = patch.subspan(kPatchHeaderSize, codedSize);
    entries_ = coded.first(tableBytes);
    coded_ = coded.subspan(tableBytes);
    stored_ = patch.subspan(kPatchHeaderSize + codedSize);
    std::uint64_t codedTaken = 0, storedTaken = 0;
    for (std::size_t at = 0; at < tableBytes; at += kSegmentEntryBytes) {
      const std::uint64_t codedBytes = LoadLE64(entries_.data() + at);
      const std::uint64_t storedBytes = LoadLE64(entries_.data() + at + 8);
      const std::uint64_t reach = LoadLE64(entries_.data() + at + 16);
      if (codedBytes > coded_.size() - codedTaken || storedBytes > stored_.size() - storedTaken ||
          reach > (at / kSegmentEntryBytes << segmentBits_)) {
        Damaged();
      }
      codedTaken += codedBytes;
      storedTaken += storedBytes;
    }
    if (codedTaken != coded_.size() || storedTaken != stored_.size()) Damaged();
  }

  std::uint64_t Count() const { return count_; }
  bool AtEnd() const { return next_ == count_; }
  // Whether the next segment reaches before its start.
  bool NextReachesBack() const {
    return LoadLE64(entries_.data() + next_ * kSegmentEntryBytes + 16) != 0;
  }

  Segment Next() {
    const std::uint64_t start = next_ << segmentBits_;
    const auto codedBytes =
        static_cast<std::size_t>(LoadLE64(entries_.data() + next_ * kSegmentEntryBytes));
    const auto storedBytes =
        static_cast<std::size_t>(LoadLE64(entries_.data() + next_ * kSegmentEntryBytes + 8));
    const Segment segment{start, std::min(newSize_ - start, std::uint64_t{1} << segmentBits_),
                          LoadLE64(entries_.data() + next_ * kSegmentEntryBytes + 16),
                          coded_.subspan(codedAt_, codedBytes),
                          stored_.subspan(storedAt_, storedBytes)};
    codedAt_ += codedBytes;
    storedAt_ += storedBytes;
    ++next_;
    return segment;
  }

 private:
  const std::uint64_t newSize_;
  const int segmentBits_;
  const std::uint64_t count_;
  std::span<const std::uint8_t> entries_, coded_, stored_;
  std::uint64_t next_ = 0;
  std::size_t codedAt_ = 0, storedAt_ = 0;
};

// The new file as it is written, in order, with its digest.
class OutputBlocks final : public BlockOut {
 public:
  explicit OutputBlocks(ReadBackSink& sink) : sink_(sink) {}
  void Block(std::span<const std::uint8_t> block) override {
    digest_.Update(block);
    sink_.WriteBuffer(block.data(), block.size());
  }
  ContentDigest Digest() const { return digest_.Finish(); }

 private:
  ReadBackSink& sink_;
  ContentHasher digest_;
};

// A segment held whole until it is written in order.
class HeldBlocks final : public BlockOut {
 public:
  void Block(std::span<const std::uint8_t>) override {}
};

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
  if (!IsPatchTableBits(header.tableBits)) Damaged();
  if (!IsPatchSegmentBits(header.segmentBits)) Damaged();
  const std::uint64_t streams = patch.size() - kPatchHeaderSize;
  if (header.codedSize > streams || header.storedSize != streams - header.codedSize) Damaged();
  if (LoadContentDigest(patch.data() + kPatchDigestOffset) != PatchDigestOf(patch)) Damaged();
  return header;
}

ContentDigest DigestOldFile(RandomAccessReader& old, const DigestProgress& progress) {
  const auto piece = Buffer(kOldReadPiece);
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

void ApplyPatch(std::span<const std::uint8_t> patch, RandomAccessReader& old, ReadBackSink& output,
                const ApplyOptions& options) {
  const PatchHeader header = ReadPatchHeader(patch);
  if (old.Size() != header.oldSize) Damaged();
  SegmentTable table(header, patch);
  OldReads reads(options.oldRead);
  OutputBlocks out(output);
  HeldBlocks held;
  // The calling thread decodes through a ring of at most kNewWindow; each
  // other thread holds its whole segment until it is written in order.
  const std::uint64_t segmentBytes =
      std::min(header.newSize, std::uint64_t{1} << header.segmentBits);
  const std::size_t ringSize = RingSizeFor(segmentBytes);
  const ZeroedBuffer ring = Zeroed(ringSize);
  const auto threads = static_cast<unsigned>(
      std::min<std::uint64_t>(std::clamp(options.threads, 1u, kMostDecoderThreads), table.Count()));
  const std::size_t heldSize =
      std::bit_ceil(std::max<std::size_t>(static_cast<std::size_t>(segmentBytes), 1));
  std::vector<ZeroedBuffer> heldSegments;
  std::vector<std::unique_ptr<SegmentWorkspace>> workspaces;
  for (unsigned thread = 0; thread < threads; ++thread)
    workspaces.push_back(
        Allocate([&header] { return std::make_unique<SegmentWorkspace>(header.tableBits); }));
  for (unsigned thread = 1; thread < threads; ++thread)
    heldSegments.push_back(Zeroed(heldSize));

  Segment segments[kMostDecoderThreads];
  // Segments are decoded `threads` at a time, in order, but a segment that
  // reaches before its start begins a round of its own, on the calling
  // thread, once every segment before it is written.
  while (!table.AtEnd()) {
    unsigned count = 0;
    segments[count++] = table.Next();
    while (count < threads && !table.AtEnd() && !table.NextReachesBack())
      segments[count++] = table.Next();
    const auto decode = [&](unsigned task) {
      if (task == 0) {
        SegmentDecoder(header, segments[0], old, reads, out, ring.get(), ringSize, *workspaces[0],
                       &output)
            .Run();
      } else {
        SegmentDecoder(header, segments[task], old, reads, held, heldSegments[task - 1].get(),
                       heldSize, *workspaces[task], nullptr)
            .Run();
      }
    };
    if (count == 1) {
      decode(0);
    } else {
      RunAtOnce(count, decode);
    }
    for (unsigned task = 1; task < count; ++task) {
      const std::uint8_t* const bytes = heldSegments[task - 1].get();
      for (std::uint64_t at = 0; at < segments[task].size; at += kNewWriteBlock) {
        out.Block({bytes + at, static_cast<std::size_t>(std::min<std::uint64_t>(
                                   kNewWriteBlock, segments[task].size - at))});
      }
    }
  }
  if (out.Digest() != header.newDigest) Damaged();
}

}  // namespace updater

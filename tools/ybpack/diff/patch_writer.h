// Codes the parser's operations into a patch's streams, in order, through
// the models the decoder uses (patch_model.h), keeping the decoder's state
// (patch_format.h) as the decoder will.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diff_ops.h"
#include "patch_format.h"
#include "patch_model.h"
#include "random_access_reader.h"
#include "range_encoder.h"

namespace ybpack {

// An aligned run's bytes that agree with the old file for at least
// this long are copied; the rest is coded as differences. Coded as
// differences, agreeing bytes cost almost nothing in the patch, but take
// the decoder a model's step each (some 15 ns, as long as 0.15 bytes take
// to download at 10 MB/s), where a copy costs some 3 bytes of instructions;
// within a program's aligned runs, copies also break the flags' history
// and cost the address model more than they save. Judged by the download
// at 10 MB/s and the decoding together: at 128, programs' patches are 5 %
// larger than at 512 and apply in 10 % less time, the package archives'
// in about half the time.
inline constexpr std::uint64_t kLeastCopyInAligned = 128;
// A run of new bytes at least this long whose bytes look random (their
// order-0 entropy at least kStoredRunEntropy bits a byte) is stored as it is.
inline constexpr std::uint64_t kStoredRunMin = 256;
inline constexpr double kStoredRunEntropy = 7.5;

// A segment's streams, as the writer made them.
struct PatchSegment {
  std::vector<std::uint8_t> coded;
  std::vector<std::uint8_t> stored;
  // How far before its start its copies of the new file reach.
  std::uint64_t reach = 0;
  // What its instructions take, block by block.
  BlockCosts costs;
};

// The whole patch of `segments` (one for each 2^header.segmentBits bytes of
// the new file, in order) under `header`, whose stream sizes are filled in,
// sealed (PatchDigest).
std::vector<std::uint8_t> AssemblePatch(updater::PatchHeader header,
                                        std::span<const PatchSegment> segments);

// Codes one segment of the new file (patch_format.h, "Segments").
class PatchWriter {
 public:
  // The old file is read in pieces, for the bytes aligned runs are
  // coded against. The segment [segmentStart, segmentStart + segmentSize)
  // of the new file, its models' tables of `tableBits`.
  PatchWriter(updater::RandomAccessReader& oldFile, std::span<const std::uint8_t> newFile,
              std::uint64_t segmentStart, std::uint64_t segmentSize, int tableBits);
  // The whole new file as one segment (up to 2^kMostSegmentBits bytes), its
  // tables sized for it.
  PatchWriter(updater::RandomAccessReader& oldFile, std::span<const std::uint8_t> newFile);

  // A writer in the same state, models and streams: to code what comes
  // next two ways and keep the smaller.
  PatchWriter(const PatchWriter&) = default;
  PatchWriter(PatchWriter&&) = default;
  PatchWriter& operator=(PatchWriter&&) = default;

  // The operations for the next part of the new file.
  void Write(const DiffOps& ops);

  // Instructions one at a time, as they are (patch_format.h): how tests
  // craft hostile patches. Each takes the new bytes it codes from the new
  // file at the bytes produced so far; nothing is checked.
  void SeekBy(bool backwards, std::uint64_t distance);
  void RepeatSeek(int which);
  void Copy(std::uint64_t length);
  void Diff(std::uint64_t length);
  void Literals(std::uint64_t length);
  void Stored(std::uint64_t length);
  void NewCopy(std::uint64_t distance, std::uint64_t length);

  // The position in the new file the operations so far have reached.
  std::uint64_t Produced() const { return produced_; }
  // Where the segment starts in the new file.
  std::uint64_t SegmentStart() const { return segmentStart_; }
  // The bytes of the segment's streams so far.
  std::uint64_t Bytes() const { return coded_.Size() + stored_.size(); }
  // The new bytes coded so far that the decoder takes through a model, a
  // step each: differences and literals.
  std::uint64_t ModelledBytes() const { return modelled_; }
  // How far before the segment's start its copies of the new file reach.
  std::uint64_t Reach() const { return reach_; }

  // What the next instruction is decoded with: the kind of the last one,
  // the cursor's alignment (cursor minus position), the last distance and
  // the recent ones.
  struct Moves {
    updater::PatchState state = updater::PatchState::Start;
    std::uint64_t alignment = 0;
    std::uint64_t distance = 0;
    updater::RecentMoves recent;
  };
  Moves CurrentMoves() const { return {state_, cursor_ - produced_, distance_, recent_}; }

  // Prices (patch_prices.h) of coding under the model as it is now.
  std::uint32_t DecisionPrice(updater::Decision decision, updater::PatchState state,
                              unsigned bit) const;
  std::uint32_t NumberPrice(updater::NumberKind kind, std::uint64_t value) const;
  std::uint32_t LiteralPrice(std::uint8_t before, std::uint8_t matchByte, std::uint8_t byte) const;

  // The segment's streams, its instructions ended.
  PatchSegment FinishSegment();

  // For a writer of the whole new file: the whole patch of its one segment
  // under `header`, its table bits, segment bits and stream sizes filled
  // in, sealed. Tests give the sizes and digests they choose.
  std::vector<std::uint8_t> Finish(updater::PatchHeader header);

 private:
  void Aligned(std::uint64_t from, std::uint64_t length);
  // A seek to old position `to`: to a recent alignment where it is one.
  void SeekTo(std::uint64_t to);
  std::uint8_t Before() const;
  std::uint8_t MatchByte(bool matchingNew);

  void Decide(updater::Decision decision, unsigned bit);
  void Number(updater::NumberKind kind, std::uint64_t value);
  void Begin(updater::PatchState state);
  void MoveCursor(std::uint64_t count);
  void NoteCost(std::uint64_t stored = 0);
  std::span<const std::uint8_t> ReadOld(std::int64_t from, std::size_t count,
                                        std::vector<std::uint8_t>& piece);

  // The models, on the heap (they are large), copied with the writer.
  class Models {
   public:
    explicit Models(int tableBits) : models_(std::make_unique<updater::PatchModel>(tableBits)) {}
    Models(const Models& other) : models_(std::make_unique<updater::PatchModel>(*other.models_)) {}
    Models(Models&&) = default;
    Models& operator=(Models&&) = default;
    updater::PatchModel& operator*() const { return *models_; }
    updater::PatchModel* operator->() const { return models_.get(); }

   private:
    std::unique_ptr<updater::PatchModel> models_;
  };

  updater::RandomAccessReader* old_;
  std::span<const std::uint8_t> new_;
  int tableBits_;
  Models model_;
  RangeEncoder coded_;
  std::vector<std::uint8_t> stored_;
  BlockCosts costs_;
  std::uint64_t costNoted_ = 0;

  std::uint64_t segmentStart_;
  std::uint64_t produced_;
  std::uint64_t cursor_;
  std::uint64_t distance_ = 0;
  updater::RecentMoves recent_;
  std::uint64_t reach_ = 0;
  std::uint64_t modelled_ = 0;
  updater::PatchState state_ = updater::PatchState::Start;
};

}  // namespace ybpack

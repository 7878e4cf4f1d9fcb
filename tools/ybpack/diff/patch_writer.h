// Codes the parser's operations into a patch's streams, in order, keeping
// the decoder's state (patch_format.h) as the decoder will.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diff_ops.h"
#include "patch_format.h"
#include "random_access_reader.h"
#include "range_encoder.h"

namespace ybpack {

// A run of literals at least this long whose bytes look random (their
// order-0 entropy at least kStoredRunEntropy bits a byte) is stored as it is.
inline constexpr std::uint64_t kStoredRunMin = 256;
inline constexpr double kStoredRunEntropy = 7.5;

class PatchWriter {
 public:
  // The old file is read only for the bytes difference literals are coded
  // against, one at a time.
  PatchWriter(updater::RandomAccessReader& oldFile, std::span<const std::uint8_t> newFile);

  // The operations for the next stretch of the new file.
  void Write(const DiffOps& ops);

  // New bytes the operations so far have produced.
  std::uint64_t Produced() const { return produced_; }

  // The whole patch under `header`, whose stream sizes are filled in. (The
  // diff gives the files' own sizes and digests; tests may give others.)
  std::vector<std::uint8_t> Finish(updater::PatchHeader header);

 private:
  void Literals(std::uint64_t length);
  void Literal(std::uint8_t byte);
  void StoredRun(std::uint64_t length);
  void OldCopy(std::uint64_t from, std::uint64_t length);
  void NewCopy(std::uint64_t distance, std::uint64_t length);
  unsigned State() const { return static_cast<unsigned>(state_); }

  updater::RandomAccessReader& old_;
  std::span<const std::uint8_t> new_;
  std::unique_ptr<updater::PatchModel> model_;
  RangeEncoder coded_;
  std::vector<std::uint8_t> stored_;

  std::uint64_t produced_ = 0;
  std::uint64_t cursor_ = 0;
  std::uint64_t distance_ = 0;
  std::uint32_t literalsSinceOldCopy_ = updater::kDeltaLiteralSpan;
  updater::PatchState state_ = updater::PatchState::Start;
};

}  // namespace ybpack

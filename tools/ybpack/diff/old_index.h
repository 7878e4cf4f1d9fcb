// Where in a large old file a run of the new one may come from (block
// hashing): the old file's positions at every `Step()`-th byte (16 or
// more) keyed by the kKeyBytes bytes there, in buckets of kWays (the newest
// first). The table stays within 4 bytes per step, 1 GiB at the most. A
// match is found when it holds a whole indexed block, Step() + kKeyBytes -
// 1 bytes or more; the parser extends it backwards to where it really
// starts.
//
// A position whose bytes repeat those of its bucket's newest entry a short
// way before is left out: a run of one byte, or of any short period, is
// indexed at its start only, where a match through it goes on longest, and
// costs no more to index or to look up than other content.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace ybpack {

class OldIndex {
 public:
  static constexpr std::size_t kKeyBytes = 8;
  static constexpr std::size_t kWays = 16;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  // Builds the index on up to `threads` threads.
  OldIndex(std::span<const std::uint8_t> old, unsigned threads);

  std::uint64_t Step() const { return step_; }

  // The old positions whose key is that of the kKeyBytes bytes at `key`
  // (or of other bytes that share its bucket), kEmpty where a way is unused.
  const std::uint32_t* Bucket(const std::uint8_t* key) const {
    return &slots_[BucketOf(key) * kWays];
  }
  std::uint64_t Position(std::uint32_t entry) const { return std::uint64_t{entry} * step_; }

  // The index's memory, in bytes.
  std::size_t Bytes() const { return slots_.size() * sizeof(std::uint32_t); }

  static std::uint64_t Hash(const std::uint8_t* key) {
    std::uint64_t value;
    std::memcpy(&value, key, kKeyBytes);
    return value * 0x9E3779B97F4A7C15u;
  }

 private:
  std::size_t BucketOf(const std::uint8_t* key) const {
    return static_cast<std::size_t>(Hash(key) >> shift_);
  }
  static constexpr std::uint64_t kRunReach = 64;
  bool ContinuesRun(std::span<const std::uint8_t> old, std::uint32_t newest,
                    std::uint64_t position) const;
  void Insert(std::span<const std::uint8_t> old, unsigned part, unsigned parts);

  std::uint64_t step_ = 1;
  int shift_ = 64;
  std::vector<std::uint32_t> slots_;
};

}  // namespace ybpack

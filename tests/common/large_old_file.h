// An old file of 5 GiB and a few bytes, made up as it is read so that
// nothing large is stored: zeros, except distinct stretches just before
// 2 GiB, across 4 GiB and at its very end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "random_access_reader.h"
#include "sample_inputs.h"

namespace updater::testing {

class LargeOldFile final : public RandomAccessReader {
 public:
  static constexpr std::uint64_t kSize = (std::uint64_t{5} << 30) + 123;
  static constexpr std::size_t kMarkSize = 40000;
  static constexpr std::uint64_t kMarks[3] = {(std::uint64_t{2} << 30) - kMarkSize,
                                              (std::uint64_t{4} << 30) - kMarkSize / 2,
                                              kSize - kMarkSize};

  static std::vector<std::uint8_t> Mark(int i) { return RandomBytes(kMarkSize, 100 + i); }

  LargeOldFile() {
    for (int i = 0; i < 3; ++i)
      marks_[i] = Mark(i);
  }

  std::uint64_t Size() const override { return kSize; }

  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (offset >= kSize) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, kSize - offset));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, count);
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t from = std::max(offset, kMarks[i]);
      const std::uint64_t to = std::min(offset + count, kMarks[i] + kMarkSize);
      if (from < to) {
        std::memcpy(out + (from - offset), marks_[i].data() + (from - kMarks[i]),
                    static_cast<std::size_t>(to - from));
      }
    }
    largestRead_ = std::max(largestRead_, count);
    return count;
  }

  // The most bytes one read asked for (the writer's one-byte reads included).
  std::size_t LargestRead() const { return largestRead_; }

 private:
  std::vector<std::uint8_t> marks_[3];
  std::size_t largestRead_ = 0;
};

}  // namespace updater::testing

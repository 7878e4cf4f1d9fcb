// Where a patch's old file is read from: a file of known size read at any
// offset, in pieces. The Windows program reads it through a file handle,
// the packer's program with pread, the tests from memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace updater {

class RandomAccessReader {
 public:
  virtual ~RandomAccessReader() = default;

  virtual std::uint64_t Size() const = 0;

  // Reads up to `count` bytes at `offset` into `buffer` and returns how many
  // it read: all of them unless the file ends first. Fewer means the file
  // changed under the reader; a failure to read may raise the reader's own
  // exception.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// An old file held in memory.
class MemoryReader final : public RandomAccessReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const override { return bytes_.size(); }

  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t take = std::min(count, bytes_.size() - at);
    std::memcpy(buffer, bytes_.data() + at, take);
    return take;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace updater

// Where decoded bytes go: the one stream operation the decoder needs, write
// exactly n bytes. Concrete sinks (a file, memory, a comparison) derive from
// it; a request for zero bytes never reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace updater {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Writes exactly `count` bytes from `buffer`; raises EWriteError when fewer are taken.
  void WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0) WriteExactly(buffer, count);
  }

 protected:
  virtual void WriteExactly(const void* buffer, std::size_t count) = 0;
};

// A sink that can give back what was written to it: where a patch decoder
// writes the new file, so that it can copy from any of the file's past
// without holding it.
class ReadBackSink : public ByteSink {
 public:
  // Reads `count` bytes written before, from `offset` on (the caller keeps
  // within what was written). Raises EReadError when they cannot be read.
  virtual void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

// Appends everything written to a vector.
class VectorSink final : public ReadBackSink {
 public:
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override;

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes everything and keeps nothing: for measuring and fuzzing, where the
// bytes do not matter. It reads back zeros, so a patch that copies from
// what it wrote before its segment (or beyond the decoder's window) comes
// out other than recorded and is refused by its digest: measure patches
// into a ComparingSink.
class DiscardingSink final : public ReadBackSink {
 public:
  void ReadBack(std::uint64_t, void* buffer, std::size_t count) override;

 protected:
  void WriteExactly(const void*, std::size_t) override {}
};

// Compares what is written with bytes held elsewhere, keeping none of it.
// It reads back the expected bytes, which are what was written as long as
// everything agreed.
class ComparingSink final : public ReadBackSink {
 public:
  explicit ComparingSink(std::span<const std::uint8_t> expected) : expected_(expected) {}
  // Whether everything written so far agreed and all of `expected` was written.
  bool Matched() const { return matched_ && compared_ == expected_.size(); }
  void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override;

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> expected_;
  std::size_t compared_ = 0;
  bool matched_ = true;
};

}  // namespace updater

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

// Appends everything written to a vector.
class VectorSink final : public ByteSink {
 public:
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes everything and keeps nothing.
class DiscardingSink final : public ByteSink {
 protected:
  void WriteExactly(const void*, std::size_t) override {}
};

// Compares what is written with bytes held elsewhere, keeping none of it.
class ComparingSink final : public ByteSink {
 public:
  explicit ComparingSink(std::span<const std::uint8_t> expected) : expected_(expected) {}
  // Whether everything written so far agreed and all of `expected` was written.
  bool Matched() const { return matched_ && compared_ == expected_.size(); }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> expected_;
  std::size_t compared_ = 0;
  bool matched_ = true;
};

}  // namespace updater

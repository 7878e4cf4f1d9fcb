// The two stream operations the decoder needs: read exactly n bytes, write
// exactly n bytes. Concrete streams (a resource, a file, memory) derive from
// these; a request for zero bytes never reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace updater {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads exactly `count` bytes into `buffer`; raises EReadError when fewer come.
  void ReadBuffer(void* buffer, std::size_t count) {
    if (count != 0) ReadExactly(buffer, count);
  }

  // How many bytes are left, when the source knows. A reader uses it to refuse
  // a request that cannot be met before it allocates memory for it.
  virtual std::optional<std::uint64_t> Remaining() const { return std::nullopt; }

 protected:
  virtual void ReadExactly(void* buffer, std::size_t count) = 0;
};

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

// Reads from bytes held in memory (a loaded resource, a test vector). Borrows them.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> Remaining() const override { return bytes_.size() - position_; }
  std::size_t Position() const { return position_; }

 protected:
  void ReadExactly(void* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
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

}  // namespace updater

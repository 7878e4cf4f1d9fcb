// Where the fuzzed decoders write: the decoding stops once the input's
// budget of output bytes is spent (16 MiB an input, however many patches
// it holds), since a patch whose (fuzzed) NewSize is huge may rightly make
// gigabytes, and each input must be quick. It discards what it is given and
// reads back zeros, or keeps it and reads it back (a set's shared content,
// which its versions' patches read as part of their old file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_sink.h"

namespace fuzz {

inline constexpr std::size_t kOutputBudget = std::size_t{16} << 20;

class BoundedSink final : public updater::ReadBackSink {
 public:
  struct Enough {};
  enum class Kept { No, Yes };

  explicit BoundedSink(std::size_t& budget, Kept kept = Kept::No) : budget_(budget), kept_(kept) {}

  void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (kept_ == Kept::Yes) {
      bytes_.ReadBack(offset, buffer, count);
    } else {
      std::memset(buffer, 0, count);
    }
  }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    if (count > budget_) throw Enough{};
    budget_ -= count;
    if (kept_ == Kept::Yes) bytes_.WriteBuffer(buffer, count);
  }

 private:
  std::size_t& budget_;
  Kept kept_;
  updater::VectorSink bytes_;
};

}  // namespace fuzz

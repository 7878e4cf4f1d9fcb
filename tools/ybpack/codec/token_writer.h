// Writes a token stream in the payload container format: groups of up to
// eight tokens, each group led by its FlagByte. Callers choose the tokens;
// the writer encodes them and checks that each one is expressible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container.h"

namespace ybpack {

class TokenWriter {
 public:
  // Room for the container of an input of `inputSize` bytes is reserved at
  // once (MaxStreamSize), so the container is never copied to grow.
  explicit TokenWriter(std::size_t inputSize = 0);

  void LiteralByte(std::uint8_t byte);
  void LiteralRun(std::span<const std::uint8_t> bytes);  // 9 to 40 bytes
  // One copy token of the cheapest kind that expresses (distance, length).
  void Copy(std::uint32_t distance, std::uint32_t length);

  // Literals as single bytes or runs, whichever is smaller.
  void Literals(std::span<const std::uint8_t> bytes);
  // A copy of any length >= 2 (>= 3 beyond distance 32), split into tokens.
  void Match(std::uint32_t distance, std::uint32_t length);

  // Token-stream bytes written so far.
  std::size_t StreamSize() const { return container_.size() - updater::kHeaderSize; }

  // The finished container: header followed by the token stream, handed
  // over (the writer is then empty). A full last group gets no trailing
  // FlagByte. Both sizes must be below 2^31: Pack checks them.
  std::vector<std::uint8_t> Finish();

 private:
  void BeginToken(bool coded);

  std::vector<std::uint8_t> container_;  // header space, then the token stream
  std::size_t flagIndex_ = 0;
  int tokensInGroup_ = updater::kTokensPerGroup;  // no group open yet
  std::uint64_t produced_ = 0;
};

// The most token-stream bytes any tokens for `inputSize` bytes take. Every
// token costs at most 9 bits (8 per byte, 1 flag bit) per byte it gives: a
// LiteralByte exactly 9, a LiteralRun of 9 or more 8n + 9, a copy of 2 or
// more (3 or more beyond 32 back) 9, 17 or 25. Its flag bits fill at most
// one byte more than they take.
constexpr std::size_t MaxStreamSize(std::size_t inputSize) {
  return inputSize + (inputSize + 7) / 8;
}

// Size in bits, flag bits included, of the single copy token Copy() writes.
inline std::uint32_t CopyTokenBits(std::uint32_t distance, std::uint32_t length) {
  const updater::CopyTokenFormat* format = updater::CheapestCopyFormat(distance, length);
  return (format ? *format : updater::kFarCopy).Bits();
}

// The same for the tokens Match() writes for a copy longer than one token takes.
std::uint32_t LongMatchBits(std::uint32_t distance, std::uint32_t length);

// The same for the tokens Match() writes for a copy of (distance, length).
// Inline: the fast level weighs every match it finds by it.
inline std::uint32_t MatchBits(std::uint32_t distance, std::uint32_t length) {
  return length <= updater::kFarCopy.maxLength ? CopyTokenBits(distance, length)
                                               : LongMatchBits(distance, length);
}

}  // namespace ybpack

// The tokens a parser chooses for one part of the input, in the order they
// decode, before they are put into groups: their bytes (lead byte first) and
// one flag bit each. Parts are parsed apart, on several threads; the token
// writer then puts every part's list into one stream (token_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container.h"

namespace ybpack {

class TokenList {
 public:
  // Tokens for the part that begins `start` bytes into the input: copies may
  // reach back that far, into the parts before it. `partSize` reserves room
  // for the most any tokens for that many bytes take.
  explicit TokenList(std::uint64_t start = 0, std::size_t partSize = 0);

  void LiteralByte(std::uint8_t byte);
  void LiteralRun(std::span<const std::uint8_t> bytes);  // 9 to 40 bytes
  // One copy token of the cheapest kind that expresses (distance, length).
  void Copy(std::uint32_t distance, std::uint32_t length);

  // Literals as single bytes or runs, whichever is smaller.
  void Literals(std::span<const std::uint8_t> bytes);
  // A copy of any length >= 2 (>= 3 beyond distance 32), split into tokens.
  void Match(std::uint32_t distance, std::uint32_t length);

  std::size_t Count() const { return count_; }
  // Bytes the tokens decode to.
  std::uint64_t Produced() const { return produced_; }
  // Whether token `index` is coded (its flag bit is set) or a LiteralByte.
  bool IsCoded(std::size_t index) const {
    return codedFlags_[index / 8] & updater::CodedTokenFlag(static_cast<int>(index % 8));
  }
  // Every token's bytes, one after the other.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  void AddToken(bool coded);

  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> codedFlags_;  // eight tokens a byte, the first in the top bit
  std::size_t count_ = 0;
  std::uint64_t start_;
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

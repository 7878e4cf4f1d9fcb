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
  void LiteralByte(std::uint8_t byte);
  void LiteralRun(std::span<const std::uint8_t> bytes);  // 9 to 40 bytes
  // One copy token of the cheapest kind that expresses (distance, length).
  void Copy(std::uint32_t distance, std::uint32_t length);

  // Literals as single bytes or runs, whichever is smaller.
  void Literals(std::span<const std::uint8_t> bytes);
  // A copy of any length >= 2 (>= 3 beyond distance 32), split into tokens.
  void Match(std::uint32_t distance, std::uint32_t length);

  // The finished container: header followed by the token stream. A full last
  // group gets no trailing FlagByte.
  std::vector<std::uint8_t> Finish() const;

 private:
  void BeginToken(bool coded);

  std::vector<std::uint8_t> stream_;
  std::size_t flagIndex_ = 0;
  int tokensInGroup_ = 8;  // no group open yet
  std::uint64_t produced_ = 0;
};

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
